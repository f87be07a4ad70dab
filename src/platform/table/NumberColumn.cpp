/*
 * Keeps a column's numbers in one of four vectors, the one width_ selects, and moves them to a
 * wider one when a value does not fit. set() and pushWidening() widen first and switch on width_
 * afterwards, so the value lands in the new vector. Once there are values the width only grows;
 * reserveAs() can lower it on an empty column. A blank is rewritten as the marker of the width
 * that receives it.
 */
#include "platform/table/NumberColumn.h"
#include <algorithm>
#include <cmath>

namespace {

// NaN is caught before the cast, since converting it to an integer is undefined; other values must
// already fit T.
template <typename T>
T stored(double value) {
    return std::isnan(value) ? std::numeric_limits<T>::min() : T(value);
}

}

template <>
PodVector<int8_t>& NumberColumn::values<int8_t>() {
    return i8_;
}
template <>
PodVector<int16_t>& NumberColumn::values<int16_t>() {
    return i16_;
}
template <>
PodVector<int32_t>& NumberColumn::values<int32_t>() {
    return i32_;
}
template <>
PodVector<double>& NumberColumn::values<double>() {
    return f64_;
}

// -128 needs Int16, because in eight bits it would read back as a blank; 0.5 and infinity need
// Double. NaN asks for the narrowest width, so a blank never widens a column.
NumberColumn::Width NumberColumn::widthFor(double value) {
    if (std::isnan(value)) return Width::Int8;
    if (!std::isfinite(value) || value != std::trunc(value)) return Width::Double;
    // The smallest value of each width is its blank.
    if (value >= -127 && value <= 127) return Width::Int8;
    if (value >= -32767 && value <= 32767) return Width::Int16;
    if (value >= -2147483647.0 && value <= 2147483647.0) return Width::Int32;
    return Width::Double;
}

// The pointer holds only until the column widens or its vector reallocates.
const void* NumberColumn::data() const {
    switch (width_) {
    case Width::Int8: return i8_.data();
    case Width::Int16: return i16_.data();
    case Width::Int32: return i32_.data();
    case Width::Double: break;
    }
    return f64_.data();
}

void NumberColumn::widenTo(Width width) {
    // Relies on Width being declared from narrow to wide.
    if (width <= width_) return;
    // A reservation made before stays in force.
    const size_t reserved = std::max({size_, i8_.capacity(), i16_.capacity(), i32_.capacity()});
    auto convert = [&](auto& to) {
        using T = typename std::remove_reference_t<decltype(to)>::value_type;
        to.reserve(reserved);
        to.resizeForWriting(size_);
        for (size_t i = 0; i < size_; ++i) {
            // at() reads by the old width_, which is why width_ changes only after the conversion.
            const double v = at(i);
            if constexpr (std::is_same_v<T, double>)
                to[i] = v;
            else
                to[i] = stored<T>(v);
        }
    };
    switch (width) {
    case Width::Int8: break;
    case Width::Int16: convert(i16_); break;
    case Width::Int32: convert(i32_); break;
    case Width::Double: convert(f64_); break;
    }
    const Width old = width_;
    width_ = width;
    // The old values go only now: converting read them.
    switch (old) {
    case Width::Int8: PodVector<int8_t>().swap(i8_); break;
    case Width::Int16: PodVector<int16_t>().swap(i16_); break;
    case Width::Int32: PodVector<int32_t>().swap(i32_); break;
    case Width::Double: break;
    }
}

// `row` must exist already, as size_ is left alone.
void NumberColumn::set(size_t row, double value) {
    widenTo(widthFor(value));
    switch (width_) {
    case Width::Int8: i8_[row] = stored<int8_t>(value); break;
    case Width::Int16: i16_[row] = stored<int16_t>(value); break;
    case Width::Int32: i32_[row] = stored<int32_t>(value); break;
    case Width::Double: f64_[row] = value; break;
    }
}

void NumberColumn::pushWidening(double value) {
    widenTo(widthFor(value));
    switch (width_) {
    case Width::Int8: i8_.push_back(stored<int8_t>(value)); break;
    case Width::Int16: i16_.push_back(stored<int16_t>(value)); break;
    case Width::Int32: i32_.push_back(stored<int32_t>(value)); break;
    case Width::Double: f64_.push_back(value); break;
    }
    ++size_;
}

// Only the vector in use gets room; widenTo() carries the reservation over.
void NumberColumn::reserve(size_t rows) {
    switch (width_) {
    case Width::Int8: i8_.reserve(rows); break;
    case Width::Int16: i16_.reserve(rows); break;
    case Width::Int32: i32_.reserve(rows); break;
    case Width::Double: f64_.reserve(rows); break;
    }
}

void NumberColumn::reserveAs(Width width, size_t rows) {
    // With values present the width stays, as changing it would look for them in the wrong vector.
    if (size_ == 0) width_ = width;
    reserve(rows);
}

void NumberColumn::shrink_to_fit() {
    i8_.shrink_to_fit();
    i16_.shrink_to_fit();
    i32_.shrink_to_fit();
    f64_.shrink_to_fit();
}

void NumberColumn::append(const NumberColumn& other) {
    // Takes on the other column's width even if its values would fit a narrower one. From here on
    // `other` is as wide as this column or narrower.
    widenTo(other.width_);
    if (other.width_ == width_) {
        auto add = [](auto& to, const auto& from) { to.append(from.data(), from.size()); };
        switch (width_) {
        case Width::Int8: add(i8_, other.i8_); break;
        case Width::Int16: add(i16_, other.i16_); break;
        case Width::Int32: add(i32_, other.i32_); break;
        case Width::Double: add(f64_, other.f64_); break;
        }
        size_ += other.size_;
        return;
    }
    // A narrower column's values, blanks included, each in this width.
    auto convert = [&](auto& to, const auto& from) {
        using To = typename std::remove_reference_t<decltype(to)>::value_type;
        using From = typename std::remove_reference_t<decltype(from)>::value_type;
        to.reserve(to.size() + from.size());
        // -128 in Int8 becomes -32768 in Int16; a plain cast would turn the blank into the number
        // -128.
        for (From v : from) {
            if constexpr (std::is_same_v<To, double>)
                to.push_back(blankOr(v));
            else
                to.push_back(v == std::numeric_limits<From>::min() ? std::numeric_limits<To>::min() : To(v));
        }
    };
    // Pairs that would narrow are compiled too but not reached, since `other` is the narrower one
    // here.
    auto from = [&](auto& to) {
        switch (other.width_) {
        case Width::Int8: convert(to, other.i8_); break;
        case Width::Int16: convert(to, other.i16_); break;
        case Width::Int32: convert(to, other.i32_); break;
        case Width::Double: break;
        }
    };
    switch (width_) {
    case Width::Int8: break;
    case Width::Int16: from(i16_); break;
    case Width::Int32: from(i32_); break;
    case Width::Double: from(f64_); break;
    }
    size_ += other.size_;
}
