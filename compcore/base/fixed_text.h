// Texts kept in fixed-size character arrays. Records that are copied whole,
// compared whole or handed to another module byte for byte keep their texts
// this way; the helpers cut a text to the array's size less its terminator
// and clear the rest, so that two records with the same texts are equal.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

template <std::size_t N>
void CopyFixedText(char (&destination)[N], std::string_view text) {
    static_assert(N > 0);
    const std::size_t length = std::min(text.size(), N - 1);
    std::memcpy(destination, text.data(), length);
    std::memset(destination + length, 0, N - length);
}

template <std::size_t N>
std::string FixedText(const char (&source)[N]) {
    return std::string(source, strnlen(source, N));
}
