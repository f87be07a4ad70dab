/*
 * Rebuilds the preset entries at each click of the button, so the menu shows what the store reads
 * at that moment. Names go from the store into the hidden list and from there into the actions,
 * whose data carries them to loading or deletion. The checkable action decides which of the two
 * happens. The name dialog has to be set before the saving entry is chosen, or that choice ends in
 * a Failure.
 */
#include "presets/PresetMenu.h"
#include "platform/Failure.h"
#include "platform/ui/Boxes.h"
#include "platform/ui/Guard.h"
#include "presets/NameDialog.h"
#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

namespace {
// The constructor must add exactly this many actions before any preset, since a rebuild deletes
// everything from this index on.
constexpr int FixedEntries = 3;  // "Сохранить", "Удалять" and the separator

// A menu caption shows "&" only when doubled, and a tab would start a shortcut text.
QString captionFor(QString name) {
    name.replace(QLatin1Char('&'), QStringLiteral("&&"));
    name.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return name;
}
}

PresetMenu::PresetMenu(QWidget* page, PresetStore store, QWidget* window)
    : QObject(window), store_(std::move(store)), window_(window) {
    // Doubled, the ampersand shows as itself and marks no accelerator.
    sl_ = new QPushButton(QStringLiteral("Save && Load"), page);
    sl_->setObjectName(QStringLiteral("SL"));
    sl_->setGeometry(479, 479, 75, 25);
    connect(sl_, &QPushButton::clicked, this, [this] { guarded(window_, [&] { SLClick(); }); });

    listBox1_ = new QListWidget(page);
    listBox1_->setObjectName(QStringLiteral("ListBox1"));
    listBox1_->hide();

    menu_ = new QMenu(window);
    menu_->setObjectName(QStringLiteral("SLMenu"));
    QAction* n2 = menu_->addAction(QStringLiteral("Сохранить"));
    n2->setObjectName(QStringLiteral("N2"));
    connect(n2, &QAction::triggered, this, [this] { guarded(window_, [&] { N2Click(); }); });
    deleting_ = menu_->addAction(QStringLiteral("Удалять"));
    deleting_->setObjectName(QStringLiteral("N4"));
    deleting_->setCheckable(true);
    menu_->addSeparator()->setObjectName(QStringLiteral("N3"));
}

// The count includes the fixed entries. Two presets make it 5, so the menu opens at 51 - 85 = -34
// from the button's y, and each further preset lifts it by 17.
QPoint PresetMenu::menuPosition(QPoint window, QPoint button, int entryCount) {
    const int x = window.x() + button.x() + 8;
    const int y =
        entryCount <= FixedEntries ? window.y() + button.y() + 10 : window.y() + button.y() + 51 - 17 * entryCount;
    return {x, y};
}

void PresetMenu::SLClick() {
    RebuildPresetMenu();
    // The rebuild has to come first, because the position depends on the new number of entries.
    menu_->popup(menuPosition(window_->pos(), sl_->pos(), int(menu_->actions().size())));
}

void PresetMenu::RebuildPresetMenu() {
    // This list is a copy, so removing actions from the menu does not shift the indexes of the
    // loop.
    const QList<QAction*> actions = menu_->actions();
    for (qsizetype i = FixedEntries; i < actions.size(); ++i) {
        menu_->removeAction(actions[i]);
        // Removing an action only takes it out of the menu; without the delete, old entries would
        // pile up as its children.
        delete actions[i];
    }
    listBox1_->clear();
    listBox1_->addItems(store_.presetNames());
    for (int row = 0; row < listBox1_->count(); ++row) {
        const QString name = listBox1_->item(row)->text();
        // The caption is only what the entry shows; the name it loads is kept beside it.
        QAction* entry = menu_->addAction(captionFor(name));
        entry->setData(name);
        connect(entry, &QAction::triggered, this,
                [this, entry] { guarded(window_, [&] { PresetEntryClick(entry); }); });
    }
}

void PresetMenu::N2Click() {
    if (!nameDialog_) throw Failure(QStringLiteral("Окно для имени набора не создано."));
    nameDialog_->showAtPointer();
}

void PresetMenu::PresetEntryClick(QAction* entry) {
    const QString name = entry->data().toString();
    // Declining the question neither deletes nor loads. The mark stays set afterwards, so the next
    // entry chosen is again one to delete.
    if (deleting_->isChecked()) {
        if (Boxes::confirm(window_, QStringLiteral("Удалить выбранную запись?"))) store_.DeletePreset(name);
        return;
    }
    store_.LoadPreset(name);
}
