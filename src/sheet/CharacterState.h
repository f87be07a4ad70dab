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

// The one record of the planned character.
struct CharacterState {
    int32_t Titul = 0;
    int32_t Stepen = 0;
    int32_t TitulFree = 0;   // may be negative
    int32_t StepenFree = 0;  // may be negative
    StatValues OwnStats{};
    StatValues TotalStats{};

    int32_t& poolFor(int stat) { return paidByTitle(stat) ? TitulFree : StepenFree; }
};
