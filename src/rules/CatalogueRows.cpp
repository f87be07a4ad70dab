#include "rules/CatalogueRows.h"
#include "platform/table/Table.h"

namespace {

void readBonuses(Table& t, SlotNumbers& n) {
    for (int stat = 0; stat < StatCount; ++stat)
        n.DastStats[stat] = t.FieldByName(QStringLiteral("Dast") + statCodes()[stat]).AsInteger();
    static const char16_t* const combat[CombatCount] = {u"DastFA", u"DastFD", u"DastMA", u"DastMD"};
    for (int v = 0; v < CombatCount; ++v) n.DastCombat[v] = t.FieldByName(combat[v]).AsInteger();
    for (int stat = 0; stat < StatCount; ++stat)
        n.TrStats[stat] = t.FieldByName(QStringLiteral("Tr") + statCodes()[stat]).AsInteger();
    n.DastHeals = t.FieldByName(u"DastHeals").AsInteger();
    n.DastPran = t.FieldByName(u"DastPran").AsInteger();
}

}

SlotContent itemAtCurrentRow(Table& items) {
    SlotContent c;
    readBonuses(items, c.numbers);
    c.numbers.TrTitul = items.FieldByName(u"TrTitul").AsInteger();
    c.numbers.TrStepen = items.FieldByName(u"TrStepen").AsInteger();
    c.tip = items.FieldByName(u"Tip").AsInteger();
    c.name = items.FieldByName(u"Name").AsString();
    return c;
}

SlotContent buffAtCurrentRow(Table& buffs) {
    SlotContent c;
    readBonuses(buffs, c.numbers);
    c.numbers.Rang = buffs.FieldByName(u"Rang").AsInteger();
    c.numbers.Rod = buffs.FieldByName(u"Rod").AsInteger();
    c.tip = buffs.FieldByName(u"Tip").AsInteger();
    c.name = buffs.FieldByName(u"Name").AsString();
    return c;
}
