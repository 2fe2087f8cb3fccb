#include "TextCodec.h"

#include <QFile>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace forms {

namespace {

// A run of a name's bytes that shows on its own as the characters from charStart to charEnd of what
// the whole name shows; a mark when those characters, typed, would not give its bytes back.
struct Piece {
    std::size_t byteStart = 0;
    std::size_t byteEnd = 0;
    qsizetype charStart = 0;
    qsizetype charEnd = 0;
    bool mark = false;
};

// The smallest pieces of bytes, in order: cut wherever the two parts show as the whole does. A name
// is short, so this may decode every cut.
std::vector<Piece> piecesOf(const std::string& bytes)
{
    const QString whole = displayText(bytes);
    const QString shown = visibleText(bytes);
    std::vector<Piece> pieces;
    Piece next;
    for (std::size_t cut = 1; cut <= bytes.size(); ++cut) {
        const QString head = displayText(bytes.substr(0, cut));
        if (head + displayText(bytes.substr(cut)) != whole) {
            continue;
        }
        next.byteEnd = cut;
        next.charEnd = head.size();
        next.mark = textBytes(shown.mid(next.charStart, next.charEnd - next.charStart)) !=
                    bytes.substr(next.byteStart, next.byteEnd - next.byteStart);
        pieces.push_back(next);
        next = Piece{cut, cut, head.size(), head.size(), false};
    }
    return pieces;
}

// The bytes for edited where the first prefix and the last suffix characters of shown, which bytes
// show as, stayed as they were; nothing where that does not tell which bytes stay.
std::optional<std::string> spliced(const std::string& bytes, const std::vector<Piece>& pieces,
                                   const QString& shown, const QString& edited, qsizetype prefix,
                                   qsizetype suffix)
{
    std::size_t head = 0;
    while (head < pieces.size() && pieces[head].charEnd <= prefix) {
        ++head;
    }
    std::size_t tail = pieces.size();
    while (tail > head && pieces[tail - 1].charStart >= shown.size() - suffix) {
        --tail;
    }
    const std::size_t keptHeadBytes = head == 0 ? 0 : pieces[head - 1].byteEnd;
    const std::size_t keptTailStart = tail == pieces.size() ? bytes.size() : pieces[tail].byteStart;
    const qsizetype keptHeadChars = head == 0 ? 0 : pieces[head - 1].charEnd;
    const qsizetype keptTailChars = tail == pieces.size() ? 0 : shown.size() - pieces[tail].charStart;
    const QString typed = edited.mid(keptHeadChars, edited.size() - keptHeadChars - keptTailChars);

    // What the marks the edit went over show as, and the pieces there that show alike.
    QString markSigns;
    for (std::size_t i = head; i < tail; ++i) {
        if (pieces[i].mark) {
            markSigns += shown.mid(pieces[i].charStart, pieces[i].charEnd - pieces[i].charStart);
        }
    }
    std::vector<const Piece*> alike;
    for (std::size_t i = head; i < tail; ++i) {
        if (pieces[i].charEnd - pieces[i].charStart == 1 && markSigns.contains(shown[pieces[i].charStart])) {
            alike.push_back(&pieces[i]);
        }
    }
    // The edit holds none of those signs, and all it holds was typed; or it holds them all in their
    // order, each standing for its own bytes.
    std::string middle;
    std::size_t nextAlike = 0;
    qsizetype typedFrom = 0;
    for (qsizetype i = 0; i < typed.size(); ++i) {
        if (!markSigns.contains(typed[i])) {
            continue;
        }
        if (nextAlike == alike.size() || shown[alike[nextAlike]->charStart] != typed[i]) {
            return std::nullopt;
        }
        middle += textBytes(typed.mid(typedFrom, i - typedFrom));
        middle += bytes.substr(alike[nextAlike]->byteStart,
                               alike[nextAlike]->byteEnd - alike[nextAlike]->byteStart);
        ++nextAlike;
        typedFrom = i + 1;
    }
    if (nextAlike != 0 && nextAlike != alike.size()) {
        return std::nullopt;
    }
    middle += textBytes(typed.mid(typedFrom));
    return bytes.substr(0, keptHeadBytes) + middle + bytes.substr(keptTailStart);
}

} // namespace

QString displayText(std::string_view bytes)
{
    return QFile::decodeName(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

QString visibleText(std::string_view bytes)
{
    QString text = displayText(bytes);
    constexpr char16_t firstControlPicture = 0x2400;
    constexpr char16_t deletePicture = 0x2421;
    for (QChar& character : text) {
        const char16_t code = character.unicode();
        if (code < 0x20) {
            character = QChar(static_cast<char16_t>(firstControlPicture + code));
        } else if (code == 0x7f) {
            character = QChar(deletePicture);
        }
    }
    return text;
}

std::string bytesShownAt(const std::string& bytes, int start, int length)
{
    // Where the bytes can be cut so that the two parts show as the whole does, with how many
    // characters come before each cut: a rare call on a line of text, so it may decode every cut.
    const QString whole = displayText(bytes);
    std::size_t from = 0;
    std::size_t to = bytes.size();
    bool fromFound = false;
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        const QString head = displayText(bytes.substr(0, cut));
        if (!whole.startsWith(head) || head.size() + displayText(bytes.substr(cut)).size() != whole.size()) {
            continue;
        }
        if (head.size() <= start) {
            from = cut;
            fromFound = true;
        }
        if (head.size() >= start + length) {
            to = cut;
            break;
        }
    }
    return fromFound && to >= from ? bytes.substr(from, to - from) : std::string();
}

std::optional<std::string> editedBytes(const std::string& bytes, const QString& edited)
{
    const QString shown = visibleText(bytes);
    if (edited == shown) {
        return bytes;
    }
    const qsizetype shorter = std::min(shown.size(), edited.size());
    qsizetype sameStart = 0;
    while (sameStart < shorter && shown[sameStart] == edited[sameStart]) {
        ++sameStart;
    }
    qsizetype sameEnd = 0;
    while (sameEnd < shorter && shown[shown.size() - 1 - sameEnd] == edited[edited.size() - 1 - sameEnd]) {
        ++sameEnd;
    }
    // Beside characters that repeat, an edit could have been made at several places: each place
    // must give the same bytes.
    const qsizetype kept = std::min(sameStart + sameEnd, shorter);
    const std::vector<Piece> pieces = piecesOf(bytes);
    std::optional<std::string> agreed;
    for (qsizetype prefix = kept - std::min(sameEnd, kept); prefix <= sameStart; ++prefix) {
        std::optional<std::string> candidate = spliced(bytes, pieces, shown, edited, prefix, kept - prefix);
        if (!candidate || (agreed && *agreed != *candidate)) {
            return std::nullopt;
        }
        agreed = std::move(candidate);
    }
    // Kept bytes that meet typed ones or each other anew could show as something else.
    if (!agreed || visibleText(*agreed) != visibleText(textBytes(edited))) {
        return std::nullopt;
    }
    return agreed;
}

std::string textBytes(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}

} // namespace forms
