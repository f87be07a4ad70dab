#pragma once
#include "gear/search/GearSearch.h"
#include <vector>

struct TableRows;
struct TableSchema;

// The item rows of a copy as the search's candidates, each with what putting it on would copy
// into a slot. A row with a number that does not read as a 32-bit whole number cannot be put on
// (reading it fails), so it is left out and counted in `unreadable`.
std::vector<GearCandidate> gearCandidates(const TableRows& rows, const TableSchema& items, int* unreadable = nullptr);
