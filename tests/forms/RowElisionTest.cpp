#include "forms/RowElision.h"
#include "RecordingTest.h"
#include "forms/ListBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontInfo>
#include <QProxyStyle>
#include <QStyleOptionViewItem>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A font whose characters, "…" among them, are all as wide, so that a room is told in characters.
QFont cellFont()
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(12);
    // Hinted, each character takes a whole number of pixels.
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

TEST(RowElisionTest, ARowTooNarrowCutsItsFolderFromTheStartAndKeepsItsNameWhole)
{
    const QFont font = cellFont();
    const QFontMetrics metrics(font);
    const int cell = metrics.horizontalAdvance(QLatin1Char('x'));
    if (!QFontInfo(font).fixedPitch() || metrics.horizontalAdvance(QChar(0x2026)) != cell ||
        metrics.horizontalAdvance(QString(40, u'x')) != 40 * cell) {
        GTEST_SKIP() << "no font here has characters all as wide";
    }
    const int room = 40 * cell;
    const std::string longFolder = "/home/ann/projects/vastro/source/forms/"; // 39 characters
    struct Case {
        const char* what;
        std::string folder;
        std::string name;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"a short path shows whole", "/tmp/w/", "a.txt", "/tmp/w/a.txt"},
        {"a path as wide as the room shows whole", "/tmp/w/", std::string(33, 'n'),
         "/tmp/w/nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"},
        {"a long folder gives way to half the room, by whole folder names", longFolder, "a.txt",
         "\u2026/source/forms/a.txt"},
        {"a name wider than half the room keeps the same cut where it fits beside it", longFolder,
         std::string(25, 'n'), "\u2026/source/forms/nnnnnnnnnnnnnnnnnnnnnnnnn"},
        {"a long name beside a short folder cuts it by whole folder names", "/tmp/w/", std::string(35, 'n'),
         "\u2026/w/nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"},
        {"a long name beside a long folder leaves what fits of it", longFolder, std::string(30, 'n'),
         "\u2026/forms/nnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"},
        {"a name that leaves room for no folder name leaves \u2026/", longFolder, std::string(36, 'n'),
         "\u2026/nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"},
        {"a file at the root", "/", "a.txt", "/a.txt"},
    };
    for (const Case& given : cases) {
        const QString shown = forms::RowElision(given.folder, metrics, room).row(given.name);
        EXPECT_EQ(shown, QString::fromUtf8(given.shown)) << given.what;
        EXPECT_LE(metrics.horizontalAdvance(shown), room) << given.what;
    }

    // A last folder name wider than half the room shows as much of its end as fits there.
    const QString wideFolder =
        forms::RowElision("/tmp/" + std::string(30, 'f') + "/", metrics, room).row("a.txt");
    EXPECT_TRUE(wideFolder.startsWith(QString::fromUtf8("\u2026ffffffffffffffff")))
        << wideFolder.toStdString();
    EXPECT_TRUE(wideFolder.endsWith(QStringLiteral("f/a.txt"))) << wideFolder.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(wideFolder), room / 2 + 5 * cell) << wideFolder.toStdString();

    // A name too wide even beside "…/" is cut in its middle, as much of both its ends showing as fits.
    const QString cut =
        forms::RowElision(longFolder, metrics, room).row(std::string(25, 'a') + std::string(25, 'z'));
    EXPECT_TRUE(cut.startsWith(QString::fromUtf8("\u2026/aaaaaaaaaaaaaaa"))) << cut.toStdString();
    EXPECT_TRUE(cut.endsWith(QStringLiteral("zzzzzzzzzzzzzzz"))) << cut.toStdString();
    EXPECT_EQ(cut.count(QChar(0x2026)), 2) << cut.toStdString();
    EXPECT_GE(metrics.horizontalAdvance(cut), room - 2 * cell) << cut.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(cut), room) << cut.toStdString();
}

TEST(RowElisionTest, AFolderThousandsOfFoldersDeepShowsItsEndAsAShortOneDoes)
{
    const QFontMetrics metrics(cellFont());
    const int room = 300;
    std::string deep = "/tmp/top";
    for (int level = 0; level < 5000; ++level) {
        deep += "/dddddddddddddddddddd";
    }
    const std::string end = "/dddddddddddddddddddd/bottom/";
    const QString shown = forms::RowElision(deep + end, metrics, room).row("report.txt");
    EXPECT_EQ(shown, forms::RowElision("/tmp" + end, metrics, room).row("report.txt"));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("/bottom/report.txt"))) << shown.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(shown), room);
}

TEST(RowElisionTest, ItIsMadeForOneFolderInOneRoomAndFont)
{
    const QFontMetrics metrics(cellFont());
    const std::string folder = "/home/ann/projects/";
    const forms::RowElision rows(folder, metrics, 200);
    EXPECT_TRUE(rows.madeFor(folder, metrics, 200));
    EXPECT_FALSE(rows.madeFor("/home/bob/projects/", metrics, 200));
    EXPECT_FALSE(rows.madeFor(folder, metrics, 201));
    QFont larger = cellFont();
    larger.setPixelSize(14);
    EXPECT_FALSE(rows.madeFor(folder, QFontMetrics(larger), 200));
}

// Notes the text of each row of a list that it draws.
class RowRecorder : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        if (const auto* row = qstyleoption_cast<const QStyleOptionViewItem*>(option);
            element == CE_ItemViewItem && row != nullptr) {
            drawn.push_back(row->text);
            // The style keeps this margin on each side of the text inside its text rectangle.
            const int margin = pixelMetric(PM_FocusFrameHMargin, nullptr, widget) + 1;
            const int room = subElementRect(SE_ItemViewItemText, row, widget).width() - 2 * margin;
            allFit = allFit && row->fontMetrics.horizontalAdvance(row->text) <= room;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    mutable std::vector<QString> drawn;
    mutable bool allFit = true;
};

class RowElisionListTest : public testing_support::RecordingTest {};

// Each row of a long folder was cut in the middle of its folder at a place of its own, which the width
// of its name set, so that rows of one folder looked unlike.
TEST_F(RowElisionListTest, TwoRowsOfOneFolderTooLongForTheListShowItCutAlike)
{
    QWidget window;
    window.resize(400, 200);
    forms::ListBox list(&window);
    list.widget()->setGeometry(0, 0, 300, 150);
    const std::string folder = "/home/ann/projects/vastro/source/forms/widgets/painting/";
    list.addItem(folder + "a.txt");
    list.addItem(folder + "report-final.txt");
    auto* view = static_cast<QAbstractItemView*>(list.widget());
    RowRecorder recorder;
    view->setStyle(&recorder);
    window.show();
    QApplication::processEvents();
    recorder.drawn.clear();
    view->grab();
    view->setStyle(nullptr);
    ASSERT_EQ(recorder.drawn.size(), 2U);
    const QString& first = recorder.drawn[0];
    const QString& second = recorder.drawn[1];
    ASSERT_TRUE(first.endsWith(QStringLiteral("/a.txt"))) << first.toStdString();
    ASSERT_TRUE(second.endsWith(QStringLiteral("/report-final.txt"))) << second.toStdString();
    EXPECT_TRUE(first.startsWith(QChar(0x2026))) << first.toStdString();
    EXPECT_EQ(first.chopped(5), second.chopped(16));
    EXPECT_TRUE(recorder.allFit) << "a row is clipped at the list's edge";
    // What a screen reader and the box under the list are given stays whole.
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), QString::fromStdString(folder + "a.txt"));
    EXPECT_EQ(list.list(1), folder + "report-final.txt");
}

} // namespace
