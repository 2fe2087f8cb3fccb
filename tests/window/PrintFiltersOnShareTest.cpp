/*
 * Runs the filter pass of a printed search over three found files, two of them behind a SlowView
 * that has gone dead, and checks which are kept and how long the pass takes.
 */
#include "SlowView.h"
#include "TempTree.h"
#include "forms/EntryStore.h"
#include "window/PrintFilters.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using testing_support::SlowView;

// A share that stops answering holds a filtered printed search for the patience, not for ever, and costs
// only its own files.
TEST(PrintFiltersOnShareTest, FilesOnAShareThatStoppedAnsweringAreLeftOutAfterThePatience)
{
    if (const std::string why = SlowView::whyUnavailable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    testing_support::TempTree tree;
    tree.file("Local/kept").file("Shared/a").file("Shared/b");
    SlowView view(tree.path("Shared"));
    view.goDead();

    forms::EntryStore found;
    // Dead paths stand before and after the local one, so keeping it shows that the first dead
    // file does not end the pass.
    for (const std::string& path : {view.path("a"), tree.path("Local/kept"), view.path("b")}) {
        found.append(path);
    }
    // A file just made was changed after 1970 began, so one that is missing below was dropped for
    // want of its facts, not for its age.
    const PrintFilters filters{{}, {{TimeLimit::Side::After, 0}}};
    std::vector<std::string> written;
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(forEachKept(found, filters, std::chrono::milliseconds(300),
                          [&](std::size_t index) {
                              written.push_back(found.at(index).text());
                              return true;
                          }),
              "");
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
    EXPECT_EQ(written, std::vector<std::string>{tree.path("Local/kept")});
}

} // namespace
