// Where the preset file goes: beside the executable while its folder takes new files, else in
// the player's configuration folder.
#include "platform/ini/IniFile.h"
#include "presets/PresetLocation.h"
#include "support/Immutable.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

bool canMakeFileIn(const QString& folder) {
    QFile file(folder + u"/try"_s);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.remove();
    return true;
}

}

class PresetLocationTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> scratch_;
    QString program_;
    QString config_;

private Q_SLOTS:
    void init() {
        scratch_ = std::make_unique<QTemporaryDir>();
        QVERIFY(scratch_->isValid());
        program_ = scratch_->filePath(u"program"_s);
        config_ = scratch_->filePath(u"config"_s);
        QVERIFY(QDir().mkpath(program_));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_));
    }

    void writableProgramFolder() {
        QCOMPARE(presetFilePath(program_), program_ + u"/sl.ini"_s);
        // The look leaves nothing behind and makes no configuration folder.
        QCOMPARE(QDir(program_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        QVERIFY(!QFileInfo::exists(config_));
    }

    void readOnlyProgramFolder() {
        QFile::setPermissions(program_, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
        // Root writes through permission bits; the immutable flag stops it too.
        const bool flagged = canMakeFileIn(program_) && setImmutable(program_, true);
        const bool readOnly = !canMakeFileIn(program_);
        const QString path = readOnly ? presetFilePath(program_) : QString();
        if (flagged) setImmutable(program_, false);
        QFile::setPermissions(program_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (!readOnly) QSKIP("cannot make a folder read-only here");

        QCOMPARE(path, config_ + u"/zorvik/sl.ini"_s);
        // The folder is there, so the first save works.
        IniFile ini(path);
        ini.WriteInteger(u"Воин"_s, u"Titul"_s, 12);
        QCOMPARE(IniFile(path).ReadInteger(u"Воин"_s, u"Titul"_s, 0), 12);
    }
};

QTEST_GUILESS_MAIN(PresetLocationTest)
#include "PresetLocationTest.moc"
