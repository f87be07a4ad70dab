#pragma once
#include <QString>
#include <cstdint>
#include <optional>

// Reads a whole number as the player writes it: optional leading blanks, an optional sign and
// decimal digits, nothing after them. Anything else, or a value outside the signed 32-bit range,
// gives nothing.
std::optional<int32_t> parseWholeNumber(QStringView text);

// The same, but failing with a Russian message that names what was expected.
int32_t requireWholeNumber(QStringView text);

// 32-bit arithmetic that saturates at the bounds instead of overflowing.
int32_t saturate(int64_t value);
inline int32_t addSaturated(int32_t a, int32_t b) { return saturate(int64_t(a) + b); }
inline int32_t subSaturated(int32_t a, int32_t b) { return saturate(int64_t(a) - b); }

// Decimal text with a leading minus sign when negative.
inline QString decimal(int32_t value) { return QString::number(value); }
