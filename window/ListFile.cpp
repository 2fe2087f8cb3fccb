#include "ListFile.h"

#include <QSaveFile>

namespace {

// Large enough that a million entries take a few hundred writes.
constexpr qsizetype flushBytes = 1 << 20;

} // namespace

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
    if (!flush() || !file.commit()) {
        return file.errorString();
    }
    return std::nullopt;
}
