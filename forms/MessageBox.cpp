/*
 * Sends each message or question to a writer function if one is set, else into recorded lists when
 * automatic answering is on, else to a modal Qt dialog. The settings and recordings sit in one
 * static object shared by the whole program. A mode must therefore be chosen before the first box
 * it should cover, and it holds for later calls.
 */
#include "MessageBox.h"

#include "TextCodec.h"

#include <QMessageBox>

#include <utility>

namespace forms {

namespace {

struct AutomaticAnswers {
    std::function<void(const std::string&)> writer;
    bool enabled = false;
    bool questionAnswer = false;
    std::vector<std::string> shown;
    std::vector<std::string> shownDetails;
};

// Goes up before the path is chosen, so written and recorded boxes count too.
std::size_t boxesShown = 0;

AutomaticAnswers& automaticAnswers()
{
    static AutomaticAnswers answers;
    return answers;
}

} // namespace

void MessageBox::show(const std::string& text)
{
    show(text, {});
}

void MessageBox::show(const std::string& text, const std::string& details)
{
    ++boxesShown;
    AutomaticAnswers& answers = automaticAnswers();
    if (answers.writer) {
        answers.writer(text);
        return;
    }
    if (answers.enabled) {
        answers.shown.push_back(text);
        // Empty details are not recorded, so the lists need not line up: two boxes, only the
        // second with details, leave two texts and one detail.
        if (!details.empty()) {
            answers.shownDetails.push_back(details);
        }
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(title), displayText(text), QMessageBox::Ok);
    if (!details.empty()) {
        box.setDetailedText(displayText(details));
    }
    box.exec();
}

bool MessageBox::ask(const std::string& text)
{
    ++boxesShown;
    AutomaticAnswers& answers = automaticAnswers();
    if (answers.writer) {
        answers.writer(text);
        return false;
    }
    if (answers.enabled) {
        answers.shown.push_back(text);
        return answers.questionAnswer;
    }
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(title), displayText(text),
                    QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::size_t MessageBox::shownCount()
{
    return boxesShown;
}

void MessageBox::answerAutomatically()
{
    automaticAnswers().enabled = true;
}

void MessageBox::answerQuestionsWith(bool yes)
{
    automaticAnswers().questionAnswer = yes;
}

void MessageBox::writeTo(std::function<void(const std::string& text)> writer)
{
    // An empty writer tests false, so boxes are recorded again if that was enabled, else open
    // dialogs.
    automaticAnswers().writer = std::move(writer);
}

std::vector<std::string> MessageBox::takeShownDetails()
{
    std::vector<std::string> details;
    details.swap(automaticAnswers().shownDetails);
    return details;
}

std::vector<std::string> MessageBox::takeShown()
{
    std::vector<std::string> shown;
    // Swapping with an empty list hands each text out once.
    shown.swap(automaticAnswers().shown);
    return shown;
}

} // namespace forms
