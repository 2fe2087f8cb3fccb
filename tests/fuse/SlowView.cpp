#include "SlowView.h"

#include "TempTree.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Built without libfuse 3, there is no slow_view to start.
#ifdef SLOW_VIEW_PROGRAM
const std::string slowViewProgram = SLOW_VIEW_PROGRAM;
#else
const std::string slowViewProgram;
#endif

constexpr auto mountLimit = 10s;
constexpr auto unmountLimit = 1s;
constexpr auto serverEndLimit = 1s;
constexpr auto pollInterval = 2ms;
// Between the signal leaving slow_view's pending set and its handler having run.
constexpr auto handlerGrace = 20ms;

// How the kernel numbers a device; the FUSE control file system names each connection so.
unsigned int kernelDeviceNumber(unsigned int major, unsigned int minor)
{
    return (major << 20U) | minor;
}

// A mount table field with the kernel's octal escapes (\040 for a space) undone.
std::string unescaped(const std::string& field)
{
    std::string plain;
    for (std::size_t index = 0; index < field.size(); ++index) {
        if (field[index] == '\\' && index + 3 < field.size()) {
            const std::string digits = field.substr(index + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                plain += static_cast<char>(std::stoi(digits, nullptr, 8));
                index += 3;
                continue;
            }
        }
        plain += field[index];
    }
    return plain;
}

// The device number of the FUSE mount at mountPoint, from the process's mount table, which
// answers without asking the file system (a dead view would not answer a stat); none when
// nothing FUSE is mounted there.
std::optional<unsigned int> fuseMountAt(const std::string& mountPoint)
{
    std::ifstream table("/proc/self/mountinfo");
    std::optional<unsigned int> device;
    std::string line;
    while (std::getline(table, line)) {
        // id, parent id, major:minor, root, mount point, options..., "-", type, source, options
        std::istringstream fields(line);
        std::string id, parent, numbers, root, where, field;
        fields >> id >> parent >> numbers >> root >> where;
        while (fields >> field && field != "-") {
        }
        std::string type;
        fields >> type;
        unsigned int major = 0;
        unsigned int minor = 0;
        const std::size_t colon = numbers.find(':');
        if (colon == std::string::npos || unescaped(where) != mountPoint || !type.starts_with("fuse")) {
            continue;
        }
        std::from_chars(numbers.data(), numbers.data() + colon, major);
        std::from_chars(numbers.data() + colon + 1, numbers.data() + numbers.size(), minor);
        device = kernelDeviceNumber(major, minor);
    }
    return device;
}

// Whether child ended within limit; it is reaped if so.
bool ended(pid_t child, Clock::duration limit)
{
    const Clock::time_point deadline = Clock::now() + limit;
    for (;;) {
        const pid_t result = waitpid(child, nullptr, WNOHANG);
        if (result == child || (result < 0 && errno == ECHILD)) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(pollInterval);
    }
}

// Unmounts mountPoint from a child process, so that no call here can hang on the view: as root
// with umount2, else through fusermount3. A child still running after a while is killed and given
// back, to be reaped once the connection's abort has freed it; else gives -1.
pid_t unmountFromChild(const std::string& mountPoint, bool lazy)
{
    std::array<std::string, 3> words{"fusermount3", lazy ? "-uqz" : "-uq", mountPoint};
    std::array<char*, 4> arguments{words[0].data(), words[1].data(), words[2].data(), nullptr};
    const bool asRoot = geteuid() == 0;
    const pid_t child = fork();
    if (child == 0) {
        if (asRoot) {
            _exit(umount2(mountPoint.c_str(), lazy ? MNT_DETACH : 0) == 0 ? 0 : 1);
        }
        execvp(arguments[0], arguments.data());
        _exit(127);
    }
    if (child < 0 || ended(child, unmountLimit)) {
        return -1;
    }
    kill(child, SIGKILL);
    return child;
}

// Aborts the FUSE connection: every request waiting on it fails at once with ENOTCONN, and
// slow_view finds its device gone and ends. Mounts the control file system where it is missing
// (as root); where that cannot be done, ending slow_view aborts the connection all the same.
void abortConnection(unsigned int connection)
{
    const std::string connections = "/sys/fs/fuse/connections";
    const std::string abortFile = connections + "/" + std::to_string(connection) + "/abort";
    if (access(abortFile.c_str(), F_OK) != 0) {
        mount("fusectl", connections.c_str(), "fusectl", 0, nullptr);
    }
    const int abort = open(abortFile.c_str(), O_WRONLY | O_CLOEXEC);
    if (abort >= 0) {
        [[maybe_unused]] const ssize_t written = write(abort, "1", 1);
        close(abort);
    }
}

bool signalPending(pid_t process, int signal)
{
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    const unsigned long long bit = 1ULL << static_cast<unsigned int>(signal - 1);
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("SigPnd:") || line.starts_with("ShdPnd:")) {
            if ((std::stoull(line.substr(line.find(':') + 1), nullptr, 16) & bit) != 0) {
                return true;
            }
        }
    }
    return false;
}

std::string number(double value)
{
    std::array<char, 64> text{};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), written.ptr);
}

std::string freshMountPoint()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vastro-fuse-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary mount point");
    }
    return pattern;
}

} // namespace

SlowView::SlowView(const std::string& source, const SlowViewOptions& options)
{
    if (slowViewProgram.empty()) {
        throw std::runtime_error(whyUnavailable());
    }
    m_mountPoint = freshMountPoint();
    m_madeMountPoint = true;
    std::vector<std::string> words{slowViewProgram, source, m_mountPoint, "-f"};
    words.insert(words.end(), {"--delay-ms", number(options.delayMs)});
    words.insert(words.end(), {"--delay-ops", options.delayed == DelayedRequests::All ? "all" : "listings"});
    words.insert(words.end(), {"--cache-s", number(options.cacheSeconds)});
    for (const std::string& dead : options.deadFolders) {
        words.emplace_back("--dead");
        words.push_back(dead);
    }
    if (options.writable) {
        words.emplace_back("--writable");
    }
    if (options.refuseRenameFlags) {
        words.emplace_back("--refuse-rename-flags");
    }
    if (!options.hardLinks) {
        words.emplace_back("--no-hard-links");
    }
    std::vector<char*> arguments;
    arguments.reserve(words.size() + 1);
    for (std::string& word : words) {
        arguments.push_back(word.data());
    }
    arguments.push_back(nullptr);

    const pid_t parent = getpid();
    m_server = fork();
    if (m_server == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) {
            _exit(1);
        }
        execv(arguments[0], arguments.data());
        _exit(127);
    }
    if (m_server < 0) {
        const std::string why = std::strerror(errno);
        m_server = -1;
        cleanUp();
        throw std::runtime_error("cannot start slow_view: " + why);
    }
    const Clock::time_point deadline = Clock::now() + mountLimit;
    while (Clock::now() < deadline) {
        if (const std::optional<unsigned int> device = fuseMountAt(m_mountPoint)) {
            m_connection = *device;
            return;
        }
        int status = 0;
        if (waitpid(m_server, &status, WNOHANG) == m_server) {
            m_server = -1;
            cleanUp();
            throw std::runtime_error("slow_view ended before the view was mounted (exit status " +
                                     std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
        }
        std::this_thread::sleep_for(pollInterval);
    }
    cleanUp();
    throw std::runtime_error("the view was not mounted within " +
                             std::to_string(std::chrono::seconds(mountLimit).count()) + " s");
}

SlowView::~SlowView()
{
    cleanUp();
}

std::string SlowView::whyUnavailable()
{
    static const std::string reason = []() -> std::string {
        if (slowViewProgram.empty()) {
            return "slow_view was not built: pkg-config found no fuse3 (Debian: libfuse3-dev, pkg-config)";
        }
        if (access(slowViewProgram.c_str(), X_OK) != 0) {
            return "no slow_view program at " + slowViewProgram;
        }
        const int device = open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (device < 0) {
            return std::string("cannot open /dev/fuse: ") + std::strerror(errno);
        }
        close(device);
        try {
            const TempTree source;
            const SlowView view(source.path());
        } catch (const std::exception& failure) {
            return std::string("cannot mount a FUSE view: ") + failure.what();
        }
        return {};
    }();
    return reason;
}

std::string SlowView::path(std::string_view relative) const
{
    return relative.empty() ? m_mountPoint : m_mountPoint + "/" + std::string(relative);
}

void SlowView::goDead()
{
    if (m_server < 0 || kill(m_server, SIGUSR1) != 0) {
        throw std::runtime_error("slow_view is not running");
    }
    const Clock::time_point deadline = Clock::now() + 2s;
    while (signalPending(m_server, SIGUSR1) && Clock::now() < deadline) {
        std::this_thread::sleep_for(pollInterval);
    }
    std::this_thread::sleep_for(handlerGrace);
}

void SlowView::cleanUp() noexcept
{
    std::vector<pid_t> unmounters;
    const auto unmount = [&](bool lazy) {
        if (const pid_t stuck = unmountFromChild(m_mountPoint, lazy); stuck > 0) {
            unmounters.push_back(stuck);
        }
    };
    const auto mounted = [&] {
        return !m_mountPoint.empty() && fuseMountAt(m_mountPoint).has_value();
    };

    if (mounted()) {
        unmount(false);
    }
    // Requests stuck on the view keep it busy; aborting its connection ends them.
    if (mounted()) {
        abortConnection(m_connection);
        unmount(true);
    }
    if (m_server > 0) {
        if (!ended(m_server, serverEndLimit)) {
            kill(m_server, SIGTERM);
            if (!ended(m_server, serverEndLimit)) {
                kill(m_server, SIGKILL);
                ended(m_server, serverEndLimit);
            }
        }
        m_server = -1;
    }
    // A server that was killed leaves its mount behind, no longer connected.
    if (mounted()) {
        unmount(true);
    }
    for (const pid_t unmounter : unmounters) {
        ended(unmounter, unmountLimit);
    }
    if (m_madeMountPoint) {
        rmdir(m_mountPoint.c_str());
        m_madeMountPoint = false;
    }
}

} // namespace testing_support
