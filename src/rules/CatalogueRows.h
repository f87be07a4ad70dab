#pragma once
#include "rules/Character.h"
#include <QStringView>
#include <optional>

class Table;

// What a slot holds when the current row of the item catalogue is put on, or the current row
// of the buff catalogue is cast: its name, kind and numbers. A cell that cannot be read as a
// 32-bit whole number fails, before anything of the character changed.
SlotContent itemAtCurrentRow(Table& items);
SlotContent buffAtCurrentRow(Table& buffs);

// The same for the row Locate finds by `name` (letter case aside, whatever the list filters),
// leaving the catalogue's current row where it is; none when the catalogue has no such row.
std::optional<SlotContent> itemNamed(const Table& items, QStringView name);
std::optional<SlotContent> buffNamed(const Table& buffs, QStringView name);
