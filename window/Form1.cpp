#include "Form1.h"

#include "forms/ErrorRule.h"
#include "forms/MessageBox.h"
#include "forms/TextFitting.h"
#include "forms/Twips.h"
#include "fslists/ReadFailure.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QShortcut>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <optional>

namespace {

// A twip is 1/1440 inch; at 15 to a pixel (96 dpi) the client area is 462 by 280 pixels.
constexpr int clientWidthTwips = 6930;
constexpr int clientHeightTwips = 4200;
// A screen reader hears the count change at most this often while a search runs, not once a file.
constexpr std::chrono::seconds countAnnouncementInterval{3};

// The style hint lets Qt fall back to another sans serif face where Tahoma is not installed. The
// size goes in as a fraction because 8.25 and 9.75 are not whole points.
QFont tahoma(double points, bool bold)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

void name(forms::Control& control, const char* objectName)
{
    control.widget()->setObjectName(QString::fromLatin1(objectName));
}

// A missing folder gets a sentence of its own, any other error the words of readFailure. For
// /srv/docz with /srv shown: "The folder /srv/docz does not exist; showing /srv instead."
std::string startFolderNote(const engine::ReadError& error, const std::string& shown)
{
    const std::string why = error.errnum == ENOENT ? "The folder " + error.path + " does not exist"
                                                   : fslists::readFailure(error).description();
    return why + "; showing " + shown + " instead.";
}

} // namespace

Form1::Form1(engine::ListingSource& source, fslists::DriveTable drives, const std::string& startDirectory,
             Desktop& desktop)
    : m_source(source)
    , m_drives(std::move(drives))
    , fillist(source, startDirectory)
    , lblStatus(this)
    , Frame1(this, QStringLiteral("Enter For Search"))
    , txtSearchSpec(Frame1.inside())
    , cmdSearch(this, QStringLiteral("Search"))
    , cmdStop(this, QStringLiteral("Stop"))
    , Label1(this)
    , lblCount(this)
    , chkHidden(this, QStringLiteral("Hidden"))
    , drvList(this, m_drives, startDirectory)
    , lstFoundFiles(this)
    , dirList(this, source, m_drives, startDirectory, fslists::FolderList::openLater)
    , Text1(this)
    , m_search(search::SearchControls{drvList, dirList, fillist, txtSearchSpec, chkHidden, cmdSearch, cmdStop,
                                      lstFoundFiles, lblCount, lblStatus})
    , m_whileWaiting(lblStatus, m_search)
    , m_sorting(lstFoundFiles, m_search, m_whileWaiting, source)
    , m_filter(lstFoundFiles, lblCount, m_search, m_whileWaiting, source, m_sorting)
    , m_changes(lstFoundFiles, lblCount, source, m_sorting)
    , m_resultActions(lstFoundFiles, desktop, *this, m_sorting, m_changes, m_search, source, m_filter)
    , m_patternRecall(txtSearchSpec)
{
    m_source.setWhileWaiting(&m_whileWaiting);
    fillist.setPath(dirList.path());
    Label1.setCaption("Found :");
    // A result dragged onto the pattern box would put its path into the pattern.
    txtSearchSpec.refuseDroppedFiles();
    lblStatus.elidePathToFit();
    layOutControls();
    connectHandlers();
}

Form1::~Form1()
{
    // The source is only referenced and may outlive the window, while m_whileWaiting goes with it,
    // so the pointer is taken back before the members are destroyed.
    m_source.setWhileWaiting(nullptr);
}

bool Form1::openStartFolder()
{
    const std::optional<engine::ReadError> failed = dirList.openStart();
    // The folder list falls back to an ancestor when the start folder cannot be read, and follows a
    // link given as the start folder: either may lie on another drive.
    fillist.setPath(dirList.path());
    drvList.setDrive(dirList.path());
    if (!failed) {
        return true;
    }
    // A mistyped folder must not pass for its parent, where a search would look at far more.
    if (isVisible()) {
        const std::string note = startFolderNote(*failed, dirList.path());
        if (m_startNoteListener) {
            m_startNoteListener(note);
        }
        forms::MessageBox::show(note);
    }
    return false;
}

void Form1::layOutControls()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Vastro"));
    setWindowIcon(QIcon(QStringLiteral(":/vastro.svg")));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(forms::twipsToPixels(clientWidthTwips), forms::twipsToPixels(clientHeightTwips));
    setFont(tahoma(8.25, true));

    struct Placement {
        forms::Control& control;
        const char* objectName;
        int left, top, width, height;
    };
    const Placement placements[] = {
        {lblStatus, "lblStatus", 240, 120, 60, 240},
        {Frame1, "Frame1", 120, 360, 4815, 735},
        {txtSearchSpec, "txtSearchSpec", 120, 240, 4455, 375},
        {cmdSearch, "cmdSearch", 5040, 600, 1455, 375},
        {cmdStop, "cmdStop", 5040, 600, 1455, 375},
        {Label1, "Label1", 2760, 1200, 705, 240},
        {lblCount, "lblCount", 3600, 1200, 45, 195},
        {chkHidden, "chkHidden", 5160, 1200, 975, 255},
        {drvList, "drvList", 120, 1320, 2415, 315},
        {lstFoundFiles, "lstFoundFiles", 2760, 1560, 4095, 2205},
        {dirList, "dirList", 120, 1800, 2415, 1890},
        {Text1, "Text1", 120, 3840, 6735, 285},
    };
    for (const Placement& placement : placements) {
        name(placement.control, placement.objectName);
        placement.control.setGeometryTwips(placement.left, placement.top, placement.width, placement.height);
    }
    for (forms::Control* control :
         {static_cast<forms::Control*>(&lblStatus), static_cast<forms::Control*>(&txtSearchSpec),
          static_cast<forms::Control*>(&Label1), static_cast<forms::Control*>(&chkHidden)}) {
        control->setFont(tahoma(9.75, true));
    }
    drvList.setFont(tahoma(8.25, false));
    // A stand-in for a missing font may be wider; the check box then grows so that its caption shows whole.
    QWidget* hidden = chkHidden.widget();
    hidden->resize(std::max(hidden->width(), hidden->sizeHint().width()), hidden->height());
    cmdStop.widget()->raise();

    describeControls();

    // The order of the tab indexes; labels and the frame take no focus.
    const forms::Control* tabOrder[] = {&cmdSearch, &lstFoundFiles, &drvList, &dirList,
                                        &chkHidden, &cmdStop,       &Text1,   &txtSearchSpec};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i) {
        QWidget::setTabOrder(tabOrder[i - 1]->widget(), tabOrder[i]->widget());
    }
    cmdSearch.widget()->setFocus(Qt::OtherFocusReason);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

void Form1::describeControls()
{
    // What a screen reader says each control is for; the captions show as they are.
    const struct {
        forms::Control& control;
        const char* name;
        const char* description;
    } spoken[] = {
        {txtSearchSpec, "File name pattern", "Enter searches"},
        {cmdSearch, "Search", ""},
        {cmdStop, "Stop", ""},
        {chkHidden, "Hidden", "Include hidden files and folders"},
        {drvList, "Drive", ""},
        {lstFoundFiles, "Found files", ""},
        {dirList, "Folders", ""},
        {Text1, "Path of the selected file", ""},
    };
    for (const auto& control : spoken) {
        control.control.widget()->setAccessibleName(QString::fromLatin1(control.name));
        control.control.widget()->setAccessibleDescription(QString::fromLatin1(control.description));
    }
    // The pattern box tells what it takes, one example a line, fitted to the screen as tooltips are.
    txtSearchSpec.widget()->setToolTip(forms::toolTipText(
        QCoreApplication::translate("Form1", "Parts split by ';', for example:\n"
                                             "*.c;*.h \u2014 files by name (* any run, ? one character)\n"
                                             "build/ \u2014 folders named build\n"
                                             "!node_modules/ \u2014 not into folders named node_modules\n"
                                             "src/*.c \u2014 .c files in folders named src\n"
                                             "docs/**/*.md \u2014 ** for any number of folders\n"
                                             "/tests/*.py \u2014 a leading / starts at the start folder"),
        txtSearchSpec.widget()->screen()));
    // The count is read with its caption, "Found: 335", as one announcement.
    lblCount.announceAs(QStringLiteral("Found: "), countAnnouncementInterval);
}

void Form1::connectHandlers()
{
    drvList.setChangeHandler([this] { drvList_Change(); });
    dirList.setChangeHandler([this] { dirList_Change(); });
    dirList.setLostFocusHandler([this] { dirList_LostFocus(); });
    txtSearchSpec.setChangeHandler([this] { txtSearchSpec_Change(); });
    txtSearchSpec.setGotFocusHandler([this] { txtSearchSpec_GotFocus(); });
    // Enter in the pattern box searches, as the frame's caption says.
    txtSearchSpec.setEnterHandler([this] { cmdSearch_Click(); });
    chkHidden.setClickHandler([this] { chkHidden_Click(); });
    lstFoundFiles.setClickHandler([this] { lstFoundFiles_Click(); });
    lstFoundFiles.setDblClickHandler([this] { lstFoundFiles_DblClick(); });
    cmdSearch.setClickHandler([this] { cmdSearch_Click(); });
    cmdStop.setClickHandler([this] { m_search.cmdStop_Click(); });
    // A found folder renamed or trashed from the results changes the folder list when it is one of its
    // subfolders; a folder list within it is left to its next move, which reads what is there then.
    m_changes.setFoldersChangedListener([this](const std::string& folder) {
        if (folder == dirList.path()) {
            dirList.refresh();
        }
    });
    // Escape stops a search wherever the focus is; at idle it does nothing, and never closes the window.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_search.searching()) {
            m_search.cmdStop_Click();
        }
    });
    // Ctrl+F and Ctrl+L go to the pattern box with its text selected from anywhere, as in other
    // search windows, so that a new pattern can be typed at once, also during a search.
    auto* toPattern = new QShortcut(this);
    toPattern->setKeys({QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::CTRL | Qt::Key_L)});
    connect(toPattern, &QShortcut::activated, this, [this] {
        txtSearchSpec.setFocus();
        // Already there, the box got no focus to select its text on.
        txtSearchSpec_GotFocus();
    });
}

void Form1::closeEvent(QCloseEvent* event)
{
    m_search.endForClose();
    m_whileWaiting.windowClosed();
    QWidget::closeEvent(event);
}

void Form1::Form_Load()
{
    forms::runHandler(forms::ErrorRule::PlatformDefault, {[this] {
                          cmdStop.setVisible(false);
                      }});
    // The file list takes its pattern from the box, so the text has to be set first.
    forms::runHandler(forms::ErrorRule::EndSilently, {
                                                         [this] { txtSearchSpec.setText("*.*"); },
                                                         [this] { fillist.setPattern(txtSearchSpec.text()); },
                                                         [this] { cmdSearch.setEnabled(true); },
                                                     });
}

void Form1::drvList_Change()
{
    // A drive whose current folder cannot be opened selects the drive of the folder list again, silently.
    forms::runHandler(forms::ErrorRule::OwnHandler, {[this] {
                          dirList.setPath(drvList.drive());
                      }},
                      [this](const forms::RuntimeError&) { drvList.setDrive(dirList.path()); });
}

void Form1::dirList_Change()
{
    forms::runHandler(forms::ErrorRule::PlatformDefault, {
                                                             [this] { followFolderList(); },
                                                             [this] { lblStatus.setCaption(dirList.path()); },
                                                         });
}

void Form1::followFolderList()
{
    // The file list took the folder list's path at its last move, and nothing else set it since: only
    // the names that changed are taken in.
    const bool followedLastMove =
        fillist.pathChanges() == m_fileListChangesThen && dirList.moves() == m_followedMoves + 1;
    fillist.setPath(dirList.path(), followedLastMove ? dirList.sameStartAsBefore() : 0);
    m_followedMoves = dirList.moves();
    m_fileListChangesThen = fillist.pathChanges();
}

// Runs whatever takes the focus away, so a folder that is only highlighted is opened without a
// further key or click.
void Form1::dirList_LostFocus()
{
    dirList.openHighlighted();
}

// Runs while the pattern is still being typed, so a half-typed one can reach the file list; the
// rule here ignores an error from it.
void Form1::txtSearchSpec_Change()
{
    forms::runHandler(forms::ErrorRule::IgnoreEachStep, {[this] {
                          fillist.setPattern(txtSearchSpec.text());
                      }});
}

// Selects the whole pattern, so that typing replaces it. The start is set first because the length
// counts from it: "*.*" gives start 0 and length 3.
void Form1::txtSearchSpec_GotFocus()
{
    forms::runHandler(forms::ErrorRule::PlatformDefault,
                      {
                          [this] { txtSearchSpec.setSelStart(0); },
                          [this] { txtSearchSpec.setSelLength(txtSearchSpec.length()); },
                      });
}

void Form1::cmdSearch_Click()
{
    // A Search during a search is ignored, and so is its pattern.
    if (m_search.searching()) {
        m_search.cmdSearch_Click();
        return;
    }
    m_patternRecall.searched();
    m_search.cmdSearch_Click();
    // A plain word finds only names that are that word, where the user may have meant names that hold it.
    const std::optional<std::string> word = m_search.plainWordFoundNothing();
    if (word && forms::MessageBox::ask("No file is named " + *word + ".\n\nSearch for *" + *word + "*?",
                                       forms::MessageBox::Default::Yes)) {
        txtSearchSpec.setText("*" + *word + "*");
        // Its wildcards make it no plain word: this asks nothing again.
        cmdSearch_Click();
    }
}

void Form1::chkHidden_Click()
{
    forms::runHandler(forms::ErrorRule::PlatformDefault, {[this] {
                          // Any value but 0 counts as ticked. Both lists get the setting before
                          // the refresh, so that the folders read again follow it.
                          const bool hidden = chkHidden.value() != 0;
                          fillist.setHidden(hidden);
                          dirList.setHidden(hidden);
                          // During a search the tick counts from the next folder the walk lists.
                          if (!m_search.searching()) {
                              dirList.refresh();
                          }
                      }});
}

void Form1::lstFoundFiles_Click()
{
    forms::runHandler(forms::ErrorRule::PlatformDefault, {[this] {
                          Text1.setText(lstFoundFiles.text());
                      }});
}

void Form1::lstFoundFiles_DblClick()
{
    forms::runHandler(forms::ErrorRule::OwnHandler, {[this] {
                          m_resultActions.open();
                      }},
                      forms::showDescription);
}
