#include "FocusFrame.h"

#include <QFrame>
#include <QPainter>

#include <algorithm>

namespace forms {

void paintFocusFrame(QFrame& frame)
{
    QPainter painter(&frame);
    painter.setPen(frame.palette().color(QPalette::Highlight));
    painter.setBrush(Qt::NoBrush);
    // Over the whole border, which the list's rows never cover, so scrolling leaves it alone.
    const int lines = std::max(1, frame.frameWidth());
    for (int line = 0; line < lines; ++line) {
        painter.drawRect(frame.rect().adjusted(line, line, -1 - line, -1 - line));
    }
}

} // namespace forms
