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

/** What path names as an item of its folder: a found folder's path (with its last "/") without it. */
std::string_view itemOf(std::string_view path)
{
    return path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
}

/** The folder that holds the file or folder at path: "/" for one of the root. */
std::string_view folderOf(std::string_view path)
{
    path = itemOf(path);
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string_view::npos ? std::string_view("/") : path.substr(0, slash);
}

QDBusMessage fileManagerCall(const QString& method, const QStringList& uris)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), method);
    // The startup id would let the file manager's window take the focus; this program has none to pass.
    call << uris << QString();
    return call;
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
        // A folder is shown as an item of its parent, not opened.
        uris.append(QString::fromLatin1(fileUri(itemOf(path))));
    }
    auto* watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(fileManagerCall(QStringLiteral("ShowItems"), uris),
                        static_cast<int>(engine::tuning::fileManagerPatience.count())),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, paths, failedLater = std::move(failedLater)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                if (finished->isError() && !openFolders(paths) && failedLater) {
                    failedLater(paths);
                }
            });
    return true;
}

bool FileManager::openFolder(const std::string& path)
{
    const QUrl folder = QUrl::fromEncoded(fileUri(path), QUrl::StrictMode);
    if (!m_bus.isConnected()) {
        return m_openFolder(folder);
    }
    auto* watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(
            fileManagerCall(QStringLiteral("ShowFolders"), {QString::fromLatin1(folder.toEncoded())}),
            static_cast<int>(engine::tuning::fileManagerPatience.count())),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, folder](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                if (finished->isError()) {
                    m_openFolder(folder);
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
