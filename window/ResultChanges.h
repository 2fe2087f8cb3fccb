#pragma once

#include "WindowResultSort.h"
#include "engine/ListingSource.h"
#include "forms/Label.h"
#include "forms/ListBox.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/**
 * Changes the user makes to found files from the result list: renaming one and moving some to the
 * trash. Each change is made on the engine's threads while the window answers; the list and the count
 * follow what was done, and what could not be done is said in one message, naming each file and why.
 */
class ResultChanges {
public:
    ResultChanges(forms::ListBox& results, forms::Label& lblCount, engine::ListingSource& source,
                  WindowResultSort& sorting);

    /**
     * Asks for a new name for the file in row, its name shown with the part before its extension
     * selected, and renames it within its folder, never over an existing file; the row shows the new path.
     * A found folder's row (its path and "/") renames the folder, never a link in its place, and every
     * row of what lies within it follows.
     */
    void rename(int row);
    /**
     * Moves the files in rows to the trash; their rows leave the list, and those that stay are named,
     * apart from those whose file system had not answered when the wait ended, which may still be moved.
     * A found folder goes with all it holds, and so do the rows of what lies within it.
     */
    void moveToTrash(const std::vector<int>& rows);

    /**
     * From now on, tells listener the path of each folder whose subfolders a change renamed or moved
     * away, so that a list of them can be read again.
     */
    void setFoldersChangedListener(std::function<void(const std::string& folder)> listener)
    {
        m_foldersChanged = std::move(listener);
    }

    /** Why name cannot be a file's name, or nothing when it can. */
    static std::optional<std::string> whyNotAName(const std::string& name);

private:
    forms::ListBox& m_results;
    forms::Label& m_lblCount;
    engine::ListingSource& m_source;
    WindowResultSort& m_sorting;
    std::function<void(const std::string&)> m_foldersChanged;
};
