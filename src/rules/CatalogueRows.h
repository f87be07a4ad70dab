#pragma once
#include "rules/Character.h"

class Table;

// What a slot holds when the current row of the item catalogue is put on, or the current row
// of the buff catalogue is cast: its name, kind and numbers. A cell that cannot be read as a
// 32-bit whole number fails, before anything of the character changed.
SlotContent itemAtCurrentRow(Table& items);
SlotContent buffAtCurrentRow(Table& buffs);
