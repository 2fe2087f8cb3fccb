#include "NameOrder.h"

#include <algorithm>

namespace fslists {

namespace {

unsigned char foldAscii(char byte)
{
    const auto value = static_cast<unsigned char>(byte);
    return (value >= 'A' && value <= 'Z') ? static_cast<unsigned char>(value - 'A' + 'a') : value;
}

} // namespace

bool nameLess(std::string_view left, std::string_view right)
{
    const std::size_t common = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char a = foldAscii(left[i]);
        const unsigned char b = foldAscii(right[i]);
        if (a != b) {
            return a < b;
        }
    }
    if (left.size() != right.size()) {
        return left.size() < right.size();
    }
    return left < right;
}

} // namespace fslists
