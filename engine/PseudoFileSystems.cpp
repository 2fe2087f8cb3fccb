/*
 * Tells pseudo file systems from real ones by one table, searched in two ways: by type name, or by
 * the magic number fstatfs gives for an open folder. The second way keeps its last verdict per
 * thread, so it needs no lock. Rows with magic 0 can be found by name only.
 */
#include "PseudoFileSystems.h"

#include <algorithm>
#include <array>
#include <linux/magic.h>
#include <sys/statfs.h>

namespace engine {

namespace {

struct PseudoFileSystem {
    std::string_view type;
    // What fstatfs gives for it, or 0 where that does not tell it from a real file system.
    long magic;
};

constexpr std::array<PseudoFileSystem, 24> pseudoFileSystems = {{
    {"proc", PROC_SUPER_MAGIC},
    {"sysfs", SYSFS_MAGIC},
    {"cgroup", CGROUP_SUPER_MAGIC},
    {"cgroup2", CGROUP2_SUPER_MAGIC},
    {"devpts", DEVPTS_SUPER_MAGIC},
    {"devtmpfs", 0},
    {"securityfs", SECURITYFS_MAGIC},
    {"debugfs", DEBUGFS_MAGIC},
    {"tracefs", TRACEFS_MAGIC},
    {"pstore", PSTOREFS_MAGIC},
    {"bpf", BPF_FS_MAGIC},
    {"configfs", 0x62656570L},
    {"fusectl", 0x65735543L},
    {"mqueue", 0x19800202L},
    {"hugetlbfs", HUGETLBFS_MAGIC},
    {"autofs", 0},
    {"binfmt_misc", BINFMTFS_MAGIC},
    {"efivarfs", EFIVARFS_MAGIC},
    {"rpc_pipefs", 0},
    {"nsfs", NSFS_MAGIC},
    {"selinuxfs", SELINUX_MAGIC},
    {"fuse.gvfsd-fuse", 0},
    {"fuse.portal", 0},
    {"ramfs", RAMFS_MAGIC},
}};

bool isOfPseudoFileSystemType(int fd)
{
    struct statfs fileSystem {};
    if (fstatfs(fd, &fileSystem) != 0) {
        // A failed call counts as a real file system, and the caller remembers that verdict too.
        return false;
    }
    return std::any_of(pseudoFileSystems.begin(), pseudoFileSystems.end(),
                       [&](const PseudoFileSystem& pseudo) {
                           return pseudo.magic != 0 && pseudo.magic == static_cast<long>(fileSystem.f_type);
                       });
}

} // namespace

bool isPseudoFileSystemType(std::string_view type)
{
    return std::any_of(pseudoFileSystems.begin(), pseudoFileSystems.end(),
                       [&](const PseudoFileSystem& pseudo) { return pseudo.type == type; });
}

// The device must be the one fd lies on, since fd is looked at only when the device changes:
// devices 5, 5, 7, 5 cost three fstatfs calls.
bool onPseudoFileSystem(int fd, std::uint64_t device)
{
    thread_local std::uint64_t lastDevice = 0;
    thread_local bool lastVerdict = false;
    // Keeps a first device numbered 0 from matching the initial lastDevice and getting a verdict
    // never asked for.
    thread_local bool asked = false;
    if (!asked || device != lastDevice) {
        lastVerdict = isOfPseudoFileSystemType(fd);
        lastDevice = device;
        asked = true;
    }
    return lastVerdict;
}

} // namespace engine
