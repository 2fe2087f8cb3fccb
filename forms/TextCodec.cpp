#include "TextCodec.h"

#include <QFile>

namespace forms {

QString displayText(const std::string& bytes)
{
    return QFile::decodeName(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string textBytes(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}

} // namespace forms
