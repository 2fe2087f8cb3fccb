/*
 * Percent-encodes a path's raw bytes behind an empty host.
 */
#include "FileUris.h"

QByteArray fileUri(std::string_view path)
{
    const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
    return QByteArrayLiteral("file://") + bytes.toPercentEncoding(QByteArrayLiteral("/"));
}
