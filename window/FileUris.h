#pragma once

#include <QByteArray>

#include <string_view>

/**
 * The file: URI of an absolute path, built from its bytes: every byte but the unreserved ones and
 * "/" is percent-encoded, so a name that is not UTF-8, or that holds a newline, comes through
 * exactly.
 */
QByteArray fileUri(std::string_view path);
