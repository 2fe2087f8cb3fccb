#pragma once

#include <QFontMetrics>
#include <QString>

namespace forms {

/**
 * The path as it fits in width pixels of metrics' font: whole when it fits; else with the middle
 * of its folder part elided and its last component whole, as far as that fits; else elided in
 * its middle as a whole.
 */
QString elidePath(const QString& path, const QFontMetrics& metrics, int width);

} // namespace forms
