#pragma once
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

// How catalogue cells are read as whole numbers, shown as text and typed back in.
namespace CellFormat {

// Rounds to the nearest whole number, a half to the even neighbour (2.5 -> 2, 3.5 -> 4).
// A blank (NaN) reads 0. A value outside the signed 32-bit range gives nothing.
std::optional<int32_t> wholeNumber(double value);

// Rounds half to even without a range check; a blank reads 0.
double roundHalfEven(double value);

// General notation, up to 15 significant digits, no trailing zeros, the system's decimal
// separator and no group separators; a blank (NaN) shows nothing.
QString shownNumber(double value);

// Reads a number typed into a cell: the system's notation or the plain one with a point.
// Blank text gives NaN (a blank cell); anything that is no finite number gives nothing.
std::optional<double> parseNumber(QStringView text);

// At most `width` characters (code points, so a surrogate pair is never split).
QString cutToWidth(const QString& text, int width);

}
