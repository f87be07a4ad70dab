/*
 * Turns the marks of a popup menu into the filter of the buff table. The kind marks and the
 * foreign cast mark go through N23Click() to refilterBuffs(), which writes a new filter text from
 * them and the character's totals, then refreshes the view. The filtering mark goes through
 * N27Click() and only switches filtering on or off, leaving the text alone. The constructor sets
 * no filter itself.
 */
#include "buffs/BuffListMenu.h"
#include "buffs/BuffFilterText.h"
#include "buffs/BuffView.h"
#include "platform/table/Table.h"
#include "platform/ui/Guard.h"
#include "sheet/Sheet.h"
#include <QAbstractScrollArea>
#include <QAction>
#include <QMenu>

BuffListMenu::BuffListMenu(Table& buffs, const Sheet& sheet, BuffView& view, QWidget* window)
    : QObject(window), buffs_(buffs), sheet_(sheet), view_(view), window_(window) {
    menu_ = new QMenu(window);
    menu_->setObjectName(QStringLiteral("PopupMenu2"));
    foreignCast_ = addEntry("N23", QStringLiteral("Чужой обкаст"));
    powders_ = addEntry("N25", QStringLiteral("Порохи"));
    mantras_ = addEntry("N24", QStringLiteral("Мантры"));
    filtering_ = addEntry("N27", QStringLiteral("Фильтровать"));
    for (QAction* entry : {foreignCast_, powders_, mantras_})
        connect(entry, &QAction::triggered, this, [this] { guarded(window_, [&] { N23Click(); }); });
    connect(filtering_, &QAction::triggered, this, [this] { guarded(window_, [&] { N27Click(); }); });
    view_.setForeignCastEntry(foreignCast_);
}

QAction* BuffListMenu::addEntry(const char* name, const QString& caption) {
    QAction* entry = menu_->addAction(caption);
    entry->setObjectName(QString::fromLatin1(name));
    entry->setCheckable(true);
    entry->setChecked(true);
    return entry;
}

void BuffListMenu::attachTo(QAbstractScrollArea* view) {
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
        view->setFocus(Qt::PopupFocusReason);
        menu_->popup(view->viewport()->mapToGlobal(at));  // a scroll area reports viewport positions
    });
}

void BuffListMenu::refilterBuffs() {
    buffs_.setFilter(
        buffFilterText(powders_->isChecked(), mantras_->isChecked(), foreignCast_->isChecked(), sheet_.totals()));
    // The view is recomputed even if the same row stays current, because its missing amounts and
    // the cast button also depend on the totals and the foreign cast mark.
    view_.DBLookupListBox2Click();
}

void BuffListMenu::N27Click() { buffs_.setFiltered(filtering_->isChecked()); }
