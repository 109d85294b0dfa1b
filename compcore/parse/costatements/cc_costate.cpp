/*
 * Compiles costatements, slice bodies and the waitfor, yield and abort statements into runtime
 * calls and jumps between numbered labels. Compiling a block makes a context holding its number
 * and data address, and makes that the current one while the body is compiled; the three inner
 * statements read it to find their labels and the place for their resume address. Each block also
 * takes an entry in a shared table, which is later written out as rows behind a call to
 * funcblk_init. The last part passes the code-making requests on to the emission, fixup,
 * expression and mover objects.
 */
#include "cc_costate.h"

#include <cstdio>
#include <cstring>

#include "cc_codegen.h"
#include "cc_decl.h"  // CofunctionInstanceCount, ReportParseWarning
#include "cc_emit.h"
#include "cc_expr.h"
#include "cc_parsestate.h"
#include "cc_parseutil.h"
#include "cc_reloc.h"
#include "cc_report.h"
#include "cc_scan.h"
#include "cc_stab.h"
#include "cc_tag.h"
#include "resources.h"

namespace {

constexpr uint8_t kOpcodeJpZ = 0xCA;
constexpr uint8_t kOpcodeLdB = 0x06;
constexpr uint8_t kOpcodeXorA = 0xAF;
constexpr uint8_t kOpcodeLdA = 0x3E;
constexpr uint8_t kAbortCode = 0x10;  // what A carries to a cofunction's return point after abort
constexpr const char* kFuncBlkName = "FuncBlk";

// The number is padded to four hex digits, so 26 with "fba%04lx" gives fba001a. The cast matches
// the %lx in the formats, and even an eight-digit number fits the buffer.
std::string NumberedLabel(const char* format, uint32_t number) {
    char text[32];
    std::snprintf(text, sizeof text, format, static_cast<unsigned long>(number));
    return text;
}

bool IsTypedef(const symbol& s) { return s.kind == kKindLocalTypedef || s.kind == kKindTypedef; }

}  // namespace

CostateState& CostatementCompiler::State() { return links_.parse.costate; }

void CostatementCompiler::ConnectTo(StatementCompiler& statements) {
    statements.ConnectHandler(StatementWord::Costate, costate_);
    statements.ConnectHandler(StatementWord::Waitfor, waitfor_);
    statements.ConnectHandler(StatementWord::Yield, yield_);
    statements.ConnectHandler(StatementWord::Abort, abort_);
}

// The end label stands before the exit call and the after label behind it. Abort jumps to the
// first, so that the exit routine runs; waitfor and yield jump to the second and pass it by.
std::string CostatementCompiler::CostateEndLabel(uint32_t number) { return NumberedLabel("fba%04lx", number); }
std::string CostatementCompiler::CostateAfterLabel(uint32_t number) { return NumberedLabel("fbb%04lx", number); }
std::string CostatementCompiler::CofunctionReturnLabel(uint32_t number) { return NumberedLabel("cofr%04lx", number); }

// Callers tell three cases apart: 0 outside a cofunction, 1 with data at a fixed address, and 2 or
// more, where the running instance's data is reached through IX.
int CostatementCompiler::InstanceCount() const { return CofunctionInstanceCount(links_.parse.FunctionAttributes); }

// In a cofunction's own body, leaving means going to its return label; inside a costatement it
// means going behind that costatement only.
std::string CostatementCompiler::LeaveLabel() const {
    const CostateState& state = links_.parse.costate;
    const uint32_t number = state.CurrentContext ? state.CurrentContext->number : 0;
    return state.InCofunctionBodyOutsideCostatement() ? CofunctionReturnLabel(number) : CostateAfterLabel(number);
}

// When the table is full this reports an error and returns null, so the caller must supply an
// entry of its own. The pointer returned leads into the shared table, and later changes through it
// alter what is emitted.
FuncblkEntry* CostatementCompiler::TakeFuncblkEntry(uint32_t dataAddress, int8_t kind) {
    FuncblkTable& table = State().Table;
    if (table.write >= FuncblkTable::kEntries) {
        ReportParseError(links_.reporter, kMsgFuncblkTableFull);
        return nullptr;
    }
    FuncblkEntry& entry = table.entries[static_cast<std::size_t>(table.write++)];
    entry = {dataAddress, kind};
    return &entry;
}

// ---- the costatement ----

// Where one costatement stands between the steps of its compilation.
struct CostatementCompiler::Statement {
    int16_t sliceFlag = 0;
    FuncblkEntry scratch;            // the entry when the table has no room
    FuncblkEntry* entry = nullptr;
    // The shared state points at this context while the body is compiled, so the pointer must be
    // put back before the Statement goes out of scope.
    CostateContext context;
    const symbol* funcBlk = nullptr;  // the typedef
    char name[kNameBufferSize] = {};
    bool named = false;
    bool kindGiven = false;  // a state keyword stood in the name's place
};

// The state is saved first because the steps below change the table, the counter, the depth and
// the current context before the type and name are known to be good. If either is refused, the
// snapshot is put back and the body is left unread for the caller.
int16_t CostatementCompiler::CompileCostatement(int16_t sliceFlag, uint32_t dataAddress) {
    CostateState& state = State();
    const CostateSnapshot before = SaveCostateState(state);
    if (InstanceCount() >= 2)
        ReportParseError(links_.reporter, kMsgCostateInIndexedCofunction);
    else if (state.Table.write == 0)
        state.Table.write = state.Table.parked;

    const int16_t savedSlice = state.SliceFlag;
    CostateContext* const savedContext = state.CurrentContext;
    state.SliceFlag = sliceFlag;
    ++state.NestingDepth;

    Statement s;
    s.sliceFlag = sliceFlag;
    // Address 0 marks an entry that gets no row in the initialisation table. It stays so for a
    // block named by a pointer.
    s.entry = TakeFuncblkEntry(0, kFuncblkOn);
    // With the table full, the rest of the work goes on with a private entry that is never
    // emitted.
    if (!s.entry) s.entry = &s.scratch;
    s.context.number = state.CostatementCounter++;
    state.CurrentContext = &s.context;

    if (!FindFuncBlkType(s) || !ReadBlockName(s, dataAddress)) {
        RestoreCostateState(state, before);
        return kStatementOrdinary;
    }
    // This has to follow the reading of the name, since a block with no keyword gets a different
    // state when it is named.
    ReadStateKeyword(s);
    EmitCostatement(s);

    if (state.NestingDepth > 0) --state.NestingDepth;
    // Inside a cofunction the write index is set aside after the outermost costatement and left at
    // 0, so EmitFuncblkInitTable would emit nothing meanwhile. With 3 entries' worth of index,
    // parked becomes 3 and write 0; the next costatement finds 0 and goes on from 3.
    if (state.NestingDepth == 0 && InstanceCount() != 0) {
        state.Table.parked = state.Table.write;
        state.Table.write = 0;
    }
    // An enclosing costatement gets its own context back, so a later waitfor or yield in it uses
    // the right labels and data.
    state.CurrentContext = savedContext;
    state.SliceFlag = savedSlice;
    return kStatementOrdinary;
}

bool CostatementCompiler::FindFuncBlkType(Statement& s) {
    SymbolTables& symbols = links_.symbols;
    // Only the global table is searched, so a local name FuncBlk has no effect.
    const symbol* type = symbols.LookupSymbol(kFuncBlkName, false, symbols.global);
    // A FuncBlk that names no structure would leave the body compiled as
    // plain code with no report; it is refused as a missing one is.
    const bool structure = type && IsTypedef(*type) && type->chain == 0 && links_.tags.IsTagType(type->type) &&
                           links_.tags.GetTagKind(type->type) == kTagStruct;
    if (!structure) {
        ReportParseError(links_.reporter, kMsgNoFuncBlkTypedef);
        return false;
    }
    s.funcBlk = type;
    return true;
}

bool CostatementCompiler::ReadBlockName(Statement& s, uint32_t dataAddress) {
    ScanState& scan = links_.scan;
    links_.cursor.SkipBlanks();
    // The position is kept because an array name is read a second time, as the start of a whole
    // expression.
    char* const nameStart = scan.ScanCursor;
    const int16_t nameColumn = scan.ScanColumn;
    s.named = nameStart && ReadIdentifier(links_.cursor, s.name, false);
    if (s.named && (std::strcmp(s.name, "always_on") == 0 || std::strcmp(s.name, "init_on") == 0)) {
        ReportParseError(links_.reporter, kMsgStateKeywordAsName);
        // The keyword still sets the state, told apart by its first letter, and kindGiven keeps
        // ReadStateKeyword from looking for another. No block is placed on this path.
        s.entry->kind = s.name[0] == 'a' ? kFuncblkOn : kFuncblkInitOn;
        s.kindGiven = true;
        return true;
    }
    if (s.named) {
        SymbolTables& symbols = links_.symbols;
        // A local name hides a global one, so the global table is asked only when the local one
        // has nothing.
        symbol* found = symbols.LookupSymbol(s.name, false, symbols.local);
        if (found) {
            // An automatic FuncBlk draws a serious warning but is still used. A local pointer is
            // exempt, since it is the block it points to that matters.
            if (found->kind != kKindLocalStatic && found->chain == 0) {
                const std::string text = FormatNumbered(kMsgAutoFuncBlk, kFuncBlkName, s.name);
                links_.reporter.ReportSeriousWarning("%s", text.c_str());
            }
        } else {
            found = symbols.LookupSymbol(s.name, false, symbols.global);
        }
        s.context.namingSymbol = found;
        if (found && !UseNamedBlock(s, *found, nameStart, nameColumn)) return false;
        // A name that is already defined brings its own storage. An unknown name or an extern goes
        // on to PlaceBlock, which reserves the block and defines it.
        if (found && found->kind != kKindExtern) return true;
    }
    PlaceBlock(s, dataAddress);
    return true;
}

// Returns false if the name cannot serve as a block, which makes the caller drop the whole
// costatement state. On success a defined FuncBlk fills in both addresses.
bool CostatementCompiler::UseNamedBlock(Statement& s, symbol& found, char* nameStart, int16_t nameColumn) {
    if (found.chain == kLevelArray) {
        ScanState& scan = links_.scan;
        // The cursor goes back to the name so that any subscripts are consumed with it and their
        // code discarded. The symbol itself is then turned into a pointer, which lets the checks
        // below pass and holds for later uses of the name too.
        scan.ScanCursor = nameStart;
        scan.ScanColumn = nameColumn;
        links_.emission.CompileDiscardedExpression();
        found.chain = kLevelPointer;
        ReportParseError(links_.reporter, kMsgFuncBlkArray, s.name);
    }
    if (found.type != s.funcBlk->type) {
        ReportParseError(links_.reporter, kMsgNotFuncBlkType, s.name, kFuncBlkName);
        return false;
    }
    if (found.chain != 0 && found.chain != kLevelPointer) {
        ReportParseError(links_.reporter, kMsgNotFuncBlkOrPointer, s.name, kFuncBlkName);
        return false;
    }
    if (found.kind != kKindExtern) {
        s.context.dataAddress = found.address;
        // For a pointer, the symbol's address is that of the pointer and not of a block, so the
        // table entry keeps 0 and gets no row.
        if (found.chain == 0) s.entry->dataAddress = found.address;
    }
    return true;
}

bool CostatementCompiler::NamedByPointer(const Statement& s) {
    const symbol* naming = s.context.namingSymbol;
    return naming && naming->chain == kLevelPointer;
}

void CostatementCompiler::PlaceBlock(Statement& s, uint32_t dataAddress) {
    // A slice's data lies inside its buffer, so the caller's address is taken and nothing is
    // reserved.
    if (s.sliceFlag != 0) {
        s.entry->dataAddress = dataAddress;
        s.context.dataAddress = dataAddress;
        return;
    }
    if (NamedByPointer(s)) return;
    const uint32_t block = links_.emission.ReserveRootVariableSpace(links_.tags.GetTagSize(s.funcBlk->type));
    s.entry->dataAddress = block;
    s.context.dataAddress = block;
    if (s.named) DeclareNamedBlock(s, block);
}

// The name becomes a global FuncBlk at the block, resolving earlier
// references to it (an extern declared before, or uses ahead of this).
void CostatementCompiler::DeclareNamedBlock(Statement& s, uint32_t block) {
    SymbolTables& symbols = links_.symbols;
    symbol* entry = symbols.DeclareSymbol(s.name, 0, static_cast<int16_t>(s.funcBlk->type), 0, kKindStatic, nullptr, 0);
    // If the declaration fails, the reserved block is still used through the context's data
    // address.
    if (!entry) return;
    entry->kind = kKindStatic;
    entry->address = block;
    entry->flags |= kSymDefinedHere;
    s.context.namingSymbol = entry;
    links_.emission.DefineGlobalSymbol(s.name, block);
}

// Without a keyword a slice is on, a named block is off, and an unnamed one keeps the on state its
// entry was created with.
void CostatementCompiler::ReadStateKeyword(Statement& s) {
    if (s.kindGiven) return;
    ParseUtilities& u = links_.util;
    u.SkipBlanks();
    if (u.MatchKeyword("always_on")) {
        s.entry->kind = kFuncblkOn;
        return;
    }
    if (u.MatchKeyword("init_on")) {
        s.entry->kind = kFuncblkInitOn;
        return;
    }
    char other[kNameBufferSize] = {};
    if (links_.scan.ScanCursor && ReadIdentifier(links_.cursor, other, false)) {
        ReportParseError(links_.reporter, kMsgStateKeywordTwice, other, other);
        return;
    }
    if (s.sliceFlag != 0)
        s.entry->kind = kFuncblkOn;
    else if (s.named)
        s.entry->kind = kFuncblkOff;
}

// The layout is: entry call, jump to the after label, body, end label, load of the data address,
// B, exit call, after label. The entry jump and the after label share one address.
void CostatementCompiler::EmitCostatement(Statement& s) {
    CostateEmission& code = links_.emission;
    const bool slice = s.sliceFlag != 0;
    JumpFixup entryJump;
    if (slice) {
        code.CallRuntimeRoutine("__slice_entry");
        // This jump is unconditional, so a plain return from __slice_entry passes over the body.
        // The other form jumps only when funcblk_entry returns with the zero flag set.
        entryJump = code.EmitPendingJump(kOpcodeJp);
    } else {
        LoadCostateDataAddress();
        code.CallRuntimeRoutine("funcblk_entry");
        entryJump = code.EmitPendingJump(kOpcodeJpZ);
    }

    links_.statements.CompileStatementWithRetry();
    if (!State().CurrentContext) {
        ReportParseError(links_.reporter, kMsgNoCostatement, "PostStatement(internal)");
        return;
    }

    code.DefineLocalLabel(CostateEndLabel(s.context.number), code.CurrentCodeAddress());
    LoadCostateDataAddress();
    code.EmitCodeByte(kOpcodeLdB);
    // Only a block that is always on passes 2 here. An init_on block passes 3 although its table
    // row carries 2, so its starting state differs from the one it is given at the end.
    code.EmitCodeByte(s.entry->kind == kFuncblkOn ? 2 : 3);
    code.CallRuntimeRoutine(slice ? "__slice_exit" : "funcblk_exit");

    const uint32_t after = code.CurrentCodeAddress();
    code.PatchJump(entryJump, after);
    code.DefineLocalLabel(CostateAfterLabel(s.context.number), after);
}

// ---- waitfor, yield and abort ----

bool CostatementCompiler::MayGiveUp(const char* keyword) {
    // Being in an everytime section is reported but does not stop the statement: with a context
    // present it is still parsed and its code emitted.
    if (links_.function.inEverytime) ReportParseError(links_.reporter, kMsgInsideEverytime);
    if (State().CurrentContext) return true;
    ReportParseError(links_.reporter, kMsgNoCostatement, keyword);
    return false;
}

bool CostatementCompiler::InSlice() { return State().SliceFlag != 0; }

// A refused waitfor's condition is passed over, so that no code is made
// for it; the ';' is left as an empty statement.
void CostatementCompiler::SkipCondition() {
    ParseUtilities& u = links_.util;
    ScanState& scan = links_.scan;
    u.SkipBlanks();
    int depth = 0;
    while (scan.ScanCursor && *scan.ScanCursor) {
        const char c = *scan.ScanCursor;
        if (c == '(') ++depth;
        if (c == ')') --depth;
        u.ConsumeTracked();
        // For "(a(b))" the depth runs 1, 2, 1, 0 and the loop stops behind the last parenthesis.
        // Text that does not open with one loses a single character.
        if (depth <= 0) return;
    }
}

int16_t CostatementCompiler::CompileWaitfor() {
    if (!MayGiveUp("waitfor")) {
        SkipCondition();
        return kStatementOrdinary;
    }
    CostateEmission& code = links_.emission;
    ParseUtilities& u = links_.util;
    // The resume address is the first instruction of the condition, just behind the store, so each
    // resumption tests the condition again without repeating the store.
    StoreResumeBehind("waitfor", true, 0);
    u.SkipBlanks();
    if (links_.scan.ScanCursor && *links_.scan.ScanCursor == '(')
        u.ConsumeTracked();
    else
        u.ReportExpectedCharacter('(');
    u.MarkStatementAtCursor(0);
    // A true condition jumps over the giving-up code. A false one falls into it, clears A and
    // leaves, which sets it apart from abort's code in A.
    const JumpFixup whenTrue = code.CompileConditionJumpWhenTrue();
    if (InSlice()) {
        LoadCostateDataAddress();
        code.CallRuntimeRoutine("__slice_waitfor");
    } else {
        code.EmitCodeByte(kOpcodeXorA);
        code.EmitJumpToLabel(LeaveLabel());
    }
    code.PatchJump(whenTrue, code.CurrentCodeAddress());
    u.ExpectSemicolon();
    return kStatementOrdinary;
}

int16_t CostatementCompiler::CompileYield() {
    if (!MayGiveUp("yield")) return kStatementOrdinary;
    CostateEmission& code = links_.emission;
    if (InSlice()) {
        LoadCostateDataAddress();
        code.CallRuntimeRoutine("__slice_yield");
        return kStatementOrdinary;
    }
    GiveUpProcessor("yield");
    links_.util.ExpectSemicolon();
    return kStatementOrdinary;
}

bool CostatementCompiler::GiveUpProcessor(const char* keyword) {
    CostateEmission& code = links_.emission;
    const bool cofunctionBody = State().InCofunctionBodyOutsideCostatement();
    // Must match the bytes emitted below: 3 for the jump, plus 1 for xor a in a cofunction body.
    // The resume address then falls right behind the jump; if the store ends at 0x2010, that is
    // 0x2013 or 0x2014.
    constexpr uint16_t kJumpBytes = 3;
    if (!StoreResumeBehind(keyword, false, cofunctionBody ? kJumpBytes + 1 : kJumpBytes)) return false;
    if (cofunctionBody) code.EmitCodeByte(kOpcodeXorA);
    code.EmitJumpToLabel(LeaveLabel());
    return true;
}

int16_t CostatementCompiler::CompileAbort() {
    if (!MayGiveUp("abort")) return kStatementOrdinary;
    CostateEmission& code = links_.emission;
    if (InSlice()) {
        LoadCostateDataAddress();
        code.CallRuntimeRoutine("__slice_abort");
        return kStatementOrdinary;
    }
    const CostateState& state = State();
    if (state.InCofunctionBodyOutsideCostatement()) {
        code.EmitCodeByte(kOpcodeLdA);
        code.EmitCodeByte(kAbortCode);
        code.EmitJumpToLabel(CofunctionReturnLabel(state.CurrentContext->number));
    } else {
        // The end label still has the exit call ahead of it, so an aborted costatement finishes
        // the way a completed one does.
        code.EmitJumpToLabel(CostateEndLabel(state.CurrentContext->number));
    }
    links_.util.ExpectSemicolon();
    return kStatementOrdinary;
}

// ---- the resume record ----

bool CostatementCompiler::StoreResumeAddress(const char* keyword, uint32_t address, uint16_t offset, bool withFlag) {
    if (!State().CurrentContext) {
        ReportParseError(links_.reporter, kMsgNoCostatement, keyword);
        return false;
    }
    const uint16_t logical = static_cast<uint16_t>((address & 0xFFFF) + offset);
    const uint8_t low = static_cast<uint8_t>(logical);
    const uint8_t high = static_cast<uint8_t>(logical >> 8);
    const uint8_t page = static_cast<uint8_t>(address >> 16);
    // The record is low byte, high byte, page, the exclusive or of the three, and a flag of 1
    // written only on request. For 0x10E234 that is 34 E2 10 C6 01.
    const uint8_t record[5] = {low, high, page, static_cast<uint8_t>(high ^ low ^ page), 1};
    StoreCostateData(kFuncBlkResume, withFlag ? 5 : 4, record);
    return true;
}

// The address to store depends on the length of the code that stores it, so that code is emitted
// twice. The first pass only measures; then the position goes back to the start and the second
// writes the true address. This works because the length depends on the byte count and the kind of
// block, not on the value. A four-byte direct store from 0x2000 ends at 0x200C.
bool CostatementCompiler::StoreResumeBehind(const char* keyword, bool withFlag, uint16_t following) {
    CostateEmission& code = links_.emission;
    const uint32_t start = code.CurrentCodeAddress();
    const bool recording = code.FixupRecording();
    // Fixups are off during the trial pass, since references recorded there would come up again in
    // the second.
    code.SetFixupRecording(false);
    const bool stored = StoreResumeAddress(keyword, start, 0, withFlag);
    const uint32_t end = code.CurrentCodeAddress();
    code.SetFixupRecording(recording);
    if (!stored) return false;
    code.SelectCodeCache(start);
    const uint32_t resume = end + following;
    return StoreResumeAddress(keyword, resume, 0, withFlag);
}

// ---- the data block ----

bool CostatementCompiler::LoadCostateDataAddress() {
    CostateEmission& code = links_.emission;
    // IX leads to the running instance's parameters, and the data lies 6 bytes behind them: one
    // int parameter gives 2 + 6 = 8. BC is saved because it only carries the offset.
    if (InstanceCount() >= 2) {
        // push bc; push ix; pop hl; ld bc, n; add hl, bc; pop bc
        const uint16_t offset = static_cast<uint16_t>(links_.function.stackParamBytes + 6);
        for (uint8_t byte : {0xC5, 0xDD, 0xE5, 0xE1, 0x01}) code.EmitCodeByte(byte);
        code.EmitWord(offset);
        code.EmitCodeByte(0x09);
        code.EmitCodeByte(0xC1);
        return true;
    }
    const CostateContext* context = State().CurrentContext;
    if (!context) {
        ReportParseError(links_.reporter, kMsgNoCostateData);
        return false;
    }
    symbol* naming = context->namingSymbol;
    if (naming && naming->chain == kLevelPointer) {
        // Here the pointer's value is the block's address, known only at run time.
        code.LoadPointerIntoHl(*naming);
        return true;
    }
    code.EmitCodeByte(0x21);  // ld hl, nn
    if (naming && naming->kind == kKindExtern)
        code.EmitSymbolWord(*naming, 0);
    else
        code.EmitWord(static_cast<uint16_t>(naming ? naming->address : context->dataAddress));
    return true;
}

void CostatementCompiler::StoreCostateData(uint16_t offset, int count, const uint8_t* bytes) {
    CostateEmission& code = links_.emission;
    const CostateContext* context = State().CurrentContext;
    const symbol* naming = context ? context->namingSymbol : nullptr;
    // Fixed addresses allow absolute stores. A pointer or an indexed cofunction needs HL loaded
    // first, and a missing context also goes that way so that LoadCostateDataAddress reports it.
    const bool direct = context && !(naming && naming->chain == kLevelPointer) && InstanceCount() < 2;
    if (!direct) {
        if (!LoadCostateDataAddress()) return;
        if (offset != 0) code.AddToHl(static_cast<int16_t>(offset));
        for (int i = 0; i < count; ++i) {
            code.EmitCodeByte(0x36);  // ld (hl), n
            code.EmitCodeByte(bytes[i]);
            if (i + 1 < count) code.EmitCodeByte(0x23);  // inc hl
        }
        return;
    }
    const bool external = naming && naming->kind == kKindExtern;
    const uint32_t base = naming ? naming->address : context->dataAddress;
    // Each absolute operand is a reference of its own, so every one is patched.
    auto emitTarget = [&](uint16_t at) {
        if (external)
            code.EmitSymbolWord(*naming, static_cast<int16_t>(at));
        else
            code.EmitWord(static_cast<uint16_t>(base + at));
    };
    // Bytes go out in pairs through HL, and an odd last one through A. Five bytes take two word
    // stores and one byte store, 6 + 6 + 5 = 17 bytes of code; the values in HL and A are lost.
    for (int i = 0; i < count;) {
        if (count - i >= 2) {
            code.EmitCodeByte(0x21);  // ld hl, nn
            code.EmitCodeByte(bytes[i]);
            code.EmitCodeByte(bytes[i + 1]);
            code.EmitCodeByte(0x22);  // ld (nn), hl
            emitTarget(offset);
            offset = static_cast<uint16_t>(offset + 2);
            i += 2;
        } else {
            code.EmitCodeByte(0x3E);  // ld a, n
            code.EmitCodeByte(bytes[i]);
            code.EmitCodeByte(0x32);  // ld (nn), a
            emitTarget(offset);
            offset = static_cast<uint16_t>(offset + 1);
            i += 1;
        }
    }
}

// ---- the initialisation table ----

void CostatementCompiler::EmitFuncblkInitTable() {
    FuncblkTable& table = State().Table;
    // Slot 0 is never emitted, so an index of 0 or 1 means there is nothing to do, not even the
    // call.
    if (table.write <= 1) return;
    CostateEmission& code = links_.emission;
    code.CallRuntimeRoutine("funcblk_init");
    // The rows lie in the code right behind the call, last entry first, and end with three zero
    // bytes. With 0xDF00 on in slot 1 and 0xDE00 off in slot 2 they are 00 DE 03, 00 DF 02, 00 00
    // 00. The index ends at 1, so a second call adds nothing.
    while (table.write > 1) {
        const FuncblkEntry& entry = table.entries[static_cast<std::size_t>(--table.write)];
        // A zero address would read as the end of the rows.
        if ((entry.dataAddress & 0xFFFF) == 0) continue;
        code.EmitWord(static_cast<uint16_t>(entry.dataAddress));
        code.EmitCodeByte(entry.kind == kFuncblkOff ? 3 : 2);
    }
    code.EmitWord(0);
    code.EmitCodeByte(0);
}

// ---- over the emission layer ----

uint32_t CostateCodeEmission::CurrentCodeAddress() { return emission_.CurrentCodeAddress(); }

void CostateCodeEmission::EmitCodeByte(uint8_t byte) { emission_.EmitCodeByte(byte); }

void CostateCodeEmission::CallRuntimeRoutine(const char* name) { mover_.CallRuntimeRoutine(name); }

JumpFixup CostateCodeEmission::EmitPendingJump(uint8_t opcode) { return services_.EmitJump(0, opcode, false); }

void CostateCodeEmission::PatchJump(const JumpFixup& jump, uint32_t target) {
    // Address 0 means that no jump was emitted, so there is nothing to patch.
    if (jump.address != 0) fixups_.PatchJump(jump, target);
}

void CostateCodeEmission::EmitJumpToLabel(const std::string& label) {
    emission_.EmitCodeByte(kOpcodeJp);
    // The reference is taken after the opcode and before the operand, so that the recorded address
    // is the operand's. A label defined further on, as the leave labels are, is filled in when it
    // is defined.
    const uint32_t known = fixups_.ReferenceSymbol(label.c_str(), emission_.CurrentCodeAddress(), kFixLocal, 0, kOpcodeJp);
    emission_.EmitCodeByte(static_cast<uint8_t>(known));
    emission_.EmitCodeByte(static_cast<uint8_t>(known >> 8));
}

void CostateCodeEmission::DefineLocalLabel(const std::string& label, uint32_t address) {
    fixups_.DefineSymbol(label.c_str(), address, kFixLocal);
}

void CostateCodeEmission::DefineGlobalSymbol(const char* name, uint32_t address) {
    fixups_.DefineSymbol(name, address, kFixGlobal);
}

void CostateCodeEmission::EmitSymbolWord(const symbol& s, int16_t addend) {
    const uint32_t known = fixups_.ReferenceSymbol(s.name, emission_.CurrentCodeAddress(), kFixGlobal, addend, 0);
    // The addend is applied here only when the address is known. Otherwise the word stays 0 and
    // the addend travels with the recorded reference.
    const uint16_t word = known ? static_cast<uint16_t>(known + addend) : 0;
    emission_.EmitCodeByte(static_cast<uint8_t>(word));
    emission_.EmitCodeByte(static_cast<uint8_t>(word >> 8));
}

JumpFixup CostateCodeEmission::CompileConditionJumpWhenTrue() {
    JumpFixup jump{};
    return expressions_.CompileConditionJump(jump, 0, 1, ")");
}

void CostateCodeEmission::CompileDiscardedExpression() { expressions_.CompileDiscardedExpression(0); }

void CostateCodeEmission::LoadPointerIntoHl(symbol& pointer) {
    object operand = MakeObject::FromSymbol(pointer);
    mover_.LoadPrimary(operand);
}

void CostateCodeEmission::AddToHl(int16_t value) {
    // The operand is typed as an int, so the constant is added as a plain byte count.
    object operand = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocPrimary, false);
    // HL holds an address the costatement code loaded.
    mover_.Ledger().Produced(operand, "a costatement's address");
    expressions_.ApplyIntConstant("+", operand, value);
}

uint32_t CostateCodeEmission::ReserveRootVariableSpace(int32_t count) {
    return emission_.ReserveRootVariableSpace(count);
}

// StoreResumeBehind uses this to move the position back over its trial pass.
void CostateCodeEmission::SelectCodeCache(uint32_t address) { emission_.SelectCodeCache(address); }

bool CostateCodeEmission::FixupRecording() { return fixups_.FixupsEnabled != 0; }

void CostateCodeEmission::SetFixupRecording(bool on) { fixups_.FixupsEnabled = on ? 1 : 0; }
