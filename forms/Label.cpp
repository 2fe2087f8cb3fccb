#include "Label.h"

#include "TextCodec.h"

#include <QLabel>

namespace forms {

Label::Label(QWidget* container)
    : Control(new QLabel(container))
    , m_label(static_cast<QLabel*>(widget()))
{
    m_label->setTextFormat(Qt::PlainText);
    scheduleSync();
}

void Label::setCaption(std::string_view caption)
{
    if (caption == m_caption) {
        return;
    }
    m_caption.assign(caption);
    scheduleSync();
}

void Label::syncWidget()
{
    m_label->setText(displayText(m_caption));
    m_label->adjustSize();
}

} // namespace forms
