// The line reader turns raw source lines into logical lines for the scanners.
// It takes characters one at a time from the line sources, each tagged with
// its source line and column, and rewrites them: a comment shrinks to one
// blank, repeated blanks shrink to one, a backslash-newline splices two lines,
// quoted constants pass through as written, and inside assembly text a ';'
// begins a comment. Beside the text it fills two maps holding the source line
// and column of each character, so a diagnostic can point at what the user
// typed. It also hosts the scanning helpers that may pull in further lines.
#pragma once
#include <cstdint>
#include <string>

#include "cc_block.h"
#include "cc_buf.h"
#include "cc_er.h"
#include "cc_in.h"
#include "cc_report.h"
#include "cc_scan.h"
#include "message_ids.h"

// One raw character: 0 at the end of a source line and at the end of input.
struct SourceChar {
    char c = 0;
    uint16_t line = 0;
    uint16_t column = 0;  // first character 1; a tab counts as one column
};

// The assembler's tokenizer, as far as the reader needs it to tell the quote
// of an alternate register (af') from the start of a character constant.
class AsmTokenizer {
public:
    virtual ~AsmTokenizer() = default;
    virtual void StartTokens(const char* text) = 0;
    // The next token's code: 39 for the apostrophe (see the assembler).
    virtual int NextAsmToken() = 0;
    // The register code of the current token's text, or -1.
    virtual int LookupRegisterToken() = 0;
};

class LineReader : public ReaderRefill {
public:
    // The reading layer is what the scanning primitives read further lines
    // through. Optional: the position macros (none: __LINE__ is not kept up,
    // as in a reader used without a preprocessor) and the assembler's
    // tokenizer (none: a quote after a register name in assembly text is
    // taken as the start of a character constant).
    LineReader(LineSources& sources, ScanState& scan, BlockBalance& blocks, MessageReporter& reporter,
               ActiveLineReader& readingLayer, PositionMacros* positionMacros = nullptr,
               AsmTokenizer* asmTokenizer = nullptr);

    SourceChar NextSourceChar();
    // Builds the next logical line and its maps (keeps a line the expander
    // already placed there).
    void ReadLogicalLine();
    // Whether the quote that ends the text belongs to a register name such as af'.
    bool IsRegisterQuote(const char* text);
    // Continues a reader with the next logical line.
    void RefillReader(ExpandableBuffer<char>& buffer) override;
    bool EndOfInput() const override { return scan_.EndOfInput != 0; }

    // Reads the next active line; the cursor stands at its start.
    char* AdvanceLine();
    // Moves over blanks, pulling in the next line whenever one runs out.
    void SkipBlanks();

    ExpandableBuffer<char> LogicalLine;
    PositionMap LineMap;
    PositionMap ColumnMap;

private:
    SourceChar TakeChar();
    void TakePlainRun();
    bool StartSourceLine();
    void Append(const SourceChar& ch);
    // Source characters of one line from a column on, each with its position.
    void AppendRun(const char* text, std::size_t count, uint16_t line, std::size_t firstColumn);
    bool AppendWithTrail(const SourceChar& ch);
    bool HandleChar(const SourceChar& ch);
    bool HandleQuote(const SourceChar& ch);
    bool CopyConstant(char quote);
    bool HandleSlash(const SourceChar& slash);
    void SkipBlockComment();
    bool HandleBackslash(const SourceChar& backslash);
    void SkipRestOfSourceLine();
    char PreviousChar() const;
    bool IsAsmStatement() const;
    bool IsCStatementInAsm() const;
    void ReadNextLine();

    LineSources& sources_;
    ScanState& scan_;
    BlockBalance& blocks_;
    MessageReporter& reporter_;
    ActiveLineReader& reader_;
    PositionMacros* positionMacros_;
    AsmTokenizer* asm_;
    BufferServices bufferServices_;

    // The source line NextSourceChar walks: null between lines.
    const char* sourceText_ = nullptr;
    std::string sourceCopy_;  // the line without trailing blanks, when it had some
    std::size_t sourceIndex_ = 0;
    SourceChar lastRecord_;
    // A character taken ahead and given back, judged on its own next.
    SourceChar pending_;
    bool hasPending_ = false;
};

inline constexpr int kAsmApostropheToken = 39;
