#pragma once
#include "equipment/SlotButton.h"
#include <QObject>
#include <array>
#include <vector>

class QLabel;
class QWidget;
class Sheet;

// The slot panel of the main page: fourteen item slots laid out like a paper doll, the column
// of ten buff slots and the four combat values under the item slots.
class SlotPanel : public QObject {
    Q_OBJECT
public:
    static constexpr int ItemSlotCount = 14;
    static constexpr int BuffSlotCount = 10;

    SlotPanel(QWidget* page, Sheet& sheet, QWidget* window);

    // In their canonical order: Helm, Amul, Shit, Body, Perchi, Bras1, Bras2, Poyas, Ponozi,
    // Sapogi, Kol1, Kol2, Kol3, Kol4.
    const std::array<SlotButton*, ItemSlotCount>& itemSlots() const { return items_; }
    // Mut1 .. Mut10, the order in which casting fills them.
    const std::array<SlotButton*, BuffSlotCount>& buffSlots() const { return buffs_; }
    SlotButton* itemSlot(const QString& name) const;

    // Empties one item slot; recomputes nothing.
    static void ClearItemSlot(SlotButton* slot);
    // Fills an empty item slot with `numbers` and the hint of its item.
    static void fillItemSlot(SlotButton* slot, const SlotNumbers& numbers, const QString& itemName);

    // A click on an occupied item slot takes the item off.
    void Mu(SlotButton* slot);
    void RefreshCombatValues();

    // Takes off every worn item whose requirements the current totals no longer meet; when it
    // took anything off it recomputes the sheet (which sweeps again) and the combat values.
    void DropUnmetItems();

private:
    Sheet& sheet_;
    QWidget* window_;
    std::array<SlotButton*, ItemSlotCount> items_{};
    std::array<SlotButton*, BuffSlotCount> buffs_{};
    std::array<QLabel*, CombatCount> combatValues_{};
};
