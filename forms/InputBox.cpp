/*
 * Asks for one line of text in a modal dialog built for the call, unless an answer is queued. The
 * queue and the record of the last question are one static object that the class's methods share:
 * an edit that finds an answer takes the oldest, notes what it was asked and returns before any
 * widget is made. Otherwise the prompt is fitted to the screen, and the field's text is returned
 * only on OK.
 */
#include "InputBox.h"

#include "MessageBox.h"
#include "TextCodec.h"
#include "TextFitting.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <deque>

namespace forms {

namespace {

// The answers set for the edits to come, first the one for the next, and what the last was asked.
struct NextAnswer {
    // A nullopt in the queue plays a cancelled box; only an empty queue lets the box open.
    std::deque<std::optional<std::string>> answers;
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
    if (!next.answers.empty()) {
        // The text "a.txt" with 0 and 1 is noted as "a.txt [0,1]"; the prompt is not noted.
        next.asked = text + " [" + std::to_string(selectStart) + "," + std::to_string(selectLength) + "]";
        std::optional<std::string> answer = std::move(next.answers.front());
        next.answers.pop_front();
        return answer;
    }
    QDialog box;
    box.setWindowTitle(QString::fromLatin1(MessageBox::title));
    auto* layout = new QVBoxLayout(&box);
    auto* promptLabel = new QLabel(&box);
    // A name may look like markup.
    promptLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(promptLabel);
    // The field keeps the whole text, which scrolls in it.
    auto* line = new QLineEdit(visibleText(text), &box);
    line->setObjectName(QStringLiteral("inputLine"));
    // The field counts the selection in QString's UTF-16 units, not in bytes of text.
    line->setSelection(selectStart, selectLength);
    layout->addWidget(line);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    layout->addWidget(buttons);
    int fieldWidth = line->fontMetrics().averageCharWidth() * 48;
    if (QScreen* screen = boxScreen()) {
        box.setScreen(screen);
        // The window's frame, which its own size leaves out, and the margins beside the prompt.
        constexpr int frameHeight = 40;
        const QMargins margins = layout->contentsMargins();
        const int chrome = margins.left() + margins.right();
        // A blank stands in for the prompt, so that sizeHint measures the box with a prompt of one
        // line, however long the real one is.
        promptLabel->setText(QStringLiteral(" "));
        const TextRoom room =
            boxTextRoom(*screen, promptLabel->font(), chrome, frameHeight + box.sizeHint().height());
        promptLabel->setText(fitText(displayText(prompt), promptLabel->font(), room).text);
        fieldWidth = std::min(fieldWidth, room.widest);
    } else {
        promptLabel->setText(displayText(prompt));
    }
    line->setMinimumWidth(fieldWidth);
    if (box.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return line->text().toStdString();
}

void InputBox::answerNextWith(std::optional<std::string> answer)
{
    nextAnswer().answers.push_back(std::move(answer));
}

std::string InputBox::lastAsked()
{
    return nextAnswer().asked;
}

} // namespace forms
