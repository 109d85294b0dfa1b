// Services every parser uses: names for compiler-made labels, the common
// error reports, the stack of jump targets of loops and switches, scanning
// at the source cursor, turning a line into a compound statement, and the
// statement marks that tie code addresses to source positions for the
// debugger. All of them work on the compiler's one scan cursor.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "cc_block.h"
#include "cc_buf.h"
#include "cc_er.h"
#include "cc_parsestate.h"
#include "cc_report.h"
#include "cc_scan.h"
#include "message_ids.h"
#include "resources.h"

// Reports numbered message `number` of the catalogue as an error, its
// directives filled from the arguments.
template <class... Arguments>
void ReportParseError(MessageReporter& reporter, MessageId number, const Arguments&... arguments) {
    reporter.ReportError("%s", FormatNumbered(number, arguments...).c_str());
}

// Where statement marks go: the current code cache, its code and the line table.
class StatementMarkTarget {
public:
    virtual ~StatementMarkTarget() = default;
    virtual uint32_t CurrentCodeAddress() = 0;
    virtual void EmitNop() = 0;
    // The restart the debugger stops at (rst 0x28).
    virtual void EmitDebugRestart() = 0;
    virtual void LineTableAddStatement(const std::string& file, uint16_t line, uint16_t column,
                                       uint32_t address) = 0;
};

// The logical line the scan cursor reads, with its two position maps.
class LogicalLineAccess {
public:
    virtual ~LogicalLineAccess() = default;
    virtual ExpandableBuffer<char>& Text() = 0;
    virtual PositionMap& LineMap() = 0;
    virtual PositionMap& ColumnMap() = 0;
};

struct ParseUtilityLinks {
    ScanState& scan;
    // Consumes with bracket tracking; skips blanks across lines.
    IdentifierScanner& cursor;
    BlockBalance& blocks;
    MessageReporter& reporter;
    const Diagnostics& diagnostics;
    ParseState& state;
    StatementMarkTarget& marks;
    LogicalLineAccess& line;
};

class ParseUtilities {
public:
    static constexpr int kUniqueLabelBaseLength = 20;

    explicit ParseUtilities(const ParseUtilityLinks& links) : links_(links) {}

    // ---- labels and reports ----
    // The base cut to 20 characters and the counter as "__MV%08X"; the text
    // lives in the state's one buffer until the next call.
    const char* MakeUniqueLabel(const char* base);
    void ReportAndSkipName(const char* text);
    void ReportRedefinition(const char* name);
    void ExpectToken(const char* text);
    void ReportExpectedText(const char* text);
    void ReportExpectedCharacter(char expected);
    // Skips blanks and consumes ';', else reports it missing.
    void ExpectSemicolon();
    // Where a level of nesting begins: ends the compile with `tooDeep` when
    // the stack has no room for another (cc_nesting.h).
    void CheckNestingRoom(MessageId tooDeep);

    // ---- jump targets ----
    void PushJumpTargets(const JumpTargetPair& pair);
    const JumpTargetPair* PeekJumpTargets();
    const JumpTargetPair* PopJumpTargets();

    // ---- scanning at the cursor ----
    // True when the keyword stands at the cursor as a whole word; the cursor
    // then stands after it. On a mismatch nothing moves.
    bool MatchKeyword(const char* text);
    void SkipIdentifier();
    bool AtArgumentEnd();
    void SkipSpacesAndTabs();
    // Passes blanks; at the end of a line it goes on into the next ones.
    void SkipBlanks() { links_.cursor.SkipBlanks(); }
    // Passes the character at the cursor as program text (brackets tracked, column counted).
    void ConsumeTracked() { links_.cursor.Consume(); }
    void WrapLineInBraces(char* position);

    // ---- statement marks ----
    // Column 0: the cursor's column.
    void MarkStatement(uint16_t line, uint16_t column);
    void MarkStatementAtCursor(uint16_t column);

private:
    bool AtLineEnd() const;
    void ConsumeOne();

    ParseUtilityLinks links_;
};
