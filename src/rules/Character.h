#pragma once
#include "rules/Stats.h"
#include <QString>
#include <array>
#include <memory>

// The numbers a slot's content brings: what it gives and what it requires. Items have no rank
// and kinship, buffs no level requirement.
struct SlotNumbers {
    StatValues DastStats{};      // DastS .. DastO
    CombatNumbers DastCombat{};  // DastFA, DastFD, DastMA, DastMD
    int32_t DastHeals = 0;
    int32_t DastPran = 0;
    int32_t TrTitul = 0;
    int32_t TrStepen = 0;
    StatValues TrStats{};  // TrS .. TrO
    int32_t Rang = 0;
    int32_t Rod = 0;

    friend bool operator==(const SlotNumbers&, const SlotNumbers&) = default;
};

// What an occupied slot holds: the catalogue row's name, its kind (`Tip`) and its numbers, as
// they were when it was put on or cast; later edits of the catalogue do not reach a worn item.
struct SlotContent {
    QString name;
    int32_t tip = 0;
    SlotNumbers numbers;

    friend bool operator==(const SlotContent&, const SlotContent&) = default;
};

// One slot, empty or holding a content. The content is shared between copies, so copying a
// character copies pointers, and two slots are equal when they hold equal contents.
class Slot {
public:
    Slot() = default;
    explicit Slot(SlotContent content) : content_(std::make_shared<const SlotContent>(std::move(content))) {}

    bool occupied() const { return content_ != nullptr; }
    // Only for an occupied slot.
    const SlotContent& content() const { return *content_; }
    // All zero for an empty slot, so sums over all slots need not look at which are occupied.
    const SlotNumbers& numbers() const { return content_ ? content_->numbers : emptyNumbers(); }

    friend bool operator==(const Slot& a, const Slot& b) {
        if (a.content_ == b.content_) return true;
        return a.content_ && b.content_ && *a.content_ == *b.content_;
    }

private:
    static const SlotNumbers& emptyNumbers() {
        static const SlotNumbers none;
        return none;
    }
    std::shared_ptr<const SlotContent> content_;
};

// The fourteen item slots in their canonical order, which the requirement sweep also follows.
enum ItemSlot : int { Helm, Amul, Shit, Body, Perchi, Bras1, Bras2, Poyas, Ponozi, Sapogi, Kol1, Kol2, Kol3, Kol4 };
constexpr int ItemSlotCount = 14;
// Ten buff slots, in the order in which casting fills them.
constexpr int BuffSlotCount = 10;

// The planned character: the two levels, the two free pools, the eight own stats and what the
// twenty-four slots hold. The pools are kept rather than derived: the level rules set them and
// each spinner step moves one point between a pool and an own stat. What the character totals
// is a rule over this value (rules/Totals.h).
struct Character {
    int32_t Titul = 0;
    int32_t Stepen = 0;
    int32_t TitulFree = 0;   // may be negative
    int32_t StepenFree = 0;  // may be negative
    StatValues OwnStats{};
    std::array<Slot, ItemSlotCount> items;
    std::array<Slot, BuffSlotCount> buffs;

    int32_t& poolFor(int stat) { return paidByTitle(stat) ? TitulFree : StepenFree; }
    int32_t poolFor(int stat) const { return paidByTitle(stat) ? TitulFree : StepenFree; }

    friend bool operator==(const Character&, const Character&) = default;
};
