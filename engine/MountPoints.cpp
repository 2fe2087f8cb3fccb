#include "MountPoints.h"

#include "PathSyntax.h"

#include <memory>
#include <mutex>

#include <libmount.h>

namespace engine {

namespace {

struct FreeTable {
    void operator()(libmnt_table* table) const { mnt_unref_table(table); }
};
struct FreeIterator {
    void operator()(libmnt_iter* iterator) const { mnt_free_iter(iterator); }
};

// libmount sets up its debugging, once a process, as its first object is made; a sort's threads and
// the link look-ups may each read the table at once.
std::once_flag libmountReady;

} // namespace

MountPoints::MountPoints(const char* mountInfo)
    : m_mountPoints{"/"}
{
    std::call_once(libmountReady, [] { mnt_init_debug(0); });
    // libmount reads the table's format from its lines, unescapes each field as the kernel escapes it,
    // and skips a line that it cannot read.
    const std::unique_ptr<libmnt_table, FreeTable> table(mnt_new_table());
    const std::unique_ptr<libmnt_iter, FreeIterator> at(mnt_new_iter(MNT_ITER_FORWARD));
    if (!table || !at || mnt_table_parse_file(table.get(), mountInfo) != 0) {
        return;
    }
    libmnt_fs* mount = nullptr;
    while (mnt_table_next_fs(table.get(), at.get(), &mount) == 0) {
        if (const char* target = mnt_fs_get_target(mount); target != nullptr) {
            m_mountPoints.emplace_back(target);
        }
    }
}

std::string MountPoints::holding(std::string_view path) const
{
    const std::string* longest = &m_mountPoints.front();
    for (const std::string& mountPoint : m_mountPoints) {
        if (mountPoint.size() > longest->size() && isWithin(path, mountPoint)) {
            longest = &mountPoint;
        }
    }
    return *longest;
}

} // namespace engine
