#pragma once
#include "rules/SlotChoice.h"
#include "rules/Stats.h"
#include <QString>
#include <array>

// The item list's filter text from the type marks and the "only suitable items" mark: the
// marked types as one "or" group, followed, when suitable items only are asked for, by every
// requirement bounded by the character's levels and totals. With no type marked no row can
// pass, and the text says so in a valid condition.
QString itemTypeFilterText(const std::array<bool, ItemTypeCount>& typeMarks, bool suitableOnly, int32_t titul,
                           int32_t stepen, const StatValues& totals);

// Items whose requirement `column` ("TrTitul" or "TrStepen") lies in the five-level band of
// `level` (1-4, 5-9, ..., 55-59); empty text for a level outside 1..59.
QString levelBandFilterText(const QString& column, int32_t level);
