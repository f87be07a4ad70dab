/*
 * Paints a shield with a letter using proportions of the requested side, so the same drawing fits
 * a square of another size. programIcon() paints it afresh for each size it offers instead of
 * scaling one picture.
 */
#include "app/ProgramIcon.h"
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

void paintProgramIcon(QPainter& p, int size) {
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QPainterPath shield;
    shield.moveTo(s * 0.5, s * 0.04);
    shield.lineTo(s * 0.92, s * 0.18);
    shield.cubicTo(s * 0.92, s * 0.62, s * 0.72, s * 0.84, s * 0.5, s * 0.96);
    shield.cubicTo(s * 0.28, s * 0.84, s * 0.08, s * 0.62, s * 0.08, s * 0.18);
    shield.closeSubpath();
    p.setPen(QPen(QColor(40, 52, 110), qMax(1.0, s / 16)));
    p.setBrush(QColor(76, 110, 200));
    p.drawPath(shield);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    // The letter takes 0.6 of the side, cut to whole pixels: 16 gives 9, 64 gives 38. The minimum
    // of 8 takes over from side 13 downwards.
    font.setPixelSize(qMax(8, int(s * 0.6)));
    p.setFont(font);
    p.setPen(QColor(255, 230, 120));
    p.drawText(QRectF(0, s * 0.02, s, s * 0.86), Qt::AlignCenter, QStringLiteral("З"));
}

namespace {

QPixmap drawn(int size) {
    QPixmap pixmap(size, size);
    // A new QPixmap starts with undefined contents; without this fill the corners outside the
    // shield would show them.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintProgramIcon(p, size);
    return pixmap;
}

}

QIcon programIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) icon.addPixmap(drawn(size));
    return icon;
}
