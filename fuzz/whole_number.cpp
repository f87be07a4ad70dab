// parseWholeNumber against std::from_chars, which knows nothing of QString: both must agree on
// what is a whole number and on its value, and requireWholeNumber must fail exactly when there
// is none. The input is read twice: byte by byte (ASCII and Latin-1) and as raw UTF-16, which
// brings in full-width and other non-ASCII digits that must not count.
#include "FuzzSupport.h"
#include "platform/Failure.h"
#include "platform/text/WholeNumber.h"
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

namespace {

std::optional<int32_t> reference(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    std::string ascii;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-') ascii += '-';
        ++i;
    }
    if (i == text.size()) return std::nullopt;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        ascii += char(c);
    }
    int32_t value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (error != std::errc() || end != ascii.data() + ascii.size()) return std::nullopt;
    return value;
}

QString shown(const std::optional<int32_t>& v) { return v ? QString::number(*v) : QStringLiteral("nothing"); }

void check(QStringView text) {
    const std::optional<int32_t> got = parseWholeNumber(text);
    const std::optional<int32_t> want = reference(text);
    FUZZ_EXPECT(got == want, QStringLiteral("«%1»: got %2, want %3").arg(text.toString(), shown(got), shown(want)));
    bool failed = false;
    try {
        const int32_t v = requireWholeNumber(text);
        FUZZ_EXPECT(got && v == *got, text.toString());
    } catch (const Failure& e) {
        failed = true;
        FUZZ_EXPECT(!e.message().isEmpty(), text.toString());
    }
    FUZZ_EXPECT(failed == !got, text.toString());
    if (got) FUZZ_EXPECT(parseWholeNumber(decimal(*got)) == got, text.toString());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(data, qsizetype(size));
    check(QString::fromLatin1(bytes));
    QString units(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(units.data(), data, size / 2 * 2);
    check(units);

    // The saturating sums: the first eight bytes are two operands.
    if (size >= 8) {
        int32_t a, b;
        std::memcpy(&a, data, 4);
        std::memcpy(&b, data + 4, 4);
        auto clamp = [](int64_t v) {
            return v < std::numeric_limits<int32_t>::min()   ? std::numeric_limits<int32_t>::min()
                   : v > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                             : int32_t(v);
        };
        FUZZ_EXPECT(addSaturated(a, b) == clamp(int64_t(a) + b), QString::number(a) + u' ' + QString::number(b));
        FUZZ_EXPECT(subSaturated(a, b) == clamp(int64_t(a) - b), QString::number(a) + u' ' + QString::number(b));
    }
    return 0;
}
