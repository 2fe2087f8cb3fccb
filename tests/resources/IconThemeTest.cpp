// The icon as the desktop's icon theme holds it once installed: the SVG, and PNG renders of it that
// are sharp at every size. The theme's folder (share/icons/hicolor) comes in VASTRO_ICON_THEME.

#include <QColor>
#include <QDir>
#include <QImage>
#include <QSet>
#include <QString>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr int pngSizes[] = {16, 32, 48, 64, 128, 256};

QDir iconTheme()
{
    const char* folder = std::getenv("VASTRO_ICON_THEME");
    if (folder == nullptr) {
        ADD_FAILURE() << "VASTRO_ICON_THEME names no icon theme folder";
        return QDir(QStringLiteral("/nonexistent"));
    }
    return QDir(QString::fromLocal8Bit(folder));
}

QImage render(int size)
{
    const QString path = iconTheme().filePath(QStringLiteral("%1x%1/apps/vastro.png").arg(size));
    QImage image(path);
    EXPECT_FALSE(image.isNull()) << "no PNG can be read at " << path.toStdString();
    return image.convertToFormat(QImage::Format_ARGB32);
}

/** The colour of the render's pixel that holds the point (x, y) of the drawing's grid of 32 units. */
QColor colourAt(const QImage& image, double x, double y)
{
    const double scale = image.width() / 32.0;
    return image.pixelColor(static_cast<int>(x * scale), static_cast<int>(y * scale));
}

bool near(const QColor& seen, const QColor& wanted)
{
    constexpr int tolerance = 8;
    return std::abs(seen.red() - wanted.red()) <= tolerance &&
           std::abs(seen.green() - wanted.green()) <= tolerance &&
           std::abs(seen.blue() - wanted.blue()) <= tolerance && seen.alpha() == 255;
}

} // namespace

TEST(IconThemeTest, TheScalableIconIsASquareDrawing)
{
    const QSvgRenderer icon(iconTheme().filePath(QStringLiteral("scalable/apps/vastro.svg")));
    ASSERT_TRUE(icon.isValid());
    EXPECT_EQ(icon.viewBoxF().width(), icon.viewBoxF().height());
}

// Each size shows the whole motif: the folder's back and front, and the glass of the lens over them.
TEST(IconThemeTest, EachPngIsItsSizeAndShowsTheFolderUnderTheLens)
{
    struct Spot {
        const char* what;
        double x, y;
        QColor colour;
    };
    const Spot spots[] = {
        {"the folder's back", 5, 7, QColor(0xE0, 0xA8, 0x00)},
        {"the folder's front", 6, 20, QColor(0xFF, 0xD2, 0x3F)},
        {"the lens", 18, 15, QColor(0xBF, 0xE3, 0xFF)},
        {"outside the folder", 1, 29, QColor(Qt::transparent)},
    };
    for (const int size : pngSizes) {
        const QImage image = render(size);
        ASSERT_EQ(image.size(), QSize(size, size));
        for (const Spot& spot : spots) {
            const QColor seen = colourAt(image, spot.x, spot.y);
            if (spot.colour.alpha() == 0) {
                EXPECT_EQ(seen.alpha(), 0) << size << " px, " << spot.what;
            } else {
                EXPECT_TRUE(near(seen, spot.colour))
                    << size << " px, " << spot.what << ": " << seen.name(QColor::HexArgb).toStdString();
            }
        }
    }
}

// Pixel art enlarged shows its few colours and hard steps at the edges; a drawing rendered at the size
// shades its edges, so large renders hold many colours and pixels that are partly transparent.
TEST(IconThemeTest, LargePngsAreRenderedWithSmoothEdgesNotEnlargedFromPixels)
{
    for (const int size : {128, 256}) {
        const QImage image = render(size);
        ASSERT_FALSE(image.isNull());
        QSet<QRgb> colours;
        int partlyTransparent = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                colours.insert(pixel);
                partlyTransparent += qAlpha(pixel) > 0 && qAlpha(pixel) < 255 ? 1 : 0;
            }
        }
        EXPECT_GE(colours.size(), 100) << size << " px";
        EXPECT_GE(partlyTransparent, size / 4) << size << " px";
    }
}
