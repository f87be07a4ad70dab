#include "editor/ImportPanel.h"
#include "platform/Failure.h"
#include "platform/table/CellFormat.h"
#include "platform/table/ForeignCatalogue.h"
#include "platform/table/ItemImport.h"
#include "platform/table/SqliteCatalogue.h"
#include "platform/table/Table.h"
#include "platform/ui/FitCaption.h"
#include "platform/ui/Guard.h"
#include <QAbstractFileIconProvider>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QStorageInfo>
#include <QTreeView>
#include <algorithm>
#include <exception>
#include <limits>
#include <memory>
#include <new>

const QString ImportPanel::FailureText = QStringLiteral("Неправильная база данных!");

namespace {

constexpr int kRepaintMs = 16;  // one frame

// Icons and kinds by what a name is, a folder or a file, and nothing else: the icon theme's
// icons for the two, as Qt's own provider gives folders. For files that provider asks the MIME
// database, which opens and reads every file its name does not explain: a file that blocks
// when read (one in /proc, a device) would hang the window for good.
class NameOnlyIcons : public QAbstractFileIconProvider {
public:
    NameOnlyIcons()
        : folder_(QAbstractFileIconProvider::icon(Folder)),
          file_(QAbstractFileIconProvider::icon(File)),
          drive_(QAbstractFileIconProvider::icon(Drive)) {}
    QIcon icon(const QFileInfo& info) const override { return info.isRoot() ? drive_ : info.isDir() ? folder_ : file_; }
    QString type(const QFileInfo& info) const override {
        return info.isDir() ? QStringLiteral("Папка") : QStringLiteral("Файл");
    }

private:
    QIcon folder_, file_, drive_;
};

// The file list: the files of the listed folder. The file model lets a folder through once
// it has been its root, so folders are kept out here.
class FilesOnly : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    QModelIndex list(QFileSystemModel* files, const QString& folder) {
        listed_ = files->setRootPath(folder);
        invalidateFilter();
        return mapFromSource(listed_);
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        if (parent != listed_) return true;  // the way down to the listed folder
        const auto* files = static_cast<const QFileSystemModel*>(sourceModel());
        return !files->isDir(files->index(row, 0, parent));
    }

private:
    QPersistentModelIndex listed_;
};

}

ImportPanel::ImportPanel(QWidget* editorPage, QPushButton* opener, std::vector<QWidget*> covered, Table& items,
                         QWidget* window)
    : QFrame(editorPage), covered_(std::move(covered)), items_(items), window_(window) {
    setObjectName(QStringLiteral("Panel59"));
    setFrameShape(QFrame::NoFrame);
    setGeometry(3, 37, 659, 241);
    hide();

    drives_ = new QComboBox(this);
    drives_->setObjectName(QStringLiteral("DriveComboBox1"));
    drives_->setGeometry(491, 9, 145, 19);

    icons_ = std::make_unique<NameOnlyIcons>();
    folderModel_ = new QFileSystemModel(this);
    folderModel_->setIconProvider(icons_.get());
    folderModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    folderModel_->setReadOnly(true);
    folders_ = new QTreeView(this);
    folders_->setObjectName(QStringLiteral("DirectoryListBox1"));
    folders_->setGeometry(491, 33, 145, 152);
    folders_->setModel(folderModel_);
    folders_->setHeaderHidden(true);
    for (int c = 1; c < folderModel_->columnCount(); ++c) folders_->hideColumn(c);
    folders_->setIndentation(8);
    folders_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);

    fileModel_ = new QFileSystemModel(this);
    fileModel_->setIconProvider(icons_.get());
    fileModel_->setFilter(QDir::Files);
    fileModel_->setNameFilters({QStringLiteral("*.db")});
    fileModel_->setNameFilterDisables(false);
    fileModel_->setReadOnly(true);
    fileList_ = new FilesOnly(this);
    fileList_->setSourceModel(fileModel_);
    files_ = new QListView(this);
    files_->setObjectName(QStringLiteral("FileListBox1"));
    files_->setGeometry(332, 9, 152, 176);
    files_->setModel(fileList_);

    path_ = new QLineEdit(QStringLiteral("*.db"), this);
    path_->setObjectName(QStringLiteral("Edit4"));
    path_->setGeometry(334, 191, 302, 21);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("ProgressBar1"));
    progress_->setGeometry(8, 174, 155, 13);
    progress_->setTextVisible(false);
    progress_->setRange(0, 1);
    progress_->setValue(0);
    progress_->hide();

    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("Label34"));
    label_->setGeometry(8, 148, 316, 16);
    label_->hide();

    confirm_ = new QPushButton(QStringLiteral("Подтвердить"), this);
    confirm_->setObjectName(QStringLiteral("Button14"));
    confirm_->setGeometry(8, 203, 75, 25);
    confirm_->setToolTip(QStringLiteral("Добавить новую запись"));
    widenToCaption(confirm_);
    exit_ = new QPushButton(QStringLiteral("Выход"), this);
    exit_->setObjectName(QStringLiteral("Button13"));
    exit_->setGeometry(88, 203, 75, 25);

    connect(confirm_, &QPushButton::clicked, this, [this] { Button14Click(); });
    connect(exit_, &QPushButton::clicked, this, [this] { guarded(window_, [&] { Button13Click(); }); });
    connect(drives_, &QComboBox::activated, this,
            [this](int index) { guarded(window_, [&] { DriveComboBox1Change(index); }); });
    connect(folders_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
        guarded(window_, [&] {
            if (!index.isValid()) return;
            const QString folder = folderModel_->filePath(index);
            drives_->setItemData(drives_->currentIndex(), folder);
            listFolder(folder);
        });
    });
    // The folders load in the background and are sorted after each load, which inserts and
    // moves rows above what is in sight. Until the player touches the tree (a click, a key, the
    // wheel, the scroll bar) it keeps the chosen folder in view; after that the row at the top
    // stays at the top.
    for (QObject* input : {static_cast<QObject*>(folders_), static_cast<QObject*>(folders_->viewport())})
        input->installEventFilter(this);
    for (QScrollBar* bar : {folders_->verticalScrollBar(), folders_->horizontalScrollBar()})
        connect(bar, &QAbstractSlider::actionTriggered, this, [this] { following_ = false; });
    connect(folderModel_, &QFileSystemModel::directoryLoaded, this, &ImportPanel::bringChoiceIntoView);
    // The row at the top is noted whenever the tree scrolls: once the model has begun to
    // change, the view no longer knows where its rows were.
    connect(folders_->verticalScrollBar(), &QAbstractSlider::valueChanged, this, &ImportPanel::noteTopRow);
    connect(folderModel_, &QAbstractItemModel::rowsInserted, this, &ImportPanel::keepTopRow);
    connect(folderModel_, &QAbstractItemModel::rowsRemoved, this, &ImportPanel::keepTopRow);
    connect(folderModel_, &QAbstractItemModel::layoutChanged, this, &ImportPanel::keepTopRow);
    // A click and a move by keys both choose a file. The first entry that the list makes
    // current as it takes the focus is no move: it must not replace a path being typed.
    auto chooseFile = [this](const QModelIndex& index) {
        guarded(window_, [&] {
            if (index.isValid()) FileListBox1Click(fileModel_->filePath(fileList_->mapToSource(index)));
        });
    };
    connect(files_, &QListView::clicked, this, chooseFile);
    connect(files_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [chooseFile](const QModelIndex& current, const QModelIndex& previous) {
                if (previous.isValid()) chooseFile(current);
            });

    connect(opener, &QPushButton::clicked, this, [this] { guarded(window_, [&] { Button12Click(); }); });
}

// The models ask the icon provider until they are gone.
ImportPanel::~ImportPanel() {
    delete folderModel_;
    delete fileModel_;
}

bool ImportPanel::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
        if (following_) noteTopRow();
        following_ = false;
        break;
    default: break;
    }
    return QFrame::eventFilter(watched, event);
}

void ImportPanel::listFolder(const QString& folder) {
    files_->setRootIndex(static_cast<FilesOnly*>(fileList_)->list(fileModel_, folder));
}

void ImportPanel::bringChoiceIntoView() {
    if (!following_ || followQueued_) return;
    followQueued_ = true;
    // After the view has laid out what came in.
    QMetaObject::invokeMethod(
        this,
        [this] {
            followQueued_ = false;
            if (following_) folders_->scrollTo(folders_->currentIndex(), QAbstractItemView::PositionAtCenter);
        },
        Qt::QueuedConnection);
}

void ImportPanel::noteTopRow() {
    topRow_ = folders_->indexAt(QPoint(0, 0));
    topRowY_ = topRow_.isValid() ? folders_->visualRect(topRow_).top() : 0;
}

void ImportPanel::keepTopRow() {
    if (following_) {
        bringChoiceIntoView();
        return;
    }
    const QRect now = topRow_.isValid() ? folders_->visualRect(topRow_) : QRect();
    const int moved = now.isValid() ? now.top() - topRowY_ : 0;
    if (moved != 0) folders_->verticalScrollBar()->setValue(folders_->verticalScrollBar()->value() + moved);
    noteTopRow();
}

void ImportPanel::fillDrives() {
    const QString chosen = drives_->currentText();
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady() && QFileInfo(volume.rootPath()).isDir()) roots << volume.rootPath();
    roots.removeDuplicates();
    std::sort(roots.begin(), roots.end());
    QStringList known;
    for (int i = 0; i < drives_->count(); ++i) known << drives_->itemText(i);
    if (known == roots) return;
    // Each drive remembers the folder last shown on it.
    QHash<QString, QVariant> folders;
    for (int i = 0; i < drives_->count(); ++i) folders.insert(drives_->itemText(i), drives_->itemData(i));
    drives_->clear();
    for (const QString& root : roots) drives_->addItem(root, folders.value(root, root));
    const int again = drives_->findText(chosen);
    if (again >= 0) drives_->setCurrentIndex(again);
}

void ImportPanel::DriveComboBox1Change(int index) {
    if (index < 0) return;
    showFolder(drives_->itemData(index).toString());
}

void ImportPanel::showFolder(const QString& folder) {
    // The drive is the mounted file system holding the folder: the longest matching root.
    const QString clean = QDir::cleanPath(folder);
    int drive = -1;
    qsizetype longest = -1;
    for (int i = 0; i < drives_->count(); ++i) {
        const QString root = drives_->itemText(i);
        const bool holds =
            clean == root || clean.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
        if (holds && root.size() > longest) {
            longest = root.size();
            drive = i;
        }
    }
    QString root = QDir::rootPath();
    if (drive >= 0) {
        drives_->setCurrentIndex(drive);
        drives_->setItemData(drive, clean);
        root = drives_->itemText(drive);
    }
    following_ = true;
    folders_->setRootIndex(folderModel_->setRootPath(root));
    const QModelIndex at = folderModel_->index(clean);
    for (QModelIndex up = at.parent(); up.isValid(); up = up.parent()) folders_->expand(up);
    folders_->setCurrentIndex(at);
    folders_->scrollTo(at, QAbstractItemView::PositionAtCenter);
    listFolder(clean);
}

void ImportPanel::setPageControlsHidden(bool hidden) {
    for (QWidget* w : covered_) w->setHidden(hidden);
}

void ImportPanel::Button12Click() {
    fillDrives();
    // The choosers read and watch the disk only from the panel's first opening on.
    if (!opened_) showFolder(QDir::currentPath());
    opened_ = true;
    setPageControlsHidden(true);
    show();
    raise();
    // A hidden view cannot scroll; once the panel has been laid out, bring the folder into view.
    bringChoiceIntoView();
}

void ImportPanel::Button13Click() {
    hide();
    setPageControlsHidden(false);
    items_.Refresh();
}

void ImportPanel::FileListBox1Click(const QString& path) { path_->setText(QDir::toNativeSeparators(path)); }

void ImportPanel::Button14Click() {
    // Input is held back while an import runs, but a queued click must not start a second one
    // inside the first.
    if (running_) return;
    running_ = true;
    guarded(window_, [&] {
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{running_};

        progress_->setRange(0, 1);
        progress_->setValue(0);
        label_->clear();
        label_->setToolTip(QString());
        progress_->show();
        label_->show();

        // The bar and the label are brought up to date once a frame, with user input held back
        // until the import has ended.
        QElapsedTimer sincePaint;
        sincePaint.start();
        int position = 0;
        QString lastName;
        auto paint = [&] {
            progress_->setValue(position);
            label_->setText(lastName);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            sincePaint.restart();
        };
        const ImportOutcome outcome =
            importItems(items_, path_->text(), [&](int recNo, int count, const QString& name) {
                if (recNo == 0) {
                    progress_->setRange(0, std::max(count, 1));
                    paint();
                    return;
                }
                position = recNo;
                lastName = name;
                // The full bar stays on screen while the last batch is stored.
                if (recNo == count || sincePaint.elapsed() >= kRepaintMs) paint();
            });

        progress_->setValue(position);
        if (outcome.failure.isEmpty()) {
            label_->clear();
            label_->hide();
            progress_->hide();
        } else {
            // The reason goes to the hint; the label says what the user needs to know.
            label_->setText(FailureText);
            label_->setToolTip(outcome.failure);
        }
    });
}
