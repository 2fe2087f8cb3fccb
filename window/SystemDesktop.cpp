/*
 * Carries out what the window asks of the desktop by passing each request on: folders and showing
 * files go to the file manager, other files to Qt's URL opener, and choosing programs to GIO. The
 * file manager is the only state, made once with the session bus and a function that opens a
 * folder's URL.
 */
#include "SystemDesktop.h"

#include "FileUris.h"
#include "GioApplications.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QUrl>

#include <utility>

SystemDesktop::SystemDesktop()
    : m_fileManager(QDBusConnection::sessionBus(),
                    [](const QUrl& folder) { return QDesktopServices::openUrl(folder); })
{
}

// A trailing slash is what marks a path as a folder here; the length test leaves "/" itself to the
// URL opener.
bool SystemDesktop::openFile(const std::string& path)
{
    // A found folder opens in the file manager, as a folder: a type told by its name could be a file's.
    if (path.size() > 1 && path.back() == '/') {
        return m_fileManager.openFolder(path);
    }
    // The URI is parsed as already encoded, and StrictMode keeps Qt from mending a malformed one.
    return QDesktopServices::openUrl(QUrl::fromEncoded(fileUri(path), QUrl::StrictMode));
}

bool SystemDesktop::showInFolder(const std::vector<std::string>& paths, ShowFailed failedLater)
{
    return m_fileManager.showItems(paths, std::move(failedLater));
}

std::optional<QString> SystemDesktop::askSaveTarget(QWidget& parent)
{
    const QString target = QFileDialog::getSaveFileName(&parent, QObject::tr("Save list"),
                                                        QDir::home().filePath(QStringLiteral("found.txt")),
                                                        QObject::tr("Text files (*.txt);;All files (*)"));
    // Qt returns an empty name when the user cancels the dialog.
    if (target.isEmpty()) {
        return std::nullopt;
    }
    return target;
}

std::vector<Desktop::Application> SystemDesktop::applicationsFor(const std::string& path,
                                                                 const FirstBytes& firstBytes)
{
    return gio_applications::applicationsFor(path, firstBytes);
}

bool SystemDesktop::openWith(const std::string& applicationId, const std::vector<std::string>& paths,
                             std::string& whyNot)
{
    return gio_applications::openWith(applicationId, paths, whyNot);
}
