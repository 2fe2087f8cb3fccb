// Compares the program's wildcard matcher with the simple matcher of the tests on inputs from
// libFuzzer, and stops at the first pair on which they disagree.

#include "fslists/WildcardPattern.h"

#include "ReferenceMatcher.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

void printEscaped(const char* label, std::string_view text)
{
    std::fprintf(stderr, "%s \"", label);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
            std::fputc(byte, stderr);
        } else {
            std::fprintf(stderr, "\\x%02x", byte);
        }
    }
    std::fprintf(stderr, "\"\n");
}

} // namespace

// The input is the pattern, a NUL byte and the name; an input without a NUL is matched against
// itself. The name is left where libFuzzer put it, at the end of its buffer, so that a read past the
// name's end is caught.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t separator = input.find('\0');
    const std::string_view pattern = input.substr(0, separator);
    const std::string_view name = separator == std::string_view::npos ? input : input.substr(separator + 1);
    if (!testing_support::referenceCanJudge(input)) {
        return 0;
    }
    const bool matched = fslists::WildcardPattern(pattern).matches(name);
    const bool expected = testing_support::referenceMatches(pattern, name);
    if (matched != expected) {
        printEscaped("pattern", pattern);
        printEscaped("name", name);
        std::fprintf(stderr, "WildcardPattern says %s, the simple matcher says %s\n",
                     matched ? "match" : "no match", expected ? "match" : "no match");
        std::abort();
    }
    return 0;
}
