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
