#pragma once
#include "rules/Character.h"
#include <QString>
#include <QStringView>
#include <array>
#include <optional>

// A build as its text names it: the two levels, the eight own stats and, for each of the 24
// slots, the catalogue name of what it holds (none for an empty slot). Names are not looked up
// here; that needs the catalogues (builds/text/BuildContents.h).
struct Build {
    int32_t Titul = 1;
    int32_t Stepen = 1;
    StatValues OwnStats{};
    std::array<std::optional<QString>, ItemSlotCount> items;  // by ItemSlot
    std::array<std::optional<QString>, BuffSlotCount> buffs;  // Mut1 .. Mut10

    friend bool operator==(const Build&, const Build&) = default;
};

// The build text: a first line naming the format and its version, then "key: value" lines.
// docs/build-format.md describes it for other tools.
namespace BuildText {

// The keys of the slots: "Шлем", "Кольцо 1", "Мутатор 10", ...
QString itemSlotKey(ItemSlot slot);
QString buffSlotKey(int slot);

Build buildOf(const Character& c);

// The text of a build: the same build always gives the same text, byte for byte, with "\n"
// line endings. The character's form adds a comment line with its totals and combat values.
QString write(const Build& build);
QString write(const Character& c);

// Reads a build as chats and forums hand it back: any line ending, blank lines, blanks around
// everything, a byte order mark, "> " quoting, code fence lines, keys in any letter case and
// order, "#" comment lines. Anything else fails with a message that names the line.
Build read(QStringView text);

}
