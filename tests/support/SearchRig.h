#pragma once

#include "forms/CheckBox.h"
#include "forms/CommandButton.h"
#include "forms/Label.h"
#include "forms/ListBox.h"
#include "forms/TextBox.h"
#include "fslists/DirListBox.h"
#include "fslists/DriveListBox.h"
#include "fslists/DriveTable.h"
#include "fslists/FileListBox.h"
#include "window/SearchCommands.h"

#include <QWidget>

#include <string>

namespace testing_support {

/**
 * The controls that Search, Stop and the walk work on, in a plain window of their own, wired as
 * the search window wires them: the buttons to the commands, and every change of the folder
 * list's path to the file list. Widgets carry the controls' names.
 */
class SearchRig : public QWidget {
public:
    SearchRig(engine::ListingSource& source, fslists::DriveTable drives, const std::string& startFolder);

private:
    fslists::DriveTable m_drives;

public:
    fslists::FileListBox fillist;
    fslists::DriveListBox drvList;
    fslists::DirListBox dirList;
    forms::TextBox txtSearchSpec;
    forms::CheckBox chkHidden;
    forms::CommandButton cmdSearch;
    forms::CommandButton cmdStop;
    forms::ListBox lstFoundFiles;
    forms::Label lblCount;
    forms::Label lblStatus;
    search::SearchCommands commands;
};

} // namespace testing_support
