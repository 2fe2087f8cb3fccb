#pragma once

#include <string>

namespace engine {

/** How folders are opened: by openat2 where the kernel has it, or always one step at a time. */
enum class OpenMethod { Openat2IfThere, StepByStep };

/**
 * Opens the folder at path for reading with no link followed in any step of its path, so that a
 * folder swapped for a link fails (ELOOP or ENOTDIR) instead of leading elsewhere; a path of any
 * length opens. Returns the descriptor, or -1 with errno set (EINVAL for a path that holds a zero byte).
 */
int openFolder(const std::string& path, OpenMethod method);

/** Closes a descriptor when it goes out of scope. */
class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    /** Gives up the descriptor, which the caller owns from now on. */
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

} // namespace engine
