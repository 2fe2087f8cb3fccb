#include "FileManager.h"

#include "FileUris.h"
#include "engine/Tuning.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QString>
#include <QStringList>

#include <string_view>
#include <unordered_set>
#include <utility>

namespace {

/** The folder that holds the file at path: "/" for a file of the root. */
std::string_view folderOf(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string_view::npos ? std::string_view("/") : path.substr(0, slash);
}

} // namespace

FileManager::FileManager(QDBusConnection bus, FolderOpener openFolder, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_openFolder(std::move(openFolder))
{
}

bool FileManager::showItems(const std::vector<std::string>& paths, Failure failedLater)
{
    if (paths.empty()) {
        return true;
    }
    // Without a bus the call would never finish, so no error would ever arrive.
    if (!m_bus.isConnected()) {
        return openFolders(paths);
    }
    QStringList uris;
    uris.reserve(static_cast<qsizetype>(paths.size()));
    for (const std::string& path : paths) {
        uris.append(QString::fromLatin1(fileUri(path)));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // The startup id would let the file manager's window take the focus; this program has none to pass.
    call << uris << QString();
    auto* watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(call, static_cast<int>(engine::tuning::fileManagerPatience.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, paths, failedLater = std::move(failedLater)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                if (finished->isError() && !openFolders(paths) && failedLater) {
                    failedLater(paths);
                }
            });
    return true;
}

bool FileManager::openFolders(const std::vector<std::string>& paths) const
{
    bool allOpened = true;
    std::unordered_set<std::string_view> opened;
    for (const std::string& path : paths) {
        const std::string_view folder = folderOf(path);
        if (opened.insert(folder).second &&
            !m_openFolder(QUrl::fromEncoded(fileUri(folder), QUrl::StrictMode))) {
            allOpened = false;
        }
    }
    return allOpened;
}
