#pragma once
#include "platform/table/ParadoxConversion.h"
#include <QMainWindow>
#include <QSize>
#include <future>
#include <memory>
#include <utility>
#include <vector>

class BuffCasting;
class CatalogueGrid;
class ImportPanel;
class ItemEditor;
class BuffListMenu;
class BuffView;
class BuildMenu;
class BuildSharing;
class ItemListMenu;
class ItemView;
class NameDialog;
class PresetMenu;
class QPushButton;
class QTabWidget;
class Sheet;
class SlotPanel;
class Table;

// The program's one window: four pages in PageControl1. Creating it opens both catalogues in
// the working folder (throwing a std::exception that names the file and the reason when one
// cannot be opened), resets the character and reads the preset names.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Both catalogues of the working folder, opened, and those of them that were Paradox tables
    // and have just become SQLite catalogues.
    struct Catalogues {
        std::unique_ptr<Table> items;
        std::unique_ptr<Table> buffs;
        std::vector<ParadoxConversion> converted;
    };
    // Starts converting (where needed) and opening both catalogues of the working folder on
    // threads of their own, for a window made later on this thread: the program's start goes on
    // meanwhile.
    static std::future<Catalogues> openCatalogues();

    explicit MainWindow(QWidget* parent = nullptr);
    // With the catalogues openCatalogues() is opening; their failure is this window's.
    explicit MainWindow(std::future<Catalogues> catalogues, QWidget* parent = nullptr);
    ~MainWindow() override;

    void ResetSheet();

    Table& itemTable() const { return *table1_; }
    Table& buffTable() const { return *table2_; }

private:
    QWidget* addPage(const QString& name, const QString& caption);
    QPushButton* addButton(QWidget* page, const QString& name, const QString& caption, QRect geometry,
                           const QString& hint = QString());
    void buildMainPage();
    void buildHelpPage();
    void buildTablePages();
    void pageChanged(int index);
    void TabSheet6Show();
    void TabSheet2Show();
    void TabSheet2Exit();
    void showHelp(int subPage);

    std::unique_ptr<Table> table1_;
    std::unique_ptr<Table> table2_;
    // TForm2 is a window of its own, without a Qt parent: it stays enabled while this one is not.
    std::unique_ptr<NameDialog> nameDialog_;

    QTabWidget* pages_ = nullptr;
    QTabWidget* helpPages_ = nullptr;
    QWidget* mainPage_ = nullptr;
    QWidget* editorPage_ = nullptr;
    QWidget* buffPage_ = nullptr;
    QWidget* helpPage_ = nullptr;
    int shownPage_ = 0;
    QSize savedGridSize_{0, 0};

    Sheet* sheet_ = nullptr;
    SlotPanel* slots_ = nullptr;
    BuffCasting* buffCasting_ = nullptr;
    ItemView* itemView_ = nullptr;
    ItemListMenu* itemMenu_ = nullptr;
    PresetMenu* presetMenu_ = nullptr;
    BuffView* buffView_ = nullptr;
    BuffListMenu* buffMenu_ = nullptr;
    ItemEditor* itemEditor_ = nullptr;
    ImportPanel* importPanel_ = nullptr;
    CatalogueGrid* buffGrid_ = nullptr;
    BuildMenu* buildMenu_ = nullptr;
    BuildSharing* buildSharing_ = nullptr;
};
