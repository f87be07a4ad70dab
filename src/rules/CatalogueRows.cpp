/*
 * Builds the content of a slot from a catalogue row, either the table's current one or one looked
 * up by name. Both ways run through the same item and buff templates and differ only in the reader
 * handed in, which turns a column name into a whole number. A name that is not found gives an
 * empty result, while a stored number that does not fit throws.
 */
#include "rules/CatalogueRows.h"
#include "platform/Failure.h"
#include "platform/table/CellFormat.h"
#include "platform/table/SqliteCatalogue.h"
#include "platform/table/Table.h"

namespace {

// `number(column)` reads one number column of the row as a whole number.
template <typename Number>
void readBonuses(const Number& number, SlotNumbers& n) {
    // Column names are a prefix joined to the stat's code, so the order of statCodes decides which
    // index a column fills.
    for (int stat = 0; stat < StatCount; ++stat) n.DastStats[stat] = number(QStringLiteral("Dast") + statCodes()[stat]);
    // The order here fixes the index of each value in DastCombat.
    static const char16_t* const combat[CombatCount] = {u"DastFA", u"DastFD", u"DastMA", u"DastMD"};
    for (int v = 0; v < CombatCount; ++v) n.DastCombat[v] = number(combat[v]);
    for (int stat = 0; stat < StatCount; ++stat) n.TrStats[stat] = number(QStringLiteral("Tr") + statCodes()[stat]);
    n.DastHeals = number(u"DastHeals");
    n.DastPran = number(u"DastPran");
}

template <typename Number>
SlotContent item(const Number& number, QString name) {
    SlotContent c;
    readBonuses(number, c.numbers);
    c.numbers.TrTitul = number(u"TrTitul");
    c.numbers.TrStepen = number(u"TrStepen");
    c.tip = number(u"Tip");
    c.name = std::move(name);
    return c;
}

template <typename Number>
SlotContent buff(const Number& number, QString name) {
    SlotContent c;
    readBonuses(number, c.numbers);
    c.numbers.Rang = number(u"Rang");
    c.numbers.Rod = number(u"Rod");
    c.tip = number(u"Tip");
    c.name = std::move(name);
    return c;
}

// The reader holds a reference and looks up the row at each call, so the table must stay on the
// same row until the content is built.
auto currentRow(Table& t) {
    return [&t](QStringView column) { return t.FieldByName(column).AsInteger(); };
}

// A stored row read as Field reads the current one: rounded half to even, a blank as 0, and a
// number beyond 32 bits a failure.
auto storedRow(const Table& t, const CatalogueRow& row) {
    // Both references must outlive the reader; the callers below keep the row in a local variable
    // while it is used.
    return [&t, &row](QStringView column) {
        const int c = t.columnIndex(column);
        // The checked access throws for an index outside the row, and a negative index turns into
        // a huge one that is caught too.
        const double v = row.num.at(size_t(c));
        if (const auto w = CellFormat::wholeNumber(v)) return *w;
        throw Failure(QStringLiteral("В каталоге \"%1\" у записи «%2» в столбце %3 стоит число %4, которое не "
                                     "помещается в целое 32-разрядное.")
                          .arg(t.fileName(), row.text.at(0), column.toString(), CellFormat::shownNumber(v)));
    };
}

}

SlotContent itemAtCurrentRow(Table& items) { return item(currentRow(items), items.FieldByName(u"Name").AsString()); }

SlotContent buffAtCurrentRow(Table& buffs) { return buff(currentRow(buffs), buffs.FieldByName(u"Name").AsString()); }

std::optional<SlotContent> itemNamed(const Table& items, QStringView name) {
    const std::optional<CatalogueRow> row = items.rowByName(name);
    if (!row) return std::nullopt;
    // The name comes from the stored row's first text, not from the argument.
    return item(storedRow(items, *row), row->text.at(0));
}

std::optional<SlotContent> buffNamed(const Table& buffs, QStringView name) {
    const std::optional<CatalogueRow> row = buffs.rowByName(name);
    if (!row) return std::nullopt;
    return buff(storedRow(buffs, *row), row->text.at(0));
}
