#include "MessageBox.h"

#include "TextCodec.h"
#include "TextFitting.h"

#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QTextEdit>

#include <algorithm>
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

// The height of a window's frame, which its own size leaves out: as a dialog guesses it when it places
// itself on a screen.
constexpr int frameHeight = 40;

// The height the box's details take when the user shows them.
int detailsHeight(const QMessageBox& box)
{
    const auto* details = box.findChild<QTextEdit*>();
    if (details == nullptr || details->parentWidget() == nullptr) {
        return 0;
    }
    constexpr int spacing = 12;
    return details->parentWidget()->sizeHint().height() + spacing;
}

// Moves a box that grows, as when the user shows its details, back into its screen.
class KeptOnScreen : public QObject {
public:
    KeptOnScreen(QWidget& box, const QScreen& screen)
        : QObject(&box)
        , m_screen(screen)
    {
        box.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Resize && box->isVisible()) {
            const QRect room = m_screen.availableGeometry();
            const QRect frame = box->frameGeometry();
            const int x = std::max(room.left(), std::min(frame.left(), room.right() + 1 - frame.width()));
            const int y = std::max(room.top(), std::min(frame.top(), room.bottom() + 1 - frame.height()));
            if (x != frame.left() || y != frame.top()) {
                box->move(x, y);
            }
        }
        return false;
    }

private:
    const QScreen& m_screen;
};

// Opens box with text and details fitted to the screen it opens on, and returns the button the user
// pressed. Where the box shows less than the whole text, its details hold all of it, before any others.
int openFitted(QMessageBox& box, const std::string& text, const std::string& details)
{
    // A name may look like markup.
    box.setTextFormat(Qt::PlainText);
    const QString whole = displayText(text);
    QString allDetails = details.empty() ? QString() : displayText(details);
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QScreen* screen = boxScreen();
    if (label == nullptr || screen == nullptr) {
        box.setText(whole);
        box.setDetailedText(allDetails);
        return box.exec();
    }
    box.setScreen(screen);
    new KeptOnScreen(box, *screen);
    const QStyle* style = box.style();
    // Besides its text, the box is as wide as its margins and its icon with the spaces beside them.
    constexpr int spaces = 40;
    const int chrome = style->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, &box) +
                       style->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, &box) +
                       (box.icon() == QMessageBox::NoIcon
                            ? 0
                            : style->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box)) +
                       spaces;
    box.setText(QStringLiteral(" "));
    const int withoutText = frameHeight + box.sizeHint().height();
    const auto fitted = [&] {
        box.setDetailedText(allDetails);
        const int reserved = withoutText + (allDetails.isEmpty() ? 0 : detailsHeight(box));
        return fitText(whole, label->font(), boxTextRoom(*screen, label->font(), chrome, reserved));
    };
    FittedText shown = fitted();
    if (!shown.whole) {
        const bool hadDetails = !allDetails.isEmpty();
        allDetails = hadDetails ? whole + QStringLiteral("\n\n") + allDetails : whole;
        if (!hadDetails) {
            shown = fitted();
        } else {
            box.setDetailedText(allDetails);
        }
    }
    box.setText(shown.text);
    // A box wraps a text wider than half the screen at the width of its longest word; at the width of
    // the widest line, the lines stay as they were fitted.
    constexpr int spare = 2;
    label->setMinimumWidth(shown.width + spare);
    return box.exec();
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
        if (!details.empty()) {
            answers.shownDetails.push_back(details);
        }
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(title), {}, QMessageBox::Ok);
    openFitted(box, text, details);
}

bool MessageBox::ask(const std::string& text, Default byDefault)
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
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(title), {},
                    QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(byDefault == Default::Yes ? QMessageBox::Yes : QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return openFitted(box, text, {}) == QMessageBox::Yes;
}

std::size_t MessageBox::shownCount()
{
    return boxesShown;
}

void MessageBox::answerAutomatically(bool automatic)
{
    automaticAnswers().enabled = automatic;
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
