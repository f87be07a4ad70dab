#!/usr/bin/env python3
"""Writes the starting inputs of each fuzz target into <folder>/<target>/.

The kept corpus (fuzz/corpus/) began as these seeds, merged with what fuzzing found; merge a
fresh set into it with `fuzz_<target> -merge=1 fuzz/corpus/<target> <folder>/<target>`.
Databases use 512-byte pages to stay small.
"""
import os
import sqlite3
import sys
import struct
import tempfile

SEEDS = sys.argv[1] if len(sys.argv) > 1 else "seeds"

NUMBERS = ["TrTitul", "TrStepen", "TrS", "TrL", "TrMt", "TrVn", "TrZ", "TrVz", "TrVd", "TrO",
           "DastS", "DastL", "DastMt", "DastVn", "DastZ", "DastVz", "DastVd", "DastO",
           "DastFA", "DastFD", "DastMA", "DastMD", "DastHeals", "DastPran", "Tip"]


def put(target, name, data):
    folder = os.path.join(SEEDS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data.encode("utf-8") if isinstance(data, str) else data)


def filters():
    texts = {
        "empty": "", "blanks": " \t ", "one": "Tip=1", "bands": "TrTitul>4 and TrTitul<10",
        "none": "Tip<0 and Tip>0", "mixed": "Tip=1 or Tip=2 and TrS>5 or (TrL=0 and TrS<2)",
        "suitable": "(Tip=1 or Tip=3) and TrTitul<=5 and TrStepen<=2 and TrS<=10 and TrL<=4 and TrO<=1",
        "negative": "DastFA>-3 and dastfd<=-4503599627370496", "big": "TrS=4503599627370496",
        "too big": "TrS=4503599627370497", "text column": "Name=1", "no column": "Foo=1",
        "bad op": "TrS>=1", "open": "((Tip=1)", "close": "Tip=1)", "keyword case": "TrS=1 AND Tip=2 Or TrL<3",
        "nested": "(((TrS<1 or TrL>2) and (TrMt=0 or (TrVn<=-1 and TrZ>1))) or Tip=10)",
        "cyrillic": "Тип=1",
    }
    for name, text in texts.items():
        put("filter", name.replace(" ", "-"), text)
    # A text followed by row values: pool indices and one raw double.
    put("filter", "with-values", b"TrS<=2 and Tip>0\x00\x01\x02\x03\x04\x09\x15\x80" + struct.pack("<d", 2.5) + b"\x00")


def whole_numbers():
    for i, text in enumerate(["0", "-0", "+7", "  -2147483648", "2147483647", "2147483648", "-2147483649",
                              "\t12", "12 ", "", "-", "+", "00000000000000000000042", "1e3", "٣"]):
        put("whole_number", "n%02d" % i, text)
    put("whole_number", "utf16-digits", "１２".encode("utf-16-le"))


def ini_input(ops, content, first=0, empty=0):
    # FuzzedDataProvider: the choices as a string ended by "\\" and one byte, the file, then
    # the two small numbers it takes from the end.
    return ops + b"\\!" + content + bytes([empty, first])


def inis():
    sample = ("; наборы\r\n[Воин]\r\nSila=12\r\nUroven = 0x1F\r\n\r\n[Маг]\r\nSila=$7fffffff\r\n"
              "Titul=-2147483648\r\n[воин]\r\nSila=99\r\n").encode("cp1251")
    put("ini", "sample", ini_input(b"\x10\x01\x20\x02\x00\x00\x00\x05", sample, 3))
    put("ini", "lf-no-final-break", ini_input(b"\x00\x00\x00\xa0ab\\", b"[a]\nk=1\n# c\nk2 =  x y \n[b]\n=7\nk", 1))
    put("ini", "erase", ini_input(b"\x00\x00\x01\x00\x00\x00\x00", b"x=before\r\n[a]\r\nk=1\r\n[A]\r\nk=2\r\n[b]\r\n", 0))
    put("ini", "garbage", ini_input(b"\xff\x01\xfe\x02", b"[unclosed\r\n  [ spaced ]  tail\r\nno equals\r\n\xff\x98=\x00\r\n", 2))
    put("ini", "missing-file", ini_input(b"\x50\x50\x00\x00\x00\x01", b"", 1, 0))


def db(target, name, build, page_size=512, journal=None):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "seed.db")
        con = sqlite3.connect(path)
        con.execute("PRAGMA page_size=%d" % page_size)
        if journal:
            con.execute("PRAGMA journal_mode=%s" % journal)
        build(con)
        con.commit()
        con.close()
        with open(path, "rb") as f:
            put(target, name, f.read())


def columns(order=None, types="REAL"):
    names = ["Name"] + NUMBERS
    if order:
        names = order(names)
    return ", ".join("%s %s" % (n, "TEXT" if n.lower() == "name" else types) for n in names)


def rows(con, table, values):
    marks = ", ".join("?" * (len(NUMBERS) + 1))
    con.executemany("INSERT INTO %s VALUES (%s)" % (table, marks), values)


def catalogues():
    def plain(con):
        con.execute("CREATE TABLE Shmot (%s)" % columns())
        rows(con, "Shmot", [("Шапка", 1, None, 12, *([None] * 21), 1),
                            ("Меч", 2.5, 3.5, -1.5, *([0] * 21), 4),
                            (None, *([None] * 25))])
    db("foreign_catalogue", "plain.db", plain)

    def odd_cells(con):
        con.execute("CREATE TABLE shmot (%s)" % columns(lambda n: list(reversed(n))))
        vals = [("a", *([2147483647] * 25)), ("b", *([-2147483649] * 25)), ("", *([""] * 25)),
                ("c", *(["12"] * 25)), ("d", *([b"\x01"] * 25)), (b"\xff", *([1e300] * 25)),
                ("e", *([float("nan")] * 25))]
        con.executemany("INSERT INTO shmot VALUES (%s)" % ", ".join("?" * 26), [tuple(reversed(v)) for v in vals])
    db("foreign_catalogue", "odd-cells.db", odd_cells)

    def only_table(con):
        con.execute("CREATE TABLE Items (name TEXT, tip INTEGER, extra BLOB, trs INTEGER)")
        con.execute("INSERT INTO Items VALUES ('x', 3, x'00', 2)")
    db("foreign_catalogue", "only-table-missing-columns.db", only_table)

    def two_tables(con):
        con.execute("CREATE TABLE A (Name TEXT)")
        con.execute("CREATE TABLE B (Name TEXT)")
    db("foreign_catalogue", "two-tables.db", two_tables)

    def view(con):
        con.execute("CREATE TABLE T (%s)" % columns())
        con.execute("CREATE VIEW Shmot AS SELECT * FROM T")
    db("foreign_catalogue", "view.db", view)

    def trigger_index(con):
        con.execute("CREATE TABLE Shmot (%s, PRIMARY KEY (Name)) WITHOUT ROWID" % columns())
        con.execute("CREATE INDEX tip ON Shmot (Tip)")
        con.execute("CREATE TABLE Log (x)")
        con.execute("CREATE TRIGGER t AFTER INSERT ON Shmot BEGIN INSERT INTO Log VALUES (1); END")
        rows(con, "Shmot", [("z", *range(25)), ("y", *range(25, 50))])
    db("foreign_catalogue", "without-rowid-trigger.db", trigger_index)

    def many(con):
        con.execute("CREATE TABLE Shmot (%s)" % columns())
        rows(con, "Shmot", [("item %d" % i, *[i * 0.5 + k for k in range(25)]) for i in range(60)])
    db("foreign_catalogue", "many-rows.db", many)

    def bad_text(con):
        con.execute("CREATE TABLE Shmot (%s)" % columns())
        con.execute("INSERT INTO Shmot (Name, Tip) VALUES (CAST(x'c3' AS TEXT), 1)")
        con.execute("INSERT INTO Shmot (Name, TrS) VALUES ('x', CAST(x'ff00' AS TEXT))")
    db("foreign_catalogue", "broken-utf8.db", bad_text)

    def generated(con):
        con.execute("CREATE TABLE Shmot (Name TEXT, TrS REAL, Tip REAL GENERATED ALWAYS AS (abs(TrS) * 2) VIRTUAL)")
        con.execute("INSERT INTO Shmot (Name, TrS) VALUES ('g', -3)")
    db("foreign_catalogue", "generated-column.db", generated)

    def quoted_name(con):
        con.execute('CREATE TABLE "Sh""mot ]" (%s)' % columns())
        con.execute("CREATE INDEX Shmot ON \"Sh\"\"mot ]\" (Tip)")
        rows(con, '"Sh""mot ]"', [("q", *([1] * 25))])
    db("foreign_catalogue", "quoted-table-name.db", quoted_name)

    def virtual(con):
        con.execute("CREATE VIRTUAL TABLE Shmot USING fts4(Name, Tip)")
        con.execute("INSERT INTO Shmot VALUES ('v', '1')")
    db("foreign_catalogue", "virtual-table.db", virtual)

    def wide(con):
        con.execute("CREATE TABLE Shmot (%s, %s)" % (columns(), ", ".join("x%d" % i for i in range(600))))
    db("foreign_catalogue", "600-columns.db", wide, page_size=4096)

    def autoincrement(con):
        con.execute("CREATE TABLE Shmot (id INTEGER PRIMARY KEY AUTOINCREMENT, %s)" % columns())
        rows_ = [("a", *([None] * 25))]
        con.executemany("INSERT INTO Shmot (%s) VALUES (%s)" % (", ".join(["Name"] + NUMBERS), ", ".join("?" * 26)), rows_)
    db("foreign_catalogue", "autoincrement.db", autoincrement)

    def empty(con):
        con.execute("CREATE TABLE Shmot (%s)" % columns())
    db("foreign_catalogue", "wal.db", empty, journal="wal")
    db("foreign_catalogue", "empty-table.db", empty)
    db("foreign_catalogue", "no-tables.db", lambda con: con.execute("PRAGMA user_version=1"))

    put("foreign_catalogue", "empty-file", b"")
    put("foreign_catalogue", "text-file", b"Name;Tip\r\nx;1\r\n")
    with open(os.path.join(SEEDS, "foreign_catalogue", "plain.db"), "rb") as f:
        whole = f.read()
    put("foreign_catalogue", "truncated.db", whole[:700])
    damaged = bytearray(whole)
    for at in range(600, len(damaged), 37):
        damaged[at] ^= 0x5A
    put("foreign_catalogue", "damaged.db", bytes(damaged))


def builds():
    whole = ("Зорвик: сборка 1\nТитул: 12\nСтепень: 7\nСила: 5\nЛовкость: 0\nМеткость: 3\n"
             "Выносливость: 0\nЗемля: 0\nВоздух: 2\nВода: 0\nОгонь: 0\nШлем: Шлем ветра\n"
             "Кольцо 1: Кольцо силы\nКольцо 3: STRASSE\nБраслет 2: straße\nМутатор 1: Порох силы\n"
             "Мутатор 4: ПОРОХ силы\n# Итого: Сила 19, Ловкость 2; ФА 14, ФЗ 5, МА 0, МЗ 0\n")
    texts = {
        "whole": whole,
        "crlf": whole.replace("\n", "\r\n"),
        "cr": whole.replace("\n", "\r"),
        "bom": "\ufeff" + whole,
        "quoted": "".join("> " + line + "\n" for line in whole.split("\n")),
        "fenced": "Вот:\n```text\n" + whole + "```\n",
        "keys": "зорвик: СБОРКА 1\nвынослисость: 4\nкольцо1: a\nМУТАТОР10: Ж\nТело: ǅemal\nЩит: ﬀ\n",
        "quoted-names": 'Зорвик: сборка 1\nШлем: ""\nАмулет: " İstanbul\\n\\t\\u0001\\uD800\\"\\\\"\n',
        "nbsp": "Зорвик:\u00a0сборка\u00a01\nСапоги:\u00a0ΣΊΣΥΦΟΣ\u00a0\n",
        "refused-version": "Зорвик: сборка 2\n",
        "refused-key": "Зорвик: сборка 1\nШлемм: a\n",
        "refused-twice": "Зорвик: сборка 1\nВыносливость: 1\nВынослисость: 2\n",
        "refused-level": "Зорвик: сборка 1\nТитул: 60\n",
        "refused-quote": 'Зорвик: сборка 1\nШлем: "a\\q"\n',
        "empty": "",
    }
    for name, text in texts.items():
        put("build_text", name, text)


if __name__ == "__main__":
    filters()
    whole_numbers()
    inis()
    catalogues()
    builds()
