/*
 * Carries out the function compiler's code requests by passing them to the emission caches, the
 * fixups, the address directories and code generation. Almost all state lives behind the links;
 * the object's own is a copy of the three attribute bytes. That copy is refreshed from the parse
 * state before each prolog and epilog, because the frame routines receive this object and read the
 * attributes, parameters and watch mode back through it.
 */
#include "cc_funcemit.h"

#include "cc_addrdir.h"
#include "cc_codegen.h"
#include "cc_emit.h"
#include "cc_parsestate.h"
#include "cc_prototype.h"
#include "cc_reloc.h"
#include "cc_stab.h"
#include "cc_stubs.h"

namespace {

constexpr uint16_t kBouncerReferenceFlags = 0x4100;

}  // namespace

uint32_t FunctionEmission::CurrentCodeAddress() { return links_.emission.CurrentCodeAddress(); }
uint32_t FunctionEmission::RootCodeAddress() { return links_.emission.slots.RootCodeCache->CurrentAddress(); }
uint32_t FunctionEmission::XmemCodeAddress() { return links_.emission.slots.XmemCodeCache->CurrentAddress(); }
void FunctionEmission::SelectCodeCache(uint32_t address) { links_.emission.SelectCodeCache(address); }
uint32_t FunctionEmission::RootVariableAddress() { return links_.emission.slots.RootVarCache->CurrentAddress(); }
void FunctionEmission::SetRootVariableAddress(uint32_t address) {
    links_.codegen.emission.SetRootVariableAddress(address);
}
uint16_t FunctionEmission::XmemWindowStart() { return links_.codegen.emission.XmemWindowStart(); }
void FunctionEmission::EmitCodeByte(uint8_t byte) { links_.emission.EmitCodeByte(byte); }
void FunctionEmission::WriteRootStub(symbol& function) { links_.stubs.WriteStubNow(function); }
void FunctionEmission::EnterStubDirectories(uint32_t stub, uint32_t function) {
    links_.directories.AddStub(stub, function);
}
// The call is made for the reference to the routine that it leaves in the fixups; nothing here
// uses an address.
void FunctionEmission::ReferenceBouncerRoutine() {
    links_.mover.RuntimeRoutineAddress("_b_all", kBouncerReferenceFlags, 0);
}
void FunctionEmission::DefineSymbol(const char* name, uint32_t address) {
    links_.fixups.DefineSymbol(name, address, kFixGlobal);
}
void FunctionEmission::FlushPendingStubsAndStrings() { links_.stubs.FlushPendingStubsAndStrings(); }
void FunctionEmission::CloseLocalFixupScope() { links_.fixups.CloseFixupScope(1); }
void FunctionEmission::EmitReturn() { links_.mover.Emitters().EmitReturn(false); }
void FunctionEmission::AddChainSegment(const std::string& chain, uint32_t start) {
    links_.chains.AddChainSegment(chain, start);
}
// The offset is held in two places, the running offset and the operand ledger's count. Changing
// one alone would make code generation disagree about where the stack stands.
void FunctionEmission::SetStackOffset(int16_t offset) {
    links_.codegen.state.RunningStackOffset = offset;
    OperandLedger(links_.codegen).StackCountSet(offset);
}
// Reading also clears the balance, so a second call gives 0 and the next function starts even. A
// result of -2, for example, is what the definition reports as an unbalanced save.
int16_t FunctionEmission::TakeInterruptSaveBytes() {
    const int16_t balance = links_.codegen.state.InterruptSaveBytes;
    links_.codegen.state.InterruptSaveBytes = 0;
    return balance;
}

// ---- the frame ----

void FunctionEmission::LoadFrame() {
    const DeclarationAttributes& a = links_.parse.FunctionAttributes;
    attributes_.bytes[0] = a.first;
    attributes_.bytes[1] = a.second;
    attributes_.bytes[2] = a.third;
    FrameRecord& frame = links_.codegen.state.frame;
    frame.ixWanted = links_.function.ixFrameWanted ? 1 : 0;
    frame.parameterAreaOffset = static_cast<int16_t>(links_.function.registerBlockTop);
}

// The prolog may drop the IX frame bit of a function that needs no frame.
void FunctionEmission::StoreAttributes() { links_.parse.FunctionAttributes.second = attributes_.bytes[1]; }

// The parameters come from the local symbol table, so they have to be entered there before the
// prolog is asked for.
std::vector<symbol*> FunctionEmission::Parameters() { return LocalSymbolsInOrder(links_.symbols); }

bool FunctionEmission::WatchCompileMode() { return links_.parse.WatchModeWord != kWatchModeOff; }

// The frame must be loaded first, since the prolog routine reads the attributes through this
// object. Only the second byte is stored afterwards, so a change the routine made to the other two
// would be lost.
void FunctionEmission::EmitProlog(int16_t localBytes, int16_t registerBytes) {
    LoadFrame();
    EmitFunctionProlog(links_.codegen, *this, localBytes, registerBytes);
    StoreAttributes();
}

// The bytes are read again from the parse state, which includes the frame bit the prolog may have
// dropped. The frame record is left as it stands, and nothing is written back.
void FunctionEmission::EmitEpilog(bool returnsValue) {
    attributes_.bytes[0] = links_.parse.FunctionAttributes.first;
    attributes_.bytes[1] = links_.parse.FunctionAttributes.second;
    attributes_.bytes[2] = links_.parse.FunctionAttributes.third;
    EmitFunctionEpilog(links_.codegen, *this, returnsValue);
}

void FunctionEmission::EmitJump(uint32_t target) { links_.codegen.emission.EmitJump(target, kOpcodeJp, false); }

// ---- assembly statements ----

void FunctionEmission::CrossXmemPageWithJump() { links_.emission.slots.XmemCodeCache->CrossPage(0, true); }

void FunctionEmission::LineTableAddStatement(uint16_t line, uint16_t column, uint32_t address) {
    // The file name is the one diagnostics would print at this moment, so the entry and a message
    // agree on their source.
    links_.marks.LineTableAddStatement(links_.diagnostics.GetDiagnosticFileName(), line, column, address);
}
