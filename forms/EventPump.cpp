#include "EventPump.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcutEvent>

namespace forms {

namespace {

using Clock = std::chrono::steady_clock;

// A pump that repaints costs a good part of a millisecond on an X server, so the walk pumps for
// real at most every 10 ms, not once per folder: a hundred times a second is still soon enough
// for Stop and clicks to feel immediate.
std::chrono::microseconds pumpInterval = std::chrono::milliseconds(10);
Clock::time_point lastPump;

// Drops the user's input while it is installed, and notes Escape in whatever form it comes: as a key,
// as the key a shortcut is looked up for, or as the shortcut itself.
class BusyInputFilter : public QObject {
public:
    bool escapePressed = false;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
            escapePressed = escapePressed || static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
            return true;
        case QEvent::Shortcut:
            escapePressed =
                escapePressed || static_cast<QShortcutEvent*>(event)->key() == QKeySequence(Qt::Key_Escape);
            return true;
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::InputMethod:
            return true;
        default:
            return false;
        }
    }
};

} // namespace

bool pumpWhileBusy()
{
    BusyInputFilter filter;
    QCoreApplication::instance()->installEventFilter(&filter);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::instance()->removeEventFilter(&filter);
    return filter.escapePressed;
}

void doEvents()
{
    const Clock::time_point now = Clock::now();
    if (now - lastPump < pumpInterval) {
        return;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    lastPump = Clock::now();
}

void setPumpInterval(std::chrono::microseconds interval)
{
    pumpInterval = interval;
}

} // namespace forms
