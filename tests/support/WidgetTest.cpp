/*
 * Finds widgets in the window that show stored, sends them mouse events and runs the event loop
 * around them. A test must call show first: activate uses the window directly, and lookups and
 * results throw without one. The timers added by duringSearch live until destroyWindow.
 */
#include "WidgetTest.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>

namespace testing_support {

void WidgetTest::TearDown()
{
    destroyWindow();
    RecordingTest::TearDown();
}

void WidgetTest::destroyWindow()
{
    // The timers go first, so that none can run its action on a window being destroyed. The list
    // pointer does not own the list, and once null it makes results throw.
    m_watchers.clear();
    m_resultList = nullptr;
    m_window.reset();
}

void WidgetTest::activate()
{
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    pump();
}

void WidgetTest::pump()
{
    QApplication::processEvents();
}

int WidgetTest::rowOf(const char* listName, const QString& text) const
{
    const QAbstractItemModel* rows = widget<QAbstractItemView>(listName)->model();
    for (int row = 0; row < rows->rowCount(); ++row) {
        if (rows->index(row, 0).data().toString() == text) {
            return row;
        }
    }
    throw std::runtime_error(std::string("no row of ") + listName + " shows " + text.toStdString());
}

void WidgetTest::clickRow(const char* listName, int row, Qt::KeyboardModifiers modifiers,
                          Qt::MouseButton button)
{
    // Pending events may still add or move rows, and the click position is computed from the
    // layout.
    pump();
    auto* view = widget<QAbstractItemView>(listName);
    // visualRect is in viewport coordinates, so the click has to go to the viewport and not to the
    // view.
    QTest::mouseClick(view->viewport(), button, modifiers,
                      view->visualRect(view->model()->index(row, 0)).center());
}

void WidgetTest::clickSearch()
{
    QTest::mouseClick(widget("cmdSearch"), Qt::LeftButton);
    pump();
}

void WidgetTest::duringSearch(const std::function<bool()>& condition, const std::function<void()>& action)
{
    // A timer with no interval fires each time the event loop runs, which during a search is at a
    // yield of the walk.
    auto& watcher = m_watchers.emplace_back(std::make_unique<QTimer>());
    QTimer* timer = watcher.get();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, condition, action] {
        if (condition()) {
            // Stopped before the action, which may run the event loop itself and would otherwise
            // be started again from within.
            timer->stop();
            action();
        }
    });
    timer->start(0);
}

std::vector<std::string> WidgetTest::results() const
{
    if (m_resultList == nullptr) {
        throw std::runtime_error("no window is shown to take results from");
    }
    std::vector<std::string> entries;
    entries.reserve(static_cast<std::size_t>(m_resultList->listCount()));
    for (int i = 0; i < m_resultList->listCount(); ++i) {
        entries.push_back(m_resultList->list(i));
    }
    return entries;
}

} // namespace testing_support
