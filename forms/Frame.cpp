/*
 * Wraps a QGroupBox, which itself serves as the container for inner controls.
 */
#include "Frame.h"

#include <QGroupBox>

namespace forms {

Frame::Frame(QWidget* container, const QString& caption)
    : Control(new QGroupBox(caption, container))
{
    scheduleSync();
}

QWidget* Frame::inside() const
{
    return widget();
}

} // namespace forms
