#pragma once

#include "Control.h"

#include <QString>

class QCheckBox;

namespace forms {

/** A check box whose value is 0 (unchecked) or 1 (checked); Click follows every change of the value. */
class CheckBox : public Control {
    Q_OBJECT

public:
    CheckBox(QWidget* container, const QString& caption);

    int value() const { return m_value; }
    /** Sets the value and raises Click when it changes; raises error 5 for a value other than 0 or 1. */
    void setValue(int value);

    void setClickHandler(EventHandler handler) { m_click = std::move(handler); }

protected:
    void syncWidget() override;

private:
    QCheckBox* m_box;
    int m_value = 0;
    EventHandler m_click;
};

} // namespace forms
