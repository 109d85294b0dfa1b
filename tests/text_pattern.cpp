/*
 * Runs std::regex behind an opaque struct: Matches and Finds pass a successful result to Keep,
 * which copies its groups out.
 */
#include "text_pattern.h"

#include <regex>

namespace text_pattern {

struct Pattern::Compiled {
    std::regex expression;
};

namespace {

void Keep(const std::smatch& match, Captures* captures) {
    // For (a)|(b) on "b", texts becomes "b", "", "b" and took true, false, true.
    if (!captures) return;
    captures->texts.clear();
    captures->took.clear();
    for (const std::ssub_match& group : match) {
        captures->texts.push_back(group.str());
        captures->took.push_back(group.matched);
    }
}

}  // namespace

// A malformed expression throws std::regex_error here.
Pattern::Pattern(const std::string& expression) : compiled_(new Compiled{std::regex(expression)}) {}

// Defaulted where Compiled is complete, as unique_ptr needs to delete it.
Pattern::~Pattern() = default;

bool Pattern::Matches(const std::string& text, Captures* captures) const {
    std::smatch match;
    // A failed match leaves the caller's captures as they were.
    if (!std::regex_match(text, match, compiled_->expression)) return false;
    Keep(match, captures);
    return true;
}

bool Pattern::Finds(const std::string& text, Captures* captures) const {
    std::smatch match;
    if (!std::regex_search(text, match, compiled_->expression)) return false;
    Keep(match, captures);
    return true;
}

std::string Pattern::Replaced(const std::string& text, const std::string& format) const {
    return std::regex_replace(text, compiled_->expression, format);
}

}  // namespace text_pattern
