#include "cc_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "resources.h"

namespace {

constexpr char kEscape = 27;

}  // namespace

LineReader::LineReader(LineSources& sources, ScanState& scan, BlockBalance& blocks, MessageReporter& reporter,
                       ActiveLineReader& readingLayer, PositionMacros* positionMacros, AsmTokenizer* asmTokenizer)
    : LogicalLine(&bufferServices_), LineMap(&bufferServices_), ColumnMap(&bufferServices_), sources_(sources),
      scan_(scan), blocks_(blocks), reporter_(reporter), reader_(readingLayer), positionMacros_(positionMacros),
      asm_(asmTokenizer) {
    bufferServices_.refill = this;
    bufferServices_.errors = &reporter;
}

// ---- raw characters ----

bool LineReader::StartSourceLine() {
    const char* line = sources_.GetNextLine();
    if (!line) {
        scan_.SetEndOfInput(true);
        return false;
    }
    // Only a line that ends in blanks is copied.
    const std::size_t length =
        sources_.LastLineLength != LineSources::kUnknownLength ? sources_.LastLineLength : std::strlen(line);
    std::size_t keep = scan_.LengthWithoutTrailingBlanks(line, length);
    if (keep != length) {
        sourceCopy_.assign(line, keep);
        sourceText_ = sourceCopy_.c_str();
    } else {
        sourceText_ = line;
    }
    const int16_t lineNumber = sources_.TakeLineNumber();
    if (positionMacros_) positionMacros_->UpdatePositionMacros(1, lineNumber, 0);
    // The line sources turned each NUL into a blank; each is an error where it stood.
    for (uint16_t column : sources_.NulColumns)
        reporter_.ReportErrorAt(static_cast<uint16_t>(lineNumber), column, "%s", GetResourceString(kMsgNulInSource));
    sourceIndex_ = 0;
    return true;
}

SourceChar LineReader::NextSourceChar() {
    if (!sourceText_ && !StartSourceLine()) {
        lastRecord_.c = 0;
        return lastRecord_;
    }
    lastRecord_ = {sourceText_[sourceIndex_], static_cast<uint16_t>(sources_.SourceLineCounter),
                   static_cast<uint16_t>(sourceIndex_ + 1)};
    if (lastRecord_.c)
        ++sourceIndex_;
    else
        sourceText_ = nullptr;  // every source line yields its characters, then one 0
    return lastRecord_;
}

// A raw ESC could forge the expansion marks that the macro expander carries
// in the text, so it never enters a logical line.
SourceChar LineReader::TakeChar() {
    if (hasPending_) {
        hasPending_ = false;
        return pending_;
    }
    SourceChar ch = NextSourceChar();
    if (ch.c == kEscape) {
        reporter_.ReportErrorAt(ch.line, ch.column, "%s", GetResourceString(kMsgEscapeInSource));
        ch.c = ' ';
    }
    return ch;
}

namespace {

// The characters HandleChar judges one by one (lead bytes aside).
constexpr auto kRunStops = [] {
    std::array<bool, 256> stops{};
    for (char c : {'\0', kEscape, '"', '\'', '/', ';', '\\'}) stops[static_cast<unsigned char>(c)] = true;
    return stops;
}();

}  // namespace

// Characters that HandleChar would only append (or drop, for a blank after a
// blank) are taken from the source line in runs: everything but the end of
// the line, ESC, lead bytes, quotes, slashes, semicolons and backslashes.
// Each run goes into the logical line and its maps in one step.
void LineReader::TakePlainRun() {
    if (hasPending_ || !sourceText_) return;
    const auto line = static_cast<uint16_t>(sources_.SourceLineCounter);
    const char* const text = sourceText_;
    const uint32_t* const classes = scan_.CharClassTable;
    std::size_t i = sourceIndex_;
    bool afterBlank = scan_.IsBlank(PreviousChar());
    if (afterBlank)
        while (classes[static_cast<unsigned char>(text[i])] & kClassBlank) ++i;  // each one dropped
    std::size_t start = i;
    for (;; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (kRunStops[c] || (classes[c] & kClassLeadByte)) break;
        const bool blank = (classes[c] & kClassBlank) != 0;
        if (blank && afterBlank) {
            // A blank after a blank is dropped: the run so far goes in, the next starts after it.
            if (i > start) AppendRun(text + start, i - start, line, start + 1);
            start = i + 1;
        }
        afterBlank = blank;
    }
    AppendRun(text + start, i - start, line, start + 1);
    sourceIndex_ = i;
}

void LineReader::AppendRun(const char* text, std::size_t count, uint16_t line, std::size_t firstColumn) {
    const auto n = static_cast<unsigned>(count);
    if (n == 0) return;
    std::memcpy(LogicalLine.Extend(n), text, n);
    std::fill_n(LineMap.Extend(n), n, line);
    uint16_t* columns = ColumnMap.Extend(n);
    for (unsigned k = 0; k < n; ++k) columns[k] = static_cast<uint16_t>(firstColumn + k);
}

void LineReader::SkipRestOfSourceLine() {
    while (NextSourceChar().c) {
    }
}

// ---- the logical line ----

void LineReader::Append(const SourceChar& ch) {
    LogicalLine.Append(ch.c);
    LineMap.Append(ch.line);
    ColumnMap.Append(ch.column);
}

// A lead byte takes its trail byte with it; a lead byte that ends the source
// line ends the logical line instead of reaching into the next one.
bool LineReader::AppendWithTrail(const SourceChar& ch) {
    Append(ch);
    if (!scan_.IsLeadByte(ch.c)) return true;
    SourceChar trail = TakeChar();
    if (!trail.c) return false;
    Append(trail);
    return true;
}

char LineReader::PreviousChar() const {
    uint16_t length = LogicalLine.Length();
    return length ? LogicalLine[static_cast<uint16_t>(length - 1)] : ' ';
}

// The line's first word is "asm" followed by a blank.
bool LineReader::IsAsmStatement() const {
    const char* text = LogicalLine.Data();
    while (*text && scan_.IsBlank(*text)) ++text;
    return std::strncmp(text, "asm", 3) == 0 && scan_.IsBlank(text[3]);
}

// The text begins with the word "c": a C statement inside an assembly block.
bool LineReader::IsCStatementInAsm() const {
    uint16_t length = LogicalLine.Length();
    if (length == 0 || (LogicalLine[0] != 'c' && LogicalLine[0] != 'C')) return false;
    char second = LogicalLine[static_cast<uint16_t>(length > 1 ? 1 : length - 1)];
    return !scan_.HasClass(second, kIdentifierChar);
}

// Copies a constant up to its closing quote; false when the source line
// ended first, which ends the logical line too.
bool LineReader::CopyConstant(char quote) {
    for (;;) {
        SourceChar ch = TakeChar();
        if (!ch.c) return false;
        if (ch.c == '\\') {
            SourceChar escaped = TakeChar();
            if (!escaped.c) continue;  // continued on the next source line; neither is kept
            Append(ch);
            if (!AppendWithTrail(escaped)) return false;
            continue;
        }
        if (ch.c == quote) {
            Append(ch);
            return true;
        }
        if (!AppendWithTrail(ch)) return false;
    }
}

bool LineReader::HandleQuote(const SourceChar& ch) {
    char previous = PreviousChar();
    Append(ch);
    if (previous == '\\') return true;
    if (ch.c == '\'' && (scan_.SourceMode == kSourceAsm || IsAsmStatement()) && IsRegisterQuote(LogicalLine.Data()))
        return true;
    return CopyConstant(ch.c);
}

void LineReader::SkipBlockComment() {
    SourceChar ch = NextSourceChar();
    for (;;) {
        if (!ch.c && scan_.EndOfInput) return;  // the end of the input ends the comment
        if (ch.c == '*') {
            ch = NextSourceChar();
            if (ch.c == '/') {
                blocks_.TrackBlock(kBlockCommentEnd, ch.line, ch.column);
                return;
            }
            continue;  // judge the character after the '*' on its own
        }
        if (scan_.IsLeadByte(ch.c)) NextSourceChar();
        ch = NextSourceChar();
    }
}

bool LineReader::HandleSlash(const SourceChar& slash) {
    SourceChar next = TakeChar();
    if (next.c == '*') {
        blocks_.TrackBlock(kBlockComment, next.line, next.column);
        Append({' ', next.line, next.column});
        SkipBlockComment();
        return true;
    }
    if (next.c == '/') {
        Append({' ', next.line, next.column});
        SkipRestOfSourceLine();
        return false;
    }
    // Any other character after the slash, the end of the line included, is
    // judged on its own.
    Append(slash);
    pending_ = next;
    hasPending_ = true;
    return true;
}

bool LineReader::HandleBackslash(const SourceChar& backslash) {
    SourceChar next = TakeChar();
    if (!next.c) return true;  // the next source line joins this one
    Append(backslash);
    return AppendWithTrail(next);
}

// False when the logical line ends with this character.
bool LineReader::HandleChar(const SourceChar& ch) {
    switch (ch.c) {
        case '"':
        case '\'': return HandleQuote(ch);
        case '/': return HandleSlash(ch);
        case ';':
            if (scan_.SourceMode == kSourceAsm && !IsCStatementInAsm()) {
                SkipRestOfSourceLine();
                return false;
            }
            Append(ch);
            return true;
        case '\\': return HandleBackslash(ch);
        default:
            if (scan_.IsBlank(ch.c) && scan_.IsBlank(PreviousChar())) return true;
            return AppendWithTrail(ch);
    }
}

void LineReader::ReadLogicalLine() {
    if (LogicalLine.linePrepared) {
        LogicalLine.linePrepared = false;
        return;
    }
    LogicalLine.Clear();
    LineMap.Clear();
    ColumnMap.Clear();
    hasPending_ = false;
    // The source line is started here, so that its first characters are
    // taken in a run too; at the end of the input nothing is left to take.
    if (sourceText_ || StartSourceLine()) {
        for (;;) {
            TakePlainRun();
            SourceChar ch = TakeChar();
            if (!ch.c || !HandleChar(ch)) break;
        }
    } else {
        lastRecord_.c = 0;
        // The end of the input stands just after the last character read
        // (where its line ended): a message about what is missing there
        // names that place rather than no line at all.
        LineMap.Append(lastRecord_.line);
        ColumnMap.Append(lastRecord_.column);
    }
    LogicalLine.SetCursor(0);
    LineMap.SetCursor(0);
    ColumnMap.SetCursor(0);
    scan_.SetActiveMaps(&LineMap, &ColumnMap);
}

bool LineReader::IsRegisterQuote(const char* text) {
    std::size_t length = std::strlen(text);
    if (!length || text[length - 1] != '\'' || !asm_) return false;
    std::size_t start = length - 1;
    while (start > 0 && !scan_.IsBlank(text[start - 1])) --start;
    const char* comma = std::strrchr(text, ',');
    if (comma && static_cast<std::size_t>(comma - text) >= start) start = static_cast<std::size_t>(comma - text) + 1;
    asm_->StartTokens(text + start);
    if (asm_->NextAsmToken() == kAsmApostropheToken) return false;
    bool isRegister = asm_->LookupRegisterToken() >= 0;
    if (asm_->NextAsmToken() != kAsmApostropheToken) {
        reporter_.ReportError("%s", GetResourceString(kMsgRegisterQuote));
        return false;
    }
    return isRegister;
}

void LineReader::RefillReader(ExpandableBuffer<char>& buffer) {
    buffer.markBytes = 0;
    ReadLogicalLine();
    if (&buffer != &LogicalLine) {
        buffer.Clear();
        buffer.Append(LogicalLine);
        buffer.SetCursor(0);
        LogicalLine.refilled = true;
    }
    scan_.SetScanLine(const_cast<char*>(buffer.Data()));
    buffer.refilled = true;
}

// ---- scanning on into the next line ----

void LineReader::ReadNextLine() {
    reader_.ReadActiveLine();
    reader_.ProcessDirectives();
}

char* LineReader::AdvanceLine() {
    reader_.ReadActiveLine();
    scan_.SetScanLine(scan_.LineStart);
    return scan_.LineStart;
}

void LineReader::SkipBlanks() {
    for (;;) {
        while (scan_.ScanCursor && scan_.IsBlank(*scan_.ScanCursor)) scan_.SkipChar();
        if (scan_.ScanCursor && *scan_.ScanCursor) return;
        if (scan_.DirectiveExprMode) return;
        ReadNextLine();
        if (scan_.EndOfInput) return;
    }
}

