/*
 * Turns a call's argument list round, so that the last argument is read first. A
 * ReverseFunctionArguments starts behind the "(", reads on to the matching ")", splits the list at
 * its commas, writes the pieces backwards into its own buffer and points the scanner there: f(a,b)
 * is read on as "b,a)". Two maps give the buffer's characters their source lines and columns. The
 * destructor puts the scanner back behind the source's ")", so nested reversals must end innermost
 * first. CallState holds what reversals share: the argument count, the depth and the table of
 * buffers in use.
 */
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "cc_block.h"
#include "cc_call.h"
#include "cc_codegen.h"

CallState::CallState() = default;
CallState::~CallState() = default;

void CallState::Reset() {
    // Code generation's open reversals go first: they put the cursor back
    // and free their slots of the table.
    while (!OpenReversals.empty()) OpenReversals.pop_back();
    // The counters are cleared after the pops because the destructor of a made reversal decrements
    // ReversalDepth; cleared earlier, it would not end at 0.
    ArgumentCount = 0;
    ReversalDepth = 0;
    ReversedTexts.fill(nullptr);
}

// One argument's characters as read, each with the source position it came from.
struct ReverseFunctionArguments::Argument {
    // The three stay equally long: lines[i] and columns[i] belong to text[i], which the copying
    // loop in BuildReversedArguments relies on.
    std::string text;
    std::vector<uint16_t> lines;
    std::vector<uint16_t> columns;
    // Where the separator after it stood (its "," or the closing ")").
    uint16_t endLine = 0;
    uint16_t endColumn = 0;

    void Add(char c, uint16_t line, uint16_t column) {
        text.push_back(c);
        lines.push_back(line);
        columns.push_back(column);
    }
};

ReverseFunctionArguments::ReverseFunctionArguments(const ReversalLinks& links) : links_(links) {
    // A failed build skips SwitchToReversedText, the one place that sets made_, so the scanner
    // stays on the source and the destructor restores nothing there.
    if (!BuildReversedArguments()) return;
    SwitchToReversedText();
}

ReverseFunctionArguments::~ReverseFunctionArguments() {
    // The members are destroyed only after this body, so the scanner has left text_, lines_ and
    // columns_ before they go.
    if (made_) {
        ScanState& scan = links_.scan;
        --links_.state.ReversalDepth;
        scan.LineStart = savedLineStart_;
        scan.PositionBase = savedPositionBase_;
        scan.ScanCursor = savedLineStart_ ? savedLineStart_ + savedCursorOffset_ : nullptr;
        scan.ScanColumn = savedScanColumn_;
        scan.DirectiveExprMode = savedDirectiveMode_;
        scan.SetActiveMaps(savedLineMap_, savedColumnMap_);
    }
    if (tableSlot_ >= 0) links_.state.ReversedTexts[static_cast<std::size_t>(tableSlot_)] = nullptr;
}

// Reads on to the closing ")" of the list. The characters are passed, not
// consumed: their brackets are tracked when the reversed text is compiled.
// False when the input ended first.
bool ReverseFunctionArguments::ReadArguments(std::vector<Argument>& arguments, bool& tooLong) {
    ScanState& scan = links_.scan;
    IdentifierScanner& cursor = links_.cursor;
    BlockBalance& blocks = links_.blocks;
    arguments.assign(1, Argument{});
    int depth = 0;
    int characters = 0;
    char literal = 0;  // the quote of the open string or character literal
    bool lineEnded = false;

    auto keep = [&](char c, uint16_t line, uint16_t column) {
        // Past the limit the characters are dropped but still read, so the cursor ends behind the
        // ")" and the caller can report once and go on from there.
        if (++characters > CallState::kMaxArgumentCharacters) tooLong = true;
        if (!tooLong) arguments.back().Add(c, line, column);
    };

    for (;;) {
        if (cursor.Peek() == 0) {
            // The list goes on in the next line; a blank keeps the words apart.
            cursor.SkipBlanks();
            if (cursor.Peek() == 0) {
                blocks.InLiteral = 0;
                return false;
            }
            lineEnded = true;
        }
        const uint16_t line = scan.CurrentLine();
        const uint16_t column = scan.CurrentColumn();
        // No blank goes into an argument that has no text yet; otherwise an empty list with its
        // ")" on the next line would count as one argument.
        if (lineEnded && !literal && !arguments.back().text.empty()) keep(' ', line, column);
        lineEnded = false;
        const char c = static_cast<char>(cursor.Peek());
        cursor.Skip();

        if (literal) {
            keep(c, line, column);
            // The character after a backslash is kept in the same step, so that the quote in \"
            // does not end the literal.
            if (c == '\\' && cursor.Peek() != 0) {
                const uint16_t nextLine = scan.CurrentLine();
                const uint16_t nextColumn = scan.CurrentColumn();
                keep(static_cast<char>(cursor.Peek()), nextLine, nextColumn);
                cursor.Skip();
            } else if (c == literal) {
                literal = 0;
                blocks.InLiteral = 0;
            }
            continue;
        }
        switch (c) {
            case '"':
            case '\'':
                literal = c;
                blocks.InLiteral = 1;
                keep(c, line, column);
                continue;
            case '(':
                ++depth;
                break;
            case ')':
                if (depth == 0) {
                    arguments.back().endLine = line;
                    arguments.back().endColumn = column;
                    return true;
                }
                --depth;
                break;
            case ',':
                // Only a comma at depth 0 separates arguments: in f(a,g(b,c)) the one after b is
                // kept as text, and g's list is turned round when g itself is compiled.
                if (depth == 0) {
                    arguments.back().endLine = line;
                    arguments.back().endColumn = column;
                    if (static_cast<int>(arguments.size()) >= CallState::kMaxArguments) tooLong = true;
                    ++characters;
                    arguments.emplace_back();
                    continue;
                }
                break;
            default:
                // The second byte of a two-byte character is taken along unexamined, since it may
                // have the value of a quote, bracket or comma.
                if (scan.IsLeadByte(c) && cursor.Peek() != 0) {
                    keep(c, line, column);
                    keep(static_cast<char>(cursor.Peek()), line, column);
                    cursor.Skip();
                    continue;
                }
                break;
        }
        keep(c, line, column);
    }
}

void ReverseFunctionArguments::PassOver() {
    // The list is not compiled, so its closing ")" has to be tracked here, at its source position.
    // If the build failed after finding the ")", closeUncompiled has already tracked it.
    if (made_) links_.blocks.TrackBracket(')', closeLine_, closeColumn_);
}

bool ReverseFunctionArguments::TakeTableSlot() {
    auto& table = links_.state.ReversedTexts;
    const auto free = std::find(table.begin(), table.end(), nullptr);
    if (free == table.end()) return false;
    // The entry itself stays null until BuildReversedArguments stores the buffer in it, so no
    // other reversal may look for a slot in between.
    tableSlot_ = static_cast<int>(free - table.begin());
    return true;
}

bool ReverseFunctionArguments::BuildReversedArguments() {
    links_.cursor.SkipBlanks();
    std::vector<Argument> arguments;
    bool tooLong = false;
    if (!ReadArguments(arguments, tooLong)) {
        ReportCodeError(links_.reporter, kMsgTextExpected, ")");
        return false;
    }
    const Argument& last = arguments.back();
    closeLine_ = last.endLine;
    closeColumn_ = last.endColumn;
    auto closeUncompiled = [&] { links_.blocks.TrackBracket(')', closeLine_, closeColumn_); };
    if (tooLong) {
        ReportCodeError(links_.reporter, kMsgCallArgumentListTooLong, CallState::kMaxArguments);
        closeUncompiled();
        return false;
    }
    // ReadArguments returns at least one entry, even for "()"; a single entry without text
    // therefore means 0 arguments, while "(a,b)" gives 2.
    const bool empty = arguments.size() == 1 && arguments.front().text.empty();
    links_.state.ArgumentCount = static_cast<uint16_t>(empty ? 0 : arguments.size());
    if (!TakeTableSlot()) {
        ReportCodeError(links_.reporter, kMsgCallReversalTableFull);
        closeUncompiled();
        return false;
    }

    // One for the final zero, and for each argument its text and a separator: "a" and "bc" need 1
    // + 2 + 3 = 6, for "bc,a)" and the zero.
    std::size_t length = 1;
    for (const Argument& argument : arguments) length += argument.text.size() + 1;
    text_.reset(new (std::nothrow) char[length + 10]);
    if (!text_) {
        ReportCodeError(links_.reporter, kMsgCallNoRoomForReversal);
        tableSlot_ = -1;
        closeUncompiled();
        return false;
    }
    links_.state.ReversedTexts[static_cast<std::size_t>(tableSlot_)] = text_.get();

    // The last argument first; each is followed by a ",", except the first,
    // which takes the list's ")".
    char* out = text_.get();
    for (auto argument = arguments.rbegin(); argument != arguments.rend(); ++argument) {
        for (std::size_t i = 0; i < argument->text.size(); ++i) {
            *out++ = argument->text[i];
            lines_.Append(argument->lines[i]);
            columns_.Append(argument->columns[i]);
        }
        // The separator stands where the argument ended in the source.
        const bool first = argument + 1 == arguments.rend();
        *out++ = first ? ')' : ',';
        lines_.Append(first ? closeLine_ : argument->endLine);
        columns_.Append(first ? closeColumn_ : argument->endColumn);
    }
    *out = '\0';
    return true;
}

void ReverseFunctionArguments::SwitchToReversedText() {
    ScanState& scan = links_.scan;
    ++links_.state.ReversalDepth;
    savedLineStart_ = scan.LineStart;
    savedPositionBase_ = scan.PositionBase;
    // The cursor already stands behind the source's ")". It is saved as an offset from the line
    // start, from which the destructor rebuilds it, and it must be taken before SetScanLine moves
    // the scanner.
    savedCursorOffset_ = scan.ScanCursor && scan.LineStart ? scan.ScanCursor - scan.LineStart : 0;
    savedScanColumn_ = scan.ScanColumn;
    savedDirectiveMode_ = scan.DirectiveExprMode;
    savedLineMap_ = scan.ActiveLineMap;
    savedColumnMap_ = scan.ActiveColumnMap;

    scan.SetScanLine(text_.get());
    scan.SetActiveMaps(&lines_, &columns_);
    scan.DirectiveExprMode = 1;
    made_ = true;
}
