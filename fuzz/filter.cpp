// The filter language, checked three ways on every text the fuzzer makes:
// - a second, token-based reading of the same language must accept exactly the texts that
//   FilterExpression::parse accepts;
// - on rows of awkward values (blanks, halves, values beyond 2^52, signed zeros, extremes)
//   a row passes exactly when the comparisons on its rounded values say so;
// - the column-at-a-time evaluate() and the row-at-a-time matches() agree on every row.
// The input is the filter text (UTF-8), then optionally a zero byte and the row values.
#include "FuzzSupport.h"
#include "platform/Failure.h"
#include "platform/table/FilterExpression.h"
#include "platform/table/NumberColumn.h"
#include "platform/table/Table.h"
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

const TableSchema& schema() { return TableSchema::items(); }
const int kColumns = int(TableSchema::items().columns.size());

bool letter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }
bool digit(QChar c) { return c >= u'0' && c <= u'9'; }

// The table's rule: a number column by name in any letter case; Name is text.
int resolve(QStringView name) {
    FUZZ_EXPECT(!name.isEmpty() && letter(name[0]), name.toString());
    for (QChar c : name) FUZZ_EXPECT(letter(c) || digit(c), name.toString());
    for (int c = 0; c < kColumns; ++c)
        if (schema().columns[size_t(c)].name.compare(name, Qt::CaseInsensitive) == 0)
            return schema().columns[size_t(c)].text ? -2 : c;
    return -1;
}

// --- the second reading: tokens first, then a small recursive descent over them -----------

// Parentheses nest at most this deep; deeper texts are refused rather than run the stack out.
constexpr int kMaxNesting = 200;

struct Token {
    enum Kind { Name, Number, Le, Lt, Gt, Eq, Open, Close, And, Or } kind;
    QString name;
    int64_t number = 0;
};

struct Cond {
    enum Kind { Compare, And, Or } kind = Compare;
    int column = 0;
    Token::Kind op = Token::Eq;
    int64_t number = 0;
    std::vector<std::unique_ptr<Cond>> parts;
};

bool tokenize(QStringView text, std::vector<Token>& out) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text[i];
        if (c == u' ' || c == u'\t') {
            ++i;
            continue;
        }
        if (letter(c)) {
            const qsizetype start = i;
            while (i < n && (letter(text[i]) || digit(text[i]))) ++i;
            const QString word = text.mid(start, i - start).toString();
            if (word.compare(u"and", Qt::CaseInsensitive) == 0)
                out.push_back({Token::And, {}});
            else if (word.compare(u"or", Qt::CaseInsensitive) == 0)
                out.push_back({Token::Or, {}});
            else
                out.push_back({Token::Name, word});
            continue;
        }
        if (digit(c) || (c == u'-' && i + 1 < n && digit(text[i + 1]))) {
            const bool negative = c == u'-';
            if (negative) ++i;
            const qsizetype start = i;
            while (i < n && digit(text[i])) ++i;
            // More than 16 digits is beyond 2^52 whatever they are (leading zeros aside).
            qsizetype first = start;
            while (first + 1 < i && text[first] == u'0') ++first;
            if (i - first > 16) return false;
            const int64_t value = text.mid(first, i - first).toLongLong();
            if (value > (int64_t(1) << 52)) return false;
            if (i < n && (letter(text[i]) || text[i] == u'.' || text[i] == u',')) return false;
            out.push_back({Token::Number, {}, negative ? -value : value});
            continue;
        }
        if (c == u'<' || c == u'>' || c == u'=') {
            Token::Kind kind = c == u'<' ? Token::Lt : c == u'>' ? Token::Gt : Token::Eq;
            ++i;
            if (kind == Token::Lt && i < n && text[i] == u'=') {
                kind = Token::Le;
                ++i;
            }
            if (i < n && (text[i] == u'<' || text[i] == u'>' || text[i] == u'=')) return false;
            out.push_back({kind, {}});
            continue;
        }
        if (c == u'(') {
            out.push_back({Token::Open, {}});
            ++i;
            continue;
        }
        if (c == u')') {
            out.push_back({Token::Close, {}});
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

class Reading {
public:
    explicit Reading(const std::vector<Token>& tokens) : t_(tokens) {}

    // Null when the text is not in the language.
    std::unique_ptr<Cond> whole() {
        auto c = anyOf();
        if (!c || at_ != t_.size()) return nullptr;
        return c;
    }

private:
    bool is(Token::Kind k) const { return at_ < t_.size() && t_[at_].kind == k; }

    std::unique_ptr<Cond> chain(Cond::Kind kind, Token::Kind joint, std::unique_ptr<Cond> (Reading::*part)()) {
        auto first = (this->*part)();
        if (!first || !is(joint)) return first;
        auto c = std::make_unique<Cond>();
        c->kind = kind;
        c->parts.push_back(std::move(first));
        while (is(joint)) {
            ++at_;
            auto next = (this->*part)();
            if (!next) return nullptr;
            c->parts.push_back(std::move(next));
        }
        return c;
    }
    std::unique_ptr<Cond> anyOf() { return chain(Cond::Or, Token::Or, &Reading::allOf); }
    std::unique_ptr<Cond> allOf() { return chain(Cond::And, Token::And, &Reading::primary); }

    std::unique_ptr<Cond> primary() {
        if (is(Token::Open)) {
            if (++nesting_ > kMaxNesting) return nullptr;
            ++at_;
            auto inner = anyOf();
            if (!inner || !is(Token::Close)) return nullptr;
            ++at_;
            --nesting_;
            return inner;
        }
        if (!is(Token::Name)) return nullptr;
        const int column = resolve(t_[at_].name);
        if (column < 0) return nullptr;
        ++at_;
        if (!(is(Token::Le) || is(Token::Lt) || is(Token::Gt) || is(Token::Eq))) return nullptr;
        const Token::Kind op = t_[at_++].kind;
        if (!is(Token::Number)) return nullptr;
        auto c = std::make_unique<Cond>();
        c->column = column;
        c->op = op;
        c->number = t_[at_++].number;
        return c;
    }

    const std::vector<Token>& t_;
    size_t at_ = 0;
    int nesting_ = 0;
};

// A cell as it is read: a blank is 0, anything else rounds half to even.
double cellValue(double v) { return std::isnan(v) ? 0.0 : std::nearbyint(v); }

bool holds(const Cond& c, const std::vector<double>& row) {
    switch (c.kind) {
    case Cond::Compare: {
        const double v = cellValue(row[size_t(c.column)]);
        const double k = double(c.number);  // exact: |k| <= 2^52
        switch (c.op) {
        case Token::Le: return v <= k;
        case Token::Lt: return v < k;
        case Token::Gt: return v > k;
        default: return v == k;
        }
    }
    case Cond::And:
        for (const auto& p : c.parts)
            if (!holds(*p, row)) return false;
        return true;
    case Cond::Or:
        for (const auto& p : c.parts)
            if (holds(*p, row)) return true;
        return false;
    }
    return false;
}

// --- the rows ----------------------------------------------------------------------------------

const double kTwo52 = 4503599627370496.0;
const double kPool[] = {
    std::numeric_limits<double>::quiet_NaN(),
    0.0,
    -0.0,
    0.5,
    -0.5,
    1.0,
    -1.0,
    1.5,
    -1.5,
    2.5,
    -2.5,
    3.5,
    0.49999999999999994,
    -0.49999999999999994,
    0.5000000000000001,
    2.0,
    7.0,
    -7.0,
    6.5,
    5.5,
    100.0,
    kTwo52,
    -kTwo52,
    kTwo52 - 0.5,
    -kTwo52 + 0.5,
    kTwo52 + 1,
    -kTwo52 - 1,
    kTwo52 - 1.5,
    kTwo52 + 2,
    2 * kTwo52,
    2 * kTwo52 + 2,
    2147483647.5,
    -2147483648.5,
    1e300,
    -1e300,
    std::numeric_limits<double>::denorm_min(),
    -std::numeric_limits<double>::denorm_min(),
    std::numeric_limits<double>::max(),
    std::numeric_limits<double>::lowest(),
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
};
constexpr size_t kPoolSize = sizeof(kPool) / sizeof(kPool[0]);

// Each byte picks a pool value; a byte with the top bit set is followed by eight raw bytes.
std::vector<double> values(const uint8_t* data, size_t size) {
    std::vector<double> out;
    for (size_t i = 0; i < size;) {
        const uint8_t b = data[i++];
        if ((b & 0x80) && i + 8 <= size) {
            double v;
            std::memcpy(&v, data + i, 8);
            i += 8;
            out.push_back(v);
        } else {
            out.push_back(kPool[b % kPoolSize]);
        }
    }
    if (out.empty()) out.assign(std::begin(kPool), std::end(kPool));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t textSize = zero ? size_t(zero - data) : size;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(textSize));

    std::vector<Token> tokens;
    std::unique_ptr<Cond> reference;
    bool referenceAccepts = false;
    if (tokenize(text, tokens)) {
        if (tokens.empty())
            referenceAccepts = true;
        else if ((reference = Reading(tokens).whole()))
            referenceAccepts = true;
    }

    FilterExpression filter;
    try {
        filter = FilterExpression::parse(text, resolve);
    } catch (const Failure& e) {
        FUZZ_EXPECT(!referenceAccepts, QStringLiteral("refused «%1»: %2").arg(text, e.message()));
        FUZZ_EXPECT(!e.message().isEmpty(), text);
        return 0;
    }
    FUZZ_EXPECT(referenceAccepts, QStringLiteral("accepted «%1»").arg(text));
    FUZZ_EXPECT(filter.isEmpty() == !reference, text);

    // The rows: the values cycle over the cells, so every column sees all of them. Enough rows
    // that an "and" chain switches from whole columns to the rows still passing.
    const std::vector<double> pool = zero ? values(zero + 1, size - textSize - 1) : values(nullptr, 0);
    const size_t rows = 3 + pool.size() % 61 + 64;
    std::vector<std::vector<double>> byColumn(static_cast<size_t>(kColumns), std::vector<double>(rows));
    for (size_t r = 0; r < rows; ++r)
        for (int c = 0; c < kColumns; ++c)
            byColumn[size_t(c)][r] = pool[(r * size_t(kColumns) + size_t(c) + r / 5) % pool.size()];
    std::vector<const double*> columns(static_cast<size_t>(kColumns));
    for (int c = 0; c < kColumns; ++c) columns[size_t(c)] = byColumn[size_t(c)].data();
    columns[0] = nullptr;  // Name is text: reading it would be a fault

    std::vector<uint8_t> passes(rows + 1, 0xAA);
    filter.evaluate(columns, rows, passes.data());
    FUZZ_EXPECT(passes[rows] == 0xAA, QStringLiteral("evaluate wrote past the rows for «%1»").arg(text));
    filter.evaluate(columns, 0, passes.data() + rows);
    FUZZ_EXPECT(passes[rows] == 0xAA, QStringLiteral("evaluate wrote into an empty range for «%1»").arg(text));

    // The same values as the catalogue stores them, each column in the narrowest width that
    // holds them: the same rows pass.
    std::vector<NumberColumn> stored(static_cast<size_t>(kColumns));
    std::vector<FilterExpression::Values> typed(static_cast<size_t>(kColumns));
    for (int c = 1; c < kColumns; ++c) {
        for (double v : byColumn[size_t(c)]) stored[size_t(c)].push_back(v);
        typed[size_t(c)] = {FilterExpression::Values::Width(int(stored[size_t(c)].width())), stored[size_t(c)].data()};
    }
    std::vector<uint8_t> typedPasses(rows + 1, 0xAA);
    filter.evaluate(typed, rows, typedPasses.data());
    FUZZ_EXPECT(typedPasses[rows] == 0xAA, QStringLiteral("typed evaluate wrote past the rows for «%1»").arg(text));
    for (size_t r = 0; r < rows; ++r)
        FUZZ_EXPECT(typedPasses[r] == passes[r], QStringLiteral("«%1», row %2: stored columns %3, doubles %4")
                                                     .arg(text)
                                                     .arg(r)
                                                     .arg(typedPasses[r])
                                                     .arg(passes[r]));

    std::vector<double> row(static_cast<size_t>(kColumns));
    for (size_t r = 0; r < rows; ++r) {
        bool finite = true;
        for (int c = 1; c < kColumns; ++c) {
            row[size_t(c)] = byColumn[size_t(c)][r];
            finite = finite && !std::isinf(row[size_t(c)]);
        }
        const bool one = filter.matches([&](int c) {
            FUZZ_EXPECT(c > 0 && c < kColumns, text);
            return row[size_t(c)];
        });
        FUZZ_EXPECT(passes[r] == uint8_t(one),
                    QStringLiteral("«%1», row %2: evaluate %3, matches %4").arg(text).arg(r).arg(passes[r]).arg(one));
        // An infinite cell is no number a catalogue reads (it refuses it as beyond 32 bits).
        if (finite) {
            const bool want = !reference || holds(*reference, row);
            FUZZ_EXPECT(
                one == want,
                QStringLiteral("«%1», row %2: passes %3, rounded values say %4").arg(text).arg(r).arg(one).arg(want));
        }
    }
    return 0;
}
