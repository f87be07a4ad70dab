/*
 * Turns a Build into a Character by looking its names up in the item and buff tables, and words
 * the messages about what is not worn. contentsOf sets the levels and stats, then the slots; a
 * name that is not found, or an item that does not fit, leaves its slot empty and adds a line to
 * leftOut. droppedItems instead compares two finished characters.
 */
#include "builds/text/BuildContents.h"
#include "rules/CatalogueRows.h"
#include "rules/LevelRules.h"
#include "rules/SlotChoice.h"
#include <algorithm>

namespace {

// Types count from 1, so 1 gives the first name; a number outside the range is shown as it is.
QString typeName(int32_t tip) {
    static const char* const names[ItemTypeCount] = {"шлем",    "амулет", "броня/роба", "щит",    "перчатки",
                                                     "браслет", "пояс",   "штаны",      "сапоги", "кольцо"};
    if (tip >= 1 && tip <= ItemTypeCount) return QString::fromUtf8(names[tip - 1]);
    return QStringLiteral("предмет типа %1").arg(tip);
}

// A name as a message shows it: a pasted one may be a whole paragraph.
QString shown(const QString& name) {
    // Counted in UTF-16 units: a name of 61 is cut to 60, or to 59 when the 60th opens a surrogate
    // pair.
    qsizetype length = 60;
    if (name.size() <= length) return name;
    if (name[length - 1].isHighSurrogate()) --length;  // never half a character
    return name.left(length) + QStringLiteral("…");
}

bool fits(ItemSlot slot, int32_t tip) {
    const std::span<const ItemSlot> slots = slotsForType(tip);
    return std::find(slots.begin(), slots.end(), slot) != slots.end();
}

}

BuildContents contentsOf(const Build& build, const Table& items, const Table& buffs) {
    BuildContents out;
    Character& c = out.character;
    c.Titul = build.Titul;
    c.Stepen = build.Stepen;
    c.OwnStats = build.OwnStats;
    // The pools are worked out from the three fields just copied, so those must be set first.
    const FreePools pools = freePools(c.Titul, c.Stepen, c.OwnStats);
    c.TitulFree = pools.titul;
    c.StepenFree = pools.stepen;
    for (int i = 0; i < ItemSlotCount; ++i) {
        const std::optional<QString>& name = build.items[i];
        if (!name) continue;
        const QString key = BuildText::itemSlotKey(ItemSlot(i));
        std::optional<SlotContent> item = itemNamed(items, *name);
        // The empty result is ruled out first because the other branches read through item.
        if (!item)
            out.leftOut << QStringLiteral("%1: «%2» — нет в каталоге шмота").arg(key, shown(*name));
        else if (!fits(ItemSlot(i), item->tip))
            out.leftOut << QStringLiteral("%1: «%2» — это %3, в этот слот не надевается")
                               .arg(key, item->name, typeName(item->tip));
        else
            c.items[i] = Slot(std::move(*item));
    }
    // Unlike items, a buff that is found is not checked against its slot.
    for (int i = 0; i < BuffSlotCount; ++i) {
        const std::optional<QString>& name = build.buffs[i];
        if (!name) continue;
        std::optional<SlotContent> buff = buffNamed(buffs, *name);
        if (!buff)
            out.leftOut
                << QStringLiteral("%1: «%2» — нет в каталоге обкаста").arg(BuildText::buffSlotKey(i), shown(*name));
        else
            c.buffs[i] = Slot(std::move(*buff));
    }
    return out;
}

// A slot whose item was swapped for another gives no line, since only occupancy is compared.
QStringList droppedItems(const Character& before, const Character& after) {
    QStringList lines;
    for (int i = 0; i < ItemSlotCount; ++i)
        if (before.items[i].occupied() && !after.items[i].occupied())
            lines << QStringLiteral("%1: «%2» снято — требования не выполнены")
                         .arg(BuildText::itemSlotKey(ItemSlot(i)), before.items[i].content().name);
    return lines;
}
