#pragma once

#include <QString>

#include <string>

namespace forms {

/** The text to show for bytes from the file system: UTF-8, with replacement marks where it is not. */
QString displayText(const std::string& bytes);

/** The bytes of a text the user typed, as the file system takes them. */
std::string textBytes(const QString& text);

} // namespace forms
