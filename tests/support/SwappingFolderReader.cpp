/*
 * Swaps a folder for a link once per arming: swapAfterReading stores the paths and clears the done
 * flag, the matching read sets it, and undo acts on it with the same stored paths, all under one
 * mutex.
 */
#include "SwappingFolderReader.h"

#include <filesystem>

namespace testing_support {

void SwappingFolderReader::swapAfterReading(const std::string& trigger, const std::string& swapped,
                                            const std::string& target)
{
    const std::lock_guard lock(m_mutex);
    m_trigger = trigger;
    m_swapped = swapped;
    m_target = target;
    m_done = false;
}

void SwappingFolderReader::undo()
{
    const std::lock_guard lock(m_mutex);
    if (m_done) {
        std::filesystem::remove(m_swapped);
        std::filesystem::rename(m_swapped + ".real", m_swapped);
        m_done = false;
    }
}

engine::SharedListing SwappingFolderReader::read(const std::string& path, engine::ReadError& error)
{
    // Done before the swap and outside the lock, so slow reads do not hold each other up.
    engine::SharedListing listing = DelegatingFolderReader::read(path, error);
    const std::lock_guard lock(m_mutex);
    if (!m_done && !m_trigger.empty() && path == m_trigger) {
        std::filesystem::rename(m_swapped, m_swapped + ".real");
        std::filesystem::create_directory_symlink(m_target, m_swapped);
        m_done = true;
    }
    return listing;
}

} // namespace testing_support
