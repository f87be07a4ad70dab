-- Starter buff catalogue of Zorvik. Build the file with:
--   sqlite3 Obkast.db < Obkast.sql
-- Tip: 1 порох, 2 мантра. Rang is the buff's level; buffs with equal Rod replace each
-- other when cast. Times are in seconds. A blank (NULL) number reads as 0.
CREATE TABLE Obkast (
    Name TEXT,
    TrS REAL,
    TrL REAL,
    TrMt REAL,
    TrVn REAL,
    TrZ REAL,
    TrVz REAL,
    TrVd REAL,
    TrO REAL,
    DastS REAL,
    DastL REAL,
    DastMt REAL,
    DastVn REAL,
    DastZ REAL,
    DastVz REAL,
    DastVd REAL,
    DastO REAL,
    DastFA REAL,
    DastFD REAL,
    DastMA REAL,
    DastMD REAL,
    DastHeals REAL,
    DastPran REAL,
    Rang REAL,
    Tip REAL,
    Rod REAL,
    RealName TEXT,
    DalDey REAL,
    RadiusDey REAL,
    TimeDey REAL,
    TimeRel REAL,
    TimeRef REAL,
    Pictur REAL,
    Poyasnenie TEXT
);
BEGIN;
INSERT INTO Obkast VALUES ('Порох силы I', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 1, 1, 1, 'Порошок медвежьей силы', 1, NULL, 600, 60, NULL, 1, 'Прибавляет силу. Сыплется на себя или на соседа.');
INSERT INTO Obkast VALUES ('Порох силы II', 10, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 6, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 4, 1, 1, 'Порошок бычьей силы', 1, NULL, 600, 60, NULL, 2, 'Сильнее первого, вместе с ним не действует.');
INSERT INTO Obkast VALUES ('Порох силы III', 25, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 10, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 2, NULL, NULL, NULL, NULL, NULL, 7, 1, 1, 'Порошок силы тролля', 1, NULL, 900, 60, NULL, 3, 'Немного прибавляет и к физической атаке.');
INSERT INTO Obkast VALUES ('Порох силы IV', 50, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 15, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 4, NULL, NULL, NULL, NULL, NULL, 11, 1, 1, 'Порошок силы великана', 1, NULL, 900, 90, NULL, 4, 'Редкий порошок, варится из горного корня.');
INSERT INTO Obkast VALUES ('Порох силы V', 80, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 22, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 6, NULL, NULL, NULL, NULL, NULL, 15, 1, 1, 'Порошок титана', 1, NULL, 1200, 120, NULL, 5, 'Полная сила только у персонажей высоких уровней.');
INSERT INTO Obkast VALUES ('Порох ловкости I', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 2, 1, 2, 'Порошок кошачьей ловкости', 1, NULL, 600, 60, NULL, 6, 'Прибавляет ловкость.');
INSERT INTO Obkast VALUES ('Порох ловкости II', NULL, 12, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 6, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 5, 1, 2, 'Порошок рыси', 1, NULL, 600, 60, NULL, 7, 'Заменяет первый порошок ловкости.');
INSERT INTO Obkast VALUES ('Порох ловкости III', NULL, 35, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 11, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 9, 1, 2, 'Порошок горного барса', 1, NULL, 900, 60, NULL, 8, 'Хорош для охотников и стрелков.');
INSERT INTO Obkast VALUES ('Порох ловкости IV', NULL, 60, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 17, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 3, NULL, NULL, NULL, NULL, 13, 1, 2, 'Порошок теневого лиса', 1, NULL, 900, 90, NULL, 9, 'Прибавляет ещё и немного защиты.');
INSERT INTO Obkast VALUES ('Порох меткости I', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 1, 1, 3, 'Порошок зоркости', 1, NULL, 600, 60, NULL, 10, 'Прибавляет меткость.');
INSERT INTO Obkast VALUES ('Порох меткости II', NULL, NULL, 15, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 6, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 6, 1, 3, 'Порошок ястребиного глаза', 1, NULL, 600, 60, NULL, 11, 'Заменяет первый порошок меткости.');
INSERT INTO Obkast VALUES ('Порох меткости III', NULL, NULL, 50, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 14, NULL, NULL, NULL, NULL, NULL, 3, NULL, NULL, NULL, NULL, NULL, 12, 1, 3, 'Порошок орлиного взора', 1, NULL, 900, 90, NULL, 12, 'Для тех, кто бьёт издалека.');
INSERT INTO Obkast VALUES ('Порох выносливости I', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 4, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 10, NULL, 3, 1, 4, 'Порошок стойкости', 1, NULL, 600, 60, NULL, 13, 'Прибавляет выносливость и немного жизней.');
INSERT INTO Obkast VALUES ('Порох выносливости II', NULL, NULL, NULL, 20, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 8, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 20, NULL, 8, 1, 4, 'Порошок каменного сердца', 1, NULL, 900, 60, NULL, 14, 'Заменяет первый порошок выносливости.');
INSERT INTO Obkast VALUES ('Порох выносливости III', NULL, NULL, NULL, 60, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 16, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 40, NULL, 14, 1, 4, 'Порошок несокрушимости', 1, NULL, 900, 90, NULL, 15, 'Самый сильный порошок выносливости.');
INSERT INTO Obkast VALUES ('Порох жизни', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 30, NULL, 2, 1, 10, 'Порошок живой росы', 1, NULL, 300, 120, NULL, 16, 'Жизни только показываются, в статы не идут.');
INSERT INTO Obkast VALUES ('Порох праны', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 30, 2, 1, 11, 'Порошок ясного ума', 1, NULL, 300, 120, NULL, 17, 'Прибавляет прану.');
INSERT INTO Obkast VALUES ('Мантра каменной кожи I', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 5, NULL, NULL, NULL, NULL, 2, 2, 5, 'Каменная кожа', 15, NULL, 300, 10, 180, 18, 'Мантра на физическую защиту.');
INSERT INTO Obkast VALUES ('Мантра каменной кожи II', NULL, NULL, NULL, NULL, 15, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 12, NULL, NULL, NULL, NULL, 6, 2, 5, 'Гранитная кожа', 15, NULL, 300, 10, 240, 19, 'Заменяет первую мантру каменной кожи.');
INSERT INTO Obkast VALUES ('Мантра каменной кожи III', NULL, NULL, NULL, NULL, 40, NULL, NULL, NULL, NULL, -2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 22, NULL, NULL, NULL, NULL, 10, 2, 5, 'Базальтовая кожа', 15, 3, 300, 15, 300, 20, 'Даёт защиту группе, но сковывает движения.');
INSERT INTO Obkast VALUES ('Мантра водного щита I', NULL, NULL, NULL, NULL, NULL, NULL, 8, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 5, NULL, NULL, 3, 2, 6, 'Водный щит', 15, NULL, 300, 10, 180, 21, 'Мантра на магическую защиту.');
INSERT INTO Obkast VALUES ('Мантра водного щита II', NULL, NULL, NULL, NULL, NULL, NULL, 30, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 13, NULL, NULL, 8, 2, 6, 'Щит прилива', 15, NULL, 300, 10, 240, 22, 'Заменяет первую мантру водного щита.');
INSERT INTO Obkast VALUES ('Мантра водного щита III', NULL, NULL, NULL, NULL, NULL, NULL, 60, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 25, NULL, 15, 13, 2, 6, 'Щит глубин', 20, 3, 300, 15, 300, 23, 'Защищает группу от магии.');
INSERT INTO Obkast VALUES ('Мантра ярости I', NULL, NULL, NULL, NULL, NULL, NULL, NULL, 10, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 6, NULL, NULL, NULL, NULL, NULL, 4, 2, 7, 'Ярость', 10, NULL, 180, 10, 240, 24, 'Прибавляет физическую атаку.');
INSERT INTO Obkast VALUES ('Мантра ярости II', NULL, NULL, NULL, NULL, NULL, NULL, NULL, 35, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 14, -4, NULL, NULL, NULL, NULL, 9, 2, 7, 'Слепая ярость', 10, NULL, 180, 10, 300, 25, 'Атака растёт, защита падает.');
INSERT INTO Obkast VALUES ('Мантра ярости III', NULL, NULL, NULL, NULL, NULL, NULL, NULL, 70, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 25, -8, NULL, NULL, NULL, NULL, 14, 2, 7, 'Ярость берсерка', 10, NULL, 180, 15, 360, 26, 'Сильнейшая ярость, защита заметно падает.');
INSERT INTO Obkast VALUES ('Мантра ветра I', NULL, NULL, NULL, NULL, NULL, 10, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 4, NULL, NULL, NULL, 3, 2, 8, 'Шёпот ветра', 20, NULL, 240, 10, 180, 27, 'Прибавляет магическую атаку.');
INSERT INTO Obkast VALUES ('Мантра ветра II', NULL, NULL, NULL, NULL, NULL, 28, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 10, NULL, NULL, NULL, 7, 2, 8, 'Голос бури', 20, NULL, 240, 10, 240, 28, 'Заменяет первую мантру ветра.');
INSERT INTO Obkast VALUES ('Мантра ветра III', NULL, NULL, NULL, NULL, NULL, 55, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 18, NULL, NULL, 20, 11, 2, 8, 'Песнь урагана', 20, NULL, 240, 15, 300, 29, 'Прибавляет и прану.');
INSERT INTO Obkast VALUES ('Мантра ветра IV', NULL, NULL, NULL, NULL, NULL, 90, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 28, NULL, NULL, 30, 15, 2, 8, 'Око шторма', 25, NULL, 240, 15, 420, 30, 'Уровень 15: штраф за ранг с неё не снимается никогда.');
INSERT INTO Obkast VALUES ('Мантра земли', NULL, NULL, NULL, NULL, 12, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 5, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 5, 2, 9, 'Благословение земли', 15, 3, 600, 10, 300, 31, 'Из стихийных мантр действует только одна.');
INSERT INTO Obkast VALUES ('Мантра воздуха', NULL, NULL, NULL, NULL, NULL, 12, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 5, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 5, 2, 9, 'Благословение неба', 15, 3, 600, 10, 300, 32, 'Из стихийных мантр действует только одна.');
INSERT INTO Obkast VALUES ('Мантра воды', NULL, NULL, NULL, NULL, NULL, NULL, 12, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 5, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 5, 2, 9, 'Благословение родника', 15, 3, 600, 10, 300, 33, 'Из стихийных мантр действует только одна.');
INSERT INTO Obkast VALUES ('Мантра огня', NULL, NULL, NULL, NULL, NULL, NULL, NULL, 12, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 5, NULL, NULL, NULL, NULL, NULL, NULL, 5, 2, 9, 'Благословение очага', 15, 3, 600, 10, 300, 34, 'Из стихийных мантр действует только одна.');
INSERT INTO Obkast VALUES ('Мантра Предков', NULL, NULL, NULL, NULL, 45, 45, 45, 45, 3, 3, 3, 3, 3, 3, 3, 3, NULL, NULL, NULL, NULL, NULL, NULL, 12, 2, 12, 'Зов Предков', 10, 5, 900, 30, 900, 35, 'Прибавляет понемногу ко всем восьми статам.');
COMMIT;
