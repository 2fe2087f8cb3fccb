#pragma once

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

/** Reads folders; the only way the lists see the file system. */
class DirReader {
public:
    virtual ~DirReader() = default;

    /**
     * Replaces entries with the entries of the folder at path ("." and ".." left out), in the order
     * the file system gives them, or returns why the folder could not be read.
     */
    virtual std::optional<ReadError> read(const std::string& path, std::vector<DirEntry>& entries) = 0;
};

} // namespace fslists
