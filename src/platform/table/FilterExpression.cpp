/*
 * Turns a filter text into a tree of "and", "or" and comparison nodes, then tests rows against it.
 * The parser appends nodes to one flat vector and links them by index; a comparison becomes an
 * interval of doubles plus a flag for blanks, so rounding is settled while parsing. evaluate marks
 * the rows of whole columns with bytes of 0 or 1, while matches walks the same tree for a single
 * row. Both paths have to agree on blanks and interval ends, so a change to one needs the same
 * change in the other.
 */
#include "platform/table/FilterExpression.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "platform/Failure.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr int64_t kLargestNumber = int64_t(1) << 52;  // n +- 0.5 and n +- 1 stay exact as doubles
// Parsing and evaluating recurse once per level of parentheses: a bound keeps a hostile text
// from running the stack out, far above what any filter of the program needs.
constexpr int kMaxNesting = 200;

// ASCII only: a Cyrillic letter can neither start nor continue a column name.
bool isLetter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

}

// Recursive descent with one method per level: parseOr calls parseAnd, which calls parsePrimary,
// which takes a comparison or goes back to parseOr inside parentheses. Each returns the index of
// its node in out_.nodes_ and leaves pos_ just past the text it used. Errors leave through fail,
// so no method returns a failure value.
class FilterParser {
public:
    FilterParser(QStringView text, const FilterExpression::ColumnResolver& resolve, FilterExpression& out)
        : text_(text), resolve_(resolve), out_(out) {}

    void run() {
        skipBlanks();
        if (pos_ == text_.size()) return;  // the empty text: no condition
        out_.root_ = parseOr();
        skipBlanks();
        // parseOr stops at the first thing it cannot continue with. In "a=1 b=2" that is "b",
        // where a joining word was due; in "a=1)" it is the bracket, which gets its own message.
        if (pos_ != text_.size()) {
            if (text_[pos_] == u')') fail(QStringLiteral("лишняя закрывающая скобка"));
            fail(QStringLiteral("ожидалось «and» или «or»"));
        }
    }

private:
    using Node = FilterExpression::Node;

    // The position shown is pos_ counted from 1, so a caller that wants to point at the start of a
    // name or number moves pos_ back before calling.
    [[noreturn]] void fail(const QString& what) const {
        throw Failure(
            QStringLiteral("Неверный фильтр «%1»: %2 (позиция %3).").arg(text_.toString(), what).arg(pos_ + 1));
    }

    void skipBlanks() {
        while (pos_ < text_.size() && (text_[pos_] == u' ' || text_[pos_] == u'\t')) ++pos_;
    }

    // A keyword "and"/"or" standing alone: followed by a blank or "(" rather than by a letter.
    bool keyword(QStringView word) {
        skipBlanks();
        // Blanks stay skipped even when the word does not match, which does no harm because
        // callers allow blanks there. pos_ passes the word itself only on a full match.
        const qsizetype end = pos_ + word.size();
        if (end > text_.size()) return false;
        if (text_.mid(pos_, word.size()).compare(word, Qt::CaseInsensitive) != 0) return false;
        // Keeps "order" from being read as "or" followed by "der", while "or(" is accepted.
        if (end < text_.size() && (isLetter(text_[end]) || isDigit(text_[end]))) return false;
        pos_ = end;
        return true;
    }

    // Nodes are referred to by index because the vector may move its elements when it grows.
    // Children are added before their parent.
    int add(Node node) {
        out_.nodes_.push_back(std::move(node));
        return int(out_.nodes_.size()) - 1;
    }

    // "or" binds weaker than "and": "a=1 or b=2 and c=3" gives an Or of a=1 and an And of the
    // other two. A lone operand is returned as it is, without a node around it.
    int parseOr() {
        int first = parseAnd();
        if (!keyword(u"or")) return first;
        Node node;
        node.kind = Node::Or;
        node.children.push_back(first);
        do node.children.push_back(parseAnd());
        while (keyword(u"or"));
        mergeIntervals(node);
        // All alternatives melted into one comparison, so no Or node is needed. An enclosing "or"
        // can then merge that comparison further, as in "(a=1 or a=2) or a=3".
        if (node.children.size() == 1) return node.children[0];
        return add(std::move(node));
    }

    // Comparisons of one column joined by "or" whose intervals meet become one comparison, so
    // that a group of item types costs one pass over the column instead of one per type.
    void mergeIntervals(Node& orNode) {
        // Merging widens nodes in place and adds none, so the references taken below stay valid. A
        // node merged into another stays in the vector, but no parent refers to it any more.
        auto& nodes = out_.nodes_;
        std::vector<int> others, compares;
        for (int child : orNode.children)
            (nodes[size_t(child)].kind == Node::Compare ? compares : others).push_back(child);
        // Sorted by column, then by lower end with an inclusive end first, so each interval needs
        // comparing only with the last one kept.
        std::stable_sort(compares.begin(), compares.end(), [&](int a, int b) {
            const Node& x = nodes[size_t(a)];
            const Node& y = nodes[size_t(b)];
            if (x.column != y.column) return x.column < y.column;
            if (x.lo != y.lo) return x.lo < y.lo;
            return x.loInclusive && !y.loInclusive;
        });
        std::vector<int> merged;
        for (int c : compares) {
            Node& next = nodes[size_t(c)];
            if (!merged.empty()) {
                Node& last = nodes[size_t(merged.back())];
                // Touching ends join if at least one side includes the shared point. "a=1" is 0.5
                // < v < 1.5 and "a=2" is 1.5 <= v <= 2.5, so together they give 0.5 < v <= 2.5.
                // Were 1.5 excluded by both, merging would let it through.
                const bool meets =
                    last.column == next.column &&
                    (last.hi > next.lo || (last.hi == next.lo && (last.hiInclusive || next.loInclusive)));
                if (meets) {
                    // The next interval may lie wholly inside the last one, so the upper end moves
                    // only when it is further out.
                    if (next.hi > last.hi) {
                        last.hi = next.hi;
                        last.hiInclusive = next.hiInclusive;
                    } else if (next.hi == last.hi) {
                        last.hiInclusive = last.hiInclusive || next.hiInclusive;
                    }
                    // A blank passes an "or" when it passes any of its parts.
                    last.blankPasses = last.blankPasses || next.blankPasses;
                    continue;
                }
            }
            merged.push_back(c);
        }
        // The children change order here, which cannot change the result of an "or".
        merged.insert(merged.end(), others.begin(), others.end());
        orNode.children = std::move(merged);
    }

    int parseAnd() {
        int first = parsePrimary();
        if (!keyword(u"and")) return first;
        Node node;
        node.kind = Node::And;
        node.children.push_back(first);
        do node.children.push_back(parsePrimary());
        while (keyword(u"and"));
        return add(std::move(node));
    }

    int parsePrimary() {
        skipBlanks();
        if (pos_ == text_.size()) fail(QStringLiteral("условие обрывается"));
        if (text_[pos_] == u'(') {
            // Counts the parentheses open at this point, not all those in the text: the count
            // drops again at the closing one, so a long row of separate groups is fine.
            if (++nesting_ > kMaxNesting) fail(QStringLiteral("слишком много вложенных скобок"));
            ++pos_;
            int inner = parseOr();
            skipBlanks();
            if (pos_ == text_.size() || text_[pos_] != u')') fail(QStringLiteral("не хватает закрывающей скобки"));
            ++pos_;
            --nesting_;
            return inner;
        }
        if (text_[pos_] == u')') fail(QStringLiteral("закрывающая скобка без открывающей"));
        return parseComparison();
    }

    int parseComparison() {
        const qsizetype start = pos_;
        // parsePrimary has already made sure that a character is left at pos_.
        if (!isLetter(text_[pos_])) fail(QStringLiteral("ожидалось имя столбца"));
        while (pos_ < text_.size() && (isLetter(text_[pos_]) || isDigit(text_[pos_]))) ++pos_;
        const QStringView name = text_.mid(start, pos_ - start);
        const int column = resolve_(name);
        // The resolver answers -1 for an unknown name and another negative number for a column
        // that is not numeric. Zero and above is the index later used into the columns given to
        // evaluate.
        if (column == -1) {
            pos_ = start;
            fail(QStringLiteral("нет столбца «%1»").arg(name.toString()));
        }
        if (column < 0) {
            pos_ = start;
            fail(QStringLiteral("столбец «%1» не числовой").arg(name.toString()));
        }
        skipBlanks();
        enum { Eq, Le, Lt, Gt } op;
        // Tested before the single "<", which would otherwise take the first half of "<=".
        if (text_.mid(pos_).startsWith(u"<=")) {
            op = Le;
            pos_ += 2;
        } else if (pos_ < text_.size() && text_[pos_] == u'<') {
            op = Lt;
            ++pos_;
        } else if (pos_ < text_.size() && text_[pos_] == u'>') {
            op = Gt;
            ++pos_;
        } else if (pos_ < text_.size() && text_[pos_] == u'=') {
            op = Eq;
            ++pos_;
        } else
            fail(QStringLiteral("ожидался знак сравнения =, <=, < или >"));
        // Refuses ">=", "<>", "==" and "=<", whose first character was already taken as a sign of
        // its own.
        if (pos_ < text_.size() && (text_[pos_] == u'=' || text_[pos_] == u'>' || text_[pos_] == u'<'))
            fail(QStringLiteral("неизвестный знак сравнения"));
        skipBlanks();
        const int64_t n = parseNumber();

        // round(v) <= k  <=>  v < k + 0.5, or v == k + 0.5 with k even (the half goes to k).
        // round(v) >= k  <=>  v > k - 0.5, or v == k - 0.5 with k even.
        Node node;
        node.column = column;
        node.lo = -std::numeric_limits<double>::infinity();
        node.hi = std::numeric_limits<double>::infinity();
        // Upper end for a rounded value of at most k: k = 2 gives v <= 2.5, since 2.5 rounds to 2,
        // and k = 3 gives v < 3.5, since 3.5 rounds to 4.
        auto upTo = [&](int64_t k) {
            node.hi = double(k) + 0.5;
            node.hiInclusive = k % 2 == 0;
        };
        // Lower end for a rounded value of at least k: k = 2 gives v >= 1.5, since 1.5 rounds to
        // 2, and k = 3 gives v > 2.5, since 2.5 rounds to 2.
        auto from = [&](int64_t k) {
            node.lo = double(k) - 0.5;
            node.loInclusive = k % 2 == 0;
        };
        switch (op) {
        case Eq:
            from(n);
            upTo(n);
            // A blank counts as 0, so each case asks whether 0 itself would pass: "=0", "<=0" and
            // "<1" let blanks through, ">0" does not.
            node.blankPasses = 0 == n;
            break;
        case Le:
            upTo(n);
            node.blankPasses = 0 <= n;
            break;
        case Lt:
            // On rounded values "< 5" is the same as "<= 4", so 4.5 passes, as it rounds to 4, and
            // 4.6 does not.
            upTo(n - 1);
            node.blankPasses = 0 < n;
            break;
        case Gt:
            from(n + 1);
            node.blankPasses = 0 > n;
            break;
        }
        return add(std::move(node));
    }

    int64_t parseNumber() {
        const qsizetype start = pos_;
        bool negative = false;
        if (pos_ < text_.size() && text_[pos_] == u'-') {
            negative = true;
            ++pos_;
        }
        if (pos_ == text_.size() || !isDigit(text_[pos_])) fail(QStringLiteral("ожидалось целое число"));
        int64_t value = 0;
        while (pos_ < text_.size() && isDigit(text_[pos_])) {
            value = value * 10 + (text_[pos_].unicode() - u'0');
            // Checked after every digit, so the value never gets near the 64-bit limit however
            // many digits follow.
            if (value > kLargestNumber) {
                pos_ = start;
                fail(QStringLiteral("слишком большое число"));
            }
            ++pos_;
        }
        // Without this, "5.5" would be read as 5 and the rest reported as a missing "and" or "or".
        if (pos_ < text_.size() && (isLetter(text_[pos_]) || text_[pos_] == u'.' || text_[pos_] == u','))
            fail(QStringLiteral("ожидалось целое число"));
        return negative ? -value : value;
    }

    QStringView text_;
    const FilterExpression::ColumnResolver& resolve_;
    FilterExpression& out_;
    qsizetype pos_ = 0;
    int nesting_ = 0;
};

// The parser writes straight into e. If it throws, e is dropped and the caller gets no half-built
// filter.
FilterExpression FilterExpression::parse(QStringView text, const ColumnResolver& resolve) {
    FilterExpression e;
    FilterParser(text, resolve, e).run();
    return e;
}

// The one-row form of the column passes below. NaN is handled first because it fails every ordered
// comparison and would otherwise never pass.
bool FilterExpression::comparePasses(const Node& node, double v) const {
    if (std::isnan(v)) return node.blankPasses;
    return (v > node.lo || (node.loInclusive && v == node.lo)) && (v < node.hi || (node.hiInclusive && v == node.hi));
}

namespace {

// How a pass treats the result bytes: overwrite them, narrow them or widen them. It is a template
// argument, so the choice is made at compile time and not once per row.
enum class Combine { Set, And, Or };

template <Combine mode>
inline void combine(uint8_t& out, uint8_t r) {
    if constexpr (mode == Combine::Set)
        out = r;
    else if constexpr (mode == Combine::And)
        out &= r;
    else
        out |= r;
}

// One comparison over a whole column, without branches: a NaN (blank) fails every comparison,
// so it only needs the blank rule. The compiler does not vectorise a double comparison with a
// byte result, so four values at a time go through SSE2, which every x86-64 processor has.
template <Combine mode>
void compareDoubles(const double* __restrict v, size_t n, double lo, double hi, bool loIn, bool hiIn, bool blank,
                    uint8_t* __restrict out) {
    // Inclusive ends become strict ones at the neighbouring double, leaving two comparisons.
    const double above = loIn ? std::nextafter(lo, -std::numeric_limits<double>::infinity()) : lo;
    const double below = hiIn ? std::nextafter(hi, std::numeric_limits<double>::infinity()) : hi;
    const uint8_t bl = blank;
    size_t i = 0;
#if defined(__SSE2__)
    // The four result bytes for each pattern of four comparison bits.
    static constexpr auto bytes = [] {
        // Pattern 5, the first and third value passing, gives 0x00010001. x86 stores the low byte
        // first, so bit 0 ends up in the byte of the first row.
        std::array<uint32_t, 16> t{};
        for (uint32_t bits = 0; bits < 16; ++bits)
            for (uint32_t k = 0; k < 4; ++k) t[bits] |= ((bits >> k) & 1u) << (8 * k);
        return t;
    }();
    const __m128d a = _mm_set1_pd(above), b = _mm_set1_pd(below);
    const __m128d blankMask = blank ? _mm_castsi128_pd(_mm_set1_epi32(-1)) : _mm_setzero_pd();
    auto passes = [&](__m128d x) {
        const __m128d in = _mm_and_pd(_mm_cmpgt_pd(x, a), _mm_cmplt_pd(x, b));
        // Comparing x with itself as unordered is true for NaN alone; the mask then keeps or drops
        // that according to the blank rule.
        return _mm_movemask_pd(_mm_or_pd(in, _mm_and_pd(_mm_cmpunord_pd(x, x), blankMask)));
    };
    for (; i + 4 <= n; i += 4) {
        // The first pair of values gives bits 0 and 1, the second pair, shifted by two, gives bits
        // 2 and 3.
        const uint32_t r = bytes[size_t(passes(_mm_loadu_pd(v + i)) | (passes(_mm_loadu_pd(v + i + 2)) << 2))];
        uint32_t o;
        std::memcpy(&o, out + i, 4);
        if constexpr (mode == Combine::Set)
            o = r;
        else if constexpr (mode == Combine::And)
            o &= r;
        else
            o |= r;
        std::memcpy(out + i, &o, 4);
    }
#endif
    // Takes the last one to three rows after the SSE2 loop, or all rows when SSE2 is not there. x
    // != x is true only for NaN.
    for (; i < n; ++i) {
        const double x = v[i];
        combine<mode>(out[i], uint8_t((uint8_t(x > above) & uint8_t(x < below)) | (bl & uint8_t(x != x))));
    }
}

// The same for whole numbers of type T, whose smallest value is the blank: the interval
// becomes whole bounds lo..hi (inclusive) that never hold the blank.
template <typename T>
struct WholeBounds {
    T lo, hi;
    bool empty;
};

template <typename T>
WholeBounds<T> wholeBounds(double lo, double hi, bool loIn, bool hiIn) {
    // The smallest value is left out because it marks a blank: int8_t has bounds from -127 to 127.
    const double least = double(std::numeric_limits<T>::min()) + 1, most = double(std::numeric_limits<T>::max());
    double l = least, h = most;
    if (lo > -std::numeric_limits<double>::infinity()) {
        const double f = std::floor(lo);
        // Takes the first whole number inside the interval: a lower end of 5.5 gives 6, while an
        // end of exactly 6 gives 6 if inclusive and 7 if not.
        l = std::max(l, loIn && f == lo ? f : f + 1);
    }
    if (hi < std::numeric_limits<double>::infinity()) {
        const double c = std::ceil(hi);
        h = std::min(h, hiIn && c == hi ? c : c - 1);
    }
    // For int8_t, "=200" gives l = 200 and h = 127, so no value can match. Returning here also
    // keeps the casts below in range, since l <= h means that both lie between least and most.
    if (l > h) return {T(0), T(0), true};
    return {T(l), T(h), false};
}

#if defined(__SSE2__)
// Sixteen values' comparison results as sixteen bytes of 0 or 1.
template <typename T>
struct Lanes;

template <>
struct Lanes<int8_t> {
    static __m128i in(const int8_t* v, __m128i lo, __m128i hi, __m128i blank, __m128i blankOn) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
        // Tests for being outside, lo > x or x > hi, and inverts it, because SSE2 integer
        // comparisons have no "greater or equal". The lanes come out as all ones or all zeros, and
        // compareWhole cuts them down to 1 or 0.
        const __m128i out = _mm_or_si128(_mm_cmpgt_epi8(lo, x), _mm_cmpgt_epi8(x, hi));
        return _mm_or_si128(_mm_andnot_si128(out, _mm_set1_epi8(-1)), _mm_and_si128(_mm_cmpeq_epi8(x, blank), blankOn));
    }
    static __m128i splat(int8_t v) { return _mm_set1_epi8(v); }
};

template <>
struct Lanes<int16_t> {
    static __m128i half(const int16_t* v, __m128i lo, __m128i hi, __m128i blank, __m128i blankOn) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
        const __m128i out = _mm_or_si128(_mm_cmpgt_epi16(lo, x), _mm_cmpgt_epi16(x, hi));
        return _mm_or_si128(_mm_andnot_si128(out, _mm_set1_epi16(-1)),
                            _mm_and_si128(_mm_cmpeq_epi16(x, blank), blankOn));
    }
    static __m128i in(const int16_t* v, __m128i lo, __m128i hi, __m128i blank, __m128i blankOn) {
        // Packing with signed saturation keeps -1 as -1 and 0 as 0, so the masks become bytes
        // unchanged and in row order.
        return _mm_packs_epi16(half(v, lo, hi, blank, blankOn), half(v + 8, lo, hi, blank, blankOn));
    }
    static __m128i splat(int16_t v) { return _mm_set1_epi16(v); }
};

template <>
struct Lanes<int32_t> {
    static __m128i quarter(const int32_t* v, __m128i lo, __m128i hi, __m128i blank, __m128i blankOn) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
        const __m128i out = _mm_or_si128(_mm_cmpgt_epi32(lo, x), _mm_cmpgt_epi32(x, hi));
        return _mm_or_si128(_mm_andnot_si128(out, _mm_set1_epi32(-1)),
                            _mm_and_si128(_mm_cmpeq_epi32(x, blank), blankOn));
    }
    static __m128i in(const int32_t* v, __m128i lo, __m128i hi, __m128i blank, __m128i blankOn) {
        // Four groups of four values are narrowed twice, from 32 to 16 and then to 8 bits, to give
        // sixteen bytes.
        const __m128i a = _mm_packs_epi32(quarter(v, lo, hi, blank, blankOn), quarter(v + 4, lo, hi, blank, blankOn));
        const __m128i b =
            _mm_packs_epi32(quarter(v + 8, lo, hi, blank, blankOn), quarter(v + 12, lo, hi, blank, blankOn));
        return _mm_packs_epi16(a, b);
    }
    static __m128i splat(int32_t v) { return _mm_set1_epi32(v); }
};
#endif

template <Combine mode, typename T>
void compareWhole(const T* __restrict v, size_t n, double lo, double hi, bool loIn, bool hiIn, bool blank,
                  uint8_t* __restrict out) {
    const T blankValue = std::numeric_limits<T>::min();
    WholeBounds<T> b = wholeBounds<T>(lo, hi, loIn, hiIn);
    if (b.empty) {
        // Only a blank can pass; bounds that no value meets keep the loops below the same.
        b.lo = std::numeric_limits<T>::max();
        b.hi = T(std::numeric_limits<T>::max() - 1);
    }
    const uint8_t bl = blank;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i loV = Lanes<T>::splat(b.lo), hiV = Lanes<T>::splat(b.hi), blankV = Lanes<T>::splat(blankValue);
    const __m128i blankOn = blank ? _mm_set1_epi8(-1) : _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    for (; i + 16 <= n; i += 16) {
        // Turns 0xFF into 1. The result bytes must be exactly 0 or 1, because evaluateNode counts
        // the passing rows by comparing with 1.
        const __m128i r = _mm_and_si128(Lanes<T>::in(v + i, loV, hiV, blankV, blankOn), one);
        __m128i* at = reinterpret_cast<__m128i*>(out + i);
        if constexpr (mode == Combine::Set)
            _mm_storeu_si128(at, r);
        else if constexpr (mode == Combine::And)
            _mm_storeu_si128(at, _mm_and_si128(_mm_loadu_si128(at), r));
        else
            _mm_storeu_si128(at, _mm_or_si128(_mm_loadu_si128(at), r));
    }
#endif
    // Takes up to fifteen rows left over, or all of them without SSE2, by the same bounds and
    // blank rule.
    for (; i < n; ++i) {
        const T x = v[i];
        combine<mode>(out[i], uint8_t((uint8_t(x >= b.lo) & uint8_t(x <= b.hi)) | (bl & uint8_t(x == blankValue))));
    }
}

template <Combine mode>
void compareColumn(const FilterExpression::Values& values, size_t n, double lo, double hi, bool loIn, bool hiIn,
                   bool blank, uint8_t* out) {
    using V = FilterExpression::Values;
    // The width alone tells what the untyped data pointer refers to, so it must match the array's
    // real element type.
    switch (values.width) {
    case V::Int8:
        compareWhole<mode>(static_cast<const int8_t*>(values.data), n, lo, hi, loIn, hiIn, blank, out);
        return;
    case V::Int16:
        compareWhole<mode>(static_cast<const int16_t*>(values.data), n, lo, hi, loIn, hiIn, blank, out);
        return;
    case V::Int32:
        compareWhole<mode>(static_cast<const int32_t*>(values.data), n, lo, hi, loIn, hiIn, blank, out);
        return;
    case V::Double: break;
    }
    compareDoubles<mode>(static_cast<const double*>(values.data), n, lo, hi, loIn, hiIn, blank, out);
}

// One row's value of a column, NaN for a blank.
double valueAt(const FilterExpression::Values& values, size_t row) {
    using V = FilterExpression::Values;
    // Turns the blank mark of a whole-number column into NaN, the only form of blank that
    // comparePasses knows.
    auto whole = [&](auto* v) {
        using T = std::remove_cv_t<std::remove_pointer_t<decltype(v)>>;
        return v[row] == std::numeric_limits<T>::min() ? std::numeric_limits<double>::quiet_NaN() : double(v[row]);
    };
    switch (values.width) {
    case V::Int8: return whole(static_cast<const int8_t*>(values.data));
    case V::Int16: return whole(static_cast<const int16_t*>(values.data));
    case V::Int32: return whole(static_cast<const int32_t*>(values.data));
    case V::Double: break;
    }
    return static_cast<const double*>(values.data)[row];
}

}

// Fills out[0] to out[n - 1] with 0 or 1 for the subtree at index, whatever they held before. Each
// column the subtree uses needs at least n values.
void FilterExpression::evaluateNode(int index, const std::vector<Values>& columns, size_t n, uint8_t* out) const {
    const Node& node = nodes_[size_t(index)];
    auto compare = [&](const Node& c, Combine mode) {
        const Values& v = columns[size_t(c.column)];
        switch (mode) {
        case Combine::Set:
            compareColumn<Combine::Set>(v, n, c.lo, c.hi, c.loInclusive, c.hiInclusive, c.blankPasses, out);
            break;
        case Combine::And:
            compareColumn<Combine::And>(v, n, c.lo, c.hi, c.loInclusive, c.hiInclusive, c.blankPasses, out);
            break;
        case Combine::Or:
            compareColumn<Combine::Or>(v, n, c.lo, c.hi, c.loInclusive, c.hiInclusive, c.blankPasses, out);
            break;
        }
    };
    if (node.kind == Node::Compare) {
        compare(node, Combine::Set);
        return;
    }
    // The first child overwrites the result and the others are combined into it, so out needs no
    // clearing beforehand.
    evaluateNode(node.children[0], columns, n, out);
    std::vector<uint8_t> scratch;
    if (node.kind == Node::Or) {
        for (size_t k = 1; k < node.children.size(); ++k) {
            const Node& child = nodes_[size_t(node.children[k])];
            if (child.kind == Node::Compare) {
                compare(child, Combine::Or);  // straight into the result, no scratch pass
                continue;
            }
            // The buffer is reused between children; what an earlier one left in it does not
            // matter, as the call overwrites all n bytes.
            scratch.resize(n);
            evaluateNode(node.children[k], columns, n, scratch.data());
            for (size_t i = 0; i < n; ++i) out[i] |= scratch[i];
        }
        return;
    }
    // An "and" chain. While many rows still pass, each comparison is one branchless pass over
    // the whole column; once few are left, only the rows still passing are looked at, which
    // is what makes the long suitability texts cheap when the type group drops most rows.
    // Whole numbers are narrow enough that a pass over the column costs less than picking out
    // the rows still passing; only a column of doubles is worth it.
    size_t k = 1;
    // Ends at the first nested child, or before a column of doubles when fewer than an eighth of
    // the rows pass, checked at k = 1, 4, 7 and so on: of 8000 rows, fewer than 1000. k then
    // stands at the first child not yet applied, where the second loop goes on.
    for (; k < node.children.size(); ++k) {
        const Node& child = nodes_[size_t(node.children[k])];
        if (child.kind != Node::Compare) break;
        // Counting costs about as much as a pass, so the density is looked at now and then.
        if (columns[size_t(child.column)].width == Values::Double && k % 3 == 1 &&
            size_t(std::count(out, out + n, uint8_t(1))) < n / 8)
            break;
        compare(child, Combine::And);
    }
    if (k == node.children.size()) return;
    // Row numbers are held in 32 bits, so n has to fit in them.
    std::vector<uint32_t> live;
    live.reserve(n / 4);
    for (size_t i = 0; i < n; ++i)
        if (out[i]) live.push_back(uint32_t(i));
    // Stops early once no row is left, since a further "and" cannot bring one back.
    for (; k < node.children.size() && !live.empty(); ++k) {
        const Node& child = nodes_[size_t(node.children[k])];
        size_t kept = 0;
        if (child.kind == Node::Compare) {
            const Values& v = columns[size_t(child.column)];
            // Compacts the list in place: kept never gets ahead of the element being read, and the
            // rows stay in ascending order.
            for (uint32_t i : live)
                if (comparePasses(child, valueAt(v, i))) live[kept++] = i;
        } else {
            // A nested group is still worked out for all n rows, and then only the live ones are
            // looked up.
            scratch.resize(n);
            evaluateNode(node.children[k], columns, n, scratch.data());
            for (uint32_t i : live)
                if (scratch[i]) live[kept++] = i;
        }
        live.resize(kept);
    }
    // The bytes still show the state before the second loop, so they are rebuilt from the rows
    // that survived it.
    std::fill(out, out + n, uint8_t(0));
    for (uint32_t i : live) out[i] = 1;
}

void FilterExpression::evaluate(const std::vector<Values>& columns, size_t n, uint8_t* out) const {
    if (isEmpty()) {
        std::fill(out, out + n, uint8_t(1));
        return;
    }
    evaluateNode(root_, columns, n, out);
}

// For callers whose columns are all doubles with NaN as the blank: wraps each pointer and goes the
// same way as above.
void FilterExpression::evaluate(const std::vector<const double*>& columns, size_t n, uint8_t* out) const {
    std::vector<Values> values;
    values.reserve(columns.size());
    for (const double* c : columns) values.push_back({Values::Double, c});
    evaluate(values, n, out);
}

// Asks for a column's value only when a comparison is reached, and stops at the first child that
// settles the answer, so value may be called for some columns only, or more than once for one. It
// has to give NaN for a blank.
bool FilterExpression::matchesNode(int index, const std::function<double(int)>& value) const {
    const Node& node = nodes_[size_t(index)];
    switch (node.kind) {
    case Node::Compare: return comparePasses(node, value(node.column));
    case Node::And:
        for (int c : node.children)
            if (!matchesNode(c, value)) return false;
        return true;
    case Node::Or:
        for (int c : node.children)
            if (matchesNode(c, value)) return true;
        return false;
    }
    return false;
}

// An empty filter passes without asking for any value, just as evaluate marks every row with 1.
bool FilterExpression::matches(const std::function<double(int)>& value) const {
    return isEmpty() || matchesNode(root_, value);
}
