#include "presets/PresetLocation.h"
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

// The preset file is replaced whole through a new file beside it, so what counts is whether a
// file can be made in the folder. Trying it answers that for modes, ACLs, read-only mounts and
// Windows' protected folders alike, where a look at the permission bits cannot.
bool takesNewFiles(const QString& folder) {
    QTemporaryFile probe(folder + QStringLiteral("/.sl.ini.probe.XXXXXX"));
    return probe.open();
}

}

QString presetFilePath(const QString& programFolder) {
    const QString name = QStringLiteral("sl.ini");
    if (takesNewFiles(programFolder)) return QDir(programFolder).filePath(name);
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Without a home there is no better place; the first save then reports why it failed.
    if (base.isEmpty()) return QDir(programFolder).filePath(name);
    const QString config = base + QStringLiteral("/zorvik");
    // A folder that cannot be made shows up as the failure of the first save.
    QDir().mkpath(config);
    return QDir(config).filePath(name);
}
