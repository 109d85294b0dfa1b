// The operand ledger: a running account, kept beside the code as it is
// generated, of where each operand's value is. Three things say where a value
// lies (its operand record, the pending primary operand and the running stack
// count), and a fault in one of them makes code that runs on with a wrong
// value. The ledger holds the owner of each of A, HL, DE and BC and of each
// slot pushed on the stack, follows every move, push, pop and hand-over, and
// stops the compile with a named internal error as soon as
//
//   - a record says its value is in registers that hold something else,
//   - an operand still needed (the left one while the right one is compiled,
//     the pending one) is overwritten with no copy left,
//   - a pop takes off the stack what another operand pushed, or an array (an
//     address) is popped as a value,
//   - a fixed-register sequence or a run-time routine finds its operands
//     elsewhere than it takes them,
//   - a value is tested by condition words (cc_conditions.h) set for another,
//   - an expression or a function ends with operands still pushed, or the
//     running stack count disagrees with what was pushed,
//   - a jump reaches code compiled for another stack depth.
//
// It exists only in a checking build (the CMake option VLW_OPERAND_LEDGER,
// off by default; scripts/build.sh ledger): there every compile, the
// execution tests' among them, runs under it. It only watches: no byte of
// generated code depends on it. Elsewhere every call below is an empty
// inline function and the types are empty.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "cc_object.h"
#include "message_ids.h"

struct CodeGenLinks;
struct JumpFixup;
class ExpressionHandling;
class PrimaryRegister;

#if VLW_OPERAND_LEDGER

// A part of one value: its tag (0: nothing the ledger follows) and which part
// (0: the whole 1- or 2-byte value or the low word of a 4-byte one, 1: its
// high word).
struct LedgerCell {
    uint32_t tag = 0;
    uint8_t part = 0;
    bool operator==(const LedgerCell&) const = default;
};

struct LedgerSlot {
    LedgerCell cell;
    int16_t bytes = 2;
};

// The pairs the ledger follows.
enum LedgerPair : uint8_t { kLedgerA, kLedgerHl, kLedgerDe, kLedgerBc, kLedgerPairs, kLedgerNoPair = kLedgerPairs };

// What the code has done to the machine as far as the ledger knows; a code
// trial that is dropped takes it back with the code.
struct LedgerMachine {
    LedgerCell registers[kLedgerPairs];
    LedgerCell alternates[kLedgerPairs];  // what "exx" (HL, DE, BC) and "ex af, af'" (A) swap in
    std::vector<LedgerSlot> stack;  // the top at the back
    int16_t below = 0;  // bytes taken from under what the ledger saw pushed, not yet given back
    // The value a fixed-register sequence left, until its operator commits.
    uint32_t result = 0;
    // The value a store takes, from its start to its end.
    uint32_t stored = 0;
    // What HL held when the condition words were last set for it: the 0/1
    // truth value whose test the flags hold.
    LedgerCell truth;
};

// What a tag stands for, for the messages.
struct LedgerNote {
    char name[36] = {};
    const char* operatorText = nullptr;  // a result of this operator
    int32_t type = 0;
    uint32_t chain = 0;
    uint16_t line = 0;
    bool address = false;
};

// The ledger's state, part of code generation's state.
struct LedgerBook {
    LedgerMachine machine;
    std::vector<LedgerNote> notes{1};  // by tag; tag 0 is nothing followed
    std::vector<const object*> live;   // operands a guard keeps live
    std::unordered_map<std::string, int> labelDepths;
    int paused = 0;
    int functionBase = 0;  // bytes on the stack when the function's body began

    // A code trial takes the machine back with its code.
    LedgerMachine Snapshot() const { return machine; }
    void Restore(const LedgerMachine& snapshot) { machine = snapshot; }
};

using LedgerSnapshot = LedgerMachine;

class OperandLedger {
public:
    explicit OperandLedger(const CodeGenLinks& links) : links_(links) {}

    // ---- the machine: what emitted code did to the registers and the stack
    void Push(uint8_t reg);
    void Pop(uint8_t reg);
    // SP += n; `scratchA`: done with "pop af"; `scratchHl`: done through HL.
    void AdjustStack(int n, bool scratchA, bool scratchHl);
    // The register (a pair, or a byte of one) now holds nothing followed.
    void Scratch(uint8_t reg);
    void Scratch(const PrimaryRegister& written);
    // `to` (a pair or A) takes a copy of what `from` holds.
    void Copy(uint8_t to, uint8_t from);
    void ExchangeDeHl();
    // "ex (sp), hl" (2 bytes) or "call swap4_" (4 bytes).
    void SwapTop(int bytes);
    // A run-time routine: the stack bytes it takes off, the registers it uses.
    void Routine(const char* name);
    // Bytes pushed that the run time, not the code, will take off.
    void HandOverStack(int bytes);
    // The record's value on the top of the stack changes its size.
    void ResizeStackValue(object& record, int fromBytes, int toBytes);

    // ---- operand records
    // The value (or address) was loaded into the set, or popped into it.
    void Loaded(object& record, const PrimaryRegister& set);
    void Loaded(object& record, uint8_t reg);
    void Popped(object& record, const PrimaryRegister& set);
    void Popped(object& record, uint8_t reg);
    // The record is where it says, in the set; before it is pushed or used.
    void Expect(const object& record, const PrimaryRegister& set);
    // The record's value is about to be rewritten by code: what its registers
    // hold is no longer it.
    void Consume(object& record);
    // Code left a new value for the record where the record says.
    void Produced(object& record, const char* what);
    // A record made afresh stands for the value its registers hold.
    void Adopt(object& record);
    // The record's 4-byte value was cut to its low word, now in HL, as a
    // value of the type: the high word is no longer needed.
    void Narrowed(object& record, int32_t type);
    // Code the ledger does not follow left a value of the record's form
    // where such a value is kept (the record itself may be elsewhere).
    void ValueArrives(const object& form, const char* what);
    // A store: the value to store is where `destination` says it is; after
    // the store the record describes that value.
    void StoreBegins(object& destination);
    void StoreEnds(object& destination);

    // ---- the condition words
    // They were set: HL holds a 0/1 truth value, the flags the test of it.
    void TruthMade();
    // A truth test of the record is taken from them: the record's value
    // must be the one in HL, and HL must still hold the value they were set for.
    void TruthTaken(const object& record);

    // ---- operators
    // The operands are where the sequence of the layout takes them.
    void TakeOperands(const ExpressionHandling& handler, int leftMode, int rightMode);
    // The left operand alone, in the primary register (an increment in place).
    void TakeLeftInPlace(const ExpressionHandling& handler);
    // ExchangeOperands: the two records trade the values they stand for.
    void Exchanged(object& first, object& second);
    // The sequence left its result in the primary register of the type (in A
    // when `inA`).
    void Result(const ExpressionHandling& handler, int32_t type, bool inA, const char* operatorText);
    void Committed(ExpressionHandling& handler);

    // ---- statements and functions
    // An outermost expression ends with `expectedBytes` pushed.
    void ExpressionEnds(int expectedBytes);
    // The running stack count was set where a function's body begins or ends.
    void StackCountSet(int16_t offset);
    void FrameLeaves();

    // ---- jumps
    void JumpEmitted(JumpFixup& fixup);
    void JumpPatched(const JumpFixup& fixup, uint32_t target);
    // A jump over pushes that the code at its target reads from both depths.
    void JumpOverPushes(JumpFixup& fixup);
    void JumpOverPushes(const std::string& label);
    void LabelDefined(const std::string& name);
    // A text line of code: a jump to a label in it is checked.
    void LineWritten(const char* line);

    LedgerBook& Book() const;

private:
    bool Active() const;
    uint32_t NewTag(const object* record, const char* operatorText, bool address);
    void Write(LedgerPair pair, LedgerCell cell);
    bool IsProtected(const LedgerCell& cell) const;
    bool HasOtherCopy(const LedgerCell& cell, LedgerPair except) const;
    int StackDepth() const;
    void DropBytes(int bytes);
    void PushSlot(LedgerSlot slot);
    void ExpectAt(const object& record, LedgerPair pair, uint8_t part);
    void ExpectOnTop(const object& record, int below);
    void ExpectOperand(const object& record, int mode, int32_t type, int stackBelow);
    void CheckDepthAgrees();
    void CheckJumpDepth(int from, int to, const std::string& where);
    std::string Describe(uint32_t tag) const;
    std::string Describe(const object& record) const;
    std::string DescribeCell(const LedgerCell& cell) const;
    // Ends the compile with the numbered message, its line and the texts.
    template <class... Arguments>
    void Break(MessageId message, const Arguments&... arguments);

    const CodeGenLinks& links_;
};

// Keeps an operand live from its compilation until its operator commits:
// whatever overwrites its registers while the guard lives must leave a copy.
class LedgerLive {
public:
    LedgerLive(const OperandLedger& ledger, const object& record);
    ~LedgerLive();
    LedgerLive(const LedgerLive&) = delete;
    LedgerLive& operator=(const LedgerLive&) = delete;

private:
    LedgerBook& book_;
    const object* record_;
};

// The ledger looks away while it lives: the frame's own set-up and tear-down.
class LedgerPause {
public:
    explicit LedgerPause(const OperandLedger& ledger);
    ~LedgerPause();
    LedgerPause(const LedgerPause&) = delete;
    LedgerPause& operator=(const LedgerPause&) = delete;

private:
    LedgerBook& book_;
};

#else  // no ledger: nothing of it is compiled

struct LedgerSnapshot {};
struct LedgerBook {
    LedgerSnapshot Snapshot() const { return {}; }
    void Restore(const LedgerSnapshot&) {}
};

class OperandLedger {
public:
    explicit OperandLedger(const CodeGenLinks&) {}
#define VLW_LEDGER_NOTHING(name) \
    template <class... Arguments>  \
    void name(Arguments&&...) {}
    VLW_LEDGER_NOTHING(Push)
    VLW_LEDGER_NOTHING(Pop)
    VLW_LEDGER_NOTHING(AdjustStack)
    VLW_LEDGER_NOTHING(Scratch)
    VLW_LEDGER_NOTHING(Copy)
    VLW_LEDGER_NOTHING(ExchangeDeHl)
    VLW_LEDGER_NOTHING(SwapTop)
    VLW_LEDGER_NOTHING(Routine)
    VLW_LEDGER_NOTHING(HandOverStack)
    VLW_LEDGER_NOTHING(ResizeStackValue)
    VLW_LEDGER_NOTHING(Loaded)
    VLW_LEDGER_NOTHING(Popped)
    VLW_LEDGER_NOTHING(Expect)
    VLW_LEDGER_NOTHING(Consume)
    VLW_LEDGER_NOTHING(Produced)
    VLW_LEDGER_NOTHING(Adopt)
    VLW_LEDGER_NOTHING(Narrowed)
    VLW_LEDGER_NOTHING(ValueArrives)
    VLW_LEDGER_NOTHING(StoreBegins)
    VLW_LEDGER_NOTHING(StoreEnds)
    VLW_LEDGER_NOTHING(TruthMade)
    VLW_LEDGER_NOTHING(TruthTaken)
    VLW_LEDGER_NOTHING(TakeOperands)
    VLW_LEDGER_NOTHING(TakeLeftInPlace)
    VLW_LEDGER_NOTHING(Exchanged)
    VLW_LEDGER_NOTHING(Result)
    VLW_LEDGER_NOTHING(Committed)
    VLW_LEDGER_NOTHING(ExpressionEnds)
    VLW_LEDGER_NOTHING(StackCountSet)
    VLW_LEDGER_NOTHING(FrameLeaves)
    VLW_LEDGER_NOTHING(JumpEmitted)
    VLW_LEDGER_NOTHING(JumpPatched)
    VLW_LEDGER_NOTHING(JumpOverPushes)
    VLW_LEDGER_NOTHING(LabelDefined)
    VLW_LEDGER_NOTHING(LineWritten)
#undef VLW_LEDGER_NOTHING
};

class LedgerLive {
public:
    template <class... Arguments>
    explicit LedgerLive(Arguments&&...) {}
};

class LedgerPause {
public:
    template <class... Arguments>
    explicit LedgerPause(Arguments&&...) {}
};

#endif
