#include "SystemForm.h"

#include <QAbstractButton>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>

SystemForm::SystemForm(const std::string& startDirectory)
    : m_source(programReader(), engine::ReadAheadThreads::forThisMachine())
    , m_form(m_source,
             fslists::DriveTable::fromSystem(startDirectory,
                                             [this](const std::string& path, std::function<int()> task) {
                                                 return m_source.run(path, std::move(task));
                                             }),
             startDirectory, m_desktop)
{
    m_form.Form_Load();
}

bool SystemForm::showAsAsked(const CommandLine::StartRequest& request)
{
    if (request.pattern) {
        m_form.txtSearchSpec.setText(*request.pattern);
    }
    // Told on standard error too, which stays once the box is closed, and before the box waits.
    m_form.setStartNoteListener(
        [](const std::string& note) { std::fprintf(stderr, "vastro: %s\n", note.c_str()); });
    m_form.show();
    const bool opened = m_form.openStartFolder();
    // Looked up with the window shown and answering: a mount's source may lead into a share that
    // does not answer, and its drive is then shown as not ready.
    if (m_form.isVisible()) {
        m_form.drvList.rereadMounts();
    }
    if (!m_form.isVisible()) {
        return false;
    }
    // Ticked only now, so that the start folder is listed again with its hidden folders, not read
    // before the window shows.
    if (request.hidden) {
        m_form.chkHidden.setValue(1);
    }
    // The folder shown in place of one that could not be opened is not what was asked to be searched.
    if (request.search && opened) {
        QMetaObject::invokeMethod(m_form.cmdSearch.widget(), "click", Qt::QueuedConnection);
    }
    return true;
}

void SystemForm::clickSearch()
{
    static_cast<QAbstractButton*>(m_form.cmdSearch.widget())->click();
}

engine::PosixFolderReader& SystemForm::programReader()
{
    // The reader lives as long as the program: a read stuck on a share that went away may return
    // into it at any time, even as the program ends.
    static engine::PosixFolderReader* const reader = new engine::PosixFolderReader();
    return *reader;
}

std::string SystemForm::currentDirectory()
{
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    return error ? std::string("/") : current.string();
}
