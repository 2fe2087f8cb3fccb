#pragma once

#include "Control.h"

#include <QString>

class QGroupBox;

namespace forms {

/** A captioned frame that contains other controls. */
class Frame : public Control {
    Q_OBJECT

public:
    Frame(QWidget* container, const QString& caption);

    /** The widget to give as container to the controls inside the frame. */
    QWidget* inside() const;
};

} // namespace forms
