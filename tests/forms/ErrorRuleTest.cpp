/*
 * Checks what becomes of an error raised in an event handler made of several steps, under each
 * error rule. The steps run through forms::runHandler, and the fixture and the message box record
 * what would otherwise be shown to the user or end the program. The tests then take those records
 * and compare them. Taking a record also empties it, so one case does not see what the case before
 * it left.
 */
#include "forms/ErrorRule.h"
#include "RecordingTest.h"
#include "forms/MessageBox.h"

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

using forms::ErrorRule;

struct RuleCase {
    const char* name;
    ErrorRule rule;
    std::vector<int> stepsRun;
    std::vector<std::string> messages;
    // Empty when the rule does not ask for the program to end.
    std::optional<int> endStatus;
};

using ErrorRuleTest = testing_support::RecordingTest;

TEST_F(ErrorRuleTest, EachRuleRunsTheStepsItShould)
{
    const RuleCase cases[] = {
        {"platform default",
         ErrorRule::PlatformDefault,
         {1},
         {"Run-time error '76':\n\nPath not found: /gone"},
         1},
        {"end silently", ErrorRule::EndSilently, {1}, {}, std::nullopt},
        {"ignore each step", ErrorRule::IgnoreEachStep, {1, 3}, {}, std::nullopt},
        {"own handler", ErrorRule::OwnHandler, {1}, {"handled 76"}, std::nullopt},
    };
    for (const RuleCase& rule : cases) {
        SCOPED_TRACE(rule.name);
        // The second step fails with error 76. A 3 in the list therefore means that the steps went
        // on after the error, and {1} that they stopped there.
        std::vector<int> run;
        forms::runHandler(
            rule.rule,
            {
                [&] { run.push_back(1); },
                [&] { throw forms::RuntimeError(forms::ErrorNumber::PathNotFound, "Path not found: /gone"); },
                [&] { run.push_back(3); },
            },
            [](const forms::RuntimeError& error) {
                // Leaves a message only if the handler is called, so the empty lists of messages
                // also show which rules pass it by.
                forms::MessageBox::show("handled " + std::to_string(error.number()));
            });
        EXPECT_EQ(run, rule.stepsRun);
        EXPECT_EQ(forms::MessageBox::takeShown(), rule.messages);
        EXPECT_EQ(takeEndStatus(), rule.endStatus);
    }
}

TEST_F(ErrorRuleTest, AnErrorInTheOwnHandlerFallsToThePlatformDefault)
{
    forms::runHandler(ErrorRule::OwnHandler, {[] {
                          throw forms::RuntimeError(forms::ErrorNumber::DeviceUnavailable, "first");
                      }},
                      [](const forms::RuntimeError&) {
                          // The handler's own error replaces the one it was given: the message
                          // tells of "second", and nothing is shown for "first".
                          throw forms::RuntimeError(forms::ErrorNumber::PathNotFound, "second");
                      });
    EXPECT_EQ(forms::MessageBox::takeShown(), std::vector<std::string>{"Run-time error '76':\n\nsecond"});
    EXPECT_EQ(takeEndStatus(), 1);
}

TEST_F(ErrorRuleTest, OutOfMemoryBecomesErrorSevenAndNothingEscapes)
{
    int number = 0;
    forms::runHandler(ErrorRule::OwnHandler, {[] {
                          throw std::bad_alloc();
                      }},
                      [&](const forms::RuntimeError& error) { number = error.number(); });
    EXPECT_EQ(number, 7);
    // An exception that is not a RuntimeError must not leave runHandler either, even with no
    // handler passed.
    EXPECT_NO_THROW(forms::runHandler(ErrorRule::EndSilently, {[] {
                                          throw std::logic_error("bug");
                                      }}));
}

// A program with no window has no one to close a box or answer a question.
TEST_F(ErrorRuleTest, MessagesWrittenOutInsteadOfShownOpenNoBoxAndQuestionsGetNo)
{
    std::vector<std::string> written;
    forms::MessageBox::writeTo([&written](const std::string& text) { written.push_back(text); });
    // Set to yes on purpose: the no from ask() below then shows that writing messages out takes
    // precedence over the prepared answer.
    forms::MessageBox::answerQuestionsWith(true);
    forms::runHandler(ErrorRule::PlatformDefault, {[] {
                          throw forms::RuntimeError(forms::ErrorNumber::PathNotFound,
                                                    "Path not found: /gone");
                      }});
    EXPECT_FALSE(forms::MessageBox::ask("Replace it?"));
    // An empty function turns recording back on. It also drops the reference to the local vector
    // before that goes out of scope.
    forms::MessageBox::writeTo({});
    forms::MessageBox::answerQuestionsWith(false);

    EXPECT_EQ(written,
              (std::vector<std::string>{"Run-time error '76':\n\nPath not found: /gone", "Replace it?"}));
    EXPECT_TRUE(forms::MessageBox::takeShown().empty());
    EXPECT_EQ(takeEndStatus(), 1);
    forms::MessageBox::show("recorded again");
    EXPECT_EQ(forms::MessageBox::takeShown(), std::vector<std::string>{"recorded again"});
}

} // namespace
