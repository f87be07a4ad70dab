#pragma once
#include <QFrame>
#include <QString>
#include <QStringList>
#include <functional>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QTreeView;
class Table;

// What one import did. `failure` is empty on success, else the reason (Russian).
struct ImportOutcome {
    int count = 0;    // rows of the foreign table
    int handled = 0;  // rows looked at before the end or the failure
    int added = 0;    // rows stored in the item catalogue
    QString failure;
};

// Told after each foreign row: its 1-based position, the row count and its name. Called once
// with position 0 after opening, so the count is known before the first row.
using ImportProgress = std::function<void(int recNo, int count, const QString& name)>;

// Adds to `items` every row of the foreign catalogue at `path` whose name (cut to the column's
// width, letters compared without regard to case) the catalogue does not have yet, in the
// foreign table's order; two foreign rows with one name add only the first. Rows already
// present keep their values. New rows are stored a batch at a time, each batch one transaction;
// a failure ends the import and keeps every row before it.
ImportOutcome importItems(Table& items, const QString& path, const ImportProgress& progress = {});

// The import panel Panel59 of the item editor page: drive, folder and file choosers, the path
// field, "Подтвердить" and "Выход". It is opened by the page's "Обновить" (Button12) in place of
// the item grid and its button row.
class ImportPanel : public QFrame {
    Q_OBJECT
public:
    ImportPanel(QWidget* editorPage, Table& items, QWidget* window);

    void Button12Click();
    void Button13Click();
    void Button14Click();
    void FileListBox1Click(const QString& path);

    static const QString FailureText;

private:
    void fillDrives();
    void DriveComboBox1Change(int index);
    void showFolder(const QString& folder);
    void setPageControlsHidden(bool hidden);

    QWidget* page_;
    Table& items_;
    QWidget* window_;
    bool running_ = false;
    QString shownFolder_;  // the folder the tree is opened to
    QStringList hiddenNames_;

    QComboBox* drives_;
    QTreeView* folders_;
    QFileSystemModel* folderModel_;
    QListView* files_;
    QFileSystemModel* fileModel_;
    QLineEdit* path_;
    QProgressBar* progress_;
    QLabel* label_;
    QPushButton* confirm_;
    QPushButton* exit_;
};
