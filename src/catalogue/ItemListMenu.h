#pragma once
#include "catalogue/ItemFilterText.h"
#include <QObject>
#include <array>
#include <functional>

class QAbstractScrollArea;
class QAction;
class QMenu;
class QWidget;
class Sheet;
class Table;

// The right-click menu shared by the item list and the item grid: the way to the editor,
// editing and deleting over the grid, and the filters of the item catalogue.
class ItemListMenu : public QObject {
    Q_OBJECT
public:
    ItemListMenu(Table& items, const Sheet& sheet, QWidget* window);

    QMenu* menu() const { return menu_; }
    // Makes the menu the right-click menu of `view` (the list or the grid).
    void attachTo(QAbstractScrollArea* view);

    // The grid over which "Редактировать" and "Удалить" are offered, and what runs them.
    void setGrid(QWidget* grid) { grid_ = grid; }
    QAction* editAction() const { return edit_; }
    QAction* deleteAction() const { return delete_; }
    // What "Перейти к редактору шмота >>" does.
    void setShowEditor(std::function<void()> showEditor) { showEditor_ = std::move(showEditor); }

    // The filter from the type marks and the suitability mark; a step of every recomputation.
    void refilterItems();
    void N6Click() { refilterItems(); }
    void N18Click();
    void N21Click();
    void N20Click();
    void N26Click();
    void N1Click();
    void PopupMenu1Popup();

private:
    QAction* addAction(QMenu* to, const char* name, const QString& caption, bool checkable, bool checked);

    Table& items_;
    const Sheet& sheet_;
    QWidget* window_;
    QWidget* grid_ = nullptr;
    std::function<void()> showEditor_;
    QMenu* menu_ = nullptr;
    QAction* toEditor_ = nullptr;
    QAction* edit_ = nullptr;
    QAction* delete_ = nullptr;
    QAction* suitableOnly_ = nullptr;
    QAction* filtering_ = nullptr;
    std::array<QAction*, ItemTypeCount> types_{};
};
