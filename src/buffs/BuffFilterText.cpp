#include "buffs/BuffFilterText.h"

QString buffFilterText(bool powders, bool mantras, bool foreignCast, const StatValues& totals) {
    QString text;
    if (powders) text = QStringLiteral("(Tip=1");
    if (mantras) text += text.isEmpty() ? QStringLiteral("(Tip=2") : QStringLiteral(" or Tip=2");
    // No kind marked: an empty list. A blank kind reads 0, so no row has a kind both below and
    // above 0.
    if (text.isEmpty()) return QStringLiteral("Tip<0 and Tip>0");
    if (foreignCast) return text + QStringLiteral(")");
    text += QLatin1Char(')');
    for (int stat = 0; stat < StatCount; ++stat)
        text += QStringLiteral(" and Tr%1<=%2").arg(statCodes()[stat]).arg(totals[stat]);
    return text;
}
