/*
 * Turns a copy of the item table into search candidates. The schema is searched once per wanted
 * column to build a list of column, target field and index; each row then walks that list to fill
 * a fresh candidate. A column the schema lacks gets no entry, so its field keeps its initial value
 * in every candidate.
 */
#include "gear/search/GearCandidates.h"
#include "platform/table/CellFormat.h"
#include "platform/table/Table.h"

namespace {

int columnOf(const TableSchema& schema, const QString& name) {
    for (size_t c = 0; c < schema.columns.size(); ++c)
        if (schema.columns[c].name.compare(name, Qt::CaseInsensitive) == 0) return int(c);
    return -1;
}

}

std::vector<GearCandidate> gearCandidates(const TableRows& rows, const TableSchema& items, int* unreadable) {
    // Where each number of a slot comes from: its column and the field it goes to.
    using Field = int32_t* (*)(SlotContent&, int);
    struct Source {
        int column;
        Field field;
        // Picks the element when the field is an array; the single fields ignore it.
        int index;
    };
    std::vector<Source> sources;
    auto add = [&](const QString& column, Field field, int index = 0) {
        const int c = columnOf(items, column);
        if (c >= 0) sources.push_back({c, field, index});
    };
    add(QStringLiteral("Tip"), [](SlotContent& c, int) { return &c.tip; });
    add(QStringLiteral("TrTitul"), [](SlotContent& c, int) { return &c.numbers.TrTitul; });
    add(QStringLiteral("TrStepen"), [](SlotContent& c, int) { return &c.numbers.TrStepen; });
    add(QStringLiteral("DastHeals"), [](SlotContent& c, int) { return &c.numbers.DastHeals; });
    add(QStringLiteral("DastPran"), [](SlotContent& c, int) { return &c.numbers.DastPran; });
    for (int s = 0; s < StatCount; ++s) {
        // The stat number travels as the index because a lambda that captures cannot become the
        // plain function pointer Field.
        add(
            QStringLiteral("Tr") + statCodes()[size_t(s)],
            [](SlotContent& c, int i) { return &c.numbers.TrStats[size_t(i)]; }, s);
        add(
            QStringLiteral("Dast") + statCodes()[size_t(s)],
            [](SlotContent& c, int i) { return &c.numbers.DastStats[size_t(i)]; }, s);
    }
    static const char* const combat[CombatCount] = {"DastFA", "DastFD", "DastMA", "DastMD"};
    for (int v = 0; v < CombatCount; ++v)
        add(
            QString::fromLatin1(combat[v]), [](SlotContent& c, int i) { return &c.numbers.DastCombat[size_t(i)]; }, v);
    const int name = columnOf(items, QStringLiteral("Name"));

    std::vector<GearCandidate> out;
    out.reserve(rows.rows.size());
    int refused = 0;
    for (size_t r = 0; r < rows.rows.size(); ++r) {
        // The cells are read at this slot, but places runs parallel to rows.rows and so takes r.
        const size_t slot = size_t(rows.rows[r]);
        GearCandidate c;
        c.place = rows.places[r];
        bool readable = true;
        for (const Source& s : sources) {
            // One unreadable number gives up the whole row, so a half-filled candidate never
            // reaches the result.
            const std::optional<int32_t> v = CellFormat::wholeNumber(rows.num[size_t(s.column)].at(slot));
            if (!v) {
                readable = false;
                break;
            }
            *s.field(c.content, s.index) = *v;
        }
        if (!readable) {
            ++refused;
            continue;
        }
        // A missing Name column leaves the name as it was and refuses no row.
        if (name >= 0) c.content.name = rows.text[size_t(name)].text(slot);
        out.push_back(std::move(c));
    }
    if (unreadable) *unreadable = refused;
    return out;
}
