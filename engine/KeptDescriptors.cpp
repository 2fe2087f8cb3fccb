#include "KeptDescriptors.h"

#include "ReadProgress.h"
#include "Tuning.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>

namespace engine {

namespace {

thread_local bool keepingOnThisThread = false;

} // namespace

KeepingDescriptors::KeepingDescriptors()
{
    keepingOnThisThread = true;
}

KeepingDescriptors::~KeepingDescriptors()
{
    keepingOnThisThread = false;
}

int KeptDescriptors::open(const std::string& path, OpenMethod method)
{
    // A system call would take a path with a zero byte as cut short there, and open another folder. A
    // kept folder was opened by a path without one, so from it only the name needs looking at: down a
    // deep chain the whole path is megabytes.
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash + 1 < path.size() &&
        path.find('\0', slash) == std::string::npos) {
        const std::string_view parent =
            slash == 0 ? std::string_view("/") : std::string_view(path).substr(0, slash);
        if (const std::shared_ptr<const Descriptor> parentFd = find(parent)) {
            const int fd = openat(parentFd->get(), path.c_str() + slash + 1,
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            noteAnswer();
            if (fd >= 0) {
                return fd;
            }
        }
    }
    if (path.find('\0') != std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    return openFolder(path, method);
}

void KeptDescriptors::keep(const std::string& path, int fd)
{
    if (!keepingOnThisThread) {
        const Descriptor closed(fd);
        return;
    }
    std::list<Kept> kept;
    kept.push_back(Kept{path, std::make_shared<const Descriptor>(fd), steadyNowNs()});
    // Those that give way are closed and freed with the lock let go.
    std::list<Kept> leaving;
    const std::lock_guard lock(m_mutex);
    if (const auto old = m_byPath.find(path); old != m_byPath.end()) {
        // The key views the path in the node, so it goes first.
        const auto node = old->second;
        m_byPath.erase(old);
        m_pathBytes -= node->path.size();
        leaving.splice(leaving.end(), m_kept, node);
    }
    m_kept.splice(m_kept.begin(), kept);
    m_byPath.emplace(m_kept.front().path, m_kept.begin());
    m_pathBytes += path.size();
    // Down a chain of folders thousands deep each path is a hundred kilobytes and more.
    while (m_kept.size() > tuning::keptDescriptors ||
           (m_kept.size() > 1 && m_pathBytes > tuning::keptDescriptorPathBytes)) {
        const auto oldest = std::prev(m_kept.end());
        m_byPath.erase(oldest->path);
        m_pathBytes -= oldest->path.size();
        leaving.splice(leaving.end(), m_kept, oldest);
    }
}

void KeptDescriptors::letGoOfAll()
{
    std::list<Kept> closed;
    const std::lock_guard lock(m_mutex);
    closed.swap(m_kept);
    m_byPath.clear();
    m_pathBytes = 0;
}

std::shared_ptr<const Descriptor> KeptDescriptors::find(std::string_view path)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_byPath.find(path);
    if (found == m_byPath.end() || steadyNowNs() - found->second->keptNs > tuning::keptDescriptorAgeNs) {
        return nullptr;
    }
    m_kept.splice(m_kept.begin(), m_kept, found->second);
    return found->second->descriptor;
}

} // namespace engine
