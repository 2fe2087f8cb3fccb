#include "PathElision.h"

namespace forms {

QString elidePath(const QString& path, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(path) <= width) {
        return path;
    }
    // The name is what a user looks for, so the folders above it give way first.
    const qsizetype lastSlash = path.lastIndexOf(u'/');
    if (lastSlash > 0) {
        const QString name = path.mid(lastSlash);
        const int folderWidth = width - metrics.horizontalAdvance(name);
        const QString folder = metrics.elidedText(path.left(lastSlash), Qt::ElideMiddle, folderWidth);
        if (!folder.isEmpty() && metrics.horizontalAdvance(folder + name) <= width) {
            return folder + name;
        }
    }
    return metrics.elidedText(path, Qt::ElideMiddle, width);
}

} // namespace forms
