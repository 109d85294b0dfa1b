/*
 * Compiles labels and goto statements. A statement that starts with a name is first checked by
 * looking ahead on the line, and only a possible label is really read, with the reading state
 * restored if no colon follows. Labels and gotos meet in the local symbol table, where the
 * symbol's value tells whether the label has been placed, and in the local fixups, which let a
 * goto come before its label.
 */
#include "cc_label.h"

#include "cc_call.h"  // ReadingRecall
#include "cc_codegen.h"
#include "cc_emit.h"
#include "cc_parsestate.h"
#include "cc_parseutil.h"
#include "cc_reloc.h"
#include "cc_return.h"  // kMsgInsideEverytime
#include "cc_scan.h"
#include "cc_stab.h"

namespace {

// A label's symbol: local, of label type, with its definition marker in the
// value field.
constexpr uint32_t kLabelChain = 2;
constexpr int16_t kLabelType = 11;
// A goto that comes before its label declares the symbol with this value; placing the label
// changes it to 0. Any value but this one makes another definition a repeat.
constexpr int16_t kLabelUndefined = -1;
constexpr int16_t kLabelDefined = 0;

// A goto's patch site waits in the local table and takes the opcode byte
// emitted next, just below it.
constexpr uint16_t kGotoFixupFlags = kFixLocal | kFixOpcodeHook;

}  // namespace

void LabelStatements::ConnectTo(StatementCompiler& statements) {
    statements.ConnectNameLabels(*this);
    statements.ConnectHandler(StatementWord::Goto, goto_);
}

// Only reports: the goto is compiled all the same.
void LabelStatements::ReportInsideEverytime() {
    if (links_.function.inEverytime) ReportParseError(links_.reporter, kMsgInsideEverytime);
}

// ---- labels ----

bool LabelStatements::ReadLabelName(char* name) {
    // A failure can leave the name already consumed, so the caller has to restore the reading
    // state. On success the colon is consumed too.
    if (!ReadIdentifier(links_.cursor, name, true)) return false;
    links_.util.SkipBlanks();
    const char* cursor = links_.scan.ScanCursor;
    if (!cursor || *cursor != ':') return false;
    links_.util.ConsumeTracked();
    return true;
}

// Only peeks, so nothing needs restoring. "x = 1;" stops at "=" and is no label, while "loop:" may
// be one. A name at the very end of the line also gives false, since the colon could still follow,
// and the full read decides.
bool LabelStatements::NoLabelOnThisLine() const {
    const IdentifierScanner& cursor = links_.cursor;
    std::size_t ahead = 0;
    // Steps by character width, so that the second byte of a wide character isn't classified on
    // its own.
    for (uint32_t charClass; (charClass = cursor.ClassOf(cursor.Peek(ahead))) & kIdentifierChar;)
        ahead += CharacterWidth(charClass, cursor.Peek(ahead + 1));
    while (cursor.ClassOf(cursor.Peek(ahead)) & kClassBlank) ++ahead;
    const unsigned char next = cursor.Peek(ahead);
    return next != 0 && next != ':';
}

bool LabelStatements::TryLabelStatement() {
    // Nothing is read when no name starts here.
    if (!(links_.cursor.ClassOf(links_.cursor.Peek()) & kIdentifierStart)) return false;
    // Most statements start with a name that is no label: they are told
    // from the line alone, without keeping and restoring the reading state.
    if (NoLabelOnThisLine()) return false;
    LabelEmission& e = links_.emission;
    const ReadingState start = links_.reading.Capture();
    const uint32_t address = e.CurrentCodeAddress();
    char name[kNameBufferSize] = {};
    if (ReadLabelName(name)) {
        DefineLabel(name, start);
        return true;
    }
    links_.reading.Restore(start);
    // Reading ahead can move the code address, so a failed attempt puts it back along with the
    // reading state.
    if (e.CurrentCodeAddress() != address) e.SetCodeAddress(address);
    return false;
}

// A statement that crosses its region's end is compiled a second time from the same place. The
// same symbol with the same start is therefore not a repeat, and the label simply takes its new
// address. Only the latest definition is remembered.
bool LabelStatements::IsCompiledAgain(const symbol& entry, const ReadingState& start) const {
    return lastDefinition_ && lastDefinition_->entry == &entry && lastDefinition_->start == start;
}

void LabelStatements::DefineLabel(const char* name, const ReadingState& start) {
    SymbolTables& symbols = links_.symbols;
    symbol* entry = symbols.LookupSymbol(name, false, symbols.local);
    if (entry) {
        if (entry->value != kLabelUndefined) {
            if (IsCompiledAgain(*entry, start)) {
                links_.emission.DefineLabel(name, LabelAddress());
                return;
            }
            // After the message the label is still defined again, at the new place.
            links_.util.ReportRedefinition(name);
        }
        entry->value = kLabelDefined;
    } else {
        entry = symbols.DeclareSymbol(name, kLabelChain, kLabelType, kLabelDefined, kKindAsmLabel, nullptr, 0);
    }
    lastDefinition_ = Definition{start, entry};
    links_.emission.DefineLabel(name, LabelAddress());
}

uint32_t LabelStatements::LabelAddress() {
    const uint32_t restart = links_.parse.LastDebugRestartAddress;
    // When the last byte written is the debug restart, the label goes onto it, so a jump also runs
    // the restart. With the restart at 0x4010 and the next code at 0x4011 the label is 0x4010.
    if (links_.emission.IsLastByteEmitted(restart)) return restart;
    return links_.emission.CurrentCodeAddress();
}

// ---- goto ----

int16_t LabelStatements::CompileGotoStatement() {
    ReportInsideEverytime();
    char name[kNameBufferSize] = {};
    if (!ReadIdentifier(links_.cursor, name, true)) {
        ReportParseError(links_.reporter, kMsgGotoWithoutLabel);
        // Without a name no jump is written and no semicolon is asked for.
        return kStatementJumped;
    }
    SymbolTables& symbols = links_.symbols;
    if (!symbols.LookupSymbol(name, false, symbols.local))
        symbols.DeclareSymbol(name, kLabelChain, kLabelType, kLabelUndefined, kKindAsmLabel, nullptr, 0);
    LabelEmission& e = links_.emission;
    // The reference has to be made before the jump is written, because it works out the operand's
    // place from the current address.
    e.EmitJump(e.ReferenceLabel(name));
    links_.util.ExpectSemicolon();
    return kStatementJumped;
}

// ---- over the emission layer ----

uint32_t LabelCodeEmission::CurrentCodeAddress() { return emission_.CurrentCodeAddress(); }

bool LabelCodeEmission::IsLastByteEmitted(uint32_t address) {
    return emission_.window.Addr24Equal(services_.Addr24Add(address, 1), emission_.CurrentCodeAddress());
}

void LabelCodeEmission::SetCodeAddress(uint32_t address) { emission_.slots.CurrentCodeCache->SetAddress(address); }

uint32_t LabelCodeEmission::ReferenceLabel(const char* name) {
    // The operand starts one byte after the opcode: for a jump about to be written at 0x4000, the
    // patch site is 0x4001.
    const ADDR24 field = services_.Addr24Add(emission_.CurrentCodeAddress(), 1);
    return services_.ReferenceSymbol(name, field, kGotoFixupFlags, 0, 0);
}

void LabelCodeEmission::EmitJump(uint32_t target) { services_.EmitJump(target, kOpcodeJp, false); }

void LabelCodeEmission::DefineLabel(const char* name, uint32_t address) {
    fixups_.DefineSymbol(name, address, kFixLocal);
}
