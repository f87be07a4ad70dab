#pragma once
#include <QString>
#include <array>
#include <cstdint>

// The eight stats, always in this order. The title pool pays for the first four, the degree
// pool for the last four.
enum Stat : int { S, L, Mt, Vn, Z, Vz, Vd, O };
constexpr int StatCount = 8;
using StatValues = std::array<int32_t, StatCount>;

// Column suffixes of the stats in the catalogues ("TrS", "DastS", ...) and preset keys.
inline const std::array<QString, StatCount>& statCodes() {
    static const std::array<QString, StatCount> codes = {
        QStringLiteral("S"), QStringLiteral("L"),  QStringLiteral("Mt"), QStringLiteral("Vn"),
        QStringLiteral("Z"), QStringLiteral("Vz"), QStringLiteral("Vd"), QStringLiteral("O")};
    return codes;
}

inline bool paidByTitle(int stat) { return stat < Z; }

// The four combat values, in the order the catalogues' DastFA .. DastMD columns have them.
enum Combat : int { FA, FD, MA, MD };
constexpr int CombatCount = 4;
using CombatNumbers = std::array<int32_t, CombatCount>;
