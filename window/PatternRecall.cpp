#include "PatternRecall.h"

#include <QKeyEvent>
#include <QLineEdit>

PatternRecall::PatternRecall(forms::TextBox& box)
    : m_box(box)
{
    auto* edit = static_cast<QLineEdit*>(m_box.widget());
    edit->installEventFilter(this);
    // Only the user's own edits: the history's writes come back as changes of the box too.
    connect(edit, &QLineEdit::textEdited, this, [this] { m_history.edited(); });
}

void PatternRecall::searched()
{
    m_history.add(m_box.text());
}

bool PatternRecall::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_box.widget() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            if (key->key() == Qt::Key_Up) {
                if (const auto pattern = m_history.older(m_box.text())) {
                    show(*pattern);
                }
                return true;
            }
            if (key->key() == Qt::Key_Down) {
                if (const auto pattern = m_history.newer()) {
                    show(*pattern);
                }
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void PatternRecall::show(const std::string& pattern)
{
    m_box.setText(pattern);
    // The caret goes to the end, where the user goes on typing.
    m_box.setSelStart(m_box.length());
}
