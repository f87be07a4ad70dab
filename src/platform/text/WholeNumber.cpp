/*
 * Turns typed text into a 32-bit whole number, or into nothing or a Failure, and clamps wider
 * results to that range.
 */
#include "platform/text/WholeNumber.h"
#include "platform/Failure.h"
#include <limits>

std::optional<int32_t> parseWholeNumber(QStringView text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t')) ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Blank text or a lone sign holds no digits and gives nothing.
    if (i == n) return std::nullopt;
    int64_t value = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c - u'0');
        // Checked at each digit, so even endless digits cannot overflow 64 bits. The extra 1 lets
        // 2147483648 through for "-2147483648"; without the minus, the range check below refuses
        // it.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return int32_t(value);
}

int32_t requireWholeNumber(QStringView text) {
    if (auto v = parseWholeNumber(text)) return *v;
    throw Failure(QStringLiteral("«%1» — это не целое число.").arg(text.toString()));
}

int32_t saturate(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}
