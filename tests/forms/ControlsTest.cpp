#include "QtPrinters.h"
#include "RecordingTest.h"
#include "forms/CheckBox.h"
#include "forms/CommandButton.h"
#include "forms/Label.h"
#include "forms/ListBox.h"
#include "forms/RuntimeError.h"
#include "forms/TextBox.h"
#include "forms/Twips.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace {

class ControlsTest : public testing_support::RecordingTest {
protected:
    void SetUp() override
    {
        RecordingTest::SetUp();
        m_window.resize(400, 300);
        m_window.show();
    }

    static void pump() { QApplication::processEvents(); }

    QWidget m_window;
};

TEST(TwipsTest, FifteenTwipsMakeOnePixel)
{
    EXPECT_EQ(forms::twipsToPixels(6930), 462);
    EXPECT_EQ(forms::twipsToPixels(4200), 280);
    EXPECT_EQ(forms::twipsRect(120, 3840, 6735, 285), QRect(8, 256, 449, 19));
}

TEST_F(ControlsTest, ALabelShowsItsLatestCaptionOnceTheEventLoopRuns)
{
    forms::Label label(&m_window);
    auto* shown = static_cast<QLabel*>(label.widget());
    for (int count = 1; count <= 1000; ++count) {
        label.setCaption(" " + std::to_string(count));
    }
    EXPECT_EQ(label.caption(), " 1000");
    EXPECT_NE(shown->text(), QStringLiteral(" 1000"));
    pump();
    EXPECT_EQ(shown->text(), QStringLiteral(" 1000"));
    EXPECT_EQ(shown->size(), shown->sizeHint());
}

TEST_F(ControlsTest, AHiddenControlHidesItsWidgetAndShowsItAgain)
{
    forms::CommandButton button(&m_window, QStringLiteral("Stop"));
    pump();
    button.setVisible(false);
    pump();
    EXPECT_FALSE(button.widget()->isVisible());
    button.setVisible(true);
    pump();
    EXPECT_TRUE(button.widget()->isVisible());
}

TEST_F(ControlsTest, ATextBoxRaisesChangeForEveryEditByTheUserOrTheProgram)
{
    forms::TextBox box(&m_window);
    std::vector<std::string> seen;
    box.setChangeHandler([&] { seen.push_back(box.text()); });
    box.setText("*.*");
    box.setText("*.*");
    pump();
    box.widget()->setFocus();
    QTest::keyClick(box.widget(), Qt::Key_End);
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("é"));
    QApplication::sendEvent(box.widget(), &typed);
    QTest::keyClick(box.widget(), Qt::Key_Backspace);
    EXPECT_EQ(seen, (std::vector<std::string>{"*.*", "*.*é", "*.*"}));
}

TEST_F(ControlsTest, ATextBoxSelectionReachesTheWidget)
{
    forms::TextBox box(&m_window);
    box.setText("résumé.*");
    box.setSelStart(0);
    box.setSelLength(100);
    pump();
    EXPECT_EQ(box.selLength(), 8);
    EXPECT_EQ(static_cast<QLineEdit*>(box.widget())->selectedText(), QStringLiteral("résumé.*"));
}

TEST_F(ControlsTest, ACheckBoxClickTogglesItsValueAndRaisesClick)
{
    forms::CheckBox box(&m_window, QStringLiteral("Hidden"));
    int clicks = 0;
    box.setClickHandler([&] { ++clicks; });
    pump();
    QTest::mouseClick(box.widget(), Qt::LeftButton, {}, QPoint(5, box.widget()->height() / 2));
    EXPECT_EQ(box.value(), 1);
    EXPECT_EQ(clicks, 1);
    box.setValue(0);
    EXPECT_EQ(clicks, 2);
    EXPECT_THROW(box.setValue(2), forms::RuntimeError);
}

TEST_F(ControlsTest, AFullListBoxRaisesErrorSevenAndKeepsItsEntries)
{
    forms::ListBox list(&m_window);
    list.setCapacity(2);
    list.addItem("/a/1");
    list.addItem(std::string("/a/caf\xe9", 7));
    try {
        list.addItem("/a/3");
        FAIL() << "a full list took one more entry";
    } catch (const forms::RuntimeError& error) {
        EXPECT_EQ(error.number(), 7);
    }
    ASSERT_EQ(list.listCount(), 2);
    EXPECT_EQ(list.list(0), "/a/1");
    EXPECT_EQ(list.list(1), std::string("/a/caf\xe9", 7));
    EXPECT_THROW(list.list(2), forms::RuntimeError);
}

TEST_F(ControlsTest, AListBoxShowsItsEntriesAndAClickHighlightsOne)
{
    forms::ListBox list(&m_window);
    list.widget()->setGeometry(0, 0, 300, 200);
    std::vector<std::string> clicked;
    list.setClickHandler([&] { clicked.push_back(list.text()); });
    for (const char* entry : {"/w/alpha.txt", "/w/beta.txt", "/w/gamma.txt"}) {
        list.addItem(entry);
    }
    pump();
    auto* view = static_cast<QAbstractItemView*>(list.widget());
    ASSERT_EQ(view->model()->rowCount(), 3);
    EXPECT_EQ(view->model()->index(1, 0).data().toString(), QStringLiteral("/w/beta.txt"));

    const QRect second = view->visualRect(view->model()->index(1, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(list.listIndex(), 1);
    EXPECT_EQ(clicked, (std::vector<std::string>{"/w/beta.txt", "/w/beta.txt"}));

    list.clear();
    pump();
    EXPECT_EQ(view->model()->rowCount(), 0);
    EXPECT_EQ(list.listIndex(), -1);
    EXPECT_EQ(list.text(), "");
}

} // namespace
