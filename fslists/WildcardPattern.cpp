#include "WildcardPattern.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <utility>

namespace fslists {

namespace {

// Tokens live in one char32_t space: code points up to 0x10FFFF, then the bytes that are not part of
// valid UTF-8 (each one a character of its own that only equals itself), then the two wildcards.
constexpr char32_t strayByteBase = 0x110000;
constexpr char32_t anyOne = 0xFFFFFFFE;
constexpr char32_t anyRun = 0xFFFFFFFF;

struct Decoded {
    char32_t value;
    std::size_t length;
};

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The six value bits of a continuation byte.
char32_t payload(unsigned char byte)
{
    return char32_t{byte} & 0x3F;
}

// Decodes the character that starts at pos (< text.size()). Overlong forms, surrogates, values past
// 0x10FFFF and truncated sequences are not UTF-8: their first byte becomes a stray byte and decoding
// resumes at the byte after it.
Decoded decodeAt(std::string_view text, std::size_t pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        return {lead, 1};
    }
    const std::size_t left = text.size() - pos;
    const auto byteAt = [&](std::size_t offset) {
        return static_cast<unsigned char>(text[pos + offset]);
    };
    const Decoded stray{strayByteBase + lead, 1};

    if (lead >= 0xC2 && lead <= 0xDF) {
        if (left < 2 || !isContinuation(byteAt(1))) {
            return stray;
        }
        return {((char32_t{lead} & 0x1F) << 6) | payload(byteAt(1)), 2};
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3 || !isContinuation(byteAt(1)) || !isContinuation(byteAt(2))) {
            return stray;
        }
        const unsigned char second = byteAt(1);
        // E0 would start an overlong form below A0, ED a surrogate from A0 on.
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0)) {
            return stray;
        }
        return {((char32_t{lead} & 0x0F) << 12) | (payload(second) << 6) | payload(byteAt(2)), 3};
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4 || !isContinuation(byteAt(1)) || !isContinuation(byteAt(2)) ||
            !isContinuation(byteAt(3))) {
            return stray;
        }
        const unsigned char second = byteAt(1);
        // F0 would start an overlong form below 90, F4 a value past 0x10FFFF from 90 on.
        if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90)) {
            return stray;
        }
        return {((char32_t{lead} & 0x07) << 18) | (payload(second) << 12) | (payload(byteAt(2)) << 6) |
                    payload(byteAt(3)),
                4};
    }
    return stray;
}

char32_t fold(char32_t value)
{
    if (value < 0x80) {
        // Names are mostly ASCII, so they never reach Qt's tables.
        return (value >= 'A' && value <= 'Z') ? value - 'A' + 'a' : value;
    }
    if (value < strayByteBase) {
        return QChar::toCaseFolded(value);
    }
    return value;
}

// The classic iterative wildcard match: on a mismatch the last "*" takes one more character and the
// rest of the pattern is tried again from there, so the cost stays within tokens times characters.
bool matchTokens(std::span<const char32_t> tokens, std::string_view name)
{
    constexpr std::size_t noStar = static_cast<std::size_t>(-1);
    std::size_t token = 0;
    std::size_t pos = 0;
    std::size_t afterStar = noStar;
    std::size_t starPos = 0;

    while (pos < name.size()) {
        if (token < tokens.size()) {
            const char32_t wanted = tokens[token];
            if (wanted == anyRun) {
                afterStar = ++token;
                starPos = pos;
                continue;
            }
            const Decoded next = decodeAt(name, pos);
            if (wanted == anyOne || wanted == fold(next.value)) {
                ++token;
                pos += next.length;
                continue;
            }
        }
        if (afterStar == noStar) {
            return false;
        }
        starPos += decodeAt(name, starPos).length;
        pos = starPos;
        token = afterStar;
    }
    while (token < tokens.size() && tokens[token] == anyRun) {
        ++token;
    }
    return token == tokens.size();
}

bool isWildcard(char32_t token)
{
    return token == anyRun || token == anyOne;
}

bool isAsciiCharacter(char32_t token)
{
    return token < 0x80;
}

char foldAsciiByte(char byte)
{
    return (byte >= 'A' && byte <= 'Z') ? static_cast<char>(byte - 'A' + 'a') : byte;
}

} // namespace

std::string_view trimPatternPart(std::string_view part)
{
    const auto isBlank = [](char byte) {
        return byte == ' ' || byte == '\t';
    };
    while (!part.empty() && isBlank(part.front())) {
        part.remove_prefix(1);
    }
    while (!part.empty() && isBlank(part.back())) {
        part.remove_suffix(1);
    }
    return part;
}

void WildcardPattern::findShape(Part& part)
{
    const std::vector<char32_t>& tokens = part.tokens;
    const bool allStars =
        std::all_of(tokens.begin(), tokens.end(), [](char32_t token) { return token == anyRun; });
    // "*.*": a name with a dot matches "*.*" and one without matches the "*" before it.
    const bool starDotStar = part.alsoWithoutDot && tokens.size() == 3 && tokens[0] == anyRun &&
                             tokens[1] == '.' && tokens[2] == anyRun;
    if (allStars || starDotStar) {
        part.shape = Shape::Everything;
        return;
    }
    if (tokens.size() >= 2 && tokens.front() == anyRun && !part.alsoWithoutDot &&
        std::all_of(tokens.begin() + 1, tokens.end(), isAsciiCharacter)) {
        part.shape = Shape::AsciiEnding;
        for (auto token = tokens.begin() + 1; token != tokens.end(); ++token) {
            part.ending.push_back(static_cast<char>(*token));
        }
    }
}

bool WildcardPattern::matchesPart(const Part& part, std::string_view name)
{
    switch (part.shape) {
    case Shape::Everything:
        return true;
    case Shape::AsciiEnding: {
        const std::string& ending = part.ending;
        if (name.size() < ending.size()) {
            // Each of the ending's characters takes at least a byte.
            return false;
        }
        const std::string_view last = name.substr(name.size() - ending.size());
        // ASCII bytes are characters of their own wherever they stand, so when the last bytes are
        // ASCII they are the name's last characters. Other characters may fold to ASCII (the Kelvin
        // sign to "k"), so a name ending in them is matched in full.
        if (std::all_of(last.begin(), last.end(),
                        [](char byte) { return static_cast<unsigned char>(byte) < 0x80; })) {
            return std::equal(last.begin(), last.end(), ending.begin(),
                              [](char byte, char wanted) { return foldAsciiByte(byte) == wanted; });
        }
        break;
    }
    case Shape::General:
        break;
    }
    return matchTokens(part.tokens, name);
}

WildcardPattern::WildcardPattern(std::string_view pattern)
{
    bool anyPart = false;
    while (true) {
        const std::size_t semicolon = pattern.find(';');
        const std::string_view text = trimPatternPart(pattern.substr(0, semicolon));
        if (!text.empty()) {
            anyPart = true;
            // A file name never holds a "/", so such a part can be dropped without changing the result.
            if (text.find('/') == std::string_view::npos) {
                Part part;
                part.alsoWithoutDot = text.ends_with(".*");
                for (std::size_t pos = 0; pos < text.size();) {
                    const Decoded next = decodeAt(text, pos);
                    pos += next.length;
                    if (next.value == '*') {
                        // A run of stars matches what one star does and backtracks less.
                        if (part.tokens.empty() || part.tokens.back() != anyRun) {
                            part.tokens.push_back(anyRun);
                        }
                    } else if (next.value == '?') {
                        part.tokens.push_back(anyOne);
                    } else {
                        part.tokens.push_back(fold(next.value));
                    }
                }
                findShape(part);
                m_parts.push_back(std::move(part));
            }
        }
        if (semicolon == std::string_view::npos) {
            break;
        }
        pattern.remove_prefix(semicolon + 1);
    }
    m_matchesEverything = !anyPart;
    lookUpWhereMany();
}

WildcardPattern WildcardPattern::matchingNothing()
{
    // A pattern with a part but no part that can match a name, as one made of a part with a "/".
    WildcardPattern pattern("");
    pattern.m_matchesEverything = false;
    return pattern;
}

void WildcardPattern::lookUpWhereMany()
{
    const auto isName = [](const Part& part) {
        return std::none_of(part.tokens.begin(), part.tokens.end(), isWildcard);
    };
    const auto isExtension = [](const Part& part) {
        const std::vector<char32_t>& tokens = part.tokens;
        return tokens.size() >= 2 && tokens[0] == anyRun && tokens[1] == '.' &&
               std::none_of(tokens.begin() + 2, tokens.end(), isWildcard);
    };
    // A few parts are quicker to match one by one, an extension by its last bytes, than to fold the
    // name for a lookup.
    constexpr std::ptrdiff_t fewestLookedUp = 8;
    if (std::count_if(m_parts.begin(), m_parts.end(),
                      [&](const Part& part) { return isName(part) || isExtension(part); }) < fewestLookedUp) {
        return;
    }
    std::vector<Part> others;
    for (Part& part : m_parts) {
        if (isName(part)) {
            m_names.emplace(part.tokens.begin(), part.tokens.end());
        } else if (isExtension(part)) {
            m_extensions.emplace(part.tokens.begin() + 2, part.tokens.end());
        } else {
            others.push_back(std::move(part));
        }
    }
    m_parts = std::move(others);
}

bool WildcardPattern::matchesLookedUp(std::string_view name) const
{
    // A "." byte is a character of its own wherever it stands, so the characters from the first one
    // on decode the same whether the name is decoded from its start or from there.
    const std::size_t start = m_names.empty() ? name.find('.') : 0;
    if (start == std::string_view::npos) {
        return false;
    }
    // A name decodes to one character a byte at most, so a file's name, which Linux keeps to 255
    // bytes, folds on the stack: no allocation, and no buffer kept per thread, whose destructor the C
    // library would have to note and, short of memory, ends the program instead. Longer text gets
    // a buffer of its own.
    constexpr std::size_t longestFileName = 255;
    std::array<char32_t, longestFileName> onStack;
    std::u32string longer;
    char32_t* folded = onStack.data();
    if (name.size() - start > onStack.size()) {
        longer.resize(name.size() - start);
        folded = longer.data();
    }
    std::size_t length = 0;
    for (std::size_t pos = start; pos < name.size();) {
        const Decoded next = decodeAt(name, pos);
        folded[length++] = fold(next.value);
        pos += next.length;
    }
    const std::u32string_view text(folded, length);
    if (!m_names.empty() && m_names.find(text) != m_names.end()) {
        return true;
    }
    if (m_extensions.empty()) {
        return false;
    }
    // "*.tar.gz" is looked up after the name's first dot, "*.gz" after its last.
    for (std::size_t dot = text.find(U'.'); dot != std::u32string_view::npos;
         dot = text.find(U'.', dot + 1)) {
        if (m_extensions.find(text.substr(dot + 1)) != m_extensions.end()) {
            return true;
        }
    }
    return false;
}

bool WildcardPattern::matches(std::string_view name) const
{
    if (m_matchesEverything) {
        return true;
    }
    if ((!m_names.empty() || !m_extensions.empty()) && matchesLookedUp(name)) {
        return true;
    }
    bool hasDot = false;
    bool dotKnown = false;
    for (const Part& part : m_parts) {
        if (matchesPart(part, name)) {
            return true;
        }
        const std::span<const char32_t> tokens(part.tokens);
        if (part.alsoWithoutDot) {
            if (!dotKnown) {
                hasDot = name.find('.') != std::string_view::npos;
                dotKnown = true;
            }
            // The ".*" at the end is the last two tokens: stars never merge across the dot.
            if (!hasDot && matchTokens(tokens.first(tokens.size() - 2), name)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace fslists
