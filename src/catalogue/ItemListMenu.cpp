/*
 * Builds the context menu of the item list and turns its marks into the filter of the items table.
 * Chosen entries run their handlers through guarded. The type marks and the suitable-only mark are
 * combined into one filter text, while the level band entries clear the type marks and set a text
 * of their own. The character's levels and totals are read at the moment a filter is built.
 */
#include "catalogue/ItemListMenu.h"
#include "platform/table/Table.h"
#include "platform/ui/Guard.h"
#include "sheet/Sheet.h"
#include <QAbstractScrollArea>
#include <QAction>
#include <QMenu>

// The table and the sheet are held by reference and must outlive this object, which the window
// owns along with the menu.
ItemListMenu::ItemListMenu(Table& items, const Sheet& sheet, QWidget* window)
    : QObject(window), items_(items), sheet_(sheet), window_(window) {
    menu_ = new QMenu(window);
    menu_->setObjectName(QStringLiteral("PopupMenu1"));
    auto on = [this](QAction* action, void (ItemListMenu::*handler)()) {
        connect(action, &QAction::triggered, this, [this, handler] { guarded(window_, [&] { (this->*handler)(); }); });
    };
    toEditor_ = addAction(menu_, "N1", QStringLiteral("Перейти к редактору шмота >>"), false, false);
    on(toEditor_, &ItemListMenu::N1Click);
    edit_ = addAction(menu_, "N16", QStringLiteral("Редактировать"), false, false);
    delete_ = addAction(menu_, "N17", QStringLiteral("Удалить"), false, false);
    menu_->addSeparator()->setObjectName(QStringLiteral("N5"));
    on(addAction(menu_, "N18", QStringLiteral("Показывать всё"), false, false), &ItemListMenu::N18Click);
    QMenu* show = menu_->addMenu(QStringLiteral("Показывать..."));
    show->setObjectName(QStringLiteral("N19Menu"));
    show->menuAction()->setObjectName(QStringLiteral("N19"));
    suitableOnly_ = addAction(show, "N22", QStringLiteral("... только подходящий шмот."), true, false);
    on(suitableOnly_, &ItemListMenu::N6Click);
    on(addAction(show, "N21", QStringLiteral("... только кольца моего ранга по титулу."), false, false),
       &ItemListMenu::N21Click);
    on(addAction(show, "N20", QStringLiteral("... только кольца моего ранга по степени."), false, false),
       &ItemListMenu::N20Click);
    // The position decides the type: index 0 is Tip=1 and gets the object name N6. A new type
    // needs its name at the matching place.
    static const char* const typeNames[] = {"Шлемы",    "Амулеты", "Броня/Робы", "Щиты",   "Перчатки",
                                            "Браслеты", "Пояса",   "Штаны",      "Сапоги", "Кольца"};
    for (int i = 0; i < ItemTypeCount; ++i) {
        types_[i] = addAction(menu_, nullptr, QString::fromUtf8(typeNames[i]), true, true);
        types_[i]->setObjectName(QStringLiteral("N%1").arg(6 + i));
        on(types_[i], &ItemListMenu::N6Click);
    }
    filtering_ = addAction(menu_, "N26", QStringLiteral("Фильтровать"), true, true);
    on(filtering_, &ItemListMenu::N26Click);
    // Runs before the menu appears, so entries are shown or hidden in time.
    connect(menu_, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });
}

QAction* ItemListMenu::addAction(QMenu* to, const char* name, const QString& caption, bool checkable, bool checked) {
    QAction* action = to->addAction(caption);
    if (name) action->setObjectName(QString::fromLatin1(name));
    action->setCheckable(checkable);
    action->setChecked(checked);
    return action;
}

void ItemListMenu::attachTo(QAbstractScrollArea* view) {
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
        // Focus must move before the popup, because the choice of visible entries depends on
        // whether the grid has it.
        view->setFocus(Qt::PopupFocusReason);
        menu_->popup(view->viewport()->mapToGlobal(at));  // a scroll area reports viewport positions
    });
}

// With just the first and third types marked and suitable-only off, the text is "(Tip=1 or
// Tip=3)".
void ItemListMenu::refilterItems() {
    std::array<bool, ItemTypeCount> marks{};
    for (int i = 0; i < ItemTypeCount; ++i) marks[i] = types_[i]->isChecked();
    items_.setFilter(itemTypeFilterText(marks, suitableOnly_->isChecked(), sheet_.character().Titul,
                                        sheet_.character().Stepen, sheet_.totals()));
}

void ItemListMenu::N18Click() {
    // setChecked does not emit triggered, so no handler runs for each mark and the filter is set
    // once, at the end.
    for (QAction* type : types_) type->setChecked(true);
    suitableOnly_->setChecked(false);
    refilterItems();
}

// The band replaces the type condition, so the marks are cleared to match. A Titul of 12 gives
// "TrTitul>9 and TrTitul<15", that is 10 to 14; outside 1 to 59 the text is empty.
void ItemListMenu::N21Click() {
    for (QAction* type : types_) type->setChecked(false);
    items_.setFilter(levelBandFilterText(QStringLiteral("TrTitul"), sheet_.character().Titul));
}

// Works like N21Click on the other level: a Stepen of 3 gives the band 1 to 4.
void ItemListMenu::N20Click() {
    for (QAction* type : types_) type->setChecked(false);
    items_.setFilter(levelBandFilterText(QStringLiteral("TrStepen"), sheet_.character().Stepen));
}

// The mark has already flipped when triggered arrives, so this reads the new state. The filter
// text is left as it was.
void ItemListMenu::N26Click() { items_.setFiltered(filtering_->isChecked()); }

void ItemListMenu::N1Click() {
    if (showEditor_) showEditor_();
}

void ItemListMenu::PopupMenu1Popup() {
    // With no grid set, the menu offers the way to the editor, as it does over any other view.
    const bool overGrid = grid_ && grid_->hasFocus();
    toEditor_->setVisible(!overGrid);
    edit_->setVisible(overGrid);
    delete_->setVisible(overGrid);
}
