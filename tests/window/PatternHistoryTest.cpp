/*
 * Checks the recall of earlier search patterns twice: first on PatternHistory alone, stepped
 * through a table, then through the pattern box of the window with real keys. In both, Up goes to
 * older patterns, and Down comes back to the unfinished text that stood there before the first Up.
 */
#include "window/PatternHistory.h"
#include "FormTest.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(PatternHistoryTest, UpStepsToOlderPatternsAndDownBackToWhatWasTyped)
{
    PatternHistory history;
    // With nothing searched yet there is no pattern to give, and nullopt means that the box keeps
    // its text.
    EXPECT_EQ(history.older("typed"), std::nullopt);
    EXPECT_EQ(history.newer(), std::nullopt);
    // A pattern equal to the one just before it is not stored again, but an older repeat is: the
    // history becomes "*.c", "*.h", "*.c".
    for (const char* searched : {"*.c", "*.h", "*.h", "*.c"}) {
        history.add(searched);
    }
    // Each step: 'u' is Up with the box holding its text, 'd' is Down, 'e' an edit leaving its text.
    const struct {
        char step;
        std::string text;
        std::optional<std::string> shown;
    } steps[] = {
        {'d', "draft", std::nullopt}, {'u', "draft", "*.c"},        {'u', "*.c", "*.h"},
        {'u', "*.h", "*.c"},          {'u', "*.c", std::nullopt},   {'d', "*.c", "*.h"},
        {'d', "*.h", "*.c"},          {'d', "*.c", "draft"},        {'d', "draft", std::nullopt},
        {'u', "draft", "*.c"},        {'e', "*.cpp", std::nullopt}, {'u', "*.cpp", "*.c"},
        {'d', "*.c", "*.cpp"},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const auto& step = steps[i];
        std::optional<std::string> shown;
        if (step.step == 'u') {
            shown = history.older(step.text);
        } else if (step.step == 'd') {
            shown = history.newer();
        } else {
            history.edited();
        }
        EXPECT_EQ(shown, step.shown) << "step " << i;
    }
}

class PatternBoxTest : public testing_support::FormTest {};

TEST_F(PatternBoxTest, UpAndDownInThePatternBoxRecallThePatternsSearchedAndTheRecalledOneIsSearched)
{
    m_tree.file("Work/a.c").file("Work/b.h").file("Work/notes.txt");
    start();
    auto* box = widget<QLineEdit>("txtSearchSpec");
    typePattern("*.c");
    QTest::keyClick(box, Qt::Key_Return);
    typePattern("*.h");
    clickSearch();
    // Searching "*.h" a second time must not cost an extra Up, so two presses below reach "*.c".
    typePattern("*.h");
    QTest::keyClick(box, Qt::Key_Return);
    typePattern("*.tx");

    const auto press = [&](Qt::Key key) {
        QTest::keyClick(box, key);
        pump();
        return box->text();
    };
    EXPECT_EQ(press(Qt::Key_Up), QStringLiteral("*.h"));
    // The cursor stands behind the three characters of "*.h", ready for more typing.
    EXPECT_EQ(box->cursorPosition(), 3);
    EXPECT_EQ(press(Qt::Key_Up), QStringLiteral("*.c"));
    EXPECT_EQ(press(Qt::Key_Up), QStringLiteral("*.c"));
    EXPECT_EQ(press(Qt::Key_Down), QStringLiteral("*.h"));
    EXPECT_EQ(press(Qt::Key_Down), QStringLiteral("*.tx"));
    EXPECT_EQ(press(Qt::Key_Down), QStringLiteral("*.tx"));

    // Typing goes on from the end of a recalled pattern, and Search takes what the box shows.
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    // This makes "*.c*" out of the recalled "*.c"; it matches only a.c, and once searched it is
    // the newest entry.
    QTest::keyClicks(box, QStringLiteral("*"));
    QTest::keyClick(box, Qt::Key_Return);
    pump();
    EXPECT_EQ(results(), std::vector<std::string>{m_tree.path("Work/a.c")});
    EXPECT_EQ(press(Qt::Key_Up), QStringLiteral("*.c*"));
    EXPECT_EQ(press(Qt::Key_Up), QStringLiteral("*.h"));
}

} // namespace
