// Writes the program's icon as the files of the icon theme, from the same drawing the window
// uses: OUT/<size>x<size>/zorvik.png at the usual sizes and OUT/scalable/zorvik.svg.
// Usage: zorvik_icon_files OUT
#include "app/ProgramIcon.h"
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);  // fonts need it; run on the offscreen platform
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT\n", argv[0]);
        return 2;
    }
    const QDir out(QFile::decodeName(argv[1]));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("%1x%1").arg(size);
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            paintProgramIcon(p, size);
        }
        if (!out.mkpath(folder) || !image.save(out.filePath(folder + QStringLiteral("/zorvik.png")))) {
            std::fprintf(stderr, "cannot write the %dx%d icon\n", size, size);
            return 1;
        }
    }
    const int side = 64;
    QSvgGenerator svg;
    svg.setFileName(out.filePath(QStringLiteral("scalable/zorvik.svg")));
    svg.setSize({side, side});
    svg.setViewBox(QRect(0, 0, side, side));
    svg.setTitle(QStringLiteral("Зорвик"));
    if (!out.mkpath(QStringLiteral("scalable"))) return 1;
    QPainter p;
    if (!p.begin(&svg)) {
        std::fprintf(stderr, "cannot write the scalable icon\n");
        return 1;
    }
    paintProgramIcon(p, side);
    return p.end() ? 0 : 1;
}
