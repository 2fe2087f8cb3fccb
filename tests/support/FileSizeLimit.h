#pragma once

#include <csignal>
#include <sys/resource.h>

namespace testing_support {

/**
 * While it lives, a file this process writes may grow to at most the bytes given, and a write past
 * that fails with "File too large" instead of ending the process: it stands in for a full disk.
 */
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
        : m_oldHandler(std::signal(SIGXFSZ, SIG_IGN))
    {
        if (getrlimit(RLIMIT_FSIZE, &m_before) != 0) {
            return;
        }
        rlimit tight = m_before;
        tight.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &tight) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_set) {
            setrlimit(RLIMIT_FSIZE, &m_before);
        }
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    /** Whether the limit holds. */
    bool set() const { return m_set; }

private:
    void (*m_oldHandler)(int);
    rlimit m_before{};
    bool m_set = false;
};

} // namespace testing_support
