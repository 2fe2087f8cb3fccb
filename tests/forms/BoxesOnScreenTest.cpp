#include "RecordingTest.h"
#include "forms/InputBox.h"
#include "forms/Label.h"
#include "forms/ListBox.h"
#include "forms/MessageBox.h"
#include "forms/TextCodec.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// A path of length characters (at least that of its two ends) under one start folder and ending in
// one file name, so that both can be looked for in what a box shows.
std::string pathOfLength(std::size_t length)
{
    const std::string start = "/tmp/start-of-path";
    const std::string name = "/report-2027.txt";
    std::string path = start;
    for (int folder = 0; path.size() + name.size() < length; ++folder) {
        path += "/folder-" + std::to_string(folder);
    }
    if (path.size() + name.size() > length && path.size() > start.size()) {
        path.resize(std::max(length - name.size(), path.rfind('/') + 2));
    }
    return path + name;
}

// A path through folders folders of a name a user may well give one.
std::string pathThroughFolders(int folders)
{
    std::string path = "/tmp/start-of-path";
    for (int folder = 0; folder < folders; ++folder) {
        path += "/Projects and notes " + std::to_string(folder);
    }
    return path + "/report-2027.txt";
}

// The error a rename gives for a name too long, as long in all as length characters.
std::string renameErrorOfLength(std::size_t length)
{
    const std::string path = pathOfLength(length / 2);
    const std::string error = ": File name too long.";
    const std::string lead = path + " could not be renamed to ";
    return lead + std::string(length - lead.size() - error.size(), 'n') + error;
}

struct TextCase {
    const char* what;
    std::string text;
};

std::vector<TextCase> textCases()
{
    return {
        {"a short path", pathOfLength(40)},
        {"a path of 275 characters", pathOfLength(275)},
        {"a path of 10,000 characters", pathOfLength(10'000)},
        {"a path through 200 folders with blanks in their names", pathThroughFolders(200)},
        // Boxes and tooltips took such a name for markup, showed it otherwise and wrapped it anew.
        {"a path with a name that looks like markup", "/tmp/start-of-path/<b>bold</b>" + pathOfLength(200)}};
}

QScreen* screen()
{
    return QGuiApplication::primaryScreen();
}

// Checks that the window a box or a tooltip is in lies on the screen with every button of it, and that its
// labels show whole what they hold: nothing cut at an edge.
void expectOnScreen(const QWidget* window, const std::string& what)
{
    const QRect room = screen()->availableGeometry();
    EXPECT_TRUE(room.contains(window->frameGeometry()))
        << what << ": " << window->frameGeometry().width() << "x" << window->frameGeometry().height()
        << " at " << window->x() << "," << window->y() << " on a screen of " << room.width() << "x"
        << room.height();
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->isVisible()) {
            const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
            EXPECT_TRUE(room.contains(onScreen)) << what << ": the button " << button->text().toStdString();
        }
    }
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty()) {
            const QSize needed = label->wordWrap() ? QSize(label->minimumSizeHint().width(),
                                                           label->heightForWidth(label->width()))
                                                   : label->sizeHint();
            EXPECT_LE(needed.width(), label->width()) << what << ": its text is cut at the right";
            EXPECT_LE(needed.height(), label->height()) << what << ": its text is cut at the bottom";
        }
    }
}

// The text a label shows: its text, or what its text shows as rich text.
QString shownText(const QLabel* label)
{
    const Qt::TextFormat format = label->textFormat();
    if (format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(label->text()))) {
        QTextDocument document;
        document.setHtml(label->text());
        return document.toPlainText();
    }
    return label->text();
}

// The text a window shows in its labels, in order.
QString shownText(const QWidget* window)
{
    QString shown;
    if (const auto* label = qobject_cast<const QLabel*>(window)) {
        shown = shownText(label);
    }
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (label->isVisible()) {
            shown += shownText(label) + u'\n';
        }
    }
    return shown;
}

// Checks that text, as shown, keeps the start of the path and its file name, each on one line, and
// shows a name that looks like markup as it is.
void expectPathEnds(const QString& shown, const std::string& what)
{
    if (what.find("markup") != std::string::npos) {
        EXPECT_TRUE(shown.contains(QStringLiteral("<b>bold</b>"))) << what << ": " << shown.toStdString();
    }
    EXPECT_TRUE(shown.contains(QStringLiteral("/tmp/start-of-path"))) << what << ": " << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("report-2027.txt"))) << what << ": " << shown.toStdString();
}

// Runs open, which opens a modal box, and inspect on the box once it is shown; inspect closes it.
void withBox(const std::function<void()>& open, const std::function<void(QDialog* box)>& inspect)
{
    bool inspected = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (box != nullptr && box->isVisible() && !inspected) {
            inspected = true;
            inspect(box);
            if (box->isVisible()) {
                box->reject();
            }
        }
    });
    watch.start();
    open();
    EXPECT_TRUE(inspected) << "no box was shown";
}

QAbstractButton* buttonOf(QDialog* box, const QString& text)
{
    for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
        if (button->text().remove(u'&') == text) {
            return button;
        }
    }
    return nullptr;
}

class BoxesOnScreenTest : public testing_support::RecordingTest {
protected:
    void SetUp() override
    {
        RecordingTest::SetUp();
        forms::MessageBox::answerAutomatically(false);
    }
    void TearDown() override
    {
        forms::MessageBox::answerAutomatically();
        RecordingTest::TearDown();
    }
};

// Message boxes grew as wide as their longest path and as tall as its lines wrapped anywhere, with OK off
// the screen and the end of the message cut at the box's edge.
TEST_F(BoxesOnScreenTest, AMessageBoxFitsTheScreenAndKeepsTheStartAndNameOfItsPathAndItsWholeTextInItsDetails)
{
    struct MessageCase {
        std::string what;
        std::string text;
        std::string details;
        QString ending;
    };
    const QString renameEnding = QStringLiteral("File name too long.");
    std::vector<MessageCase> cases;
    for (const TextCase& row : textCases()) {
        cases.push_back({row.what,
                         row.text + " could not be renamed to report.txt: File name too long.",
                         {},
                         renameEnding});
    }
    cases.push_back({"a rename error of 300 characters", renameErrorOfLength(300), {}, renameEnding});
    std::string failures = "These files could not be moved to the trash and stay where they are:\n";
    for (int file = 0; file < 1000; ++file) {
        failures += "\n" + pathOfLength(100) + ": Permission denied";
    }
    cases.push_back({"a list of a thousand paths", failures, {}, QStringLiteral("Permission denied")});
    cases.push_back({"a path of 10,000 characters with details of its own",
                     pathOfLength(10'000) + " could not be read.", "Ask the owner of the folder.",
                     QStringLiteral("could not be read.")});
    for (const MessageCase& row : cases) {
        withBox([&] { forms::MessageBox::show(row.text, row.details); },
                [&](QDialog* box) {
                    expectOnScreen(box, row.what);
                    QString shown = shownText(box);
                    expectPathEnds(shown, row.what);
                    EXPECT_TRUE(QString(shown).replace(u'\n', u' ').contains(row.ending))
                        << row.what << ": " << shown.toStdString();
                    QString wholeDetails = forms::displayText(row.text);
                    if (!row.details.empty()) {
                        wholeDetails += QStringLiteral("\n\n") + forms::displayText(row.details);
                    }
                    if (QAbstractButton* details = buttonOf(box, QStringLiteral("Show Details..."))) {
                        EXPECT_TRUE(shown.contains(QChar(0x2026)))
                            << row.what << ": details, yet nothing elided";
                        QTest::mouseClick(details, Qt::LeftButton);
                        QApplication::processEvents();
                        expectOnScreen(box, row.what + ", its details shown");
                        auto* detailsText = box->findChild<QTextEdit*>();
                        ASSERT_NE(detailsText, nullptr);
                        EXPECT_EQ(detailsText->toPlainText(), wholeDetails) << row.what;
                    } else {
                        EXPECT_EQ(shown.remove(u'\n').remove(u' '),
                                  forms::displayText(row.text).remove(u' ').remove(u'\n'))
                            << row.what << ": shown in part with no details";
                    }
                    QTest::mouseClick(buttonOf(box, QStringLiteral("OK")), Qt::LeftButton);
                });
        EXPECT_EQ(forms::MessageBox::takeShown(), std::vector<std::string>{}) << row.what;
    }
}

// A question about a long path grew as tall as the path wrapped anywhere, with Yes and No off the screen.
TEST_F(BoxesOnScreenTest, AQuestionFitsTheScreenWithItsButtons)
{
    for (const TextCase& row : textCases()) {
        bool answer = true;
        withBox([&] { answer = forms::MessageBox::ask(row.text + " is a link to itself. Save over it?"); },
                [&](QDialog* box) {
                    expectOnScreen(box, row.what);
                    expectPathEnds(shownText(box), row.what);
                    QTest::mouseClick(buttonOf(box, QStringLiteral("No")), Qt::LeftButton);
                });
        EXPECT_FALSE(answer) << row.what;
    }
}

// The rename box grew as wide as the prompt's path, off the screen with OK and Cancel.
TEST_F(BoxesOnScreenTest, AnInputBoxFitsTheScreenAndItsFieldHoldsTheWholeName)
{
    for (const TextCase& row : textCases()) {
        const std::string name = row.text.substr(row.text.rfind('/') + 1);
        std::optional<std::string> answer;
        withBox([&] { answer = forms::InputBox::edit("New name for " + row.text + ":", name, 0, 6); },
                [&](QDialog* box) {
                    expectOnScreen(box, row.what);
                    expectPathEnds(shownText(box), row.what);
                    auto* field = box->findChild<QLineEdit*>(QStringLiteral("inputLine"));
                    ASSERT_NE(field, nullptr);
                    EXPECT_EQ(field->text().toStdString(), name);
                    QTest::mouseClick(buttonOf(box, QStringLiteral("OK")), Qt::LeftButton);
                });
        EXPECT_EQ(answer, name) << row.what;
    }
}

// The tooltip of a deep path wrapped it over more lines than the screen is tall.
TEST_F(BoxesOnScreenTest, TooltipsOfAListAndOfALabelFitTheScreenAndKeepTheStartAndNameOfTheirPath)
{
    QWidget window;
    window.resize(400, 300);
    forms::ListBox list(&window);
    list.widget()->setGeometry(0, 0, 400, 200);
    forms::Label label(&window);
    label.elidePathToFit();
    label.widget()->move(8, 250);
    window.show();
    list.setToolTipMaker([](const std::string& entry) {
        return forms::visibleText(entry) + QStringLiteral("\nSize: 1 byte");
    });
    for (const TextCase& row : textCases()) {
        list.clear();
        list.addItem(row.text);
        label.setCaption(row.text);
        QApplication::processEvents();
        const auto* view = static_cast<const QAbstractItemView*>(list.widget());
        const std::vector<std::pair<std::string, QWidget*>> tipped = {
            {std::string(row.what) + ", in a list", view->viewport()},
            {std::string(row.what) + ", in a label", label.widget()}};
        for (const auto& [what, widget] : tipped) {
            QToolTip::hideText();
            const QPoint at(10, 5);
            QHelpEvent ask(QEvent::ToolTip, at, widget->mapToGlobal(at));
            QApplication::sendEvent(widget, &ask);
            ASSERT_TRUE(QToolTip::isVisible()) << what;
            QWidget* tip = nullptr;
            for (QWidget* shown : QApplication::topLevelWidgets()) {
                if (shown->inherits("QTipLabel") && shown->isVisible()) {
                    tip = shown;
                }
            }
            ASSERT_NE(tip, nullptr) << what;
            expectOnScreen(tip, what);
            expectPathEnds(shownText(tip), what);
        }
    }
    QToolTip::hideText();
}

} // namespace
