#pragma once
#include "rules/Character.h"
#include <QObject>
#include <array>

class QLabel;
class QPushButton;
class QWidget;
class Sheet;

// The slot panel of the main page: fourteen item slots laid out like a paper doll, the column
// of ten buff slots and the four combat values under the item slots. The buttons show what the
// character's slots hold: an item slot is enabled while it holds an item, a buff slot shown
// while it holds a buff.
class SlotPanel : public QObject {
    Q_OBJECT
public:
    SlotPanel(QWidget* page, Sheet& sheet, QWidget* window);

    QPushButton* itemButton(ItemSlot slot) const { return items_[slot]; }
    // Mut1 .. Mut10, the order in which casting fills them.
    const std::array<QPushButton*, BuffSlotCount>& buffButtons() const { return buffs_; }

    // Empties one item slot; recomputes nothing.
    void ClearItemSlot(ItemSlot slot);
    // A click on an occupied item slot takes the item off.
    void Mu(ItemSlot slot);
    void RefreshCombatValues();

    // Takes off every worn item whose requirements the current totals no longer meet; when it
    // took anything off it recomputes the sheet (which sweeps again) and the combat values.
    void DropUnmetItems();

    // Brings the buttons in line with the character's slots.
    void showSlots();

private:
    Sheet& sheet_;
    QWidget* window_;
    std::array<QPushButton*, ItemSlotCount> items_{};
    std::array<QPushButton*, BuffSlotCount> buffs_{};
    std::array<QLabel*, CombatCount> combatValues_{};
};
