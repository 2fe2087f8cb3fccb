// Writes the program's icon, drawn as SVG, as a square PNG of a given size for the desktop's icon
// theme. The drawing is rendered at that size itself, never scaled from another render, so that its
// edges stay sharp at every size.

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: icon_to_png ICON.svg SIZE PNG\n");
        return 2;
    }
    QSvgRenderer icon(QString::fromLocal8Bit(argv[1]));
    if (!icon.isValid() || icon.viewBoxF().width() != icon.viewBoxF().height()) {
        std::fprintf(stderr, "icon_to_png: %s is not a square SVG drawing that can be read\n", argv[1]);
        return 1;
    }
    bool isNumber = false;
    const int size = QByteArray(argv[2]).toInt(&isNumber);
    if (!isNumber || size <= 0) {
        std::fprintf(stderr, "icon_to_png: the size %s is not a positive number\n", argv[2]);
        return 2;
    }

    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        icon.render(&painter);
    }
    if (!image.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "icon_to_png: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
