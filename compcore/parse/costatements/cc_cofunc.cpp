#include "cc_cofunc.h"

#include <cstdarg>
#include <cstdio>

#include "cc_codegen.h"
#include "cc_decl.h"  // CofunctionInstanceCount
#include "cc_emit.h"
#include "cc_expr.h"
#include "cc_funcemit.h"  // ChainSegmentSink
#include "cc_parsestate.h"
#include "cc_parseutil.h"
#include "cc_reloc.h"
#include "cc_stab.h"

namespace {

// Past the locals and saved parameters each instance holds 6 bytes of the
// run time's and the data block (13 bytes).
constexpr int16_t kInstanceOverhead = 19;
constexpr int16_t kDataBlockOffset = 6;
// A slice buffer begins with 6 bytes of the run time's before its data block.
constexpr int16_t kSliceDataOffset = 6;

uint8_t Low(uint32_t value) { return static_cast<uint8_t>(value); }
uint8_t High(uint32_t value) { return static_cast<uint8_t>(value >> 8); }
uint8_t Page(uint32_t address) { return static_cast<uint8_t>(address >> 16); }

}  // namespace

void CofunctionCompiler::ConnectTo(StatementCompiler& statements) {
    statements.ConnectHandler(StatementWord::Slice, slice_);
}

bool CofunctionCompiler::InXmem() const { return links_.parse.FunctionAttributes.first & kCodeXmem; }

bool CofunctionCompiler::AtChar(char c) const {
    const char* cursor = links_.scan.ScanCursor;
    return cursor && *cursor == c;
}

void CofunctionCompiler::Line(const char* format, ...) {
    char line[128];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    links_.emission.EmitLine(line);
}

// ---- the sections in front of the body ----

bool CofunctionCompiler::TrySection() {
    if (CofunctionInstanceCount(links_.parse.FunctionAttributes) == 0) return false;
    ParseUtilities& u = links_.util;
    if (u.MatchKeyword("everytime")) {
        CompileSection(links_.function.everytimeAddress, kMsgSecondEverytime, true);
        return true;
    }
    if (u.MatchKeyword("abandon")) {
        CompileSection(links_.function.abandonAddress, kMsgSecondAbandon, false);
        return true;
    }
    return false;
}

// A section without its '{' is reported and nothing of it is compiled: the
// text after the word is left to the body.
void CofunctionCompiler::CompileSection(uint32_t& address, MessageId secondMessage, bool everytime) {
    ParseUtilities& u = links_.util;
    u.SkipBlanks();
    if (!AtChar('{')) {
        ReportParseError(links_.reporter, kMsgBraceMissing);
        return;
    }
    u.ConsumeTracked();
    if (address != 0) ReportParseError(links_.reporter, secondMessage);
    address = links_.emission.CurrentCodeAddress();
    links_.function.inEverytime = everytime;
    links_.statements.CompileCompoundStatement();
    links_.function.inEverytime = false;
    Line("ret");
}

// ---- instance data and table ----

void CofunctionCompiler::PlaceInstanceData() {
    const FunctionContext& f = links_.function;
    const int count = CofunctionInstanceCount(links_.parse.FunctionAttributes);
    const int32_t instanceSize = f.localBytes + f.stackParamBytes + kInstanceOverhead;
    CofunctionEmission& code = links_.emission;
    const uint32_t block = code.ReserveRootVariableSpace(instanceSize * count);

    state_.instanceTable = static_cast<uint16_t>(code.CurrentCodeAddress());
    if (symbol* table = links_.symbols.DeclareSymbol("__cofunc", 0, kTypeChar, 0, kKindLocalStatic, nullptr, 0))
        table->address = code.CurrentCodeAddress();
    code.EmitCodeByte(static_cast<uint8_t>(count));
    code.EmitCodeByte(Low(f.stackParamBytes));
    code.EmitCodeByte(High(f.stackParamBytes));
    code.EmitCodeByte(Low(f.localBytes));
    code.EmitCodeByte(High(f.localBytes));
    for (int i = 0; i < count; ++i) {
        state_.lastInstanceAddress = static_cast<uint16_t>(block + f.localBytes + i * instanceSize);
        code.EmitCodeByte(Low(state_.lastInstanceAddress));
        code.EmitCodeByte(High(state_.lastInstanceAddress));
    }
}

// ---- prolog ----

// The first instance's data block, as the prolog finds the root variables.
uint32_t CofunctionCompiler::DataBlockAddress() const {
    const FunctionContext& f = links_.function;
    return links_.emission.RootVariableAddress() + f.localBytes + f.stackParamBytes + kDataBlockOffset;
}

void CofunctionCompiler::EmitCofunctionProlog() {
    CofunctionCostates& costates = links_.costates;
    const bool singleUser = links_.parse.FunctionAttributes.third & kCodeSingleUser;
    state_.number = costates.NextCofunctionNumber();
    state_.parked = false;
    if (!links_.symbols.PeekSymbol(links_.symbols.global, "FuncBlk")) {
        ReportParseError(links_.reporter, kMsgNoFuncBlkTypedef);
    } else {
        const uint32_t data = DataBlockAddress();
        if (singleUser) costates.TakeSingleUserEntry(data);
        costates.ParkForCofunctionBody(state_.number, data);
        state_.parked = true;
    }

    CofunctionEmission& code = links_.emission;
    code.EmitCodeByte(0xDD);  // push ix
    code.EmitCodeByte(0xE5);
    EmitFrameReservation();
    EmitWordBytes(0x11, static_cast<uint16_t>(links_.function.everytimeAddress));  // ld de, everytime
    code.EmitCodeByte(0xD5);                                                       // push de
    EmitWordBytes(0x11, state_.instanceTable);                                     // ld de, __cofunc
    code.EmitCodeByte(0xD5);
    code.CallRuntimeRoutine(singleUser ? "scofprolog_" : "cofprolog_");
    if (!links_.function.memoryLines) Line("jp %s", CostatementCompiler::CofunctionReturnLabel(state_.number).c_str());
}

// Room for the run time's return frame: three bytes below a root
// cofunction's IX, two for an xmem one entered directly ("No Bouncers"),
// none when its bouncer stub already pushed them. The Z180 has no "add sp"
// byte form; it steps SP down three times (its xmem functions always come
// through their stub).
void CofunctionCompiler::EmitFrameReservation() {
    CofunctionEmission& code = links_.emission;
    if (InXmem()) {
        if (!code.NoBouncers()) return;
        code.EmitCodeByte(0x27);  // add sp, -2
        code.EmitCodeByte(0xFE);
        return;
    }
    if (code.TargetIsZ180()) {
        for (int i = 0; i < 3; ++i) code.EmitCodeByte(0x3B);  // dec sp
        return;
    }
    code.EmitCodeByte(0x27);  // add sp, -3
    code.EmitCodeByte(0xFD);
}

void CofunctionCompiler::EmitWordBytes(uint8_t opcode, uint16_t value) {
    links_.emission.EmitCodeByte(opcode);
    links_.emission.EmitCodeByte(Low(value));
    links_.emission.EmitCodeByte(High(value));
}

void CofunctionCompiler::RestoreCostatementContext() {
    if (state_.parked) links_.costates.RestoreAfterCofunctionBody();
    state_.parked = false;
}

// ---- epilog ----

void CofunctionCompiler::EmitCofunctionEpilog(bool singleUser) {
    CofunctionCostates& costates = links_.costates;
    CofunctionEmission& code = links_.emission;
    const bool xmem = InXmem();
    Line("exx");
    Line("ld a, 0x18");
    costates.LoadCostateDataAddress();
    Line("set 0, (hl)");
    Line("set 1, (hl)");
    code.DefineLocalLabel(CostatementCompiler::CofunctionReturnLabel(state_.number));
    costates.LoadCostateDataAddress();
    code.CallRuntimeRoutine(singleUser ? "scofepilog_" : "cofepilog_");
    EmitFrameRelease(xmem);
    if (singleUser) EmitSingleUserSegments(xmem);
}

void CofunctionCompiler::EmitFrameRelease(bool xmem) {
    if (!xmem) {
        Line("add sp, 7");
        Line("pop ix");
        Line("ret");
        return;
    }
    Line("add sp, %d", links_.emission.NoBouncers() ? 6 : 4);
    Line("pop ix");
    Line("lret");
}

// The segments a single-user cofunction adds to the chains run at the
// program's loop head (abandon an instance left waiting) and at its start
// (mark the instance free). Each ends as every function of its memory
// class does.
void CofunctionCompiler::EmitSingleUserSegments(bool xmem) {
    CofunctionEmission& code = links_.emission;
    const char* leave = xmem ? "lret" : "ret";
    const uint32_t abandon = links_.function.abandonAddress;
    code.AddChainSegment("_loophead", code.CurrentCodeAddress());
    Line("ld hl, %u", static_cast<unsigned>(state_.lastInstanceAddress));
    Line("push hl");
    Line("ld hl, %u", static_cast<unsigned>(abandon & 0xFFFF));
    Line("push hl");
    Line("ld hl, %u", static_cast<unsigned>(Page(abandon)));
    Line("push hl");
    links_.costates.LoadCostateDataAddress();
    Line("push hl");
    Line("lcall __scofabandon");
    Line("add sp, 8");
    Line("%s", leave);

    code.AddChainSegment("_loopinit", code.CurrentCodeAddress());
    links_.costates.LoadCostateDataAddress();
    Line("dec hl");
    Line("ld (hl), 0xff");
    Line("%s", leave);
}

// ---- slice ----

bool CofunctionCompiler::ExpectSliceChar(char c, MessageId message) {
    links_.util.SkipBlanks();
    if (!AtChar(c)) {
        ReportParseError(links_.reporter, message);
        return false;
    }
    links_.util.ConsumeTracked();
    return true;
}

namespace {

bool IsIntConstant(const object& value) {
    return value.location == kLocConstant && !value.HasDeclaratorLevel() &&
           (value.type == kTypeInt || value.type == kTypeUnsigned || value.type == kTypeChar);
}

}  // namespace

// The pushed arguments belong to the run time from "__slice_entry" on (the
// body runs on the slice's own stack), and "__slice_exit" takes them back:
// each push is counted back at once, so the arguments' expressions, the body
// and the code after the statement all see the running stack offset the
// statement started with.
int16_t CofunctionCompiler::CompileSliceStatement() {
    SliceArguments& slice = links_.slice;
    const int16_t offsetBefore = slice.RunningStackOffset();
    if (!ExpectSliceChar('(', kMsgSliceOpenMissing)) return kStatementOrdinary;
    uint32_t data = 0;
    int16_t kind = kStatementOrdinary;
    if (PushBufferAndSize(data) && ExpectSliceChar(',', kMsgSliceCommaMissing)) {
        object timeSlice;
        slice.CompileValue(timeSlice);
        slice.PushAsInt(timeSlice);
        slice.RunningStackOffset() += 2;
        if (ExpectSliceChar(')', kMsgCloseParenExpected)) {
            links_.util.SkipBlanks();
            kind = links_.costates.CompileCostatement(1, data);
        }
    }
    slice.RunningStackOffset() = offsetBefore;
    return kind;
}

// "size" alone reserves the buffer; "buffer, size" pushes the static buffer.
// Both push the buffer's address and then the size.
bool CofunctionCompiler::PushBufferAndSize(uint32_t& dataAddress) {
    SliceArguments& slice = links_.slice;
    CofunctionEmission& code = links_.emission;
    object value;
    slice.CompileValue(value);
    object size = value;
    if (value.HasDeclaratorLevel()) {
        if (!slice.HasStaticStorage(value)) ReportParseError(links_.reporter, kMsgSliceBufferNotStatic);
        const uint32_t buffer = value.sym ? value.sym->address : 0;
        slice.PushValue(value);
        slice.RunningStackOffset() += 2;
        dataAddress = buffer + kSliceDataOffset;
        if (!ExpectSliceChar(',', kMsgSliceCommaMissing)) return false;
        slice.CompileValue(size);
        if (!IsIntConstant(size)) ReportParseError(links_.reporter, kMsgSliceSizeNotConstant);
    } else {
        if (!IsIntConstant(value)) ReportParseError(links_.reporter, kMsgSliceSizeNotConstant);
        const int32_t bytes = IsIntConstant(value) ? static_cast<uint16_t>(value.value) : 0;
        const uint32_t buffer = code.ReserveRootVariableSpace(bytes);
        slice.PushConstant(static_cast<uint16_t>(buffer));
        slice.RunningStackOffset() += 2;
        dataAddress = buffer + kSliceDataOffset;
    }
    slice.PushConstant(IsIntConstant(size) ? static_cast<uint16_t>(size.value) : 0);
    slice.RunningStackOffset() += 2;
    return true;
}

// ---- the code over the emission caches ----

uint32_t CofunctionCodeEmission::CurrentCodeAddress() { return links_.emission.CurrentCodeAddress(); }

uint32_t CofunctionCodeEmission::RootVariableAddress() { return links_.emission.slots.RootVarCache->CurrentAddress(); }

uint32_t CofunctionCodeEmission::ReserveRootVariableSpace(int32_t size) {
    return links_.emission.ReserveRootVariableSpace(size);
}

void CofunctionCodeEmission::EmitCodeByte(uint8_t byte) { links_.mover.Writer().Byte(byte); }

void CofunctionCodeEmission::EmitLine(const std::string& line) { links_.mover.Writer().PutLine(line.c_str()); }

void CofunctionCodeEmission::CallRuntimeRoutine(const char* name) { links_.mover.CallRuntimeRoutine(name); }

void CofunctionCodeEmission::DefineLocalLabel(const std::string& name) {
    links_.fixups.DefineSymbol(name.c_str(), links_.emission.CurrentCodeAddress(), kFixLocal);
}

void CofunctionCodeEmission::AddChainSegment(const std::string& chain, uint32_t start) {
    links_.chains.AddChainSegment(chain, start);
}

bool CofunctionCodeEmission::NoBouncers() { return links_.environment.NoBouncersInForce(); }

bool CofunctionCodeEmission::TargetIsZ180() { return links_.environment.TargetIsZ180(); }

void CofunctionCodeEmission::CompileValue(object& out) {
    out = object{};
    links_.expressions.CompileAssignmentExpression(out, 1);
}

bool CofunctionCodeEmission::HasStaticStorage(const object& value) {
    return OperandQueries::HasStaticStorage(value, value.location);
}

// A slice's arguments belong to the run time once pushed: "__slice_entry"
// runs the body on a stack of its own and "__slice_exit" takes them back.
void CofunctionCodeEmission::PushConstant(uint16_t value) {
    links_.mover.PushIntConstant(static_cast<int16_t>(value));
    links_.mover.Ledger().HandOverStack(2);
}

void CofunctionCodeEmission::PushValue(object& value) {
    links_.mover.LoadPrimary(value);
    links_.mover.PushPrimary(value);
    links_.mover.Ledger().HandOverStack(2);
}

void CofunctionCodeEmission::PushAsInt(object& value) {
    links_.converter.ConvertOperand(value, kTypeInt, false, 1);
    PushValue(value);
}

int16_t& CofunctionCodeEmission::RunningStackOffset() { return links_.mover.Links().state.RunningStackOffset; }
