/*
 * Holds the value apart from the widget: a user's toggle and a call from code both go through
 * setValue(), and syncWidget() brings the box into line.
 */
#include "CheckBox.h"

#include "RuntimeError.h"

#include <QCheckBox>
#include <QSignalBlocker>

namespace forms {

CheckBox::CheckBox(QWidget* container, const QString& caption)
    : Control(new QCheckBox(caption, container))
    , m_box(static_cast<QCheckBox*>(widget()))
{
    connect(m_box, &QCheckBox::toggled, this, [this](bool checked) { setValue(checked ? 1 : 0); });
    scheduleSync();
}

void CheckBox::setValue(int value)
{
    if (value != 0 && value != 1) {
        throw RuntimeError(ErrorNumber::InvalidArgument, "Invalid check box value: " + std::to_string(value));
    }
    if (value == m_value) {
        return;
    }
    // Stored before Click is raised, so a handler reading value() sees the new one.
    m_value = value;
    scheduleSync();
    raise(m_click);
}

void CheckBox::syncWidget()
{
    const QSignalBlocker blocker(m_box);
    m_box->setChecked(m_value != 0);
}

} // namespace forms
