#pragma once
#include "rules/Character.h"
#include <cstddef>
#include <deque>

// The states the character went through, one step of the player apart, for undo and redo. A
// state is a Character value whose slots share their contents with the character they were
// taken from, so a step costs one Character (a few hundred bytes), whatever the catalogues hold.
class CharacterHistory {
public:
    static constexpr std::size_t DefaultLimit = 1000;
    // Keeps the last `limit` steps (at least one); older ones are forgotten.
    explicit CharacterHistory(std::size_t limit = DefaultLimit);

    // One step that took the character from `before` to `after`; whatever could be redone is
    // dropped. A step of a group other than 0 joins the step before it when that step is of the
    // same group and nothing was undone, redone or ended since (the keys typed into one level
    // edit); a group that comes back to where it began leaves no step. A `before` that is not
    // the state reached last (the character changed outside any step) is kept as a step of its own.
    void record(const Character& before, const Character& after, int group = 0);
    // The next step starts afresh, whatever its group.
    void endGroup() { openGroup_ = 0; }
    // Forgets every step.
    void clear();

    bool canUndo() const { return current_ > 0; }
    bool canRedo() const { return current_ + 1 < states_.size(); }
    // The state before the last step done; only when canUndo().
    const Character& undo();
    // The state after the next step undone; only when canRedo().
    const Character& redo();

    // How many steps can be undone, and redone.
    std::size_t undoSteps() const { return current_; }
    std::size_t redoSteps() const { return states_.empty() ? 0 : states_.size() - 1 - current_; }

private:
    void push(const Character& state);

    std::size_t limit_;
    std::deque<Character> states_;  // states_[current_] is the character now
    std::size_t current_ = 0;
    int openGroup_ = 0;
    bool groupHasStep_ = false;  // the open group's step is still there (it did not come back)
};
