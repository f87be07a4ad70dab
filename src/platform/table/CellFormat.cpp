/*
 * Converts a table cell's double, where NaN stands for a blank, to a rounded whole number or to
 * text, and typed text back to a double. wholeNumber is roundHalfEven plus a range check.
 */
#include "platform/table/CellFormat.h"
#include <QLocale>
#include <cmath>
#include <limits>

namespace CellFormat {

double roundHalfEven(double value) {
    if (std::isnan(value)) return 0;
    // nearbyint follows the rounding mode, which nobody here changes from to-nearest-even;
    // do it by hand anyway so the result never depends on the floating-point environment.
    const double floor = std::floor(value);
    const double diff = value - floor;
    if (diff < 0.5) return floor;
    if (diff > 0.5) return floor + 1;
    // At an exact half the even neighbour wins: 2.5 has floor 2 and stays there, 3.5 has floor 3
    // and goes to 4, -2.5 has floor -3 and goes to -2.
    return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

std::optional<int32_t> wholeNumber(double value) {
    const double r = roundHalfEven(value);
    // Checked after rounding and before the cast, which is undefined out of range: 2147483647.5
    // rounds to 2147483648 and is refused.
    if (!(r >= double(std::numeric_limits<int32_t>::min()) && r <= double(std::numeric_limits<int32_t>::max())))
        return std::nullopt;
    return int32_t(r);
}

QString shownNumber(double value) {
    if (std::isnan(value)) return QString();
    if (value == 0) value = 0;  // no "-0"
    QLocale locale = QLocale::system();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', 15);
}

std::optional<double> parseNumber(QStringView text) {
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::numeric_limits<double>::quiet_NaN();
    bool ok = false;
    QLocale locale = QLocale::system();
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    double value = locale.toDouble(trimmed, &ok);
    if (!ok) {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        value = c.toDouble(trimmed, &ok);
    }
    // A typed "nan" or infinity is refused, so NaN comes back for blank text alone.
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

QString cutToWidth(const QString& text, int width) {
    // A width of zero or less means no limit.
    if (width <= 0 || text.size() <= width) return text;
    qsizetype units = 0;
    int points = 0;
    while (units < text.size() && points < width) {
        units += (text[units].isHighSurrogate() && units + 1 < text.size() && text[units + 1].isLowSurrogate()) ? 2 : 1;
        ++points;
    }
    return text.left(units);
}

}
