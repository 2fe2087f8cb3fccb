#pragma once

#include <string>
#include <string_view>

namespace search {

/** What goes before a file's name in its result entry: the folder path, and "/" unless it ends with one. */
inline void appendDirectoryPrefix(std::string& entry, std::string_view folder)
{
    entry.append(folder);
    if (folder.empty() || folder.back() != '/') {
        entry.push_back('/');
    }
}

} // namespace search
