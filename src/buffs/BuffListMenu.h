#pragma once
#include <QObject>

class BuffView;
class QAbstractScrollArea;
class QAction;
class QMenu;
class QWidget;
class Sheet;
class Table;

// The right-click menu shared by the buff list and the buff grid: the kinds listed, whether
// only the buffs the character can cast are listed, and the filtering switch.
class BuffListMenu : public QObject {
    Q_OBJECT
public:
    // Also hands `view` the entry "Чужой обкаст", which decides whether its button shows.
    BuffListMenu(Table& buffs, const Sheet& sheet, BuffView& view, QWidget* window);

    QMenu* menu() const { return menu_; }
    // Makes the menu the right-click menu of `view` (the list or the grid).
    void attachTo(QAbstractScrollArea* view);
    // The filter from the kind marks and "Чужой обкаст"; a step of every recomputation.
    void refilterBuffs();
    void N23Click() { refilterBuffs(); }
    void N27Click();

private:
    QAction* addEntry(const char* name, const QString& caption);

    Table& buffs_;
    const Sheet& sheet_;
    BuffView& view_;
    QWidget* window_;
    QMenu* menu_ = nullptr;
    QAction* foreignCast_ = nullptr;
    QAction* powders_ = nullptr;
    QAction* mantras_ = nullptr;
    QAction* filtering_ = nullptr;
};
