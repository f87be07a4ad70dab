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
    // "Обновить": the import panel opens from it and hides and shows these controls.
    QPushButton* updateButton() const { return button12_; }
    const std::vector<QLabel*>& legends() const { return legends_; }
    QFrame* typeLegend() const { return panel27_; }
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
    QPushButton* button1_ = nullptr;
    QPushButton* button2_ = nullptr;
    QPushButton* button5_ = nullptr;
    QPushButton* button12_ = nullptr;
    QFrame* panel27_ = nullptr;
    QFrame* panel28_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* kind_ = nullptr;
    std::array<QLineEdit*, FieldCount> fields_{};  // in the order "Подтвердить" reads them
};
