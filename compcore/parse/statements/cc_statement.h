// The statement compiler. Every statement of a function body runs under the
// emission layer's retry: when its code leaves too little room in its region,
// the state goes back to the statement's start, the cache moves to the
// follow-on region and the statement is compiled again there. Inside that
// guard the first word or character of the statement picks its compiler.
//
// The statements that transfer control, the cofunction statements and the
// labels are compiled elsewhere; each reaches this loop as a handler behind
// its keyword (ConnectHandler). A keyword with no handler connected is not
// recognised and its text is read as an expression statement.
#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include "cc_costatestate.h"
#include "cc_funccontext.h"
#include "message_ids.h"

class ParseUtilities;
class ScanState;
struct ParseState;

// What a statement leaves in the kind word.
enum StatementKind : int16_t {
    kStatementSourceEnded = 0,
    kStatementOrdinary = 2,
    kStatementReturned = 3,
    kStatementJumped = 4,  // goto, or break and continue that emitted their jump
};

// The keywords of the dispatch table, in the order they are tried.
enum class StatementWord {
    If,
    While,
    For,
    Return,
    Break,
    Switch,
    Goto,
    Costate,  // "funcblk" or "costate"
    Slice,
    Waitfor,
    Yield,
    Abort,
    Do,
    Continue,
};
inline constexpr int kStatementWordCount = 14;

// The compiler of one kind of statement, called with its keyword consumed.
// It answers the statement kind it leaves.
class StatementHandler {
public:
    virtual ~StatementHandler() = default;
    virtual int16_t CompileAfterKeyword() = 0;
};

// The case and default labels of a switch. Until they are connected
// "case" and "default" are not recognised.
class StatementLabels {
public:
    virtual ~StatementLabels() = default;
    // "case" or "default" was matched.
    virtual void CompileCaseLabel() = 0;
    virtual void CompileDefaultLabel() = 0;
};

// Labels made of a name. Until they are connected nothing is read as one.
class NameLabels {
public:
    virtual ~NameLabels() = default;
    // True when a name followed by ':' was defined as a label; otherwise
    // nothing has moved.
    virtual bool TryLabelStatement() = 0;
};

// An assembly block or line standing as a statement.
class AsmStatements {
public:
    virtual ~AsmStatements() = default;
    // True when "#asm" or "asm" started the statement and it was compiled.
    virtual bool TryAsmStatement() = 0;
};

// The emission layer's retry and the code the loop itself writes.
class StatementEmission {
public:
    virtual ~StatementEmission() = default;
    // Room check, depth, snapshot, `compile`; after a restart `compile` once more.
    virtual int16_t CompileWithRetry(const std::function<int16_t()>& compile) = 0;
    // The current code cache's room check at a statement's end.
    virtual void CheckRoom() = 0;
    // The nop a label gets in step mode.
    virtual void EmitNop() = 0;
    virtual uint32_t CurrentCodeAddress() = 0;
};

// The expression statement, the last row of the table.
class ExpressionStatements {
public:
    virtual ~ExpressionStatements() = default;
    virtual void CompileExpressionStatement() = 0;
};

// The front end's services at a block's end.
class StatementSources {
public:
    virtual ~StatementSources() = default;
    virtual void ReportUnclosedBlocks() = 0;
};

// What the retry puts back whole when a statement is compiled again. Each
// statement compiler that keeps state across statements adds its fields.
struct StatementStateRecord {
    uint16_t lastMarkLine = 0;
    uint16_t lastMarkColumn = 0;
    uint32_t lastMarkAddress = 0;
    uint32_t lastDebugRestartAddress = 0;
    bool epilogDone = false;
    int jumpTargetCount = 0;
    int breakJumpTop = 0;
    int continueJumpTop = 0;
    uint16_t switchCaseCount = 0;
    int caseFreePosition = 0;
    uint32_t switchDefaultAddress = 0;
    CostateSnapshot costate;
};

struct StatementLinks {
    ScanState& scan;
    ParseUtilities& util;
    ParseState& parse;
    FunctionContext& function;
    StatementEmission& emission;
    ExpressionStatements& expressions;
    StatementSources& sources;
};

class StatementCompiler {
public:
    explicit StatementCompiler(const StatementLinks& links) : links_(links) {}

    // ---- connections of the statement compilers built elsewhere ----
    void ConnectHandler(StatementWord word, StatementHandler& handler);
    void ConnectLabels(StatementLabels& labels) { labels_ = &labels; }
    void ConnectNameLabels(NameLabels& labels) { nameLabels_ = &labels; }
    void ConnectAsm(AsmStatements& asmStatements) { asm_ = &asmStatements; }

    // ---- the loop ----
    int16_t CompileStatementWithRetry();
    // Called only under the retry.
    int16_t CompileStatement();
    // After '{': the statements up to '}', answering the kind of the last (2 when empty).
    int16_t CompileCompoundStatement();
    // A C statement inside an assembly block: `afterWord` stands just past
    // its "c", in the line the scan cursor reads. The rest of the line is
    // compiled as a compound statement, once (no state is saved in this mode).
    bool CompileCStatementInAsm(const char* afterWord);
    // The retry's record of the statement state.
    void SaveStatementState();
    void RestoreStatementState();

private:
    bool AtSourceEnd() const;
    bool AtChar(char c) const;
    // Case and default labels, then a name label: true when any was compiled.
    bool CompileLabels();
    void MarkLabel(uint16_t line, uint16_t column);
    void Dispatch();

    struct Row {
        const char* first;
        const char* second;  // another spelling, or null
        bool semicolonFollows;
        StatementHandler* handler;
    };

    StatementLinks links_;
    std::array<Row, kStatementWordCount> rows_{{
        {"if", nullptr, false, nullptr},
        {"while", nullptr, false, nullptr},
        {"for", nullptr, false, nullptr},
        {"return", nullptr, true, nullptr},
        {"break", nullptr, true, nullptr},
        {"switch", nullptr, false, nullptr},
        {"goto", nullptr, false, nullptr},
        {"funcblk", "costate", false, nullptr},
        {"slice", nullptr, false, nullptr},
        {"waitfor", nullptr, false, nullptr},
        {"yield", nullptr, false, nullptr},
        {"abort", nullptr, false, nullptr},
        {"do", nullptr, false, nullptr},
        {"continue", nullptr, true, nullptr},
    }};
    StatementLabels* labels_ = nullptr;
    NameLabels* nameLabels_ = nullptr;
    AsmStatements* asm_ = nullptr;
    int16_t kind_ = kStatementOrdinary;
    StatementStateRecord saved_;
};

class EmissionContext;
class StatementRetry;

// The statement loop over the emission layer: its retry, the current code
// cache's room check, and code bytes.
class RetryStatementEmission final : public StatementEmission {
public:
    RetryStatementEmission(StatementRetry& retry, EmissionContext& emission) : retry_(retry), emission_(emission) {}
    int16_t CompileWithRetry(const std::function<int16_t()>& compile) override;
    void CheckRoom() override;
    void EmitNop() override;
    uint32_t CurrentCodeAddress() override;

private:
    StatementRetry& retry_;
    EmissionContext& emission_;
};

class ParseSources;
class TopLevelCompiler;
class MessageReporter;

// What an assembly statement asks of emission and the line table.
class AsmStatementEmission {
public:
    virtual ~AsmStatementEmission() = default;
    virtual uint32_t CurrentCodeAddress() = 0;
    virtual uint16_t XmemWindowStart() = 0;
    // The xmem code cache moves to its next page, with a jump there, when it
    // stands at the end of its window.
    virtual void CrossXmemPageWithJump() = 0;
    // A line-table entry at the current file's position.
    virtual void LineTableAddStatement(uint16_t line, uint16_t column, uint32_t address) = 0;
};

// "#asm" blocks and "asm" lines inside a function body, assembled through
// the top level's block assembler.
class AsmStatementCompiler final : public AsmStatements {
public:
    AsmStatementCompiler(ScanState& scan, ParseUtilities& util, MessageReporter& reporter, ParseState& parse,
                         ParseSources& sources, TopLevelCompiler& topLevel, AsmStatementEmission& emission)
        : scan_(scan),
          util_(util),
          reporter_(reporter),
          parse_(parse),
          sources_(sources),
          topLevel_(topLevel),
          emission_(emission) {}

    bool TryAsmStatement() override;

private:
    // Answers false when an "asm" line's assembly text begins.
    bool ReadOption(bool block, bool& debug, bool& xmemok);
    bool AtLineEnd() const;

    ScanState& scan_;
    ParseUtilities& util_;
    MessageReporter& reporter_;
    ParseState& parse_;
    ParseSources& sources_;
    TopLevelCompiler& topLevel_;
    AsmStatementEmission& emission_;
};
