#include "buffs/BuffCasting.h"
#include "equipment/SlotPanel.h"
#include "platform/table/Table.h"
#include "platform/ui/Guard.h"
#include "rules/CatalogueRows.h"
#include "rules/SlotChoice.h"
#include "sheet/Sheet.h"
#include <QPushButton>

BuffCasting::BuffCasting(Sheet& sheet, SlotPanel& slots, QWidget* window)
    : QObject(window), sheet_(sheet), slots_(slots), window_(window) {
    for (int i = 0; i < BuffSlotCount; ++i)
        connect(slots_.buffButtons()[i], &QPushButton::clicked, this,
                [this, i] { guarded(window_, [&] { Mut1Click(i); }); });
}

void BuffCasting::castFrom(Table& buffs, QPushButton* kastanut) {
    buffs_ = &buffs;
    connect(kastanut, &QPushButton::clicked, this, [this] { guarded(window_, [&] { KastanutClick(); }); });
}

void BuffCasting::KastanutClick() {
    // With no current row (an empty list while a foreign cast keeps the button shown) there is
    // nothing to cast: an empty buff would only push a real one out of a slot of kinship 0.
    if (buffs_ && buffs_->currentRow() >= 0) {
        // Read everything before touching a slot, so a bad cell leaves the slots as they were.
        SlotContent buff = buffAtCurrentRow(*buffs_);
        Character& c = sheet_.character();
        if (const std::optional<int> slot = slotForBuff(c, buff.numbers.Rod)) c.buffs[*slot] = Slot(std::move(buff));
    }
    slots_.RefreshCombatValues();
    sheet_.RefreshSheet();
}

void BuffCasting::Mut1Click(int slot) {
    sheet_.character().buffs[slot] = Slot();
    slots_.RefreshCombatValues();
    sheet_.RefreshSheet();
}
