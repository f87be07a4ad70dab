/*
 * Keeps Character states in a deque with an index of the present one: undo and redo move the
 * index, while record drops the states after it and then rewrites the last state or pushes new
 * ones.
 */
#include "builds/history/CharacterHistory.h"
#include <algorithm>

// At least one step means two states survive a push, which states_[current_ - 1] in record relies
// on.
CharacterHistory::CharacterHistory(std::size_t limit) : limit_(std::max<std::size_t>(limit, 1)) {}

void CharacterHistory::record(const Character& before, const Character& after, int group) {
    if (before == after) return;
    if (states_.empty()) states_.push_back(before);
    states_.erase(states_.begin() + std::ptrdiff_t(current_) + 1, states_.end());
    const bool joins = group != 0 && group == openGroup_ && states_[current_] == before;
    openGroup_ = group;
    if (joins && groupHasStep_) {
        // The group's step is the last one: it now ends where this one does.
        states_[current_] = after;
        if (states_[current_] == states_[current_ - 1]) {
            states_.pop_back();
            --current_;
            // The group stays open, so its next change pushes a new step instead of overwriting
            // the state it began from.
            groupHasStep_ = false;
        }
        return;
    }
    if (states_[current_] != before) push(before);
    push(after);
    groupHasStep_ = true;
}

void CharacterHistory::push(const Character& state) {
    states_.push_back(state);
    // A limit of 3 steps takes four states.
    if (states_.size() > limit_ + 1) states_.pop_front();
    current_ = states_.size() - 1;
}

const Character& CharacterHistory::undo() {
    openGroup_ = 0;
    return states_[--current_];
}

const Character& CharacterHistory::redo() {
    openGroup_ = 0;
    return states_[++current_];
}

void CharacterHistory::clear() {
    states_.clear();
    current_ = 0;
    openGroup_ = 0;
    groupHasStep_ = false;
}
