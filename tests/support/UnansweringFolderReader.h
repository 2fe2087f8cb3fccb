#pragma once

#include "DelegatingFolderReader.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace testing_support {

/**
 * Reads folders for real, except that reads and stamps of the chosen folders do not answer until
 * released, as on a share whose server went away. Calls may come from several threads; the reader
 * lets every call go and waits for each to leave before it goes away itself.
 */
class UnansweringFolderReader : public DelegatingFolderReader {
public:
    ~UnansweringFolderReader() override
    {
        release();
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_inside == 0; });
    }

    /** From now on, reads and stamps of path do not answer until release. */
    void stopAnswering(const std::string& path)
    {
        const std::lock_guard lock(m_mutex);
        m_unanswering.insert(path);
    }
    /** Lets every call that waits go on, and answers every call from now on. */
    void release()
    {
        const std::lock_guard lock(m_mutex);
        m_unanswering.clear();
        m_changed.notify_all();
    }
    /** How many reads and stamps of path were asked for so far. */
    int callsOf(const std::string& path)
    {
        const std::lock_guard lock(m_mutex);
        return m_calls[path];
    }
    /** Waits at most most for a call of path to be waiting; whether one is. */
    bool awaitStuckCall(const std::string& path, std::chrono::milliseconds most)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, most, [&] { return m_stuckOn.count(path) != 0; });
    }

    engine::SharedListing read(const std::string& path, engine::ReadError& error) override
    {
        const Inside inside(*this, path);
        return DelegatingFolderReader::read(path, error);
    }
    std::optional<engine::FolderStamp> stamp(const std::string& path) override
    {
        const Inside inside(*this, path);
        return DelegatingFolderReader::stamp(path);
    }

private:
    // A call in the reader, from its start, where it waits while its folder does not answer, to its end.
    class Inside {
    public:
        Inside(UnansweringFolderReader& reader, const std::string& path)
            : m_reader(reader)
        {
            std::unique_lock lock(reader.m_mutex);
            ++reader.m_calls[path];
            ++reader.m_inside;
            if (reader.m_unanswering.count(path) == 0) {
                return;
            }
            const auto stuck = reader.m_stuckOn.insert(path);
            reader.m_changed.notify_all();
            reader.m_changed.wait(lock, [&] { return reader.m_unanswering.count(path) == 0; });
            reader.m_stuckOn.erase(stuck);
        }
        ~Inside()
        {
            const std::lock_guard lock(m_reader.m_mutex);
            --m_reader.m_inside;
            m_reader.m_changed.notify_all();
        }
        Inside(const Inside&) = delete;
        Inside& operator=(const Inside&) = delete;

    private:
        UnansweringFolderReader& m_reader;
    };

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<std::string> m_unanswering;
    std::multiset<std::string> m_stuckOn;
    std::map<std::string, int> m_calls;
    int m_inside = 0;
};

} // namespace testing_support
