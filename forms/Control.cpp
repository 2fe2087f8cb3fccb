#include "Control.h"

#include "Twips.h"

#include <QEvent>
#include <QFocusEvent>

namespace forms {

Control::Control(QWidget* widget)
    : m_widget(widget)
{
    if (m_widget != nullptr) {
        m_widget->installEventFilter(this);
    }
}

Control::~Control() = default;

void Control::setVisible(bool visible)
{
    if (m_visible == visible) {
        return;
    }
    m_visible = visible;
    scheduleSync();
}

void Control::setEnabled(bool enabled)
{
    if (m_enabled == enabled) {
        return;
    }
    m_enabled = enabled;
    scheduleSync();
}

void Control::setGeometryTwips(int left, int top, int width, int height)
{
    if (m_widget != nullptr) {
        m_widget->setGeometry(twipsRect(left, top, width, height));
    }
}

void Control::setFont(const QFont& font)
{
    if (m_widget != nullptr) {
        m_widget->setFont(font);
    }
}

bool Control::hasFocus() const
{
    return m_widget != nullptr && m_widget->hasFocus();
}

void Control::setFocus()
{
    if (m_widget != nullptr) {
        m_widget->setFocus(Qt::OtherFocusReason);
    }
}

void Control::scheduleSync()
{
    m_contentStale = true;
    if (m_syncPending || m_widget == nullptr) {
        return;
    }
    m_syncPending = true;
    QMetaObject::invokeMethod(this, "syncNow", Qt::QueuedConnection);
}

void Control::syncNow()
{
    m_syncPending = false;
    if (m_widget == nullptr) {
        return;
    }
    m_widget->setEnabled(m_enabled);
    if (m_visible) {
        if (m_contentStale) {
            m_contentStale = false;
            syncWidget();
        }
        m_widget->setVisible(true);
    } else {
        m_widget->setVisible(false);
    }
}

void Control::raise(const EventHandler& handler)
{
    if (handler) {
        handler();
    }
}

bool Control::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget) {
        if (event->type() == QEvent::FocusIn) {
            raise(m_gotFocus);
        } else if (event->type() == QEvent::FocusOut) {
            // Switching to another window or opening a popup does not move the focus off the control.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                raise(m_lostFocus);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace forms
