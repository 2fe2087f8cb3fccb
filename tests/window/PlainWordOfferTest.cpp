// A search of a plain word that found nothing offers the search for names that hold the word.

#include "FormTest.h"
#include "QtPrinters.h"
#include "forms/MessageBox.h"

#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Starts the form over a tree where no file is named just "report" but one name,
// annual_Report.txt, holds the word.
class PlainWordOfferTest : public testing_support::FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        m_tree.file("Work/Sub/annual_Report.txt").file("Work/notes.txt");
        for (int i = 0; i < 5; ++i) {
            m_tree.file("Work/more" + std::to_string(i) + "/x.txt");
        }
        start();
    }

    void TearDown() override
    {
        // The answer is static and outlives the form, so a Yes set by one test must not reach the
        // next.
        forms::MessageBox::answerQuestionsWith(false);
        FormTest::TearDown();
    }

    std::string pattern() const { return m_form->txtSearchSpec.text(); }

    const std::string m_offer = "No file is named report.\n\nSearch for *report*?";
};

TEST_F(PlainWordOfferTest, AcceptedTheSameSearchRunsAgainWithTheWordBetweenStars)
{
    forms::MessageBox::answerQuestionsWith(true);
    typePattern("report");
    clickSearch();
    EXPECT_EQ(forms::MessageBox::takeShown(), std::vector<std::string>{m_offer});
    EXPECT_EQ(pattern(), "*report*");
    // The found name has a capital R, so this also shows that the search ignores case.
    EXPECT_EQ(results(), pathsIn("Work", {"Sub/annual_Report.txt"}));
    EXPECT_EQ(m_form->lblCount.caption(), " 1");
}

TEST_F(PlainWordOfferTest, RefusedThePatternAndTheEmptyListStay)
{
    // No answer is set here; the test relies on questions being answered No unless a test says
    // otherwise.
    typePattern("report");
    clickSearch();
    EXPECT_EQ(forms::MessageBox::takeShown(), std::vector<std::string>{m_offer});
    EXPECT_EQ(pattern(), "report");
    EXPECT_TRUE(results().empty());
}

TEST_F(PlainWordOfferTest, NothingIsOfferedWhenSomethingWasFoundOrThePatternIsNoPlainWord)
{
    forms::MessageBox::answerQuestionsWith(true);
    // The first pattern finds its file. The others are no plain words, since they hold a star, a
    // slash or a semicolon.
    for (const char* searched : {"notes.txt", "*.none", "Sub/report", "report;notes"}) {
        typePattern(searched);
        clickSearch();
        EXPECT_TRUE(forms::MessageBox::takeShown().empty()) << searched;
        // With Yes as the answer, an offer made by mistake would also have changed the pattern.
        EXPECT_EQ(pattern(), searched);
    }
}

TEST_F(PlainWordOfferTest, NothingIsOfferedAfterAStop)
{
    forms::MessageBox::answerQuestionsWith(true);
    typePattern("report");
    // Has to be set up before the search starts; the condition is true at once, so Stop is clicked
    // as early as possible.
    duringSearch([] { return true; }, [&] { QTest::mouseClick(widget("cmdStop"), Qt::LeftButton); });
    clickSearch();
    pump();
    EXPECT_TRUE(forms::MessageBox::takeShown().empty());
    EXPECT_EQ(pattern(), "report");
}

} // namespace
