#pragma once

#include <string>
#include <string_view>

namespace testing_support {

/** text with every byte outside printable ASCII written as \xHH, for messages about names that are not UTF-8.
 */
inline std::string escapedBytes(std::string_view text)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 0xF];
        }
    }
    return out;
}

} // namespace testing_support
