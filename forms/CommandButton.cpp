#include "CommandButton.h"

#include <QPushButton>

namespace forms {

CommandButton::CommandButton(QWidget* container, const QString& caption)
    : Control(new QPushButton(caption, container))
{
    auto* button = static_cast<QPushButton*>(widget());
    // Enter on a focused button clicks it, as Space does.
    button->setAutoDefault(true);
    connect(button, &QPushButton::clicked, this, [this] { raise(m_click); });
    scheduleSync();
}

} // namespace forms
