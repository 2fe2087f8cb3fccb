/*
 * Asks for one line of text in a modal dialog, or gives a prepared answer without opening one.
 * Both ways share one static NextAnswer: answerNextWith fills it, the next edit uses it up and
 * notes there what it was asked, and lastAsked reads that note.
 */
#include "InputBox.h"

#include "MessageBox.h"
#include "TextCodec.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace forms {

namespace {

struct NextAnswer {
    bool set = false;
    std::optional<std::string> answer;
    std::string asked;
};

NextAnswer& nextAnswer()
{
    static NextAnswer next;
    return next;
}

} // namespace

std::optional<std::string> InputBox::edit(const std::string& prompt, const std::string& text, int selectStart,
                                          int selectLength)
{
    NextAnswer& next = nextAnswer();
    if (next.set) {
        // Clearing the flag makes the answer serve a single call; the edit after it opens the
        // dialog again.
        next.set = false;
        // Text "a.txt" with start 0 and length 1 is noted as "a.txt [0,1]".
        next.asked = text + " [" + std::to_string(selectStart) + "," + std::to_string(selectLength) + "]";
        return std::move(next.answer);
    }
    QDialog box;
    box.setWindowTitle(QString::fromLatin1(MessageBox::title));
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(new QLabel(displayText(prompt), &box));
    auto* line = new QLineEdit(visibleText(text), &box);
    line->setObjectName(QStringLiteral("inputLine"));
    line->setMinimumWidth(line->fontMetrics().averageCharWidth() * 48);
    // Start and length count characters of the line as shown, not bytes of text.
    line->setSelection(selectStart, selectLength);
    layout->addWidget(line);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    layout->addWidget(buttons);
    if (box.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return line->text().toStdString();
}

void InputBox::answerNextWith(std::optional<std::string> answer)
{
    // Replaces the whole record, so the note read by lastAsked is emptied too.
    nextAnswer() = NextAnswer{true, std::move(answer), {}};
}

std::string InputBox::lastAsked()
{
    return nextAnswer().asked;
}

} // namespace forms
