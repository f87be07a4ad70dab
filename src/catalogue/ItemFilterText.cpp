#include "catalogue/ItemFilterText.h"

QString itemTypeFilterText(const std::array<bool, ItemTypeCount>& typeMarks, bool suitableOnly, int32_t titul,
                           int32_t stepen, const StatValues& totals) {
    QString text;
    for (int type = 1; type <= ItemTypeCount; ++type) {
        if (!typeMarks[type - 1]) continue;
        text += text.isEmpty() ? QStringLiteral("(Tip=%1").arg(type) : QStringLiteral(" or Tip=%1").arg(type);
    }
    // No type marked: an empty list. A blank type reads 0, so no row has a type both below and
    // above 0.
    if (text.isEmpty()) return QStringLiteral("Tip<0 and Tip>0");
    if (!suitableOnly) return text + QStringLiteral(")");
    text += QStringLiteral(") and TrTitul<=%1 and TrStepen<=%2").arg(titul).arg(stepen);
    for (int stat = 0; stat < StatCount; ++stat)
        text += QStringLiteral(" and Tr%1<=%2").arg(statCodes()[stat]).arg(totals[stat]);
    return text;
}

QString levelBandFilterText(const QString& column, int32_t level) {
    if (level < 1 || level > 59) return QString();
    const int32_t low = level < 5 ? 0 : level / 5 * 5 - 1;   // exclusive lower bound: 0, 4, 9, 14, ...
    const int32_t high = level < 5 ? 5 : level / 5 * 5 + 5;  // exclusive upper bound: 5, 10, 15, ...
    return QStringLiteral("%1>%2 and %1<%3").arg(column).arg(low).arg(high);
}
