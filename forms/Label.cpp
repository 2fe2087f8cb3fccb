#include "Label.h"

#include "PathElision.h"
#include "TextCodec.h"

#include <QLabel>

#include <algorithm>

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
    const QString whole = visibleText(m_caption);
    const QWidget* container = m_label->parentWidget();
    if (m_elidePath && container != nullptr) {
        const int room = container->width() - 2 * m_label->x() - 2 * m_label->margin();
        m_label->setText(elidePath(whole, m_label->fontMetrics(), room));
        m_label->setToolTip(whole);
        m_label->adjustSize();
        // The label's own size may run a pixel past the width of its text.
        m_label->resize(std::min(m_label->width(), room), m_label->height());
        return;
    }
    m_label->setText(whole);
    m_label->adjustSize();
}

} // namespace forms
