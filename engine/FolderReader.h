#pragma once

#include "FolderPath.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/** What the lists make of a folder entry. */
enum class EntryKind : std::uint8_t {
    /** A real folder (never a link to one). */
    Folder,
    /** A regular file, or a link that does not lead to a folder, dangling links included. */
    File,
    /** Anything neither list shows: FIFOs, sockets, devices, links to folders. */
    Other,
};

/** One entry of a folder: where its bare name lies in its listing's names, and what it is. */
struct FolderEntry {
    std::uint32_t nameOffset = 0;
    std::uint32_t nameLength = 0;
    EntryKind kind = EntryKind::Other;
    /**
     * Whether the entry is a symbolic link, whose kind is where it led when the folder was read: the
     * folder's stamp does not tell when that changes.
     */
    bool isLink = false;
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

/** A folder's entries as read once, shared by the lists that show them. */
struct FolderListing {
    FolderStamp stamp;
    /** When the folder was read, in nanoseconds since 1970. */
    std::int64_t readNs = 0;
    /** The entries ("." and ".." left out), sorted by name in the lists' order. */
    std::vector<FolderEntry> entries;
    /**
     * Every entry's name as bytes, back to back: one allocation for the whole folder, which also
     * spares the thread that frees a listing from taking the lock of the thread that made it.
     */
    std::string names;
    /** Whether some entry is a symbolic link (FolderEntry::isLink). */
    bool holdsLinks = false;

    /** The bare name of entry, one of this listing's. */
    std::string_view nameOf(const FolderEntry& entry) const
    {
        return {names.data() + entry.nameOffset, entry.nameLength};
    }
};

using SharedListing = std::shared_ptr<const FolderListing>;

/**
 * Reads one folder, or tells what it is now; the only way the program sees a folder. Implementations
 * are thread-safe: the read-ahead workers call them side by side.
 */
class FolderReader {
public:
    virtual ~FolderReader() = default;

    /** The listing of the folder at path, or null with error set when it could not be read. */
    virtual SharedListing read(const std::string& path, ReadError& error) = 0;
    /**
     * As read of folder's path, for the read-ahead of a walk, which names its folders below their
     * parents: a reader that opens a folder from its parent's descriptor need not spell out the path.
     */
    virtual SharedListing readFolder(const FolderPath::Shared& folder, ReadError& error)
    {
        return read(folder->text(), error);
    }

    /** The folder's stamp as it is now, or nothing when it cannot be had. */
    virtual std::optional<FolderStamp> stamp(const std::string& path) = 0;
    /**
     * Whether every link among listing's entries, a listing of the folder at path whose stamp is
     * unchanged, still leads where its kind says (to a folder or not); false when that cannot be told,
     * so that the folder is read again.
     */
    virtual bool linksLeadAsListed(const std::string& /*path*/, const SharedListing& listing)
    {
        return !listing->holdsLinks;
    }
    /**
     * Closes what the reader keeps open of the folders read ahead of a walk, so that no volume stays
     * busy for it; called by a worker once the walk has ended.
     */
    virtual void letGoOfKept() {}
};

} // namespace engine
