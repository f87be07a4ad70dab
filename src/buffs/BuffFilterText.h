#pragma once
#include "rules/Stats.h"
#include <QString>

// The buff list's filter text from the menu marks: the marked kinds (powders Tip 1, mantras
// Tip 2) as one "or" group, followed, unless a foreign cast is marked, by every requirement
// bounded by the character's totals. With no kind marked no row can pass, and the text says so
// in a valid condition.
QString buffFilterText(bool powders, bool mantras, bool foreignCast, const StatValues& totals);
