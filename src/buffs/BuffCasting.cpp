#include "buffs/BuffCasting.h"
#include "equipment/SlotPanel.h"
#include "platform/table/Table.h"
#include "platform/ui/Guard.h"
#include "sheet/Sheet.h"

BuffCasting::BuffCasting(Sheet& sheet, SlotPanel& slots, QWidget* window)
    : QObject(window), sheet_(sheet), slots_(slots), window_(window) {
    for (SlotButton* slot : slots_.buffSlots())
        connect(slot, &QPushButton::clicked, this, [this, slot] { guarded(window_, [&] { Mut1Click(slot); }); });
}

void BuffCasting::castFrom(Table& buffs, QPushButton* kastanut) {
    buffs_ = &buffs;
    connect(kastanut, &QPushButton::clicked, this, [this] { guarded(window_, [&] { KastanutClick(); }); });
}

namespace {

QString hintSuffix(int32_t tip) {
    switch (tip) {
    case 1: return QStringLiteral(" - порошок (нажать, чтобы снять)");
    case 2: return QStringLiteral(" - мантра (нажать, чтобы снять)");
    default: return QString();
    }
}

// The numbers a cast buff carries. Lives and prana are shown in the view but count nowhere, and
// a buff has no level requirement.
SlotNumbers castNumbers(Table& buffs) {
    SlotNumbers n;
    for (int stat = 0; stat < StatCount; ++stat) {
        n.DastStats[stat] = buffs.FieldByName(QStringLiteral("Dast") + statCodes()[stat]).AsInteger();
        n.TrStats[stat] = buffs.FieldByName(QStringLiteral("Tr") + statCodes()[stat]).AsInteger();
    }
    static const char16_t* const combat[CombatCount] = {u"DastFA", u"DastFD", u"DastMA", u"DastMD"};
    for (int v = 0; v < CombatCount; ++v) n.DastCombat[v] = buffs.FieldByName(combat[v]).AsInteger();
    n.Rang = buffs.FieldByName(u"Rang").AsInteger();
    n.Rod = buffs.FieldByName(u"Rod").AsInteger();
    return n;
}

}

void BuffCasting::KastanutClick() {
    // With no current row (an empty list while a foreign cast keeps the button shown) there is
    // nothing to cast: an empty buff would only push a real one out of a slot of kinship 0.
    if (buffs_ && buffs_->currentRow() >= 0) {
        // Read everything before touching a slot, so a bad cell leaves the slots as they were.
        const SlotNumbers numbers = castNumbers(*buffs_);
        const QString hint =
            buffs_->FieldByName(u"Name").AsString() + hintSuffix(buffs_->FieldByName(u"Tip").AsInteger());
        for (SlotButton* slot : slots_.buffSlots()) {
            if (slot->occupied() && slot->numbers.Rod != numbers.Rod) continue;
            slot->setToolTip(hint);
            slot->numbers = numbers;
            slot->show();
            break;
        }
    }
    slots_.RefreshCombatValues();
    sheet_.RefreshSheet();
}

void BuffCasting::Mut1Click(SlotButton* slot) {
    slot->setToolTip(QString());
    slot->numbers.clear();
    slot->hide();
    slots_.RefreshCombatValues();
    sheet_.RefreshSheet();
}
