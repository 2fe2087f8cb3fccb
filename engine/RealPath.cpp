#include "RealPath.h"

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace engine {

namespace {

// Shared by the thread that resolves and the one that waits, which may go first.
struct Resolving {
    std::mutex mutex;
    std::condition_variable done;
    bool resolved = false;
    std::string real;
};

} // namespace

std::string realPathWithin(const std::string& path, std::chrono::milliseconds patience)
{
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    auto resolving = std::make_shared<Resolving>();
    try {
        std::thread([resolving, normal] {
            std::error_code error;
            const std::filesystem::path real = std::filesystem::weakly_canonical(normal, error);
            const std::lock_guard lock(resolving->mutex);
            resolving->real = error ? normal : real.string();
            resolving->resolved = true;
            resolving->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return normal;
    }
    std::unique_lock lock(resolving->mutex);
    return resolving->done.wait_for(lock, patience, [&] { return resolving->resolved; }) ? resolving->real
                                                                                         : normal;
}

} // namespace engine
