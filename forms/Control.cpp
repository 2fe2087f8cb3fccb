#include "Control.h"

#include "MessageBox.h"
#include "SyncBatch.h"
#include "Twips.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>

namespace forms {

namespace {

// Drops the next mouse press and its release anywhere in the program, and stops as soon as the event
// loop runs again (in a walk's yield too), whether or not they came.
class PressDropper : public QObject {
public:
    explicit PressDropper(QObject* parent)
        : QObject(parent)
    {
        qApp->installEventFilter(this);
        m_timer = startTimer(0);
    }

protected:
    void timerEvent(QTimerEvent* /*event*/) override
    {
        // Deleting waits for the outermost event loop, so the filter goes at once.
        qApp->removeEventFilter(this);
        killTimer(m_timer);
        deleteLater();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
            m_pressDropped = true;
            return true;
        }
        if (type == QEvent::MouseButtonRelease && m_pressDropped) {
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int m_timer = 0;
    bool m_pressDropped = false;
};

void dropPendingMousePress()
{
    new PressDropper(qApp);
}

} // namespace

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
    if (m_widget == nullptr) {
        return;
    }
    // A hidden widget takes the focus only once it shows, and a control just made visible shows its
    // widget at the next sync: it is brought up to date now, so that the focus is there at once.
    if (m_visible && m_widget->isHidden()) {
        syncNow();
    }
    m_widget->setFocus(Qt::OtherFocusReason);
}

void Control::scheduleSync()
{
    m_contentStale = true;
    if (m_syncPending || m_widget == nullptr) {
        return;
    }
    m_syncPending = true;
    if (!SyncBatch::hold(*this)) {
        QMetaObject::invokeMethod(this, "syncNow", Qt::QueuedConnection);
    }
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
                const std::size_t boxesBefore = MessageBox::shownCount();
                raise(m_lostFocus);
                // The focus left on a mouse press that has not reached its widget yet; a message box
                // shown meanwhile took the user's attention and the release, so the press goes no further.
                if (reason == Qt::MouseFocusReason && MessageBox::shownCount() != boxesBefore) {
                    dropPendingMousePress();
                }
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace forms
