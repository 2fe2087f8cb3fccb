#include "FormTest.h"
#include "forms/MessageBox.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QPalette>
#include <QRegion>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace {

// Collects the parts of a widget painted from now on.
struct PaintedRegion : QObject {
    explicit PaintedRegion(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            region += static_cast<QPaintEvent*>(event)->region();
        }
        return QObject::eventFilter(watched, event);
    }
    QRegion region;
};

class FolderListTest : public testing_support::FormTest {
protected:
    QAbstractItemView* folders() const { return widget<QAbstractItemView>("dirList"); }

    /** The path of a folder of the tree relative to the tree's own folder, as start takes it. */
    std::string relative(const std::string& path) const { return path.substr(m_tree.path().size() + 1); }

    /**
     * Checks that the current folder's row shows whole in the folder list: inside the viewport from
     * top to bottom, and with its icon and its whole name painted clear of the viewport's left and
     * right edges.
     */
    void expectCurrentFolderInView(const std::string& when) const
    {
        pump();
        const QAbstractItemView* view = folders();
        const std::string& path = m_form->dirList.path();
        // Below the root, the rows of the root and of the folders above the current one come first.
        const QModelIndex current =
            view->model()->index(static_cast<int>(std::count(path.begin(), path.end(), '/')), 0);
        ASSERT_EQ(current.data().toString().toStdString(), path.substr(path.rfind('/') + 1)) << when;
        const QRect row = view->visualRect(current);
        const QRect viewport = view->viewport()->rect();
        EXPECT_GE(row.top(), viewport.top()) << when;
        EXPECT_LE(row.bottom(), viewport.bottom()) << when;

        const QRect ink = inkOf(row.intersected(viewport));
        ASSERT_FALSE(ink.isEmpty()) << when << ": nothing of the row is painted in view";
        EXPECT_GT(ink.left(), viewport.left()) << when;
        EXPECT_LT(ink.right(), viewport.right()) << when;
        // A name cut short at the row's end is painted shorter, with an ellipsis.
        EXPECT_GT(ink.width(), QFontMetrics(view->font()).horizontalAdvance(current.data().toString()))
            << when;
    }

private:
    // What is painted in a part of the viewport other than its background and the highlight: icons
    // and text.
    QRect inkOf(const QRect& area) const
    {
        const QAbstractItemView* view = folders();
        const QImage image = view->viewport()->grab().toImage();
        const QPalette& palette = view->palette();
        const QRgb plain[] = {palette.color(QPalette::Base).rgb(),
                              palette.color(QPalette::Active, QPalette::Highlight).rgb(),
                              palette.color(QPalette::Inactive, QPalette::Highlight).rgb()};
        QRect ink;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                if (std::find(std::begin(plain), std::end(plain), image.pixel(x, y)) == std::end(plain)) {
                    ink |= QRect(x, y, 1, 1);
                }
            }
        }
        return ink;
    }
};

// A double click on the partly shown bottom row opened nothing: its first click scrolled that row up
// into view, and the second click then fell on the folder below it.
TEST_F(FolderListTest, ADoubleClickOpensTheFolderItsFirstClickWasOn)
{
    for (char letter = 'A'; letter <= 'L'; ++letter) {
        m_tree.folder(std::string("Work/Folder ") + letter);
    }
    start();
    QAbstractItemView* view = folders();
    const int bottom = view->viewport()->rect().bottom();
    int row = 0;
    while (view->visualRect(view->model()->index(row, 0)).bottom() <= bottom) {
        ++row;
    }
    const QModelIndex partlyShown = view->model()->index(row, 0);
    const QRect shown = view->visualRect(partlyShown).intersected(view->viewport()->rect());
    ASSERT_FALSE(shown.isEmpty());
    const QString name = partlyShown.data().toString();

    const QPoint pointer = shown.center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pointer);
    pump();
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, pointer);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, pointer);
    pump();
    EXPECT_EQ(m_form->dirList.path(), m_tree.path("Work/" + name.toStdString()));
    EXPECT_EQ(widget<QLabel>("lblStatus")->text(), QString::fromStdString(m_form->dirList.path()));
}

// Started 200 folders down, the list looked empty: the indentation put the current folder's row
// right of the view, and the list never scrolled sideways to it.
TEST_F(FolderListTest, TheCurrentFolderIsInViewAfterEachChangeOfFolder)
{
    const std::string deep = m_tree.chain("Work", "d", 200);
    for (const char* name :
         {"first", "second", "third", "fourth", "fifth", "sixth", "seventh", "longer name"}) {
        m_tree.file(relative(deep) + "/" + name + "/found.txt");
    }
    // A subfolder that is narrower than its folder's row, though indented one step further.
    m_tree.folder(relative(deep) + "/longer name/x");
    Form1& form = start(relative(deep));
    expectCurrentFolderInView("started 200 folders down");

    form.dirList.setPath(m_tree.path("Work"));
    expectCurrentFolderInView("near the top");
    form.dirList.setPath(deep + "/longer name");
    expectCurrentFolderInView("down from near the top");
    form.dirList.setPath(deep);
    expectCurrentFolderInView("one folder up");
    clickSearch();
    ASSERT_EQ(results().size(), 8U);
    expectCurrentFolderInView("after a search, which walked down and back");
}

TEST_F(FolderListTest, TheFolderListShowsAFocusFrameWhileItHasTheFocus)
{
    start();
    const QColor highlight = folders()->palette().color(QPalette::Highlight);
    const auto frameColour = [&] {
        return folders()->grab().toImage().pixelColor(0, folders()->height() / 2);
    };
    folders()->setFocus();
    pump();
    EXPECT_EQ(frameColour(), highlight);
    widget("Text1")->setFocus();
    pump();
    EXPECT_NE(frameColour(), highlight);
}

TEST_F(FolderListTest, AControlCharacterInAFolderNameShowsAsASymbol)
{
    m_tree.folder("Work/new\nline");
    start();
    EXPECT_EQ(
        folders()->model()->index(rowOf("dirList", QStringLiteral("new\u240Aline")), 0).data().toString(),
        QStringLiteral("new\u240Aline"));
}

TEST_F(FolderListTest, ADoubleClickOnAFolderThatCannotBeOpenedLeavesOnlyTheCurrentFolderHighlighted)
{
    m_tree.folder("Work/Locked");
    m_reader.failOn(m_tree.path("Work/Locked"), EACCES);
    Form1& form = start();
    const QRect locked =
        folders()->visualRect(folders()->model()->index(rowOf("dirList", QStringLiteral("Locked")), 0));
    QTest::mouseClick(folders()->viewport(), Qt::LeftButton, {}, locked.center());
    pump();
    // What is painted after the double click: the row left highlighted must be painted again.
    PaintedRegion painted(folders()->viewport());
    QTest::mouseDClick(folders()->viewport(), Qt::LeftButton, {}, locked.center());
    pump();
    // Repaints come when the window asks for them, a few milliseconds on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return painted.region.contains(locked); }, 1000))
        << "the row of the folder that could not be opened is never painted again, so it still shows "
           "highlighted";
    EXPECT_EQ(forms::MessageBox::takeShown(),
              std::vector<std::string>{"Permission denied: " + m_tree.path("Work/Locked")});
    EXPECT_EQ(form.dirList.path(), m_tree.path("Work"));
    EXPECT_EQ(folders()->selectionModel()->selectedRows(),
              QModelIndexList{folders()->model()->index(rowOf("dirList", QStringLiteral("Work")), 0)});
}

} // namespace
