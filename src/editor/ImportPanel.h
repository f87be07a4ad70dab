#pragma once
#include <QFrame>
#include <QPersistentModelIndex>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QAbstractFileIconProvider;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QSortFilterProxyModel;
class QPushButton;
class QTreeView;
class Table;

// The import panel Panel59 of the item editor page: drive, folder and file choosers, the path
// field, "Подтвердить" and "Выход". It is opened by the page's "Обновить" (Button12) in place of
// the item grid and its button row.
class ImportPanel : public QFrame {
    Q_OBJECT
public:
    // Opens on a click of `opener` and hides `covered` while it is open.
    ImportPanel(QWidget* editorPage, QPushButton* opener, std::vector<QWidget*> covered, Table& items, QWidget* window);
    ~ImportPanel() override;

    void Button12Click();
    void Button13Click();
    void Button14Click();
    void FileListBox1Click(const QString& path);

    static const QString FailureText;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillDrives();
    void DriveComboBox1Change(int index);
    void showFolder(const QString& folder);
    void setPageControlsHidden(bool hidden);
    void listFolder(const QString& folder);
    void bringChoiceIntoView();
    void noteTopRow();
    void keepTopRow();

    std::vector<QWidget*> covered_;
    Table& items_;
    QWidget* window_;
    bool running_ = false;
    bool opened_ = false;  // the choosers read the disk from the first opening on
    // Until the player touches the tree, it keeps the chosen folder in view while the folders
    // around it load; after that it stays where the player put it.
    bool following_ = true;
    bool followQueued_ = false;
    QPersistentModelIndex topRow_;  // the row at the top of the tree, and where it was
    int topRowY_ = 0;

    std::unique_ptr<QAbstractFileIconProvider> icons_;
    QComboBox* drives_;
    QTreeView* folders_;
    QFileSystemModel* folderModel_;
    QListView* files_;
    QFileSystemModel* fileModel_;
    QSortFilterProxyModel* fileList_;
    QLineEdit* path_;
    QProgressBar* progress_;
    QLabel* label_;
    QPushButton* confirm_;
    QPushButton* exit_;
};
