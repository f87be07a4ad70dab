#include "buffs/BuffCasting.h"
#include "equipment/SlotPanel.h"
#include "platform/ui/Guard.h"
#include "sheet/Sheet.h"

BuffCasting::BuffCasting(Sheet& sheet, SlotPanel& slots, QWidget* window)
    : QObject(window), sheet_(sheet), slots_(slots), window_(window) {
    for (SlotButton* slot : slots_.buffSlots())
        connect(slot, &QPushButton::clicked, this, [this, slot] { guarded(window_, [&] { Mut1Click(slot); }); });
}

void BuffCasting::Mut1Click(SlotButton* slot) {
    slot->setToolTip(QString());
    slot->numbers.clear();
    slot->hide();
    slots_.RefreshCombatValues();
    sheet_.RefreshSheet();
}
