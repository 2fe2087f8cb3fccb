#pragma once

#include "FailingFolderReader.h"
#include "TempTree.h"
#include "window/Form1.h"

#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

/**
 * Drives the real search window offscreen over a tree made for the test. Message boxes are
 * answered at once, and the end of the program is recorded instead of ending the test.
 */
class FormTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /**
     * Builds, loads and shows the window with the lists on relative; the drives are "/" and the
     * tree's Volume. The window reads through reader, by default m_reader.
     */
    Form1& start(const std::string& relative = "Work", fslists::FolderReader* reader = nullptr);

    /** Lets the window handle every pending event. */
    static void pump();

    /** The widget with an object name, which the test fails without. */
    template <typename WidgetType = QWidget> WidgetType* widget(const char* name) const
    {
        auto* found = m_form->findChild<WidgetType*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    /** Clicks the entry in a row of the folder list or the result list, as the user does. */
    void clickRow(const char* listName, int row);
    /** Replaces the pattern box's text by typing, as the user does. */
    void typePattern(const char* pattern);
    /** Clicks Search with the mouse; returns when the search is over. */
    void clickSearch();

    /**
     * Runs action at the first yield of a walk at which condition holds; the search must start
     * after this call.
     */
    void duringSearch(const std::function<bool()>& condition, const std::function<void()>& action);

    /** The entries of the result list, in order. */
    std::vector<std::string> results() const;

    TempTree m_tree;
    FailingFolderReader m_reader;
    std::unique_ptr<Form1> m_form;
    std::optional<int> m_endStatus;

private:
    std::list<std::unique_ptr<QTimer>> m_watchers;
};

} // namespace testing_support
