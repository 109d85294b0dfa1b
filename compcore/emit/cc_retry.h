// Statement retry. Code regions fill in one pass and a statement's size is
// known only once it is emitted; a statement is never split between two
// regions. Before every statement the compilation state is saved; when the
// statement leaves too little room in a region that has a follow-on region,
// everything goes back to the saved state, the cache moves on, and the
// statement is compiled again there.
//
// CommitCode is the exception that restarts the statement; StatementRetry
// holds the one snapshot (the state of the statement that began last) and
// the statement depth.
#pragma once
#include <cstdint>
#include <exception>
#include <string>
#include <vector>
#include <utility>

#include "cc_cache.h"
#include "cc_emitseams.h"
#include "cc_readstate.h"

class EmissionContext;
class FixupTables;
class MessageReporter;

// Thrown by a code cache after it moved to the follow-on region; caught by
// type by the statement guard. Not an error: it never reaches the user.
class CommitCode {};

// The parts of the state that other modules keep and save whole.
class RetryNeighbours {
public:
    virtual ~RetryNeighbours() = default;
    // The symbol tables' mark, and everything entered since taken away.
    virtual void SetSymbolMark() = 0;
    virtual void RollBackSymbols() = 0;
    // The statement line table.
    virtual void LineTableSnapshot() = 0;
    virtual void LineTableRollback() = 0;
    // The listing output.
    virtual void CheckpointRomOutput() = 0;
    virtual void RollbackRomOutput() = 0;
    // The statement compiler's own state: the last recorded statement
    // position, the case table's free entry, the default label, the
    // break/continue stack top and the epilog flag.
    virtual void SaveStatementState() = 0;
    virtual void RestoreStatementState() = 0;
};

class StatementRetry final : public StatementRetrySeam {
public:
    StatementRetry(EmissionContext& emission, FixupTables& fixups, MessageReporter& reporter,
                   RetryNeighbours& neighbours, const ReadingParts& reading);

    // The state before a statement at this depth.
    void SaveState(int32_t depth);

    // ---- StatementRetrySeam ----
    bool AtSavedDepth() override { return saved_ && StatementDepth == savedDepth_; }
    // Puts the saved state back. A snapshot serves one restore: until the
    // next save no depth counts as saved.
    void RestoreState() override;
    [[noreturn]] void RestartStatement() override { throw CommitCode{}; }

    // Compiles one statement under the retry: a room check first, then the
    // statement with its snapshot; a restart compiles it once more, in the
    // follow-on region. Answers what the compile answers.
    template <typename Compile>
    auto CompileStatementWithRetry(Compile&& compile) -> decltype(compile());

    int32_t StatementDepth = 0;  // statements being compiled, nested

private:
    // Lowers the depth however the statement ends.
    struct DepthGuard {
        int32_t& depth;
        ~DepthGuard() { --depth; }
    };
    void CheckCurrentRoom();
    bool InCInsideAsm() const;

    EmissionContext& emission_;
    FixupTables& fixups_;
    MessageReporter& reporter_;
    RetryNeighbours& neighbours_;
    ReadingParts reading_parts_;

    bool saved_ = false;
    int32_t savedDepth_ = 0;
    RootCache rootSnapshot_;
    XmemCache xmemSnapshot_;
    VariableCache variableSnapshot_;
    ReadingState reading_;
    ADDR24 codeAddress_ = 0;
    std::vector<std::string> pendingGlobals_;  // newest first
    uint64_t pendingGlobalsCopied_ = ~uint64_t{0};  // the change count pendingGlobals_ was copied at
    RestoredLine restoredLine_;  // the text the cursor reads after a restore
};

template <typename Compile>
auto StatementRetry::CompileStatementWithRetry(Compile&& compile) -> decltype(compile()) {
    CheckCurrentRoom();
    ++StatementDepth;
    DepthGuard guard{StatementDepth};
    if (InCInsideAsm()) return compile();
    try {
        SaveState(StatementDepth);
        return compile();
    } catch (const CommitCode&) {
        // Back at the statement's start, in the follow-on region. A restart
        // from this second compile reaches the enclosing statement.
        return compile();
    }
}
