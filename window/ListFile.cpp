#include "ListFile.h"

#include "engine/FileChanges.h"

#include <QFile>
#include <QSaveFile>

namespace {

// Large enough that a million entries take a few hundred writes.
constexpr qsizetype flushBytes = 1 << 20;

// What a file of kind is, in plain words, for one that a list may not replace; nullptr for one it may.
const char* refusedKind(engine::FileKind kind)
{
    switch (kind) {
    case engine::FileKind::Folder:
        return "a folder";
    case engine::FileKind::NamedPipe:
        return "a named pipe";
    case engine::FileKind::Socket:
        return "a socket";
    case engine::FileKind::Device:
        return "a device";
    case engine::FileKind::Link:
        return "a loop of links";
    case engine::FileKind::Absent:
    case engine::FileKind::RegularFile:
    case engine::FileKind::Unknown:
        break;
    }
    return nullptr;
}

} // namespace

std::optional<std::string> whyNoListAt(const std::string& path)
{
    const engine::LinkToWrite link = engine::linkAt(path);
    if (link.planted && link.plantedLink == path) {
        return path + " is a link that another user made in a shared folder, leading to " + link.target + ".";
    }
    if (link.planted) {
        return path + " leads through " + link.plantedLink +
               ", a link that another user made in a shared folder, to " + link.target + ".";
    }
    const engine::FileKind kind = engine::kindAt(link.isLink ? link.target : path);
    const char* refused = refusedKind(kind);
    if (refused == nullptr) {
        return std::nullopt;
    }
    // A chain of links longer than the kernel follows, or a folder on the way that is one.
    if (kind == engine::FileKind::Link) {
        return path + (link.isLink ? " is a link that leads" : " leads") +
               " round a loop of links, not to a file.";
    }
    if (link.isLink) {
        return path + " is a link to " + link.target + ", " + refused + ", not a file.";
    }
    return path + " is " + refused + ", not a file.";
}

std::optional<QString> writeListFile(const QString& target, std::size_t count,
                                     const std::function<std::string(std::size_t)>& entryAt)
{
    QSaveFile file(target);
    // Unbuffered, so that every write's failure is seen here: a buffered save file commits a
    // file cut short by a full disk as if all was well.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return file.errorString();
    }
    QByteArray buffer;
    buffer.reserve(flushBytes + 4096);
    // A short write is retried with the rest, which then fails with the reason.
    const auto flush = [&] {
        qsizetype done = 0;
        while (done < buffer.size()) {
            const qint64 written = file.write(buffer.constData() + done, buffer.size() - done);
            if (written <= 0) {
                return false;
            }
            done += static_cast<qsizetype>(written);
        }
        buffer.clear();
        return true;
    };
    for (std::size_t i = 0; i < count; ++i) {
        const std::string entry = entryAt(i);
        buffer.append(entry.data(), static_cast<qsizetype>(entry.size()));
        buffer.append('\n');
        if (buffer.size() >= flushBytes && !flush()) {
            // Cancelling sets its own reason, so the write's is taken first.
            const QString reason = file.errorString();
            file.cancelWriting();
            return reason;
        }
    }
    if (!flush()) {
        return file.errorString();
    }
    // Whatever was put in the target's place while the list was written is judged again here. What
    // is put there between this look and the rename that follows is still replaced: only a user who
    // may write the target's folder can put it there, and that user could as well replace the list.
    if (const std::optional<std::string> refused = whyNoListAt(QFile::encodeName(target).toStdString())) {
        file.cancelWriting();
        return QString::fromStdString(*refused);
    }
    if (!file.commit()) {
        return file.errorString();
    }
    return std::nullopt;
}
