#pragma once

#include <string>
#include <string_view>

namespace engine {

/** Renames the file from to the name to, both bare names within the folder at folder (absolute, no
 *  trailing "/" except for "/"), never replacing an existing file; 0, or the errno why not
 *  (EEXIST when to exists, EISDIR when from is a folder, EINVAL for a name that is empty, ".", "..",
 *  or holds "/" or a NUL byte). */
int renameFile(const std::string& folder, std::string_view from, std::string_view to);

/** Renames the folder from to the name to, as renameFile renames a file, never replacing what is
 *  there; ENOTDIR when from is no longer a real folder (a link to one included, which is never
 *  renamed in its place), else as renameFile. */
int renameFolder(const std::string& folder, std::string_view from, std::string_view to);

/** Moves the file or folder (with all it holds) at path to the desktop's freedesktop.org trash; never
 *  deletes it. 0, or the errno why
 *  not (EXDEV when its file system has no trash the user may use, EINVAL for a path that is not
 *  absolute, holds a NUL byte or an empty, "." or ".." step, or names "/"). */
int moveToTrash(const std::string& path);

/** What writing to a path would write through when that path is a symbolic link. */
struct LinkToWrite {
    bool isLink = false;
    /**
     * Where the link leads, through each link it leads to in turn, as an absolute path when a link
     * gives a relative one; itself a link only where the links go on past the system's limit (a loop).
     */
    std::string target;
    /**
     * Whether a careful writer never follows it: a link in a sticky folder (such as /tmp) owned by
     * another user than the writer and the folder's owner, which anyone may have planted there; the
     * same of any link it leads to.
     */
    bool planted = false;
    /** The first link on the way that may have been planted: path itself, or a link it leads to. */
    std::string plantedLink;
};

/** Whether the file at path is a symbolic link, where it leads and whether it may have been planted. */
LinkToWrite linkAt(const std::string& path);

/** What a path names, as a file that a write may replace. */
enum class FileKind { Absent, RegularFile, Folder, NamedPipe, Socket, Device, Link, Unknown };

/**
 * What is at path itself, a link there not followed: Absent when nothing is, Link also when the
 * folders on the way lead round a loop of links, Unknown when it cannot be told (as when a folder on
 * the way may not be searched), which whatever then uses the path finds out for itself.
 */
FileKind kindAt(const std::string& path);

} // namespace engine
