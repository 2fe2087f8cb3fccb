/*
 * Builds a plain window holding the search controls and connects them to the commands that work on
 * them. A change in the folder list flows on to the file list and the status label, the hidden box
 * sets both lists, and the two buttons call into commands.
 */
#include "SearchRig.h"

namespace testing_support {

namespace {

void name(forms::Control& control, const char* objectName)
{
    control.widget()->setObjectName(QString::fromLatin1(objectName));
}

} // namespace

// The members are built in the header's order: m_drives comes first because drives is moved from,
// and commands last because it is given the finished controls.
SearchRig::SearchRig(engine::ListingSource& source, fslists::DriveTable drives,
                     const std::string& startFolder)
    : m_drives(std::move(drives))
    , fillist(source, startFolder)
    , drvList(this, m_drives, startFolder)
    , dirList(this, source, m_drives, startFolder)
    , txtSearchSpec(this)
    , chkHidden(this, QStringLiteral("Hidden"))
    , cmdSearch(this, QStringLiteral("Search"))
    , cmdStop(this, QStringLiteral("Stop"))
    , lstFoundFiles(this)
    , lblCount(this)
    , lblStatus(this)
    , commands(search::SearchControls{drvList, dirList, fillist, txtSearchSpec, chkHidden, cmdSearch, cmdStop,
                                      lstFoundFiles, lblCount, lblStatus})
{
    name(drvList, "drvList");
    name(dirList, "dirList");
    name(txtSearchSpec, "txtSearchSpec");
    name(chkHidden, "chkHidden");
    name(cmdSearch, "cmdSearch");
    name(cmdStop, "cmdStop");
    name(lstFoundFiles, "lstFoundFiles");
    name(lblCount, "lblCount");
    name(lblStatus, "lblStatus");
    // Apart from each other, so that a click lands on the control it is meant for.
    lstFoundFiles.widget()->setGeometry(0, 40, 300, 200);
    dirList.widget()->setGeometry(300, 40, 200, 200);
    cmdStop.setVisible(false);
    txtSearchSpec.setText("*.*");
    // No change handler is set yet, so the file list gets its first path here by hand.
    fillist.setPath(dirList.path());
    dirList.setChangeHandler([this] {
        fillist.setPath(dirList.path());
        lblStatus.setCaption(dirList.path());
    });
    chkHidden.setClickHandler([this] {
        fillist.setHidden(chkHidden.value() != 0);
        dirList.setHidden(chkHidden.value() != 0);
    });
    cmdSearch.setClickHandler([this] { commands.cmdSearch_Click(); });
    cmdStop.setClickHandler([this] { commands.cmdStop_Click(); });
}

} // namespace testing_support
