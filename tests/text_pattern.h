// Regular expressions for the tests, behind a small interface. Every unit
// that instantiates std::regex pays several seconds of compile time for it,
// so std::regex is instantiated once, in text_pattern.cpp (library
// vlw_test_text), and the test files include only this header.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace text_pattern {

// The captures of a successful match: [0] is the whole match, [i] group i;
// a group that took no part in the match is empty and Took(i) is false.
struct Captures {
    std::vector<std::string> texts;
    std::vector<bool> took;

    const std::string& operator[](std::size_t i) const { return texts.at(i); }
    bool Took(std::size_t i) const { return took.at(i); }
};

// An ECMAScript regular expression, compiled once when constructed.
class Pattern {
public:
    explicit Pattern(const std::string& expression);
    ~Pattern();
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    // The whole text matches.
    bool Matches(const std::string& text, Captures* captures = nullptr) const;
    // Some part of the text matches (the leftmost match is captured).
    bool Finds(const std::string& text, Captures* captures = nullptr) const;
    // The text with every match replaced by `format` ("$1" is group 1).
    std::string Replaced(const std::string& text, const std::string& format) const;

private:
    struct Compiled;
    std::unique_ptr<Compiled> compiled_;
};

// One-off forms for a pattern used once.
inline bool Finds(const std::string& text, const std::string& expression) {
    return Pattern(expression).Finds(text);
}
inline std::string Replaced(const std::string& text, const std::string& expression, const std::string& format) {
    return Pattern(expression).Replaced(text, format);
}

}  // namespace text_pattern
