#pragma once
#include "platform/Failure.h"
#include <QString>
#include <functional>

// The message of the Failure `action` throws; empty when it throws none.
inline QString failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Failure& failure) {
        return failure.message();
    }
    return {};
}
