// Function calls. The arguments of a call are pushed last argument first,
// yet the compiler reads its text once, front to back, and generates code as
// it reads. So the argument list is first copied into a text of its own with
// the arguments in reverse order; the cursor then reads that text, each
// character still mapped to the line and column it came from, and the
// argument expressions are compiled from it left to right. The built-in calls
// and code generation's bit built-ins read their arguments the same way.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "cc_vocab.h"
#include "cc_prototype.h"
#include "cc_readstate.h"
#include "cc_scan.h"
#include "cc_trial.h"
#include "message_ids.h"

class BlockBalance;
class ControlTransfers;
class ExpressionContext;
class IdentifierScanner;
class MessageReporter;
class OperandMover;
class ParseUtilities;
class ReverseFunctionArguments;
class SymbolTables;
struct OperatorContext;
struct object;
struct symbol;

// The call compiler's state for one compilation.
struct CallState {
    static constexpr int kMaxArguments = 50;
    static constexpr int kMaxArgumentCharacters = 299;
    static constexpr int kReversedTextLimit = 20;

    // Arguments found by the last reversal (0 for "()").
    uint16_t ArgumentCount = 0;
    // Reversals active now.
    uint16_t ReversalDepth = 0;
    // The reversed texts in use; a slot is null when free.
    std::array<const char*, kReversedTextLimit> ReversedTexts{};
    // Reversals that code generation opened and has not yet closed.
    std::vector<std::unique_ptr<ReverseFunctionArguments>> OpenReversals;

    CallState();
    ~CallState();
    void Reset();
};

// The numbering shared by the calls of cofunctions and the waitfordone
// blocks, and the block being compiled. The numbers live as long as the
// environment: the labels they number stay apart across compilations.
struct CofunctionCallState {
    // Raised for each indexed cofunction call; the labels of its index code
    // carry the new value.
    uint16_t IndexedCallNumber = 0;
    // Raised for each waitfordone block; its labels carry it.
    uint16_t BlockNumber = 0;
    // The item of the block being compiled, counted from 1.
    uint16_t ItemNumber = 0;

    // The block being compiled. The header resume point is 0 outside every
    // block, which is how a call tells that it stands inside one.
    uint32_t HeaderResumePoint = 0;
    uint32_t LockAddressSite = 0;  // the header's two patched operands
    uint32_t LockCountSite = 0;
    // The lock byte of the block's last single-user call and their number.
    uint32_t LockAddress = 0;
    uint16_t LockCount = 0;
    // The jump of the last single-user call's lock test, for its item to patch.
    JumpFixup PendingLockJump{};
    bool LockJumpPending = false;

    // A compilation starts outside every block; the numbers stay.
    void ForgetBlock() {
        const CofunctionCallState numbers{IndexedCallNumber, BlockNumber};
        *this = numbers;
    }
};

// Where reading stands, taken and put back whole, so that a text compiled a
// second time is read exactly as the first time, across line ends too.
class ReadingRecall {
public:
    virtual ~ReadingRecall() = default;
    virtual ReadingState Capture() = 0;
    virtual void Restore(const ReadingState& state) = 0;
};

// The recall over the compiler's front end: a restored line lives in the
// recall until the next restore.
class FrontEndReadingRecall final : public ReadingRecall {
public:
    explicit FrontEndReadingRecall(const ReadingParts& parts) : parts_(parts) {}
    ReadingState Capture() override { return ReadingState::Capture(parts_); }
    void Restore(const ReadingState& state) override { state.Restore(parts_, line_); }

private:
    ReadingParts parts_;
    RestoredLine line_;
};

// A call of a cofunction or of a single-user function, which the cofunction
// steps frame.
bool IsCofunctionCall(const object& function);

// The instance count of an indexed cofunction's symbol; 0 for any other.
int CofunctionInstanceCount(const symbol& entry);

// One entry of a function's parameter list: a marker below 254 for a
// parameter, then its type code and its 32-bit type chain. A marker of 254
// ends a list that variable arguments follow; 255 ends a fixed list.
struct ParameterEntry {
    uint8_t marker = 0;
    int32_t type = 0;
    uint32_t chain = 0;
};
enum : uint8_t { kParameterListVariadic = 254, kParameterListEnd = 255 };

// Where the parameter lists of declared functions are kept.
class PrototypeSource {
public:
    virtual ~PrototypeSource() = default;
    // The function's list, ended by 254 or 255; empty when it has none.
    virtual std::vector<ParameterEntry> ParameterList(const symbol& function) = 0;
};

// The parameter lists as the prototype pool keeps them.
class PoolPrototypeSource final : public PrototypeSource {
public:
    explicit PoolPrototypeSource(const PrototypePool& pool) : pool_(pool) {}
    std::vector<ParameterEntry> ParameterList(const symbol& function) override;

private:
    const PrototypePool& pool_;
};

// What a call needs of the rest of the compiler: settings, the compile mode,
// the map file and the costatement being compiled.
class CallEnvironment {
public:
    virtual ~CallEnvironment() = default;
    // tcprot: arguments are checked against the prototype.
    virtual bool PrototypeChecks() = 0;
    // tcdmtn: too few arguments, found after them, is a serious warning.
    virtual bool MissingArgumentWarnings() = 0;
    // A watch expression is compiled.
    virtual bool CompilingWatchExpression() = 0;
    // The call graph of the map file gains a call of the function.
    virtual void MapFileAddCall(const char* callee) = 0;
    // Loads the current costatement's data-block address into HL; false,
    // emitting nothing, outside every costatement.
    virtual bool LoadCostateDataAddress() = 0;
};

// The steps a call of a cofunction (instance count not 0, or single-user)
// adds to the common call sequence.
class CofunctionCallSteps {
public:
    virtual ~CofunctionCallSteps() = default;
    // Before anything is pushed: the call stands where a cofunction may be
    // called; then (after a pending value is spilled) the single-user lock test.
    virtual void CheckCallPlace(object& function) = 0;
    // An indexed cofunction's index, computed out of line where the index was
    // written, is computed here, where the stack is as deep as there, and
    // kept on the stack until the frame takes it.
    virtual void KeepCofunctionIndex(object& function) = 0;
    virtual void TestSingleUserLock(object& function) = 0;
    // Around the compiled arguments: they are evaluated only while the
    // block's guard bit is set.
    virtual void BeginArgumentGuard(object& function) = 0;
    virtual void EndArgumentGuard(object& function) = 0;
    // The frame that tells a cofunction who calls it, before the call instruction.
    virtual void EmitCallFrame(object& function) = 0;
    // After the call instruction, with the argument bytes still pushed:
    // true when these steps removed them.
    virtual bool FinishCall(object& function, int pushedBytes) = 0;
};

// For compilers that compile no cofunction calls (directive values): the
// common call sequence alone.
class NoCofunctionCallSteps final : public CofunctionCallSteps {
public:
    void CheckCallPlace(object&) override {}
    void KeepCofunctionIndex(object&) override {}
    void TestSingleUserLock(object&) override {}
    void BeginArgumentGuard(object&) override {}
    void EndArgumentGuard(object&) override {}
    void EmitCallFrame(object&) override {}
    bool FinishCall(object&, int) override { return false; }
};

struct CallLinks {
    CallState& state;
    CofunctionCallState& cofunctions;
    ReadingRecall& reading;
    CallEnvironment& environment;
    PrototypeSource& prototypes;
    CofunctionCallSteps& cofunctionSteps;
};

struct ReversalLinks {
    ScanState& scan;
    IdentifierScanner& cursor;
    BlockBalance& blocks;
    MessageReporter& reporter;
    CallState& state;
};

// The argument text of a call, reversed. The cursor stands behind the "(" of
// the list. While the object lives, the cursor reads the reversed text and no
// scanner reads another line; afterwards it stands behind the list's ")" in
// the line where the list ended.
class ReverseFunctionArguments {
public:
    explicit ReverseFunctionArguments(const ReversalLinks& links);
    ~ReverseFunctionArguments();
    ReverseFunctionArguments(const ReverseFunctionArguments&) = delete;
    ReverseFunctionArguments& operator=(const ReverseFunctionArguments&) = delete;

    // A reversed text was made and the cursor reads it. Without one (after
    // 489, 492, 610 or 611) the cursor already stands behind the list.
    bool Made() const { return made_; }
    // The list is passed over uncompiled: its closing ")" is tracked here.
    void PassOver();

private:
    struct Argument;
    // Reads the list up to its closing ")" and builds the reversed text and
    // its position maps; false after a reported error.
    bool BuildReversedArguments();
    bool ReadArguments(std::vector<Argument>& arguments, bool& tooLong);
    bool TakeTableSlot();
    void SwitchToReversedText();

    ReversalLinks links_;
    std::unique_ptr<char[]> text_;
    PositionMap lines_;
    PositionMap columns_;
    int tableSlot_ = -1;
    bool made_ = false;
    uint16_t closeLine_ = 0;
    uint16_t closeColumn_ = 0;

    // What the cursor read before the switch.
    char* savedLineStart_ = nullptr;
    char* savedPositionBase_ = nullptr;
    std::ptrdiff_t savedCursorOffset_ = 0;
    int16_t savedScanColumn_ = 0;
    int16_t savedDirectiveMode_ = 0;
    const PositionMap* savedLineMap_ = nullptr;
    const PositionMap* savedColumnMap_ = nullptr;
};

// How a call compiles one of its arguments: an assignment expression whose
// value is used.
class ArgumentExpressions {
public:
    virtual ~ArgumentExpressions() = default;
    virtual void CompileArgument(object& argument) = 0;
};

struct FunctionCallLinks {
    ScanState& scan;
    IdentifierScanner& cursor;  // reads at scan.ScanCursor
    BlockBalance& blocks;
    MessageReporter& reporter;
    SymbolTables& symbols;
    ParseUtilities& util;
    OperandMover& mover;
    ControlTransfers& transfers;
    OperatorContext& operators;  // the argument's conversion to its parameter's type
    TrialLinks trial;
    ExpressionContext& context;  // whether pointers to different types match
    CallLinks calls;
    ArgumentExpressions& arguments;
};

// The call of a function at the postfix level: the arguments pushed last
// first from the reversed argument text, the call instruction (by name, or
// through a pointer that was pushed before the arguments), and the
// arguments removed again.
class FunctionCallCompiler {
public:
    explicit FunctionCallCompiler(const FunctionCallLinks& links) : links_(links) {}

    // The cursor stands behind the "(" of the argument list.
    void CompileFunctionCall(object& function);
    // The call instruction of a named function; answers whether one was
    // emitted. A firsttime function's data block raises the pushed bytes.
    bool EmitDirectCall(object& function, int& pushed);
    // The arguments (the cursor in a reversed text); answers the pushed byte
    // count. With `code` clear they are compiled for their types only.
    int CompileArgumentList(object& function, int pushed, object& lastArgument, bool code);
    // An argument checked against its parameter (709, 710, 734), `position` counted from 1.
    void CheckArgumentType(const ParameterEntry& parameter, const object& argument, int position);
    // The links a reversal of the argument list at the cursor takes.
    ReversalLinks Reversal();
    // Code generation reads an argument list reversed between these two.
    void OpenArgumentReversal();
    void CloseArgumentReversal();

private:
    void CallThroughStackedPointer(object& function, int& pushed);
    bool AtArgumentListEnd();
    // Converts and pushes one argument; answers the bytes it pushed.
    int PassArgument(object& argument, const ParameterEntry* parameter, object& lastArgument, bool code);
    int PushArgumentType(const object& argument);

    FunctionCallLinks links_;
};
