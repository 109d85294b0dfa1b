/*
 * Reads the arguments of a call out of editor text and keeps them while a dialog steps through a
 * function's parameters. FillArguments comes first: it has XtractFuncCallArgs read an existing
 * call through the CallTextLines interface, then fills the remaining positions with parameter
 * names. DeltaPos stores the edited text under the current position before it moves, and
 * BuildCallText joins the result. The argument list and the position, which counts from 1, are the
 * state these methods share.
 */
#include "funcins_core.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "resources.h"
#include "textdisplay_core.h"
#include "textpos.h"

int DisplayCallLines::LineCount() { return window_.LineCount(); }

// The text is copied before the line is unlocked, so the result does not depend on the locked
// pointer. A null line reads as empty.
std::string DisplayCallLines::Line(int line) {
    const char* text = window_.LockLine(line);
    std::string copy = text ? text : "";
    window_.UnlockLine(line);
    return copy;
}

namespace {

// A walk over the text one character at a time; a line end reads as LF.
class TextWalk {
public:
    TextWalk(CallTextLines& text, int32_t position)
        : text_(text), lines_(text.LineCount()), line_(PositionLine(position)), index_(PositionIndex(position)) {
        Load();
    }
    // The last line has no LF after it: the walk ends at its last character, whereas earlier lines
    // still deliver their line end.
    bool AtEnd() const { return line_ >= lines_ || (line_ == lines_ - 1 && index_ >= current_.size()); }
    char Char() const { return index_ < current_.size() ? current_[index_] : '\n'; }
    void Next() {
        if (index_ < current_.size()) {
            ++index_;
            return;
        }
        ++line_;
        index_ = 0;
        Load();
    }
    int32_t Position() const { return PackPosition(line_, static_cast<int>(index_)); }

private:
    // Runs once per line, not per character. A line number outside the text gives an empty line.
    void Load() { current_ = line_ >= 0 && line_ < lines_ ? text_.Line(line_) : std::string(); }

    CallTextLines& text_;
    int lines_;
    int line_;
    std::size_t index_;
    std::string current_;
};

bool HoldsNonWhite(const std::string& text) {
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) return true;
    return false;
}

// The state of one call's reading: nesting, and what is open.
struct CallScan {
    // Starts at 1 because the opening parenthesis has been consumed before the scan begins.
    int depth = 1;
    bool string = false, literal = false, lineComment = false, blockComment = false;
    bool InComment() const { return lineComment || blockComment; }
    bool Plain() const { return !string && !literal && !InComment(); }
};

}  // namespace

// The outer loop collects one argument per round, the inner one a character at a time. Commas and
// parentheses count only in plain code, and a comma only at depth 1: in "f(g(a, b), c)" the comma
// after a is at depth 2, so the arguments are "g(a, b)" and " c". White space, line ends included,
// may stand between name and parenthesis.
CallArguments XtractFuncCallArgs(CallTextLines& text, int32_t nameEnd, int parameterCount, bool variadic) {
    CallArguments result;
    TextWalk walk(text, nameEnd);
    while (!walk.AtEnd() && std::isspace(static_cast<unsigned char>(walk.Char()))) walk.Next();
    if (walk.AtEnd() || walk.Char() != '(') return result;
    result.call = true;
    walk.Next();
    CallScan scan;
    int counted = 0;
    while (scan.depth > 0) {
        std::string argument;
        char previous = 0;
        bool complete = false;
        const bool first = counted == 0 && result.arguments.empty();
        while (!complete) {
            if (walk.AtEnd()) {
                // The text ended before the call was closed. The unfinished piece is dropped, yet
                // after a comma its position still counts: "f(a, b" gives "a" and "", while "f(a"
                // gives nothing.
                argument.clear();
                scan.depth = 0;
                break;
            }
            const char c = walk.Char();
            walk.Next();
            switch (c) {
                case '\n':
                    if (!scan.blockComment) scan.lineComment = false;
                    break;
                case '"':
                    if (!scan.InComment() && !scan.literal && previous != '\\') scan.string = !scan.string;
                    break;
                case '\'':
                    if (!scan.InComment() && !scan.string && previous != '\\') scan.literal = !scan.literal;
                    break;
                case '(':
                    if (scan.Plain()) ++scan.depth;
                    break;
                case ')':
                    if (scan.Plain() && --scan.depth < 1) {
                        result.closed = true;
                        // The walk has already moved past the parenthesis, so this is the position
                        // just behind it.
                        result.callEnd = walk.Position();
                        complete = true;
                    }
                    break;
                case '*':
                    if (previous == '/' && !scan.string && !scan.literal && !scan.lineComment) scan.blockComment = true;
                    break;
                case '/':
                    if (!scan.string && !scan.literal) {
                        if (previous == '*') {
                            scan.blockComment = scan.lineComment = false;
                        } else if (previous == '/' && !scan.blockComment) {
                            scan.lineComment = true;
                        }
                    }
                    break;
                case ',':
                    if (scan.depth == 1 && scan.Plain()) complete = true;
                    break;
                default: break;
            }
            if (complete) break;
            // Characters over the limit are dropped but still scanned, so the closing comma or
            // parenthesis is found.
            if (argument.size() < kArgumentLimit) argument += c;
            previous = c;
        }
        // Only a blank first argument that ends the call is left out, as in "f(  )". In "f(,a)"
        // the depth is still 1 at the comma, so the empty first argument is kept.
        const bool counts = !first || scan.depth != 0 || HoldsNonWhite(argument);
        if (!counts) continue;
        ++counted;
        result.arguments.push_back(argument);
    }
    result.tooMany = !variadic && static_cast<int>(result.arguments.size()) > parameterCount;
    return result;
}

// ------------------------------------------------------------ FunctionCallCore

namespace {

// The cast is needed because isspace is undefined for negative char values.
std::string UpToWhiteSpace(const std::string& name) {
    std::size_t end = 0;
    while (end < name.size() && !std::isspace(static_cast<unsigned char>(name[end]))) ++end;
    return name.substr(0, end);
}

}  // namespace

FunctionCallCore::FunctionCallCore(const std::string& name, const std::string& blockText)
    : name_(UpToWhiteSpace(name)), description_(blockText) {}

void FunctionCallCore::FillArguments(int32_t caret, const std::optional<CallSite>& site, vl::MessageBoxes& boxes) {
    arguments_.clear();
    // Without a site the range is empty, so the call goes in at the caret and replaces nothing.
    callStart_ = callEnd_ = caret;
    if (site) {
        callStart_ = site->nameStart;
        callEnd_ = site->nameEnd;
        CallArguments call = XtractFuncCallArgs(site->text, site->nameEnd, description_.ParameterCount(), Variadic());
        // An unclosed call has no known end, so the range then stays on the name alone.
        if (call.closed) callEnd_ = call.callEnd;
        if (call.tooMany) {
            vl::MessageBoxRequest box;
            box.text = GetResourceString(kMsgCallSurplusArguments);
            box.caption = GetResourceString(kMsgWarningCaption);
            box.kind = vl::BoxKind::Warning;
            boxes.Show(box);
        }
        arguments_ = std::move(call.arguments);
    }
    // Fills only the positions the call left open: "putc(x)" with parameters c and stream gives
    // "x" and "stream". Surplus arguments are kept.
    for (int i = static_cast<int>(arguments_.size()); i < description_.ParameterCount(); ++i)
        arguments_.push_back(description_.GetParameter(i).Name());
    position_ = 1;
}

int FunctionCallCore::ScrollMaximum() const {
    return description_.ParameterCount() + (Variadic() ? kVariadicExtra : 0);
}

// With an empty list the position is still 1, so the index has to be checked.
std::string FunctionCallCore::CurrentArgument() const {
    const std::size_t index = static_cast<std::size_t>(position_ - 1);
    return index < arguments_.size() ? arguments_[index] : std::string();
}

std::string FunctionCallCore::NumberText() const {
    if (description_.ParameterCount() == 0) return "  ";
    return std::to_string(position_);
}

void FunctionCallCore::StoreArgument(const std::string& editorText) {
    const std::size_t index = static_cast<std::size_t>(position_ - 1);
    if (index < arguments_.size()) arguments_[index] = editorText.substr(0, kArgumentLimit);
}

bool FunctionCallCore::DeltaPos(int d, const std::string& editorText) {
    if (d == 0) return false;
    if ((d > 0 && position_ == 1) || (arguments_.size() <= 1 && !Variadic())) return false;
    const bool atLast = position_ >= static_cast<int>(arguments_.size());
    bool removed = false;
    // Stepping on from the last position needs a new slot, which only a variadic function gets,
    // and only when the current text is not empty. Stepping back from an empty last slot removes
    // it again.
    if (atLast && d < 0) {
        if (!Variadic() || editorText.empty()) return false;
        arguments_.emplace_back();
    } else if (atLast && d > 0 && Variadic() && editorText.empty()) {
        arguments_.pop_back();
        removed = true;
    }
    if (!removed) StoreArgument(editorText);
    // The position moves against the sign of d. The upper bound is at least 1 because clamp needs
    // a valid range even for an empty list.
    position_ = std::clamp(position_ - d, 1, std::max(1, static_cast<int>(arguments_.size())));
    return true;
}

// Adds no blank after the comma; arguments read from a call bring their own, so "c" and " fp" give
// "putc(c, fp)".
std::string FunctionCallCore::BuildCallText() const {
    std::string call = name_ + "(";
    bool first = true;
    for (const std::string& argument : arguments_) {
        if (argument.empty()) break;
        if (!first) call += ",";
        call += argument;
        first = false;
    }
    return call + ")";
}
