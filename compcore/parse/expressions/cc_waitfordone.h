// The waits on cofunctions: "waitfordone" and "waitforfirstdone" blocks, and
// the parts of a call that only a cofunction has.
//
// A block calls each of its cofunctions again on every pass, gives up the
// processor between passes and ends when they are done. The code of a block:
//
//   header   the lock address and count pushed, a call of "__wfdheader";
//            a resumed block comes back here, then bit 5 of the data block
//            is set
//   items    for each item the call (an indexed cofunction's index first,
//            kept on the stack; a lock test for a single-user cofunction;
//            the arguments only while bit 7 is set; a frame telling the
//            cofunction the item and the instance); "or a" and a
//            jump on minus to the end; an item with a destination variable
//            stores the value that waits in the alternate register set
//   tail     bit 7 cleared; while bit 5 is still set the block is done;
//            otherwise the processor is given up as by "yield" and the block
//            resumes at its header
//   done     HL = the signed result byte at offset 10 of the data block
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cc_call.h"
#include "cc_expr.h"
#include "message_ids.h"

class ControlTransfers;
class OperandMover;
class ParseUtilities;
class StaticStorage;
class SymbolTables;
class TransferServices;
class TypeConverter;

// What the waits need of the costatement being compiled.
class CostateWaitServices {
public:
    virtual ~CostateWaitServices() = default;
    // A costatement or a cofunction body is being compiled.
    virtual bool HasCostateContext() = 0;
    // The everytime section of a cofunction is being compiled.
    virtual bool InEverytime() = 0;
    // The body of a slice statement is being compiled.
    virtual bool InSliceBody() = 0;
    // Emits the load of the running task's data-block address into HL.
    virtual void LoadCostateDataAddress() = 0;
    // The give-up of "yield" outside slices: the resume record pointing at
    // the first address behind the jump that follows, then the jump to the
    // leave label (after "xor a" in a cofunction body).
    virtual void EmitYieldGiveUp() = 0;
};

struct WaitfordoneLinks {
    ScanState& scan;
    IdentifierScanner& cursor;
    ParseUtilities& util;
    MessageReporter& reporter;
    SymbolTables& symbols;
    ExpressionCompiler& expressions;
    OperandMover& mover;
    ControlTransfers& transfers;
    TypeConverter& converter;
    TransferServices& patches;  // the header's operands
    StaticStorage& storage;     // the lock bytes of single-user calls
    CallState& calls;           // the argument count of the call
    CofunctionCallState& state;
    CostateWaitServices& costate;
};

class WaitfordoneCompiler final : public CofunctionWaits, public CofunctionCallSteps {
public:
    explicit WaitfordoneCompiler(const WaitfordoneLinks& links) : links_(links) {}

    // ---- CofunctionWaits ----
    void CompileWaitfordone(object& result, int firstOnly) override;

    // ---- the three parts of a block ----
    void EmitWaitfordoneHeader();
    void CompileWaitfordoneItem(object& result, int firstOnly);
    void EmitWaitfordoneTail();

    // ---- CofunctionCallSteps ----
    void CheckCallPlace(object& function) override;
    void KeepCofunctionIndex(object& function) override;
    void TestSingleUserLock(object& function) override;
    void BeginArgumentGuard(object& function) override;
    void EndArgumentGuard(object& function) override;
    void EmitCallFrame(object& function) override;
    bool FinishCall(object& function, int pushedBytes) override;

private:
    void CompileItems(object& result, int firstOnly, bool braced);
    void EndItemList(bool braced);
    // The name at the cursor is a variable that takes the item's value.
    bool StartsWithDestination();
    void CompileItemStore(object& destination, int firstOnly, JumpFixup& afterStore, bool& storeJumpPending);
    void EmitFirstDoneEnd();
    void CompileItemValueTest(const object& call, const object& destination, int firstOnly, bool hasDestination,
                              const JumpFixup& afterStore, bool storeJumpPending);

    std::string ItemLabel() const;
    std::string DoneLabel() const;
    std::string AbortLabel() const;
    void Byte(uint8_t byte);
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void DefineLabel(const std::string& name);
    uint32_t CodeAddress();
    JumpFixup EmitPatchableJump(uint8_t opcode);
    void PatchHere(const JumpFixup& jump);
    void ReleaseStackBytes(int bytes);
    void ReadKeptIndex(int bytesAbove);
    struct KeptIndex;
    KeptIndex* KeptIndexOf(const object& function);

    WaitfordoneLinks links_;
    // The guard jumps of the argument lists being compiled (none for a call
    // without a guard), innermost last.
    std::vector<JumpFixup> guards_;
    // The indexes of the indexed cofunction calls being compiled, innermost
    // last: each pushed before the call's arguments, which are pushed only on
    // a block's first pass.
    struct KeptIndex {
        const object* function = nullptr;
        int16_t offsetAfterPush = 0;  // the running stack offset once it is pushed
        bool guarded = false;         // an argument guard jumps past the arguments
        int16_t offsetAtGuard = 0;
        JumpFixup guard{};            // patched where the frame reads the index
        bool popped = false;          // the frame popped it: nothing stood above it
    };
    std::vector<KeptIndex> keptIndexes_;
};
