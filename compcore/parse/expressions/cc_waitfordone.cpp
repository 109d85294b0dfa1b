#include "cc_waitfordone.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "cc_codegen.h"
#include "cc_emit.h"
#include "cc_parseutil.h"
#include "cc_stab.h"

namespace {

constexpr const char* kUniqueLabelBase = "__VL_GEN_LAB";
constexpr uint8_t kOpcodeJpNz = 0xC2;
constexpr uint8_t kOpcodeJpZ = 0xCA;
// The largest displacement one "add sp, n" takes.
constexpr int kMaxStackStep = 127;
// A cofunction call pushes the item word, the data block address and, for
// a single-user cofunction, the lock byte's address.
constexpr int kFrameBytes = 4;
constexpr int kSingleUserFrameBytes = 6;

bool IsSingleUser(const object& function) { return (function.functionFlags & 1) != 0; }
bool IsFirsttime(const object& function) { return (function.functionFlags & 2) != 0; }

// Puts the header resume point back to 0 however the block is left.
class OutsideBlockOnExit {
public:
    explicit OutsideBlockOnExit(CofunctionCallState& state) : state_(state) {}
    ~OutsideBlockOnExit() { state_.HeaderResumePoint = 0; }
    OutsideBlockOnExit(const OutsideBlockOnExit&) = delete;
    OutsideBlockOnExit& operator=(const OutsideBlockOnExit&) = delete;

private:
    CofunctionCallState& state_;
};

}  // namespace

// ---- small emitters ----

void WaitfordoneCompiler::Byte(uint8_t byte) { links_.mover.Writer().Byte(byte); }

void WaitfordoneCompiler::Line(const char* format, ...) {
    char line[96];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    links_.mover.Writer().PutLine(line);
}

void WaitfordoneCompiler::DefineLabel(const std::string& name) {
    links_.mover.Writer().DefineLabelHere(name);
    links_.mover.CodeReachableAt(CodeAddress());
}

uint32_t WaitfordoneCompiler::CodeAddress() { return links_.mover.Links().emission.CodeAddress(); }

JumpFixup WaitfordoneCompiler::EmitPatchableJump(uint8_t opcode) { return links_.transfers.EmitJump(0, opcode, false); }

void WaitfordoneCompiler::PatchHere(const JumpFixup& jump) {
    const uint32_t here = CodeAddress();
    links_.transfers.PatchJump(jump, here);
    links_.mover.CodeReachableAt(here);
}

std::string WaitfordoneCompiler::ItemLabel() const {
    char label[24];
    std::snprintf(label, sizeof label, "wfd%03x%03x_1", links_.state.BlockNumber, links_.state.ItemNumber);
    return label;
}

std::string WaitfordoneCompiler::DoneLabel() const {
    char label[24];
    std::snprintf(label, sizeof label, "wfd%03x_done", links_.state.BlockNumber);
    return label;
}

std::string WaitfordoneCompiler::AbortLabel() const {
    char label[24];
    std::snprintf(label, sizeof label, "wfd%03x_abort", links_.state.BlockNumber);
    return label;
}

// ---- the block ----

void WaitfordoneCompiler::CompileWaitfordone(object& result, int firstOnly) {
    CofunctionCallState& state = links_.state;
    if (links_.costate.InEverytime()) ReportCodeError(links_.reporter, kMsgInsideEverytime);
    state.ItemNumber = 0;
    ++state.BlockNumber;
    state.LockAddress = 0;
    state.LockCount = 0;
    state.LockJumpPending = false;
    keptIndexes_.clear();
    if (!links_.costate.HasCostateContext()) {
        ReportCodeError(links_.reporter, kMsgNoCostatement, "waitfordone");
        return;
    }
    OutsideBlockOnExit outside(state);

    links_.util.SkipBlanks();
    const bool braced = links_.cursor.Peek() == '{';
    if (braced) links_.cursor.Consume();
    EmitWaitfordoneHeader();
    CompileItems(result, firstOnly, braced);
    EndItemList(braced);

    links_.patches.PatchWord(state.LockAddressSite, static_cast<uint16_t>(state.LockAddress));
    links_.patches.PatchWord(state.LockCountSite, state.LockCount);
    EmitWaitfordoneTail();
    result = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocPrimary, false);
    links_.mover.Ledger().Produced(result, "waitfordone's result");
}

void WaitfordoneCompiler::CompileItems(object& result, int firstOnly, bool braced) {
    IdentifierScanner& cursor = links_.cursor;
    for (;;) {
        links_.util.SkipBlanks();
        if (braced && cursor.Peek() == '}') return;
        links_.util.MarkStatementAtCursor(0);
        ++links_.state.ItemNumber;
        CompileWaitfordoneItem(result, firstOnly);
        if (!braced || cursor.Peek() != ';') return;
        cursor.Consume();
    }
}

// A braced list's "}" becomes the ";" that ends the statement around the
// block; a single item leaves its ";" to that statement.
void WaitfordoneCompiler::EndItemList(bool braced) {
    IdentifierScanner& cursor = links_.cursor;
    links_.util.SkipBlanks();
    if (!braced) {
        if (cursor.Peek() != ';') ReportCodeError(links_.reporter, kMsgNoBodyOrEnd);
        return;
    }
    if (cursor.Peek() != '}') {
        ReportCodeError(links_.reporter, kMsgBraceMissing);
        return;
    }
    ScanState& scan = links_.scan;
    const int16_t column = scan.ScanColumn;
    cursor.Consume();
    --scan.ScanCursor;
    *scan.ScanCursor = ';';
    scan.ScanColumn = column;
}

void WaitfordoneCompiler::EmitWaitfordoneHeader() {
    CofunctionCallState& state = links_.state;
    links_.mover.SpillPendingPrimary();
    Byte(0x21);  // ld hl, lock address
    state.LockAddressSite = CodeAddress();
    Byte(0);
    Byte(0);
    Byte(0xE5);  // push hl
    Byte(0x21);  // ld hl, lock count
    state.LockCountSite = CodeAddress();
    Byte(0);
    Byte(0);
    Byte(0xE5);
    links_.costate.LoadCostateDataAddress();
    links_.transfers.CallRuntimeRoutine("__wfdheader");
    state.HeaderResumePoint = CodeAddress();
    links_.mover.CodeReachableAt(state.HeaderResumePoint);
    links_.costate.LoadCostateDataAddress();
    Byte(0xCB);  // set 5, (hl)
    Byte(0xEE);
    links_.mover.Links().emission.ForgetConditionFlags();
}

// ---- one item ----

bool WaitfordoneCompiler::StartsWithDestination() {
    ScanState& scan = links_.scan;
    char* start = scan.ScanCursor;
    const int16_t column = scan.ScanColumn;
    char name[kNameBufferSize];
    if (!start || !ReadIdentifier(links_.cursor, name, false)) {
        ReportCodeError(links_.reporter, kMsgWaitItemNoName);
        return false;
    }
    scan.ScanCursor = start;
    scan.ScanColumn = column;
    SymbolTables& symbols = links_.symbols;
    const symbol* entry = symbols.LookupSymbol(name, false, symbols.local);
    if (!entry) entry = symbols.LookupSymbol(name, false, symbols.global);
    // A function's name starts the call, whatever it calls.
    return entry && CofunctionInstanceCount(*entry) == 0 && !(entry->flags & kSymFirsttime) &&
           OutermostLevel(entry->chain) != kLevelFunction;
}

void WaitfordoneCompiler::CompileWaitfordoneItem(object& result, int firstOnly) {
    links_.util.SkipBlanks();
    const bool hasDestination = StartsWithDestination();
    object destination{};
    JumpFixup afterStore{};
    bool storeJumpPending = false;
    if (hasDestination) CompileItemStore(destination, firstOnly, afterStore, storeJumpPending);

    result = object{};
    links_.expressions.CompilePostfixExpression(result, false, nullptr);
    const bool cofunctionCall = result.cofunctionField != 0 || IsSingleUser(result);
    if (!cofunctionCall && !IsFirsttime(result)) ReportCodeError(links_.reporter, kMsgWaitItemNotCofunctionCall);
    CompileItemValueTest(result, destination, firstOnly, hasDestination, afterStore, storeJumpPending);

    CofunctionCallState& state = links_.state;
    if (IsSingleUser(result) && state.LockJumpPending) {
        PatchHere(state.PendingLockJump);
        state.LockJumpPending = false;
    }
    links_.util.SkipBlanks();
}

// The store of the item's value, jumped over now and jumped to when the
// call has a value: the value waits in the alternate register set.
void WaitfordoneCompiler::CompileItemStore(object& destination, int firstOnly, JumpFixup& afterStore,
                                           bool& storeJumpPending) {
    const JumpFixup over = EmitPatchableJump(kOpcodeJp);
    DefineLabel(ItemLabel());
    links_.expressions.CompilePostfixExpression(destination, false, nullptr);
    object address = destination;
    links_.mover.LoadAddressIntoHl(address);
    links_.mover.PushPrimary(address);
    Line("exx");
    // The call's value waited in the alternate registers.
    links_.mover.Ledger().ValueArrives(address, "a cofunction's value");
    links_.mover.StorePrimary(address);

    links_.util.SkipBlanks();
    if (links_.cursor.Peek() == '=')
        links_.cursor.Consume();
    else
        links_.util.ReportExpectedCharacter('=');
    if (firstOnly) {
        EmitFirstDoneEnd();
    } else {
        afterStore = EmitPatchableJump(kOpcodeJp);
        storeJumpPending = true;
    }
    PatchHere(over);
}

// The first call to finish ends a waitforfirstdone block, whose value is
// that item's number (the result byte at offset 10 of the data block).
// Without a variable to store into, the code after the call would be that
// of waitfordone and the block would wait for every call.
void WaitfordoneCompiler::EmitFirstDoneEnd() {
    links_.costate.LoadCostateDataAddress();
    Line("ld bc, 10");
    Line("add hl, bc");
    Line("ld (hl), %d", links_.state.ItemNumber);
    Line("jp %s", DoneLabel().c_str());
}

void WaitfordoneCompiler::CompileItemValueTest(const object& call, const object& destination, int firstOnly,
                                               bool hasDestination, const JumpFixup& afterStore,
                                               bool storeJumpPending) {
    if (!IsFirsttime(call)) {
        Line("or a");
        Line("jp m, %s", DoneLabel().c_str());
        if (firstOnly && !hasDestination) {
            const JumpFixup notDone = EmitPatchableJump(kOpcodeJpNz);
            EmitFirstDoneEnd();
            PatchHere(notDone);
        }
    }
    if (!hasDestination) return;
    const OperandQueries& queries = links_.mover.Queries();
    JumpFixup notDone{};
    bool converted = false;
    if (queries.OperandTypeCode(call, 0) == queries.OperandTypeCode(destination, 0)) {
        Line("jp z, %s", ItemLabel().c_str());
    } else {
        notDone = EmitPatchableJump(kOpcodeJpNz);
        converted = true;
        Line("exx");
        object value = call;
        value.location = kLocPrimary;
        value.lvalue = false;
        links_.mover.Ledger().Produced(value, "a cofunction's value");
        links_.converter.ConvertOperand(value, destination.type, destination.HasDeclaratorLevel(), 1);
        Line("exx");
        Line("jp %s", ItemLabel().c_str());
    }
    if (!firstOnly && storeJumpPending) PatchHere(afterStore);
    if (converted) PatchHere(notDone);
}

// ---- the tail ----

void WaitfordoneCompiler::EmitWaitfordoneTail() {
    CostateWaitServices& costate = links_.costate;
    costate.LoadCostateDataAddress();
    Byte(0xCB);  // res 7, (hl)
    Byte(0xBE);
    Byte(0xCB);  // bit 5, (hl)
    Byte(0x6E);
    Line("jp nz, %s", DoneLabel().c_str());
    if (costate.InSliceBody()) {
        costate.LoadCostateDataAddress();
        links_.transfers.CallRuntimeRoutine("__slice_yield");
    } else {
        costate.EmitYieldGiveUp();
    }
    links_.transfers.EmitJump(links_.state.HeaderResumePoint, kOpcodeJp, false);

    DefineLabel(DoneLabel());
    costate.LoadCostateDataAddress();
    Line("ld b, 0");
    Line("ld c, 0xa");
    Line("add hl, bc");
    Line("ld l, (hl)");
    Line("bit 7, l");
    Line("ld h, 0");
    const std::string positive = links_.util.MakeUniqueLabel(kUniqueLabelBase);
    Line("jr z, %s", positive.c_str());
    Line("dec h");
    DefineLabel(positive);
    DefineLabel(AbortLabel());
    links_.mover.Links().emission.ForgetConditionFlags();
}

// ---- the cofunction steps of a call ----

void WaitfordoneCompiler::CheckCallPlace(object& function) {
    if (function.cofunctionField != 0 && links_.state.HeaderResumePoint == 0)
        ReportCodeError(links_.reporter, kMsgCofunctionOutsideWait);
}

// A single-user cofunction serves one caller at a time: its lock byte tells
// whether this call owns it, and a call that does not yet own it asks for it.
void WaitfordoneCompiler::TestSingleUserLock(object& function) {
    if (!IsSingleUser(function)) return;
    CofunctionCallState& state = links_.state;
    const std::string owned = links_.util.MakeUniqueLabel(kUniqueLabelBase);
    state.LockAddress = links_.storage.ReserveRootVariableSpace(1);
    ++state.LockCount;
    links_.mover.LoadHlConstant(static_cast<int16_t>(state.LockAddress));
    Line("ld a, (hl)");
    Line("cp 0xff");
    Line("ld b, a");
    Line("jp nz, %s", owned.c_str());
    Line("push hl");
    links_.costate.LoadCostateDataAddress();
    Line("push hl");
    int pushed = 0;
    links_.expressions.EmitDirectCall(function, pushed);
    Line("pop bc");
    Line("pop hl");
    Line("or a");
    state.PendingLockJump = EmitPatchableJump(kOpcodeJpNz);
    state.LockJumpPending = true;
    DefineLabel(owned);
}

// The index is computed before the arguments: the guard skips them on the
// later passes of a block, so after them the stack's depth depends on the
// pass, but here it is what it was where the index was written.
void WaitfordoneCompiler::KeepCofunctionIndex(object& function) {
    if (function.cofunctionField < 2) return;
    const unsigned number = links_.state.IndexedCallNumber;
    Line("jp cofif_%04x_1", number);
    char back[24];
    std::snprintf(back, sizeof back, "cofif_%04x_2", number);
    DefineLabel(back);
    KeptIndex kept;
    kept.function = &function;
    links_.mover.Emitters().EmitPush(Reg::HL);
    kept.offsetAfterPush = links_.mover.Links().state.RunningStackOffset;
    keptIndexes_.push_back(kept);
}

WaitfordoneCompiler::KeptIndex* WaitfordoneCompiler::KeptIndexOf(const object& function) {
    if (keptIndexes_.empty() || keptIndexes_.back().function != &function) return nullptr;
    return &keptIndexes_.back();
}

// B = the index's low byte, in the word that stands the given bytes above SP.
void WaitfordoneCompiler::ReadKeptIndex(int bytesAbove) {
    Line("ld hl, %d", bytesAbove);
    Line("add hl, sp");
    Line("ld b, (hl)");
}

void WaitfordoneCompiler::BeginArgumentGuard(object& function) {
    JumpFixup guard{};
    if (IsSingleUser(function)) {
        Byte(0xCB);  // bit 0, (hl)
        Byte(0x46);
        guard = EmitPatchableJump(kOpcodeJpNz);
    } else if (function.cofunctionField != 0 && links_.calls.ArgumentCount != 0) {
        links_.costate.LoadCostateDataAddress();
        Byte(0xCB);  // bit 7, (hl)
        Byte(0x7E);
        guard = EmitPatchableJump(kOpcodeJpZ);
    }
    // On a block's later passes the guard skips the arguments: what follows
    // runs at two depths and reads the kept index from either.
    links_.mover.Ledger().JumpOverPushes(guard);
    guards_.push_back(guard);
    if (KeptIndex* kept = KeptIndexOf(function); kept && guard.opcode != 0) {
        kept->guarded = true;
        kept->offsetAtGuard = links_.mover.Links().state.RunningStackOffset;
    }
}

void WaitfordoneCompiler::EndArgumentGuard(object& function) {
    if (guards_.empty()) return;
    const JumpFixup guard = guards_.back();
    guards_.pop_back();
    if (guard.opcode == 0) return;
    // With a kept index the skipped arguments land where the frame reads it.
    if (KeptIndex* kept = KeptIndexOf(function)) kept->guard = guard;
    else PatchHere(guard);
}

// B holds the instance (an indexed cofunction: its kept index), C the item.
void WaitfordoneCompiler::EmitCallFrame(object& function) {
    CofunctionCallState& state = links_.state;
    const bool singleUser = IsSingleUser(function);
    if (KeptIndex* kept = KeptIndexOf(function)) {
        int16_t& offset = links_.mover.Links().state.RunningStackOffset;
        const int aboveWithArguments = kept->offsetAfterPush - offset;
        const int aboveWithout = kept->guarded ? kept->offsetAfterPush - kept->offsetAtGuard : aboveWithArguments;
        if (aboveWithArguments == 0 && aboveWithout == 0) {
            // Nothing was pushed above it: it comes straight back.
            if (kept->guarded) PatchHere(kept->guard);
            Line("pop hl");
            Line("ld b, l");
            offset = static_cast<int16_t>(offset + 2);
            links_.mover.Ledger().Pop(Reg::HL);
            links_.mover.Ledger().Scratch(Reg::BC);
            kept->popped = true;
        } else if (aboveWithout == aboveWithArguments) {
            if (kept->guarded) PatchHere(kept->guard);
            ReadKeptIndex(aboveWithArguments);
        } else {
            const std::string read = links_.util.MakeUniqueLabel(kUniqueLabelBase);
            ReadKeptIndex(aboveWithArguments);
            Line("jr %s", read.c_str());
            PatchHere(kept->guard);
            ReadKeptIndex(aboveWithout);
            DefineLabel(read);
        }
    } else {
        Byte(0x06);  // ld b, 0
        Byte(0x00);
    }
    Line("ld c, %d", state.ItemNumber);
    Line("push bc");
    if (singleUser) {
        Line("ld hl, %d", static_cast<uint16_t>(state.LockAddress));
        Line("push hl");
        if (function.cofunctionField < 2) Line("ld a, (hl)");
    }
    links_.costate.LoadCostateDataAddress();
    Line("push hl");
}

// The cofunction leaves its state in A and the carry, its value in the
// alternate registers: the stack is cleaned up with "add sp" alone, which
// touches neither.
bool WaitfordoneCompiler::FinishCall(object& function, int pushedBytes) {
    const bool singleUser = IsSingleUser(function);
    Line("ex af, af'");
    Line("rla");
    const bool skipDrop = singleUser || pushedBytes > 0;
    std::string kept;
    if (skipDrop) {
        kept = links_.util.MakeUniqueLabel(kUniqueLabelBase);
        // A call that has not finished keeps its arguments for the next pass.
        links_.mover.Ledger().JumpOverPushes(kept);
        Line("jp c, %s", kept.c_str());
    }
    ReleaseStackBytes(pushedBytes);
    links_.mover.Ledger().HandOverStack(pushedBytes);
    if (skipDrop) DefineLabel(kept);
    int frameBytes = singleUser ? kSingleUserFrameBytes : kFrameBytes;
    // A kept index that the frame did not pop lies under the arguments and the frame.
    if (const KeptIndex* index = KeptIndexOf(function)) {
        if (!index->popped) {
            frameBytes += 2;
            int16_t& offset = links_.mover.Links().state.RunningStackOffset;
            offset = static_cast<int16_t>(offset + 2);
            links_.mover.Ledger().HandOverStack(2);
        }
        keptIndexes_.pop_back();
    }
    ReleaseStackBytes(frameBytes);
    return true;
}

void WaitfordoneCompiler::ReleaseStackBytes(int bytes) {
    while (bytes > 0) {
        const int step = std::min(bytes, kMaxStackStep);
        Line("add sp, %d", step);
        bytes -= step;
    }
}
