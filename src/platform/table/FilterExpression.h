#pragma once
#include <QString>
#include <QStringView>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// The filter language of the catalogue lists: comparisons "Column op number" (op one of =, <=,
// <, >; a whole decimal number, possibly negative) joined by "and" and "or", "and" binding more
// tightly, parentheses grouping. The empty text lets every row pass.
//
// A cell is compared as it is read everywhere else: rounded half to even, a blank as 0. So a
// comparison is an interval of raw values, which makes evaluating a column a tight loop.
class FilterExpression {
public:
    // Resolves a column name to the index of a number column, or -1 when the table lacks it,
    // or -2 when it is a text column.
    using ColumnResolver = std::function<int(QStringView)>;

    FilterExpression() = default;  // the empty condition
    // Checks and compiles `text`; an invalid text throws Failure saying what is wrong where.
    static FilterExpression parse(QStringView text, const ColumnResolver& resolve);

    bool isEmpty() const { return nodes_.empty(); }

    // The values of one column for every row: whole numbers of 8, 16 or 32 bits, the smallest
    // value of the width standing for a blank, or doubles with NaN for a blank.
    struct Values {
        enum Width : uint8_t { Int8, Int16, Int32, Double } width = Double;
        const void* data = nullptr;
    };
    // Writes 1 into out[i] for each row i of n that passes, else 0.
    void evaluate(const std::vector<Values>& columns, size_t n, uint8_t* out) const;
    // The same with `columns[c]` pointing at doubles.
    void evaluate(const std::vector<const double*>& columns, size_t n, uint8_t* out) const;
    // Whether one row passes; value(c) gives the row's value of column c.
    bool matches(const std::function<double(int)>& value) const;

private:
    struct Node {
        enum Kind { Compare, And, Or } kind = Compare;
        // Compare: raw value v passes when lo <(=) v <(=) hi; a blank passes when blankPasses.
        int column = -1;
        double lo = 0, hi = 0;
        bool loInclusive = false, hiInclusive = false, blankPasses = false;
        std::vector<int> children;  // And / Or
    };
    friend class FilterParser;

    bool comparePasses(const Node& node, double value) const;
    void evaluateNode(int node, const std::vector<Values>& columns, size_t n, uint8_t* out) const;
    bool matchesNode(int node, const std::function<double(int)>& value) const;

    std::vector<Node> nodes_;
    int root_ = -1;
};
