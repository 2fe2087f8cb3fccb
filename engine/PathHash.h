#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace engine {

/**
 * Hashes a path by its length and its last bytes, for the tables that look folders up by path:
 * down a chain of folders thousands deep each path is a hundred kilobytes and more, and hashing
 * all of it at every look-up made each step of a walk cost as much as the whole path above it.
 * Paths that differ only further up share a hash, and are told apart by comparing them.
 */
struct PathHash {
    static constexpr std::size_t bytesHashed = 256;

    std::size_t operator()(std::string_view path) const noexcept
    {
        constexpr std::uint64_t lengthMixer = 0x9e3779b97f4a7c15;
        const std::string_view end =
            path.size() > bytesHashed ? path.substr(path.size() - bytesHashed) : path;
        return std::hash<std::string_view>{}(end) ^ static_cast<std::size_t>(path.size() * lengthMixer);
    }
};

/**
 * Compares paths for the same tables without going through a long one where that can be helped: a key
 * looked up by the very bytes it is kept in (a table keyed by views of what it holds) is found without
 * a comparison, and paths of one walk, which differ at their ends, are compared from the end first.
 */
struct PathEqual {
    bool operator()(std::string_view one, std::string_view other) const noexcept
    {
        if (one.size() != other.size()) {
            return false;
        }
        if (one.data() == other.data()) {
            return true;
        }
        const std::size_t start = one.size() - std::min(one.size(), PathHash::bytesHashed);
        return one.substr(start) == other.substr(start) && one.substr(0, start) == other.substr(0, start);
    }
};

} // namespace engine
