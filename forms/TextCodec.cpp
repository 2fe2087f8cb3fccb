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

std::string textBytes(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}

} // namespace forms
