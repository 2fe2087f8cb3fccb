#pragma once

#include "DelegatingFolderReader.h"

#include <atomic>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>

namespace testing_support {

/**
 * Reads folders for real, except the chosen ones, which fail with the chosen error number.
 * Reads may come from several threads; the failures are to be chosen before they start.
 */
class FailingFolderReader : public DelegatingFolderReader {
public:
    /** From now on, reading path fails with errnum. */
    void failOn(const std::string& path, int errnum) { m_failures[path] = errnum; }
    /** The first read of path throws, as when memory runs out; later ones read it. */
    void throwOnFirstReadOf(const std::string& path) { m_throwOnFirstRead.insert(path); }
    /** The next read or stamp throws, as when memory runs out. */
    void throwOnNextCall() { m_throwOnNextCall = true; }
    /** From now on, stamps say that every folder last changed an hour earlier than it did. */
    void backdateStamps() { m_backdateNs = 3600LL * 1'000'000'000; }
    /** How many times path was read, failed reads included. */
    int readsOf(const std::string& path) const
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_reads.find(path);
        return found == m_reads.end() ? 0 : found->second;
    }

    engine::SharedListing read(const std::string& path, engine::ReadError& error) override
    {
        bool first = false;
        {
            const std::lock_guard lock(m_mutex);
            first = ++m_reads[path] == 1;
        }
        if (first && m_throwOnFirstRead.count(path) != 0) {
            throw std::bad_alloc();
        }
        throwIfAsked();
        if (const auto failure = m_failures.find(path); failure != m_failures.end()) {
            error = engine::ReadError{path, failure->second};
            return nullptr;
        }
        engine::SharedListing listing = DelegatingFolderReader::read(path, error);
        if (listing && m_backdateNs != 0) {
            auto backdated = std::make_shared<engine::FolderListing>(*listing);
            backdate(backdated->stamp);
            return backdated;
        }
        return listing;
    }

    std::optional<engine::FolderStamp> stamp(const std::string& path) override
    {
        throwIfAsked();
        if (m_failures.count(path) != 0) {
            return std::nullopt;
        }
        auto stamp = DelegatingFolderReader::stamp(path);
        if (stamp) {
            backdate(*stamp);
        }
        return stamp;
    }

private:
    void throwIfAsked()
    {
        if (m_throwOnNextCall.exchange(false)) {
            throw std::bad_alloc();
        }
    }

    void backdate(engine::FolderStamp& stamp) const
    {
        stamp.modifiedNs -= m_backdateNs;
        stamp.changedNs -= m_backdateNs;
    }

    std::map<std::string, int> m_failures;
    std::set<std::string> m_throwOnFirstRead;
    mutable std::mutex m_mutex;
    std::map<std::string, int> m_reads;
    long long m_backdateNs = 0;
    std::atomic<bool> m_throwOnNextCall{false};
};

} // namespace testing_support
