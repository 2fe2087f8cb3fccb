#pragma once

#include "DelegatingFolderReader.h"

#include <mutex>
#include <string>

namespace testing_support {

/**
 * Reads folders for real, and right after it has read a chosen folder swaps a folder (that one or
 * one below it) for a symbolic link to a folder elsewhere, as someone racing a search would: the
 * listings already read say "folder", and what is there when the folders are opened is a link.
 * Reads may come from several threads.
 */
class SwappingFolderReader : public DelegatingFolderReader {
public:
    explicit SwappingFolderReader(engine::OpenMethod method)
        : DelegatingFolderReader(method)
    {
    }

    /** After the next read of trigger, moves the folder swapped aside and puts a link to target in its place.
     */
    void swapAfterReading(const std::string& trigger, const std::string& swapped, const std::string& target);
    /** Puts the folder moved aside back in its place. */
    void undo();

    engine::SharedListing read(const std::string& path, engine::ReadError& error) override;

private:
    std::mutex m_mutex;
    std::string m_trigger;
    std::string m_swapped;
    std::string m_target;
    bool m_done = false;
};

} // namespace testing_support
