/*
 * Checks recall of earlier search patterns with Up and Down, first on a bare PatternHistory and
 * then through the pattern box of a started form. The bare test feeds one history a single chain
 * of steps, so each row depends on the position the rows before it left. The form tests press real
 * keys and read the box back, which also covers the cursor and what a later search takes. In both,
 * a pattern has to be searched or added before Up can reach it.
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
    EXPECT_EQ(history.older("typed"), std::nullopt);
    EXPECT_EQ(history.newer(), std::nullopt);
    // Four adds leave three places to step through: "*.h" twice running counts once, while "*.c",
    // added again after another pattern, is kept a second time. The Ups below therefore give
    // "*.c", "*.h", "*.c" and then nothing.
    for (const char* searched : {"*.c", "*.h", "*.h", "*.c"}) {
        history.add(searched);
    }
    // Each step: 'u' is Up with the box holding its text, 'd' is Down, 'e' an edit leaving its text.
    const struct {
        char step;
        std::string text;
        // Empty when the step gives no pattern and the box is to keep what it holds, as at either
        // end of the history.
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
            // An edit ends the walk. With "*.c" recalled and changed to "*.cpp", the next Up
            // starts again at the newest entry, and "*.cpp" is what Down comes back to.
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
    typePattern("*.h");
    QTest::keyClick(box, Qt::Key_Return);
    // Typed but not searched, so it is no entry of the history, only the text that Down returns to
    // at the end.
    typePattern("*.tx");

    const auto press = [&](Qt::Key key) {
        QTest::keyClick(box, key);
        pump();
        return box->text();
    };
    EXPECT_EQ(press(Qt::Key_Up), QStringLiteral("*.h"));
    // 3 is the end of "*.h", where further typing has to go on.
    EXPECT_EQ(box->cursorPosition(), 3);
    EXPECT_EQ(press(Qt::Key_Up), QStringLiteral("*.c"));
    EXPECT_EQ(press(Qt::Key_Up), QStringLiteral("*.c"));
    EXPECT_EQ(press(Qt::Key_Down), QStringLiteral("*.h"));
    EXPECT_EQ(press(Qt::Key_Down), QStringLiteral("*.tx"));
    EXPECT_EQ(press(Qt::Key_Down), QStringLiteral("*.tx"));

    // Typing goes on from the end of a recalled pattern, and Search takes what the box shows.
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    QTest::keyClicks(box, QStringLiteral("*"));
    QTest::keyClick(box, Qt::Key_Return);
    pump();
    EXPECT_EQ(results(), std::vector<std::string>{m_tree.path("Work/a.c")});
    // The search made "*.c*" the newest entry and the box still shows it, so the first Up passes
    // over it to "*.h".
    EXPECT_EQ(press(Qt::Key_Up), QStringLiteral("*.h"));
    EXPECT_EQ(press(Qt::Key_Up), QStringLiteral("*.c"));
}

// Guards against the first Up after a search giving back the pattern the box already shows.
TEST_F(PatternBoxTest, UpAfterASearchGivesThePatternSearchedBeforeTheOneShown)
{
    m_tree.file("Work/a.c");
    const struct {
        std::vector<const char*> searched;
        const char* typedAfter; // typed once the searches are done; none when null
        const char* keys;       // 'u' is Up, 'd' is Down
        const char* shown;      // the box's text after each key, a space between
    } cases[] = {
        {{"*.c"}, nullptr, "ud", "*.c *.c"},
        {{"*.c", "*.h"}, nullptr, "u", "*.c"},
        {{"*.c", "*.h"}, nullptr, "d", "*.h"},
        {{"*.c", "*.h"}, nullptr, "udd", "*.c *.h *.h"},
        {{"*.c", "*.h", "*.txt"}, nullptr, "uuuud", "*.h *.c *.c *.c *.h"},
        {{"*.c", "*.h", "*.h"}, nullptr, "uu", "*.c *.c"},
        {{"*.c", "*.h", "*.c"}, nullptr, "uud", "*.h *.c *.h"},
        {{"*.c", "*.h"}, "*.tx", "uuddd", "*.h *.c *.h *.tx *.tx"},
        {{"*.c", "*.h"}, "*.h", "ud", "*.c *.h"},
    };
    for (const auto& row : cases) {
        // The expected texts count on a history that holds only the row's own searches, so each
        // row gets a new window.
        destroyWindow();
        start();
        auto* box = widget<QLineEdit>("txtSearchSpec");
        for (const char* pattern : row.searched) {
            typePattern(pattern);
            QTest::keyClick(box, Qt::Key_Return);
            pump();
        }
        if (row.typedAfter != nullptr) {
            typePattern(row.typedAfter);
        }
        std::string shown;
        for (const char* key = row.keys; *key != '\0'; ++key) {
            QTest::keyClick(box, *key == 'u' ? Qt::Key_Up : Qt::Key_Down);
            pump();
            // The text is written after a key that changed nothing too: "udd" after "*.c" and
            // "*.h" gives "*.c", "*.h" and, with nothing newer left, "*.h" again.
            shown += (shown.empty() ? "" : " ") + box->text().toStdString();
        }
        EXPECT_EQ(shown, row.shown) << row.searched.size() << " searched, then " << row.keys;
    }
}

} // namespace
