/*
 * Picks build files through the standard dialogs and moves their text to and from the disk. Both
 * choosing functions take a queued answer first and ask the player only when the queue is empty,
 * so answers are used up in call order, whichever kind of choice comes. A chosen path sets the
 * folder where the next dialog opens. Trouble with a build file is thrown as a Failure naming the
 * path, while trouble with the remembered folder stays silent.
 */
#include "builds/BuildFiles.h"
#include "platform/Failure.h"
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <deque>

namespace {

std::deque<QString> queuedChoices;

const QString filter = QStringLiteral("Сборки Зорвика (*.zorvik);;Все файлы (*)");
const QString extension = QStringLiteral(".zorvik");
// A build is a few hundred bytes; a file far beyond that is the wrong file, and reading it whole
// would only hold the window up.
constexpr qint64 MaxBuildFileSize = 1 << 20;

QString folderFile() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/zorvik/build-folder");
}

// A remembered folder that has since been deleted or renamed fails isDir; the dialog then opens in
// the documents folder, or in the home folder if there is none.
QString lastFolder() {
    QFile file(folderFile());
    if (file.open(QIODevice::ReadOnly)) {
        const QString folder = QString::fromUtf8(file.read(4096));
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// Remembering the folder is a convenience: when it cannot be written, the save or the opening
// that asked for it has still succeeded, so nothing is reported.
void rememberFolderOf(const QString& path) {
    const QString target = folderFile();
    const QByteArray folder = QFileInfo(path).absolutePath().toUtf8();
    if (target.isEmpty()) return;
    {
        // The block closes this file before the QSaveFile replaces it; Windows can refuse to
        // replace a file that is still open.
        QFile current(target);
        // Writing waits for the disk: only a new folder is written.
        if (current.open(QIODevice::ReadOnly) && current.read(4096) == folder) return;
    }
    QDir().mkpath(QFileInfo(target).path());
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) return;
    // A failed write needs no check here: QSaveFile remembers it, and commit then keeps the old
    // file.
    file.write(folder);
    file.commit();
}

// True means that an answer was queued, even an empty one, which stands for a cancelled dialog and
// must not open a real one.
bool takeQueued(QString& path) {
    if (queuedChoices.empty()) return false;
    path = queuedChoices.front();
    queuedChoices.pop_front();
    return true;
}

QString shownPath(const QString& path) { return QDir::toNativeSeparators(path); }

}

namespace BuildFiles {

QString chooseToSave(QWidget* parent, const QString& suggestedName) {
    QString path;
    if (!takeQueued(path))
        path = QFileDialog::getSaveFileName(parent, QStringLiteral("Сохранить сборку"),
                                            QDir(lastFolder()).filePath(suggestedName + extension), filter);
    if (path.isEmpty()) return path;
    // "сборка 10-5" has no suffix and becomes "сборка 10-5.zorvik"; "a.txt" stays as typed.
    if (QFileInfo(path).suffix().isEmpty()) path += extension;
    rememberFolderOf(path);
    return path;
}

QString chooseToOpen(QWidget* parent) {
    QString path;
    if (!takeQueued(path))
        path = QFileDialog::getOpenFileName(parent, QStringLiteral("Открыть сборку"), lastFolder(), filter);
    if (!path.isEmpty()) rememberFolderOf(path);
    return path;
}

void save(const QString& path, const QString& text) {
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly))
        throw Failure(QStringLiteral("Не удалось создать файл «%1»: %2").arg(shownPath(path), file.errorString()));
    // A short write skips commit, and a QSaveFile destroyed without it drops its temporary file.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw Failure(QStringLiteral("Не удалось записать файл «%1»: %2").arg(shownPath(path), file.errorString()));
}

QString load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Не удалось открыть файл «%1»: %2").arg(shownPath(path), file.errorString()));
    // One byte past the limit is enough to tell: a file of 1,048,576 bytes passes, a longer one
    // yields 1,048,577 and is refused without reading the rest.
    const QByteArray bytes = file.read(MaxBuildFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        throw Failure(QStringLiteral("Не удалось прочитать файл «%1»: %2").arg(shownPath(path), file.errorString()));
    if (bytes.size() > MaxBuildFileSize)
        throw Failure(
            QStringLiteral("Файл «%1» слишком велик для сборки (больше 1 МБ): это другой файл?").arg(shownPath(path)));
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Converting to QString is what runs the decoder, so hasError means something only after this
    // line.
    const QString text = utf8(bytes);
    if (utf8.hasError())
        throw Failure(
            QStringLiteral("Файл «%1» — не текст в кодировке UTF-8, а сборки пишутся в ней.").arg(shownPath(path)));
    return text;
}

void queueChoice(const QString& path) { queuedChoices.push_back(path); }

}
