#include "KeptDescriptors.h"

#include "ReadProgress.h"
#include "Tuning.h"

#include <algorithm>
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

int KeptDescriptors::open(const FolderPath& folder, OpenMethod method)
{
    // A system call would take a name with a zero byte as cut short there, and open another folder. A
    // kept folder was opened by a path without one, so from it only the name needs looking at: down a
    // deep chain the whole path is megabytes.
    std::string_view name = folder.piece();
    const FolderPath* parent = folder.parent().get();
    std::string_view parentPath;
    if (parent == nullptr) {
        const std::size_t slash = name.rfind('/');
        if (slash == std::string_view::npos || slash + 1 == name.size()) {
            name = {};
        } else {
            parentPath = slash == 0 ? std::string_view("/") : name.substr(0, slash);
            name.remove_prefix(slash + 1);
        }
    } else if (parent->parent() == nullptr) {
        parentPath = parent->piece();
    }
    if (!name.empty() && name.find('\0') == std::string_view::npos) {
        if (const std::shared_ptr<const Descriptor> parentFd = find(parent, parentPath)) {
            const std::string bareName(name);
            const int fd =
                openat(parentFd->get(), bareName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            noteAnswer();
            if (fd >= 0) {
                return fd;
            }
        }
    }
    const std::string path = folder.text();
    if (path.find('\0') != std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    return openFolder(path, method);
}

void KeptDescriptors::keep(const FolderPath::Shared& folder, int fd)
{
    if (!keepingOnThisThread) {
        const Descriptor closed(fd);
        return;
    }
    KeptList kept;
    kept.push_back(Kept{folder, std::make_shared<const Descriptor>(fd), steadyNowNs()});
    // Those that give way are closed and freed with the lock let go.
    KeptList leaving;
    const std::lock_guard lock(m_mutex);
    if (const auto old = m_byFolder.find(folder.get()); old != m_byFolder.end()) {
        forget(old->second, leaving);
    }
    m_kept.splice(m_kept.begin(), kept);
    m_byFolder.emplace(folder.get(), m_kept.begin());
    m_pathBytes += folder->piece().size();
    // A folder kept by its whole path down a chain thousands deep holds a hundred kilobytes and more.
    while (m_kept.size() > tuning::keptDescriptors ||
           (m_kept.size() > 1 && m_pathBytes > tuning::keptDescriptorPathBytes)) {
        forget(std::prev(m_kept.end()), leaving);
    }
}

void KeptDescriptors::forget(KeptList::iterator kept, KeptList& leaving)
{
    m_byFolder.erase(kept->folder.get());
    m_pathBytes -= kept->folder->piece().size();
    leaving.splice(leaving.end(), m_kept, kept);
}

void KeptDescriptors::letGoOfAll()
{
    KeptList closed;
    const std::lock_guard lock(m_mutex);
    closed.swap(m_kept);
    m_byFolder.clear();
    m_pathBytes = 0;
}

std::shared_ptr<const Descriptor> KeptDescriptors::find(const FolderPath* folder, std::string_view path)
{
    const std::lock_guard lock(m_mutex);
    auto found = m_kept.end();
    if (const auto byFolder = m_byFolder.find(folder); folder != nullptr && byFolder != m_byFolder.end()) {
        found = byFolder->second;
    } else if (!path.empty()) {
        // Folders read by their whole paths are found by it; the few kept are told apart by length first.
        found = std::find_if(m_kept.begin(), m_kept.end(),
                             [&](const Kept& kept) { return kept.folder->is(path); });
    }
    if (found == m_kept.end() || steadyNowNs() - found->keptNs > tuning::keptDescriptorAgeNs) {
        return nullptr;
    }
    m_kept.splice(m_kept.begin(), m_kept, found);
    return found->descriptor;
}

} // namespace engine
