/*
 * Normalises the path by its text alone first, so that an answer is ready before the file system
 * is asked.
 */
#include "RealPath.h"

#include "WithinLimit.h"

#include <filesystem>
#include <system_error>

namespace engine {

std::string realPathWithin(const std::string& path, std::chrono::milliseconds patience)
{
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    // The lambda holds its own copy of normal, since it may still run after this function has
    // returned.
    std::optional<std::string> real = resultWithin<std::string>(patience, [normal] {
        std::error_code error;
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(normal, error);
        return error ? normal : resolved.string();
    });
    return real ? std::move(*real) : normal;
}

} // namespace engine
