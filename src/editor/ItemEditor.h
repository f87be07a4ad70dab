#pragma once
#include <QObject>
#include <array>
#include <vector>

class CatalogueGrid;
class ItemListMenu;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class Table;

// The page "Редактор шмота": the item grid with its legends, the buttons under it, the type
// legend and the edit panel. Browse mode shows the grid and the buttons; "Добавить" and
// "Редактировать" switch to editing, where the panel lies over the grid with one field per
// column of an item; a stored "Подтвердить" and "Отмена" switch back.
class ItemEditor : public QObject {
    Q_OBJECT
public:
    static constexpr int FieldCount = 24;

    ItemEditor(QWidget* page, Table& items, ItemListMenu& menu, QWidget* window);

    CatalogueGrid* grid() const { return grid_; }
    // "Обновить": the import panel opens from it and stands in for the grid, its buttons and
    // legends and the type legend while it is open.
    QPushButton* updateButton() const { return update_; }
    std::vector<QWidget*> coveredByImport() const;
    const std::vector<QLabel*>& legends() const { return legends_; }
    QFrame* typeLegend() const { return typeLegend_; }
    bool editing() const;

    void Button1Click();
    void Button5Click();
    void Button3Click();
    void Button4Click();
    void Button9Click();
    void Button2Click();
    void N16Click() { Button5Click(); }
    void N17Click() { Button2Click(); }
    void DBGrid1KeyPress(QChar key);

private:
    void buildPanel(QWidget* page);
    void buildTypeLegend(QWidget* page);
    void openPanel();

    Table& items_;
    QWidget* window_;
    CatalogueGrid* grid_ = nullptr;
    std::vector<QLabel*> legends_;
    QPushButton* add_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* update_ = nullptr;
    QFrame* typeLegend_ = nullptr;
    QFrame* panel_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* clearFields_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* kind_ = nullptr;
    std::array<QLineEdit*, FieldCount> fields_{};  // in the order "Подтвердить" reads them
};
