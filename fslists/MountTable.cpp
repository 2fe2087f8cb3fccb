#include "MountTable.h"

#include "engine/NameOrder.h"
#include "engine/PathSyntax.h"
#include "engine/PosixFolderReader.h"
#include "engine/PseudoFileSystems.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>

namespace fslists {

namespace {

// Replaces each escape (introducer, then digits digits in base) by the byte it stands for.
std::string unescape(const std::string& text, std::string_view introducer, std::size_t digits, int base)
{
    const char* allowed = base == 8 ? "01234567" : "0123456789abcdefABCDEF";
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t first = i + introducer.size();
        if (text.compare(i, introducer.size(), introducer) == 0 && first + digits <= text.size() &&
            text.find_first_not_of(allowed, first) >= first + digits) {
            plain.push_back(
                static_cast<char>(std::strtol(text.substr(first, digits).c_str(), nullptr, base)));
            i = first + digits - 1;
        } else {
            plain.push_back(text[i]);
        }
    }
    return plain;
}

// The mount table writes blanks, tabs, newlines and backslashes in names as \ooo octal escapes.
std::string unescapeOctal(const std::string& field)
{
    return unescape(field, "\\", 3, 8);
}

// Udev names label links with \xHH escapes for bytes such as blanks and slashes.
std::string unescapeHex(const std::string& name)
{
    return unescape(name, "\\x", 2, 16);
}

// Only a device node is resolved: the source of a network mount ("server:/export", "sshfs") is no
// path, and taken as one it would be looked up from the current folder, which may lie on a share
// whose server went away. Any mount's source is set by whoever mounted it, so it may lead anywhere,
// into a share that does not answer too: each look-up goes through call. Resolved once a reading.
class Devices {
public:
    Devices(const std::vector<std::string>& mountPoints, const engine::FileSystemCall& call)
        : m_mountPoints(mountPoints)
        , m_call([this, &call](const std::string& path, std::function<int()> task) {
            const int outcome = call(path, std::move(task));
            m_waitEnded = m_waitEnded || outcome == ECANCELED;
            return outcome;
        })
    {
    }
    Devices(const Devices&) = delete;
    Devices& operator=(const Devices&) = delete;

    // The device node path names, path itself when it names none; nothing when it did not answer.
    // Once the user has ended a wait, nothing more is looked up: each path is taken as written.
    const std::optional<std::string>& resolved(const std::string& path)
    {
        const auto known = m_resolved.find(path);
        if (known != m_resolved.end()) {
            return known->second;
        }
        std::optional<std::string> real = path.starts_with("/dev/") && !m_waitEnded
                                              ? engine::realPathByLookUps(path, m_mountPoints, m_call)
                                              : path;
        return m_resolved.emplace(path, std::move(real)).first->second;
    }

    // Device node to label, from the links udev keeps in /dev/disk/by-label.
    std::map<std::string, std::string> labels()
    {
        std::map<std::string, std::string> labels;
        const std::string folder = "/dev/disk/by-label";
        auto links = std::make_shared<engine::SharedListing>();
        const int outcome = m_call(folder, [folder, links] {
            engine::ReadError error;
            *links = engine::PosixFolderReader().read(folder, error);
            return 0;
        });
        if (outcome != 0 || !*links) {
            return labels;
        }
        for (const engine::FolderEntry& entry : (*links)->entries) {
            const std::string name((*links)->nameOf(entry));
            if (const std::optional<std::string>& device = resolved(engine::childPath(folder, name))) {
                labels.emplace(*device, unescapeHex(name));
            }
        }
        return labels;
    }

private:
    const std::vector<std::string>& m_mountPoints;
    const engine::FileSystemCall m_call;
    bool m_waitEnded = false;
    std::map<std::string, std::optional<std::string>> m_resolved;
};

} // namespace

std::vector<Volume> readVolumes(const std::string& mountsFile, std::vector<std::string>& pseudoMountPoints,
                                const engine::FileSystemCall& call)
{
    pseudoMountPoints.clear();
    std::map<std::string, std::string> devices;
    std::ifstream table(mountsFile);
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string device;
        std::string mountPoint;
        std::string type;
        if (!(fields >> device >> mountPoint >> type)) {
            continue;
        }
        mountPoint = unescapeOctal(mountPoint);
        // No path holds a zero byte: a mount table that gives one is broken or faked, and the
        // system calls would take the path as cut short at it, listing another folder under its name.
        if (mountPoint.find('\0') != std::string::npos) {
            continue;
        }
        if (engine::isPseudoFileSystemType(type)) {
            devices.erase(mountPoint);
            pseudoMountPoints.push_back(mountPoint);
        } else {
            std::erase(pseudoMountPoints, mountPoint);
            devices[mountPoint] = unescapeOctal(device);
        }
    }
    devices.try_emplace("/", "/");

    std::vector<Volume> volumes;
    volumes.reserve(devices.size());
    for (const auto& [mountPoint, device] : devices) {
        volumes.push_back(Volume{mountPoint, device});
    }
    if (call) {
        std::vector<std::string> mountPoints = pseudoMountPoints;
        for (const auto& mounted : devices) {
            mountPoints.push_back(mounted.first);
        }
        Devices resolving(mountPoints, call);
        const std::map<std::string, std::string> labels = resolving.labels();
        for (Volume& volume : volumes) {
            const std::optional<std::string>& device = resolving.resolved(volume.label);
            volume.ready = device.has_value();
            if (const auto label = device ? labels.find(*device) : labels.end(); label != labels.end()) {
                volume.label = label->second;
            }
        }
    }
    std::sort(volumes.begin(), volumes.end(), [](const Volume& a, const Volume& b) {
        if (a.mountPoint == "/" || b.mountPoint == "/") {
            return a.mountPoint == "/" && b.mountPoint != "/";
        }
        return engine::nameLess(a.mountPoint, b.mountPoint);
    });
    return volumes;
}

} // namespace fslists
