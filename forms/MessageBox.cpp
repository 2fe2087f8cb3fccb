#include "MessageBox.h"

#include "TextCodec.h"

#include <QMessageBox>

namespace forms {

namespace {

struct AutomaticAnswers {
    bool enabled = false;
    std::vector<std::string> shown;
};

AutomaticAnswers& automaticAnswers()
{
    static AutomaticAnswers answers;
    return answers;
}

} // namespace

void MessageBox::show(const std::string& text)
{
    AutomaticAnswers& answers = automaticAnswers();
    if (answers.enabled) {
        answers.shown.push_back(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(title), displayText(text), QMessageBox::Ok);
    box.exec();
}

void MessageBox::answerAutomatically()
{
    automaticAnswers().enabled = true;
}

std::vector<std::string> MessageBox::takeShown()
{
    std::vector<std::string> shown;
    shown.swap(automaticAnswers().shown);
    return shown;
}

} // namespace forms
