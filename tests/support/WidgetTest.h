#pragma once

#include "RecordingTest.h"
#include "forms/ListBox.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

/**
 * Drives a window offscreen as the user does: finds its widgets by object name, clicks and types
 * into them, and runs actions at chosen yields of a search. A lookup that finds nothing ends the
 * test at once with the name it looked for.
 */
class WidgetTest : public RecordingTest {
protected:
    void TearDown() override;

    /**
     * Shows window, active, and from now on finds widgets in it and results in resultList, which
     * must belong to it; the window is destroyed at tear-down or by destroyWindow.
     */
    template <typename Window> Window& show(std::unique_ptr<Window> window, const forms::ListBox& resultList)
    {
        Window& shown = *window;
        m_window = std::move(window);
        m_resultList = &resultList;
        activate();
        return shown;
    }
    /** Destroys the window, with no further action running on it. */
    void destroyWindow();

    /** Lets the window handle every pending event. */
    static void pump();

    /** The widget with an object name; the test ends at once when there is none. */
    template <typename WidgetType = QWidget> WidgetType* widget(const char* name) const
    {
        if (m_window != nullptr) {
            if (auto* found = m_window->findChild<WidgetType*>(QString::fromLatin1(name))) {
                return found;
            }
        }
        throw std::runtime_error(std::string("no widget named ") + name + " of the type asked for");
    }

    /**
     * The row of a list of the window that shows text; the test ends at once when no row does.
     */
    int rowOf(const char* listName, const QString& text) const;
    /** Clicks the entry in a row of a list of the window, as the user does, holding modifiers down. */
    void clickRow(const char* listName, int row, Qt::KeyboardModifiers modifiers = {},
                  Qt::MouseButton button = Qt::LeftButton);
    /** Clicks Search with the mouse; returns when the search is over. */
    void clickSearch();

    /**
     * Runs action at the first yield of a walk at which condition holds; the search must start
     * after this call.
     */
    void duringSearch(const std::function<bool()>& condition, const std::function<void()>& action);

    /** The entries of the result list, in order. */
    std::vector<std::string> results() const;

private:
    void activate();

    std::unique_ptr<QWidget> m_window;
    const forms::ListBox* m_resultList = nullptr;
    std::list<std::unique_ptr<QTimer>> m_watchers;
};

} // namespace testing_support
