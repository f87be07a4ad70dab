/*
 * Builds the item, buff and combat widgets and keeps them in step with the sheet's character,
 * which holds the real slot contents; the buttons only mirror it. A click on an item slot goes
 * through Mu, which empties the slot, refreshes the sheet and then the combat values.
 * DropUnmetItems is meant to be called from a recomputation and starts another one whenever it
 * removes something, until nothing unmet is left.
 */
#include "equipment/SlotPanel.h"
#include "platform/text/WholeNumber.h"
#include "platform/ui/FitCaption.h"
#include "platform/ui/Guard.h"
#include "rules/Requirements.h"
#include "rules/Totals.h"
#include "sheet/Sheet.h"
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace {

// The position in the table below is the ItemSlot value: the constructor passes i to Mu as
// ItemSlot(i), and showSlots reads items[i] for the same button. Reordering entries would make a
// button take off another slot's item.
struct ItemSlotPlace {
    const char* name;
    const char* caption;
    QRect geometry;
};

// Canonical order, which the requirement sweep also uses.
const std::array<ItemSlotPlace, ItemSlotCount> itemPlaces = {{
    {"Helm", "Шлем", {7, 4, 50, 16}},
    {"Amul", "Амулет", {7, 25, 50, 16}},
    {"Shit", "Щит", {7, 67, 50, 16}},
    {"Body", "Тело", {67, 67, 51, 16}},
    {"Perchi", "Перчатки", {127, 67, 51, 16}},
    {"Bras1", "Браслет", {7, 88, 50, 16}},
    {"Bras2", "Браслет", {127, 88, 51, 16}},
    {"Poyas", "Пояс", {67, 88, 51, 16}},
    {"Ponozi", "Штаны", {67, 109, 51, 16}},
    {"Sapogi", "Сапоги", {67, 151, 51, 16}},
    {"Kol1", "Кольцо", {7, 109, 50, 16}},
    {"Kol2", "Кольцо", {7, 130, 50, 16}},
    {"Kol3", "Кольцо", {127, 109, 51, 16}},
    {"Kol4", "Кольцо", {127, 130, 51, 16}},
}};

// Without focus the slot buttons are left out of tab order and don't take the keyboard from other
// controls when clicked.
QPushButton* slotButton(const QString& name, const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Any other type gets no suffix, so the hint is then just the buff's name.
QString buffHintSuffix(int32_t tip) {
    switch (tip) {
    case 1: return QStringLiteral(" - порошок (нажать, чтобы снять)");
    case 2: return QStringLiteral(" - мантра (нажать, чтобы снять)");
    default: return QString();
    }
}

// Widgets send change events even for an unchanged hint; the slots are shown on every
// recomputation, so only a real change is passed on.
void setHint(QWidget* w, const QString& hint) {
    if (w->toolTip() != hint) w->setToolTip(hint);
}

struct CombatPlace {
    const char* label;
    const char* caption;
    const char* hint;
    QPoint labelAt;
    const char* display;
    QPoint displayAt;
};

// Indexed like the arrays in CombatValues: RefreshCombatValues writes total[i] into the display
// made from entry i.
const std::array<CombatPlace, CombatCount> combatPlaces = {{
    {"Label28", "ФА", "Физическая атака", {10, 20}, "FA_In", {36, 20}},
    {"Label30", "ФЗ", "Физическая защита", {10, 45}, "FD_In", {36, 45}},
    {"Label32", "МА", "Магическая атака", {117, 20}, "MA_In", {143, 20}},
    {"Label31", "МЗ", "Магическая защита", {117, 45}, "MD_In", {143, 45}},
}};

}

SlotPanel::SlotPanel(QWidget* page, Sheet& sheet, QWidget* window) : QObject(page), sheet_(sheet), window_(window) {
    auto* panel = new QFrame(page);
    panel->setObjectName(QStringLiteral("SlotPanel"));
    panel->setGeometry(2, 249, 262, 255);

    for (int i = 0; i < ItemSlotCount; ++i) {
        const ItemSlotPlace& place = itemPlaces[i];
        QPushButton* slot = slotButton(QString::fromLatin1(place.name), QString::fromUtf8(place.caption), panel);
        slot->setGeometry(place.geometry);
        widenToCaption(slot);
        slot->setEnabled(false);
        // The index is captured by value, since the handler runs long after the loop variable is
        // gone.
        connect(slot, &QPushButton::clicked, this, [this, i] { guarded(window_, [&] { Mu(ItemSlot(i)); }); });
        items_[i] = slot;
    }
    for (int i = 0; i < BuffSlotCount; ++i) {
        // Mut1 gets y = 193 and Mut10 gets 193 - 21 * 9 = 4, level with the topmost item slot. No
        // click handler is attached here; buffButtons() hands the buttons out for that.
        QPushButton* slot = slotButton(QStringLiteral("Mut%1").arg(i + 1), QStringLiteral("Мутатор"), panel);
        // Mut1 at the bottom, Mut10 at the top: the column fills from the bottom up.
        slot->setGeometry(207, 193 - 21 * i, 50, 16);
        widenToCaption(slot);
        slot->hide();
        buffs_[i] = slot;
    }

    auto* combat = new QFrame(panel);
    combat->setObjectName(QStringLiteral("Panel42"));
    combat->setGeometry(1, 173, 203, 78);
    combat->setFrameStyle(QFrame::Panel | QFrame::Raised);
    combat->setLineWidth(2);
    // The lowered inner bevel, under the labels made after it.
    auto* inner = new QFrame(combat);
    // Inset by the outer frame's line width of 2 on every side, giving 199 by 74, so that both
    // bevels stay visible.
    inner->setGeometry(2, 2, 203 - 4, 78 - 4);
    inner->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    inner->setLineWidth(2);
    for (int i = 0; i < CombatCount; ++i) {
        const CombatPlace& place = combatPlaces[i];
        auto* caption = new QLabel(QString::fromUtf8(place.caption), combat);
        caption->setObjectName(QString::fromLatin1(place.label));
        caption->move(place.labelAt);
        caption->setToolTip(QString::fromUtf8(place.hint));
        auto* display = new QLabel(QStringLiteral("0"), combat);
        display->setObjectName(QString::fromLatin1(place.display));
        display->setGeometry(QRect(place.displayAt, QSize(46, 17)));
        display->setAlignment(Qt::AlignCenter);
        display->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        combatValues_[i] = display;
    }
}

void SlotPanel::ClearItemSlot(ItemSlot slot) { sheet_.character().items[slot] = Slot(); }

// Hints and flags are set for empty slots too, so a slot that has just been emptied loses its old
// hint along with its enabled or shown state.
void SlotPanel::showSlots() {
    const Character& c = sheet_.character();
    for (int i = 0; i < ItemSlotCount; ++i) {
        const Slot& slot = c.items[i];
        setHint(items_[i],
                slot.occupied() ? slot.content().name + QStringLiteral(" (нажать, чтобы снять)") : QString());
        items_[i]->setEnabled(slot.occupied());
    }
    for (int i = 0; i < BuffSlotCount; ++i) {
        const Slot& slot = c.buffs[i];
        setHint(buffs_[i], slot.occupied() ? slot.content().name + buffHintSuffix(slot.content().tip) : QString());
        buffs_[i]->setHidden(!slot.occupied());
    }
}

// The order matters: the sheet refresh may take off further items that needed the lost bonuses,
// and the combat values must be computed from what is still worn afterwards.
void SlotPanel::Mu(ItemSlot slot) {
    ClearItemSlot(slot);
    sheet_.RefreshSheet();
    RefreshCombatValues();
}

// Computes afresh from the character's slots, so it has to be called after each change to them.
// The hint splits the displayed total into the parts from buffs and from items.
void SlotPanel::RefreshCombatValues() {
    const CombatValues v = computeCombatValues(sheet_.character());
    for (int value = 0; value < CombatCount; ++value) {
        combatValues_[value]->setText(decimal(v.total[value]));
        combatValues_[value]->setToolTip(
            QStringLiteral("... из них %1 даёт обкаст и %2 даёт шмот").arg(v.buffs[value]).arg(v.items[value]));
    }
}

// Losing one item can invalidate another. If a ring giving 5 to a stat falls and the total drops
// from 20 to 15, a helmet requiring 18 is caught by the sweep inside the next RefreshSheet. Each
// round empties at least one slot, so the chain ends.
void SlotPanel::DropUnmetItems() {
    // One pass against the totals the calling recomputation has just made.
    const std::vector<ItemSlot> unmet = unmetItems(sheet_.character(), sheet_.totals());
    // This return ends the recursion; without it every refresh would start another one.
    if (unmet.empty()) return;
    for (ItemSlot slot : unmet) ClearItemSlot(slot);
    sheet_.RefreshSheet();
    RefreshCombatValues();
}
