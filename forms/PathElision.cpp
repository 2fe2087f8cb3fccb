#include "PathElision.h"

#include <QStringView>

#include <algorithm>

namespace forms {

namespace {

// The text with its middle cut out when it is longer than most characters at each end: a path far
// wider than the room shows only its two ends, and laying out a path of a hundred thousand
// characters, as a chain of folders thousands deep has, takes milliseconds each time it is shown.
QString bothEnds(QStringView text, qsizetype most)
{
    if (text.size() <= 2 * most) {
        return text.toString();
    }
    QString ends = text.left(most).toString();
    ends.append(text.right(most));
    return ends;
}

} // namespace

QString elidePath(const QString& path, const QFontMetrics& metrics, int width)
{
    // Hardly a character is narrower than half a pixel, so an end of the elided text holds no more
    // characters than twice the pixels in the room.
    const qsizetype most = 2 * qsizetype{std::max(width, 1)};
    if (path.size() <= 2 * most && metrics.horizontalAdvance(path) <= width) {
        return path;
    }
    // The name is what a user looks for, so the folders above it give way first.
    const qsizetype lastSlash = path.lastIndexOf(u'/');
    if (lastSlash > 0) {
        const QString name = path.mid(lastSlash);
        const int folderWidth = width - metrics.horizontalAdvance(name);
        const QString folder = metrics.elidedText(bothEnds(QStringView(path).left(lastSlash), most),
                                                  Qt::ElideMiddle, folderWidth);
        if (!folder.isEmpty() && metrics.horizontalAdvance(folder + name) <= width) {
            return folder + name;
        }
    }
    return metrics.elidedText(bothEnds(path, most), Qt::ElideMiddle, width);
}

} // namespace forms
