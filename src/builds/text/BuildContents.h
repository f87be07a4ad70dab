#pragma once
#include "builds/text/BuildText.h"
#include <QStringList>

class Table;

// A build made into a character with what the catalogues hold under its names: the levels, the
// own stats, the pools they leave and every slot whose name was found and whose item fits the
// slot. The requirement sweep has not run; what it takes off is the caller's to tell.
struct BuildContents {
    Character character;
    // One line per named slot left empty: a name the catalogue does not hold, or an item of a
    // type the slot does not take.
    QStringList leftOut;
};

// Reads every named row before anything else happens: a catalogue cell beyond 32 bits fails
// here, while the character on the sheet is still untouched.
BuildContents contentsOf(const Build& build, const Table& items, const Table& buffs);

// One line per item that `before` wears and `after` does not: those the sweep took off.
QStringList droppedItems(const Character& before, const Character& after);
