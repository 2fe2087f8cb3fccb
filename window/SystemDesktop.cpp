#include "SystemDesktop.h"

#include "FileUris.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QUrl>

SystemDesktop::SystemDesktop()
    : m_fileManager(QDBusConnection::sessionBus(),
                    [](const QUrl& folder) { QDesktopServices::openUrl(folder); })
{
}

bool SystemDesktop::openFile(const std::string& path)
{
    return QDesktopServices::openUrl(QUrl::fromEncoded(fileUri(path), QUrl::StrictMode));
}

void SystemDesktop::showInFolder(const std::vector<std::string>& paths)
{
    m_fileManager.showItems(paths);
}

std::optional<QString> SystemDesktop::askSaveTarget(QWidget& parent)
{
    const QString target = QFileDialog::getSaveFileName(&parent, QObject::tr("Save list"),
                                                        QDir::home().filePath(QStringLiteral("found.txt")),
                                                        QObject::tr("Text files (*.txt);;All files (*)"));
    if (target.isEmpty()) {
        return std::nullopt;
    }
    return target;
}
