#pragma once

#include <QRect>

namespace forms {

/** Twips in one pixel at 96 dots per inch (1440 twips an inch). */
inline constexpr int twipsPerPixel = 15;

/** The nearest whole number of pixels for a length in twips. */
constexpr int twipsToPixels(int twips)
{
    return (twips + twipsPerPixel / 2) / twipsPerPixel;
}

/** A rectangle given in twips, in pixels. */
constexpr QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

} // namespace forms
