#include "TextCodec.h"

#include <QFile>

namespace forms {

QString displayText(const std::string& bytes)
{
    return QFile::decodeName(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

QString visibleText(const std::string& bytes)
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

std::string textBytes(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}

} // namespace forms
