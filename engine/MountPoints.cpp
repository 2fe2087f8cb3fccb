#include "MountPoints.h"

#include "PathSyntax.h"

#include <fstream>
#include <sstream>

namespace engine {

namespace {

// A mount point as the table writes it, with "\" and three octal digits for a space, a tab, a
// newline or a backslash.
std::string unescaped(std::string_view written)
{
    std::string text;
    text.reserve(written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        const auto isOctal = [&](std::size_t at) {
            return at < written.size() && written[at] >= '0' && written[at] <= '7';
        };
        if (written[i] == '\\' && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3)) {
            text.push_back(static_cast<char>(((written[i + 1] - '0') << 6) | ((written[i + 2] - '0') << 3) |
                                             (written[i + 3] - '0')));
            i += 3;
        } else {
            text.push_back(written[i]);
        }
    }
    return text;
}

} // namespace

MountPoints::MountPoints(const char* mountInfo)
    : m_mountPoints{"/"}
{
    std::ifstream table(mountInfo);
    std::string line;
    while (std::getline(table, line)) {
        // The mount point is the fifth field: an id, its parent's, the device, the root within it.
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i < 5 && fields >> field; ++i) {
        }
        if (fields) {
            m_mountPoints.push_back(unescaped(field));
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
