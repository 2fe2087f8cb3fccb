#pragma once

#include "FailingFolderReader.h"
#include "RecordingDesktop.h"
#include "TempTree.h"
#include "WidgetTest.h"
#include "engine/ListingSource.h"
#include "window/Form1.h"

#include <string>
#include <vector>

namespace testing_support {

/** Drives the real search window offscreen over a tree made for the test. */
class FormTest : public WidgetTest {
protected:
    /**
     * Builds, loads and shows the window with the lists on relative; the drives are "/" and the
     * tree's Volume. The lists get their folders from source, by default m_source over m_reader, and
     * the window asks m_desktop for what reaches outside the program.
     */
    Form1& start(const std::string& relative = "Work", engine::ListingSource* source = nullptr);
    /** As start, with the lists on folder, a full path that is not made. */
    Form1& startAt(const std::string& folder, engine::ListingSource* source = nullptr);

    /** The full paths of names inside the tree's folder relative, in their order. */
    std::vector<std::string> pathsIn(const std::string& relative,
                                     const std::vector<std::string>& names) const;

    /** Replaces the pattern box's text by typing, as the user does. */
    void typePattern(const char* pattern);

    TempTree m_tree;
    FailingFolderReader m_reader;
    engine::ListingSource m_source{m_reader};
    RecordingDesktop m_desktop;
    /** The window start made; null before. */
    Form1* m_form = nullptr;
};

} // namespace testing_support
