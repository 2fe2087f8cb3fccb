#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace forms {

/** The text to show for bytes from the file system: UTF-8, with replacement marks where it is not. */
QString displayText(std::string_view bytes);

/**
 * The text of displayText with every control character (C0 and DEL) shown as its visible symbol
 * (U+2400 to U+241F, U+2421), for text drawn on one line: list rows, labels and tooltips. A name
 * with a newline then shows whole instead of being cut at it.
 */
QString visibleText(std::string_view bytes);

/**
 * The bytes of bytes that show as the length characters of displayText(bytes) from start on: a name
 * that is not UTF-8 keeps its bytes where it shows replacement marks. A start or an end that falls
 * inside what one byte sequence shows widens to take all of it.
 */
std::string bytesShownAt(const std::string& bytes, int start, int length);

/**
 * The bytes of a name whose visibleText the user edited into edited, changed only where the user
 * changed the text: what stands before and after the edit keeps its bytes, marks for bytes that do
 * not show as typed (a replacement mark, a control character's symbol) included, and what the user
 * typed is taken as UTF-8; within the edit, marks that the user left as they were keep their bytes.
 * Nothing when the edit does not tell which bytes it keeps: it kept some of the marks it went over and
 * not others, where it stands could be told apart only by marks, or its bytes would show otherwise.
 * Made for a name: its time grows with the square of the length.
 */
std::optional<std::string> editedBytes(const std::string& bytes, const QString& edited);

/** The bytes of a text the user typed, as the file system takes them. */
std::string textBytes(const QString& text);

} // namespace forms
