#include "CommandButton.h"

#include <QPushButton>

namespace forms {

CommandButton::CommandButton(QWidget* container, const QString& caption)
    : Control(new QPushButton(caption, container))
{
    auto* button = static_cast<QPushButton*>(widget());
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this] { raise(m_click); });
    scheduleSync();
}

} // namespace forms
