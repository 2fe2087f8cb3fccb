#pragma once

#include <cstddef>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include <locale.h>
#include <wctype.h>

// A second wildcard matcher, written from the rules of the file-name pattern alone and kept as plain
// as possible, so that the program's matcher can be checked against it on many random inputs: the
// name and each part of the pattern are decoded into characters first, and a part is matched by
// filling a table over all pattern and name positions, not by backtracking.
//
// Case folding comes from the C library, not from Qt: towlower(towupper(c)) in the C.UTF-8 locale
// puts two code points together exactly when Unicode's simple case folding does, with one exception
// that is corrected by hand: the Turkish dotted capital I (U+0130) and dotless small i (U+0131) pair
// with "i" and "I" there, but have no simple folding of their own, so each only matches itself. This
// was checked over every code point against ICU's simple folding with glibc 2.36. Left alone is
// U+FB05 (the long s-t ligature): Unicode folds it to U+FB06 from version 15.1 on, which no upper or
// lower case mapping shows, so the right answer depends on the Unicode version of the program's Qt;
// inputs holding it are not compared (see referenceCanJudge).

namespace testing_support {

namespace reference_detail {

/** A code point, or a byte that is not part of valid UTF-8 and stands for itself. */
struct Character {
    char32_t value = 0;
    bool strayByte = false;

    friend bool operator==(const Character&, const Character&) = default;
};

/** The character that starts at pos (< text.size()) and how many bytes it takes. */
inline std::pair<Character, std::size_t> decodeAt(std::string_view text, std::size_t pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    const std::pair<Character, std::size_t> stray{{lead, true}, 1};
    std::size_t length = 0;
    char32_t value = 0;
    char32_t smallest = 0;
    if (lead < 0x80) {
        return {{lead, false}, 1};
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        smallest = 0x10000;
    } else {
        return stray;
    }
    if (text.size() - pos < length) {
        return stray;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            return stray;
        }
        value = (value << 6) | (next & 0x3F);
    }
    // Longer forms than needed, surrogates and values past Unicode are not UTF-8.
    if (value < smallest || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
        return stray;
    }
    return {{value, false}, length};
}

/** The characters of text, from its first byte to its last. */
inline std::vector<Character> decode(std::string_view text)
{
    std::vector<Character> characters;
    characters.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const auto [character, length] = decodeAt(text, pos);
        characters.push_back(character);
        pos += length;
    }
    return characters;
}

/** The C.UTF-8 locale, for its case mappings; throws std::runtime_error when it is missing. */
inline locale_t utf8Locale()
{
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (locale == locale_t{}) {
        throw std::runtime_error("the C.UTF-8 locale is not installed");
    }
    return locale;
}

/** The character that stands for every spelling of this one without case. */
inline Character folded(Character character)
{
    if (character.strayByte || character.value == 0x130 || character.value == 0x131) {
        return character;
    }
    const locale_t locale = utf8Locale();
    const wint_t upper = towupper_l(static_cast<wint_t>(character.value), locale);
    return {static_cast<char32_t>(towlower_l(upper, locale)), false};
}

/** Whether one part (trimmed, not empty, no "/") matches the whole of a name decoded and folded. */
inline bool partMatches(std::string_view part, const std::vector<Character>& name)
{
    // matched[j]: the part read so far matches the first j characters of the name.
    std::vector<unsigned char> matched(name.size() + 1, 0);
    std::vector<unsigned char> next(name.size() + 1, 0);
    matched[0] = 1;
    for (const Character& element : decode(part)) {
        const bool anyRun = element == Character{'*', false};
        const bool anyOne = element == Character{'?', false};
        const Character wanted = folded(element);
        next[0] = anyRun && matched[0];
        for (std::size_t j = 1; j <= name.size(); ++j) {
            if (anyRun) {
                next[j] = matched[j] || next[j - 1];
            } else {
                next[j] = matched[j - 1] && (anyOne || wanted == name[j - 1]);
            }
        }
        matched.swap(next);
    }
    return matched[name.size()] != 0;
}

/** Text without the spaces and tabs at either end. */
inline std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace reference_detail

/** Whether a file name passes a pattern by the rules of the program's file-name filter. */
inline bool referenceMatches(std::string_view pattern, std::string_view name)
{
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = pattern.find(';', start);
        const std::string_view part = reference_detail::trimmed(pattern.substr(start, end - start));
        if (!part.empty()) {
            parts.push_back(part);
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    if (parts.empty()) {
        return true;
    }
    std::vector<reference_detail::Character> characters = reference_detail::decode(name);
    for (reference_detail::Character& character : characters) {
        character = reference_detail::folded(character);
    }
    for (const std::string_view part : parts) {
        if (part.find('/') != std::string_view::npos) {
            continue;
        }
        if (reference_detail::partMatches(part, characters)) {
            return true;
        }
        if (part.ends_with(".*") && name.find('.') == std::string_view::npos &&
            reference_detail::partMatches(part.substr(0, part.size() - 2), characters)) {
            return true;
        }
    }
    return false;
}

/** Whether text holds only characters on whose folding this matcher and Unicode agree. */
inline bool referenceCanJudge(std::string_view text)
{
    for (const reference_detail::Character& character : reference_detail::decode(text)) {
        if (character == reference_detail::Character{0xFB05, false}) {
            return false;
        }
    }
    return true;
}

} // namespace testing_support
