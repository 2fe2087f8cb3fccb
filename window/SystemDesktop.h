#pragma once

#include "Desktop.h"
#include "FileManager.h"

/**
 * The desktop of the session the program runs in: files open through the desktop's own
 * mechanism (xdg-open or the portal), the file manager is asked over the session bus, the
 * programs for a file's type come from GIO, and the save target comes from a file dialog.
 */
class SystemDesktop : public Desktop {
public:
    SystemDesktop();

    bool openFile(const std::string& path) override;
    bool showInFolder(const std::vector<std::string>& paths, ShowFailed failedLater) override;
    std::optional<QString> askSaveTarget(QWidget& parent) override;
    std::vector<Application> applicationsFor(const std::string& path, const FirstBytes& firstBytes) override;
    bool openWith(const std::string& applicationId, const std::vector<std::string>& paths,
                  std::string& whyNot) override;

private:
    FileManager m_fileManager;
};
