// What a killed process or a second running copy leaves behind: the preset file is always a
// whole file, and two copies sharing a catalogue lose nothing and see no raw database error.
#include "platform/ini/IniFile.h"
#include "support/Fixture.h"
#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <csignal>
#include <sqlite3.h>

namespace {

const QString child = QStringLiteral(ZORVIK_CRASH_CHILD);

// Waits until the child has printed `lines` lines; returns the last one.
QString waitForLines(QProcess& p, int lines) {
    QString last;
    int seen = 0;
    while (seen < lines && p.state() == QProcess::Running) {
        if (!p.canReadLine() && !p.waitForReadyRead(5000)) break;
        while (p.canReadLine() && seen < lines) {
            last = QString::fromUtf8(p.readLine()).trimmed();
            ++seen;
        }
    }
    return last;
}

int countRows(const QString& path, const char* where = "1") {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, (QByteArray("SELECT count(*) FROM Shmot WHERE ") + where).constData(), -1, &st, nullptr);
    int n = -1;
    if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

}

class CrashSafetyTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Killed at any moment, the first save included, a save leaves no file or a whole preset of
    // one round; a temporary file the kill left behind goes with a later save once it is old.
    void presetFileKilledMidSaveIsWhole() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sl.ini"));
        for (int attempt = 0; attempt < 12; ++attempt) {
            const bool first = attempt % 3 == 0;
            if (first) QFile::remove(path);
            QProcess p;
            p.start(child, {QStringLiteral("save-presets"), path});
            QVERIFY(p.waitForStarted());
            if (!first) {
                const QString last = waitForLines(p, 2 + attempt);
                QVERIFY2(last.startsWith(QStringLiteral("saved")), qPrintable(last));
            }
            QThread::usleep(QRandomGenerator::global()->bounded(first ? 60000 : 2000));
            ::kill(pid_t(p.processId()), SIGKILL);
            p.waitForFinished();

            QFile f(path);
            if (!f.exists()) {
                QVERIFY(first);
                continue;
            }
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            QVERIFY2(bytes.endsWith("\r\n"), bytes.right(40).constData());
            const QString text = QStringDecoder("windows-1251").decode(bytes);
            const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
            QCOMPARE(lines.size(), 11);
            QCOMPARE(lines.first(), QStringLiteral("[Воин]"));
            const QString round = lines[1].section(QLatin1Char('='), 1);
            for (const QString& line : lines.mid(1)) {
                QVERIFY2(line.contains(QRegularExpression(QStringLiteral("^\\w+=\\d+$"))), qPrintable(line));
                QCOMPARE(line.section(QLatin1Char('='), 1), round);
            }
            IniFile ini(path);
            QCOMPARE(ini.ReadSections(), QStringList{QStringLiteral("Воин")});
        }
        const QDateTime longAgo = QDateTime::currentDateTime().addSecs(-3600);
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden)) {
            QFile left(dir.filePath(name));
            QVERIFY(left.open(QIODevice::ReadWrite));
            QVERIFY(left.setFileTime(longAgo, QFileDevice::FileModificationTime));
        }
        IniFile(path).WriteInteger(QStringLiteral("Воин"), QStringLiteral("S"), 1);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("sl.ini")});
    }

    void importKilledMidWayKeepsWholeBatches() {
        Fixture f({itemRow(QStringLiteral("Старый меч"), {{"Tip", 4}, {"DastS", 3}})});
        const QString foreign = f.path(QStringLiteral("Новые.db"));
        // Enough rows that the import commits some batches before it is killed.
        QString sql = itemSchemaSql() + QStringLiteral("BEGIN;");
        constexpr int rows = 150000;
        for (int i = 0; i < rows; ++i)
            sql += QStringLiteral("INSERT INTO Shmot(Name, Tip, TrS) VALUES('Новинка %1', %2, %3);")
                       .arg(i, 6, 10, QLatin1Char('0'))
                       .arg(1 + i % 10)
                       .arg(i % 7);
        runSql(foreign, sql + QStringLiteral("COMMIT;"));

        QProcess p;
        p.start(child, {QStringLiteral("import"), f.path(QString()), foreign});
        QVERIFY(p.waitForStarted());
        const QString last = waitForLines(p, 1);
        QVERIFY2(last.startsWith(QStringLiteral("committed")), qPrintable(last));
        QThread::msleep(50 + QRandomGenerator::global()->bounded(200));
        ::kill(pid_t(p.processId()), SIGKILL);
        p.waitForFinished();
        const int reported = last.section(QLatin1Char(' '), 1).toInt();

        const QString catalogue = f.path(QStringLiteral("Shmot.db"));
        // Opened for writing, as the program opens it: a batch the kill cut short left its
        // journal, which the first reader that may write rolls back (one that may only read
        // cannot, and fails).
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open_v2(catalogue.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        QVERIFY2(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK, sqlite3_errmsg(db));
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        QCOMPARE(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))), QStringLiteral("ok"));
        sqlite3_finalize(st);
        sqlite3_close(db);

        // What is there is the old row and a whole prefix of the foreign rows, each exactly as
        // it was: every batch committed before the kill, and nothing of the one it cut short.
        const int total = countRows(catalogue);
        QVERIFY2(total >= reported && total < rows + 1,
                 qPrintable(QStringLiteral("%1 rows, %2 reported").arg(total).arg(reported)));
        const int added = total - 1;
        QCOMPARE(countRows(catalogue, "Name = 'Старый меч' AND Tip = 4 AND DastS = 3"), 1);
        const QByteArray prefix =
            QStringLiteral(
                "Name < 'Новинка %1' AND Name >= 'Новинка' AND Tip = 1 + (CAST(substr(Name, 9) AS INTEGER) %% 10) "
                "AND TrS = CAST(substr(Name, 9) AS INTEGER) %% 7 AND DastS = 0")
                .arg(added, 6, 10, QLatin1Char('0'))
                .toUtf8()
                .replace("%%", "%");
        QCOMPARE(countRows(catalogue, prefix.constData()), added);
    }

    void twoCopiesShareACatalogue() {
        Fixture f({itemRow(QStringLiteral("Старый меч"), {{"Tip", 4}})});
        const QString dir = f.path(QString());
        QProcess poster, refresher;
        poster.start(child, {QStringLiteral("post-rows"), dir, QStringLiteral("Новый"), QStringLiteral("300")});
        refresher.start(child, {QStringLiteral("refresh"), dir, QStringLiteral("300")});
        QVERIFY(poster.waitForFinished(120000));
        QVERIFY(refresher.waitForFinished(120000));
        QVERIFY2(poster.exitCode() == 0, poster.readAllStandardError().constData());
        QVERIFY2(refresher.exitCode() == 0, refresher.readAllStandardError().constData());
        QCOMPARE(countRows(f.path(QStringLiteral("Shmot.db"))), 301);
        QCOMPARE(countRows(f.path(QStringLiteral("Shmot.db")), "Name = 'Старый меч' AND Tip = 4"), 1);
    }

    void twoCopiesPostingAtOnce() {
        Fixture f;
        const QString dir = f.path(QString());
        QProcess a, b;
        a.start(child, {QStringLiteral("post-rows"), dir, QStringLiteral("Первый"), QStringLiteral("200")});
        b.start(child, {QStringLiteral("post-rows"), dir, QStringLiteral("Второй"), QStringLiteral("200")});
        QVERIFY(a.waitForFinished(120000));
        QVERIFY(b.waitForFinished(120000));
        QVERIFY2(a.exitCode() == 0, a.readAllStandardError().constData());
        QVERIFY2(b.exitCode() == 0, b.readAllStandardError().constData());
        QCOMPARE(countRows(f.path(QStringLiteral("Shmot.db"))), 400);
    }
};

QTEST_MAIN(CrashSafetyTest)
#include "CrashSafetyTest.moc"
