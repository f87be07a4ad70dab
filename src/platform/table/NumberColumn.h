#pragma once
#include "platform/table/PodVector.h"
#include <cstddef>
#include <cstdint>
#include <limits>

// One number column of a catalogue in memory. Catalogue numbers are nearly always small whole
// numbers, so a column keeps them in the narrowest of 8, 16 and 32 bits that holds every one,
// the smallest value of that width standing for a blank, and widens when a value needs it;
// a column with a fraction or a value beyond 32 bits keeps doubles (NaN for a blank). A value
// reads back exactly as it was given (-0 as 0).
class NumberColumn {
public:
    enum class Width : uint8_t { Int8, Int16, Int32, Double };

    size_t size() const { return size_; }
    Width width() const { return width_; }
    // The values as stored, for passes over the whole column: int8_t, int16_t, int32_t or
    // double elements as width() says.
    const void* data() const;

    double at(size_t row) const {
        switch (width_) {
        case Width::Int8: return blankOr(i8_[row]);
        case Width::Int16: return blankOr(i16_[row]);
        case Width::Int32: return blankOr(i32_[row]);
        case Width::Double: break;
        }
        return f64_[row];
    }
    void set(size_t row, double value);
    void pushBlank() {
        switch (width_) {
        case Width::Int8: return pushStored(i8_, std::numeric_limits<int8_t>::min());
        case Width::Int16: return pushStored(i16_, std::numeric_limits<int16_t>::min());
        case Width::Int32: return pushStored(i32_, std::numeric_limits<int32_t>::min());
        case Width::Double: return pushStored(f64_, std::numeric_limits<double>::quiet_NaN());
        }
    }
    void push_back(double value) {
        if (value != value) return pushBlank();
        // The usual case inline: a value the column's width holds.
        switch (width_) {
        case Width::Int8:
            if (fits<int8_t>(value)) return pushStored(i8_, int8_t(value));
            break;
        case Width::Int16:
            if (fits<int16_t>(value)) return pushStored(i16_, int16_t(value));
            break;
        case Width::Int32:
            if (fits<int32_t>(value)) return pushStored(i32_, int32_t(value));
            break;
        case Width::Double: return pushStored(f64_, value);
        }
        pushWidening(value);
    }
    void reserve(size_t rows);
    // An empty column made `width` wide at once, room for `rows` made.
    void reserveAs(Width width, size_t rows);
    void shrink_to_fit();
    // Appends every value of `other`.
    void append(const NumberColumn& other);

    static Width widthFor(double value);

    // So that a column reads and writes like a vector of double.
    class Ref {
    public:
        Ref(NumberColumn& c, size_t row) : c_(c), row_(row) {}
        operator double() const { return c_.at(row_); }
        Ref& operator=(double value) {
            c_.set(row_, value);
            return *this;
        }

    private:
        NumberColumn& c_;
        size_t row_;
    };
    Ref operator[](size_t row) { return Ref(*this, row); }
    double operator[](size_t row) const { return at(row); }

private:
    template <typename T>
    static double blankOr(T v);
    template <typename T>
    static bool fits(double v) {
        return v >= double(std::numeric_limits<T>::min()) + 1 && v <= double(std::numeric_limits<T>::max()) &&
               double(T(v)) == v;
    }
    template <typename V, typename T>
    void pushStored(V& values, T v) {
        values.push_back(v);
        ++size_;
    }
    void pushWidening(double value);
    void widenTo(Width width);
    template <typename T>
    PodVector<T>& values();

    Width width_ = Width::Int8;
    size_t size_ = 0;
    PodVector<int8_t> i8_;
    PodVector<int16_t> i16_;
    PodVector<int32_t> i32_;
    PodVector<double> f64_;
};

template <typename T>
double NumberColumn::blankOr(T v) {
    return v == std::numeric_limits<T>::min() ? std::numeric_limits<double>::quiet_NaN() : double(v);
}
