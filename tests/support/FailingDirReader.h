#pragma once

#include "fslists/PosixDirReader.h"

#include <map>
#include <string>

namespace testing_support {

/** Reads folders for real, except the chosen ones, which fail with the chosen error number. */
class FailingDirReader : public fslists::DirReader {
public:
    /** From now on, reading path fails with errnum. */
    void failOn(const std::string& path, int errnum) { m_failures[path] = errnum; }
    /** Reading path works again. */
    void heal(const std::string& path) { m_failures.erase(path); }
    /** How many times path was read, failed reads included. */
    int readsOf(const std::string& path) const
    {
        const auto found = m_reads.find(path);
        return found == m_reads.end() ? 0 : found->second;
    }

    std::optional<fslists::ReadError> read(const std::string& path,
                                           std::vector<fslists::DirEntry>& entries) override
    {
        ++m_reads[path];
        if (const auto failure = m_failures.find(path); failure != m_failures.end()) {
            entries.clear();
            return fslists::ReadError{path, failure->second};
        }
        return m_real.read(path, entries);
    }

private:
    fslists::PosixDirReader m_real;
    std::map<std::string, int> m_failures;
    std::map<std::string, int> m_reads;
};

} // namespace testing_support
