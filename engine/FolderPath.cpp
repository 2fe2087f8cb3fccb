#include "FolderPath.h"

#include "PathSyntax.h"

#include <vector>

namespace engine {

FolderPath::Shared FolderPath::at(std::string_view path, SkipState skipState)
{
    return std::make_shared<FolderPath>(nullptr, path, path.size(), skipState);
}

FolderPath::Shared FolderPath::below(Shared parent, std::string_view name, SkipState skipState)
{
    const std::size_t length = parent->m_length + (parent->is("/") ? 0 : 1) + name.size();
    return std::make_shared<FolderPath>(std::move(parent), name, length, skipState);
}

FolderPath::FolderPath(Shared parent, std::string_view piece, std::size_t length, SkipState skipState)
    : m_parent(std::move(parent))
    , m_piece(piece)
    , m_length(length)
    , m_skipState(skipState)
{
}

namespace {

// While a thread lets go of a chain, where the folder it lets go of leaves its own parent.
thread_local FolderPath::Shared* parentLeftBehind = nullptr;

} // namespace

FolderPath::~FolderPath()
{
    // Left to the destructors, the last owner of a chain 100,000 deep would go as many calls deep. A
    // folder let go of inside this loop only hands its parent back to it, so the calls go one deep.
    if (parentLeftBehind != nullptr) {
        *parentLeftBehind = std::move(m_parent);
        return;
    }
    Shared next = std::move(m_parent);
    while (next) {
        Shared current = std::move(next);
        parentLeftBehind = &next;
        current.reset();
        parentLeftBehind = nullptr;
    }
}

std::string FolderPath::text() const
{
    std::vector<const FolderPath*> chain;
    for (const FolderPath* folder = this; folder != nullptr; folder = folder->m_parent.get()) {
        chain.push_back(folder);
    }
    std::string path;
    path.reserve(m_length);
    for (auto folder = chain.rbegin(); folder != chain.rend(); ++folder) {
        if (!path.empty() && !isRoot(path)) {
            path.push_back('/');
        }
        path.append((*folder)->m_piece);
    }
    return path;
}

bool FolderPath::is(std::string_view path) const
{
    if (path.size() != m_length) {
        return false;
    }
    std::size_t end = path.size();
    for (const FolderPath* folder = this; folder != nullptr; folder = folder->m_parent.get()) {
        const std::string_view piece = folder->m_piece;
        if (end < piece.size() || path.substr(end - piece.size(), piece.size()) != piece) {
            return false;
        }
        end -= piece.size();
        const FolderPath* parent = folder->m_parent.get();
        // Below the root, whose path ends with its "/", a name follows its parent's path after one.
        if (parent != nullptr && !(parent->m_parent == nullptr && isRoot(parent->m_piece))) {
            if (end == 0 || path[end - 1] != '/') {
                return false;
            }
            --end;
        }
    }
    return end == 0;
}

} // namespace engine
