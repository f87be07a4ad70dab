/*
 * Measures and draws one string of Cyrillic and Latin letters, digits and signs at three pixel
 * sizes into a small throwaway image, so that later text in these sizes finds Qt's font caches
 * filled.
 */
#include "app/TextWarmUp.h"
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

void warmUpText(const QFont& font) {
    static const QString letters = QStringLiteral(
        "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя"
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .,:;!?-+()[]\"'«»/%№");
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    for (int pixels : {11, 13, 17}) {
        QFont f = font;
        f.setPixelSize(pixels);
        painter.setFont(f);
        (void)QFontMetrics(f).boundingRect(letters);
        painter.drawText(0, 8, letters);
    }
}
