// A text written count times over, end to end: how the tests grow a
// program body to the size a region margin or a jump range needs.
#pragma once

#include <string>

inline std::string Repeat(const std::string& text, int count) {
    std::string all;
    all.reserve(text.size() * static_cast<std::size_t>(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i) all += text;
    return all;
}
