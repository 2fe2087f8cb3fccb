#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fslists {

/** What the lists make of a folder entry. */
enum class EntryKind {
    /** A real folder (never a link to one). */
    Folder,
    /** A regular file, or a link that does not lead to a folder, dangling links included. */
    File,
    /** Anything neither list shows: FIFOs, sockets, devices, links to folders. */
    Other,
};

/** One entry of a folder: its bare name as bytes and what it is. */
struct DirEntry {
    std::string name;
    EntryKind kind = EntryKind::Other;
};

/** Why a folder could not be read. */
struct ReadError {
    std::string path;
    int errnum = 0;
};

/** What tells whether a folder changed since it was read: which folder it is, and when it last changed. */
struct FolderStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    /** Last change of the folder's entries and of the folder itself, in nanoseconds since 1970. */
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;

    bool operator==(const FolderStamp&) const = default;
};

/** Reads folders; the only way the lists see the file system. */
class DirReader {
public:
    virtual ~DirReader() = default;

    /**
     * Replaces entries with the entries of the folder at path ("." and ".." left out), in the order
     * the file system gives them, and stamp with the folder's stamp as it was before the read; or
     * returns why the folder could not be read.
     */
    virtual std::optional<ReadError> read(const std::string& path, std::vector<DirEntry>& entries,
                                          FolderStamp& stamp) = 0;

    /** The folder's stamp as it is now, or nothing when it cannot be had. */
    virtual std::optional<FolderStamp> stamp(const std::string& path) = 0;
};

} // namespace fslists
