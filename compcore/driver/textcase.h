// Two texts equal byte for byte, letters without regard to case (the
// C locale's upper case).
#pragma once
#include <algorithm>
#include <cctype>
#include <string_view>

inline bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
    });
}
