#pragma once

#include "Control.h"

#include <QString>

class QPushButton;

namespace forms {

/** A push button that raises Click when pressed with the mouse, or with Space or Enter while it has the
 * focus. */
class CommandButton : public Control {
    Q_OBJECT

public:
    CommandButton(QWidget* container, const QString& caption);

    void setClickHandler(EventHandler handler) { m_click = std::move(handler); }

private:
    EventHandler m_click;
};

} // namespace forms
