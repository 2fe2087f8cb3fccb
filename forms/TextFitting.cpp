#include "TextFitting.h"

#include "PathElision.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>

namespace forms {

namespace {

constexpr QChar ellipsis(0x2026);

// Hardly a character is narrower than half a pixel, so more than twice as many characters as pixels
// are wider than the pixels; a word that long is not measured, which would take milliseconds.
int widthUpTo(const QString& word, const QFontMetrics& metrics, int most)
{
    if (word.size() > 2 * qsizetype{most}) {
        return most + 1;
    }
    return std::min(metrics.horizontalAdvance(word), most + 1);
}

// The paragraph's lines as they wrap at width: at blanks, else after a "/" or a like sign, else anywhere.
void wrapInto(QStringList& lines, const QString& paragraph, const QFont& font, int width)
{
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        QString text = paragraph.mid(line.textStart(), line.textLength());
        while (text.endsWith(u' ')) {
            text.chop(1);
        }
        lines.push_back(text);
    }
    layout.endLayout();
}

// Lines from first on, if more than most, with those in the middle given way to one "…".
bool cutMiddle(QStringList& lines, qsizetype first, int most)
{
    const qsizetype count = lines.size() - first;
    if (count <= most) {
        return false;
    }
    const qsizetype head = most / 2;
    const qsizetype tail = most - 1 - head;
    lines.erase(lines.begin() + first + head, lines.end() - tail);
    lines.insert(first + head, QString(ellipsis));
    return true;
}

} // namespace

FittedText fitText(const QString& text, const QFont& font, TextRoom room)
{
    const QFontMetrics metrics(font);
    room.width = std::max(room.width, 1);
    room.widest = std::max(room.widest, room.width);
    room.lines = std::max(room.lines, 1);
    room.paragraphLines = room.paragraphLines > 0 ? std::min(room.paragraphLines, room.lines) : room.lines;
    room.wordLines = room.wordLines > 0 ? std::min(room.wordLines, room.paragraphLines) : room.paragraphLines;

    FittedText fitted;
    QStringList paragraphs = text.split(u'\n');
    // What cannot be shown is cut out before it is measured, which for a path thousands of folders deep
    // would take milliseconds: paragraphs in the middle beyond the lines there are, and characters in
    // the middle of a paragraph beyond those its lines hold at two pixels a character, which hardly any
    // text is narrower than.
    if (paragraphs.size() > 2 * qsizetype{room.lines}) {
        paragraphs.erase(paragraphs.begin() + room.lines, paragraphs.end() - room.lines);
        paragraphs.insert(room.lines, QString(ellipsis));
        fitted.whole = false;
    }
    const qsizetype mostAtAnEnd = qsizetype{room.paragraphLines} * room.widest / 4;
    for (QString& paragraph : paragraphs) {
        if (paragraph.size() > 2 * mostAtAnEnd + 1) {
            paragraph = paragraph.left(mostAtAnEnd) + ellipsis + paragraph.right(mostAtAnEnd);
            fitted.whole = false;
        }
    }

    // The lines grow wider than the room's width only as far as the widest word needs.
    int lineWidth = room.width;
    for (const QString& paragraph : paragraphs) {
        for (const QString& word : paragraph.split(u' ')) {
            lineWidth = std::max(lineWidth, widthUpTo(word, metrics, room.widest));
        }
    }
    lineWidth = std::min(lineWidth, room.widest);

    QStringList lines;
    const int wordWidth = room.wordLines * lineWidth;
    for (const QString& paragraph : paragraphs) {
        QStringList words = paragraph.split(u' ');
        for (QString& word : words) {
            if (widthUpTo(word, metrics, wordWidth) > wordWidth) {
                word = elidePath(word, metrics, wordWidth);
                fitted.whole = false;
            }
        }
        const qsizetype first = lines.size();
        wrapInto(lines, words.join(u' '), font, lineWidth);
        if (cutMiddle(lines, first, room.paragraphLines)) {
            fitted.whole = false;
        }
    }
    if (cutMiddle(lines, 0, room.lines)) {
        fitted.whole = false;
    }
    for (const QString& line : lines) {
        fitted.width = std::max(fitted.width, metrics.horizontalAdvance(line));
    }
    fitted.text = lines.join(u'\n');
    return fitted;
}

TextRoom boxTextRoom(const QScreen& screen, const QFont& font, int chrome, int reserved)
{
    const QRect available = screen.availableGeometry();
    // As a message box sizes itself: its text wraps at half the screen, and a text with a longer word
    // widens it up to a limit, which on a small screen is the screen's width.
    const int widest =
        available.width() <= 1024 ? available.width() : std::min(available.width() - 480, 1000);
    const int usual = std::min(available.width() / 2, 500);
    // A message is read at a glance: a path in it shows whole in a few lines, and a paragraph, such as
    // a path with blanks in its names, in a few more; a list of paths takes as many as the screen has.
    constexpr int linesOfAParagraph = 8;
    constexpr int linesOfAWord = 3;
    return {usual - chrome, widest - chrome,
            (available.height() - reserved) / QFontMetrics(font).lineSpacing(), linesOfAParagraph,
            linesOfAWord};
}

QScreen* boxScreen()
{
    if (QScreen* underPointer = QGuiApplication::screenAt(QCursor::pos())) {
        return underPointer;
    }
    return QGuiApplication::primaryScreen();
}

QString toolTipText(const QString& text, const QScreen* screen)
{
    if (screen == nullptr) {
        return text;
    }
    // The tooltip's frame and margins, with a few pixels to spare.
    constexpr int frame = 16;
    // A tooltip shows a path whole where the screen has room for it, but covers no more of the screen
    // than this many lines of it.
    constexpr int linesOfAParagraph = 12;
    const QRect available = screen->availableGeometry();
    const QFont font = QToolTip::font();
    const int width = available.width() - frame;
    const int lines = (available.height() - frame) / QFontMetrics(font).lineSpacing();
    const QString fitted =
        fitText(text, font, {width, width, lines, linesOfAParagraph, linesOfAParagraph}).text;
    // A tooltip takes text that looks like markup as markup, as a name may look, and would wrap it anew.
    return Qt::mightBeRichText(fitted) ? Qt::convertFromPlainText(fitted, Qt::WhiteSpaceNoWrap) : fitted;
}

} // namespace forms
