// Writes the program's icon as a square PNG of a given size, for the desktop's icon theme.
// The icon is pixel art: it is first enlarged by a whole number of pixels, so that its edges stay
// sharp, and only where the size asked is not such a multiple (or is smaller) is it then averaged
// down to that size.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: icon_to_png ICON SIZE PNG\n");
        return 2;
    }
    const QImage icon(QString::fromLocal8Bit(argv[1]));
    if (icon.isNull() || icon.width() != icon.height()) {
        std::fprintf(stderr, "icon_to_png: %s is not a square image that can be read\n", argv[1]);
        return 1;
    }
    bool isNumber = false;
    const int size = QByteArray(argv[2]).toInt(&isNumber);
    if (!isNumber || size <= 0) {
        std::fprintf(stderr, "icon_to_png: the size %s is not a positive number\n", argv[2]);
        return 2;
    }

    const int factor = (size + icon.width() - 1) / icon.width();
    QImage image = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                       .scaled(icon.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (image.width() != size) {
        image = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (!image.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "icon_to_png: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
