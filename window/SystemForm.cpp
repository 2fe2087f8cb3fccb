#include "SystemForm.h"

#include <QAbstractButton>

#include <filesystem>
#include <system_error>

namespace {

// The reader lives as long as the program: a read stuck on a share that went away may return
// into it at any time, even as the program ends.
engine::PosixFolderReader& programReader()
{
    static engine::PosixFolderReader* const reader = new engine::PosixFolderReader();
    return *reader;
}

} // namespace

SystemForm::SystemForm(const std::string& startDirectory)
    : SystemForm(fslists::DriveTable::fromSystem(startDirectory), startDirectory)
{
}

SystemForm::SystemForm(fslists::DriveTable drives, const std::string& startDirectory)
    : m_source(programReader(), engine::ReadAheadThreads::forThisMachine())
    , m_form(m_source, std::move(drives), startDirectory, m_desktop)
{
    m_form.Form_Load();
}

bool SystemForm::showAndOpenStartFolder()
{
    m_form.show();
    m_form.openStartFolder();
    return m_form.isVisible();
}

bool SystemForm::showAsAsked(const CommandLine::StartRequest& request)
{
    if (request.pattern) {
        m_form.txtSearchSpec.setText(*request.pattern);
    }
    if (!showAndOpenStartFolder()) {
        return false;
    }
    // Ticked only now, so that the start folder is listed again with its hidden folders, not read
    // before the window shows.
    if (request.hidden) {
        m_form.chkHidden.setValue(1);
    }
    if (request.search) {
        QMetaObject::invokeMethod(m_form.cmdSearch.widget(), "click", Qt::QueuedConnection);
    }
    return true;
}

void SystemForm::clickSearch()
{
    static_cast<QAbstractButton*>(m_form.cmdSearch.widget())->click();
}

std::string SystemForm::currentDirectory()
{
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    return error ? std::string("/") : current.string();
}
