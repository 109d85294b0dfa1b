/*
 * Compiles one function declarator: enters its symbol, settles memory class and attributes, reads
 * parameters and, where a body follows, generates the code. A Definition carries results from step
 * to step, while name, frame sizes and mode flags live in the shared FunctionContext and the
 * attributes in ParseState. The code cache is selected first, then locals, segments, entry point,
 * prolog, body and exit follow in that order, because later steps read addresses and byte counts
 * left by earlier ones. A watch compile takes the same path but reads declarations twice and
 * places no entry point. Close runs for prototypes and bodies alike.
 */
#include "cc_funcdef.h"

#include <cstdio>
#include <cstring>

#include "cc_decl.h"
#include "cc_parsestate.h"
#include "cc_parseutil.h"
#include "cc_prototype.h"
#include "cc_return.h"
#include "cc_stab.h"
#include "cc_statement.h"
#include "cc_tag.h"
#include "resources.h"

namespace {

// Leaves kCodeStep out of the debug mask, so a function with just the step bit set does not count
// as debug.
constexpr uint8_t kDebugBit = kCodeDebug & ~kCodeStep;
constexpr uint8_t kRunChecks = kCodeStackCheck | kCodeIndexCheck | kCodePointerCheck;
constexpr uint16_t kCofunctionShift = 7;

void SetBit(uint8_t& byte, uint8_t bit, bool on) {
    byte = static_cast<uint8_t>(on ? byte | bit : byte & ~bit);
}

// The attribute record's cofunction fields as the symbol keeps them.
uint16_t SymbolFunctionFlags(const DeclarationAttributes& a) {
    uint16_t flags = 0;
    if (a.first & kCodeTyped) flags |= kSymTyped;
    if (a.first & kCodeFirstTime) flags |= kSymFirsttime;
    // The count is shifted into place and then cut to the field: 2 instances give 2 << 7 = 0x100
    // before masking, and bits outside kSymCofunctionMask are dropped so they cannot spill into
    // other flags.
    flags |= static_cast<uint16_t>((CofunctionInstanceCount(a) << kCofunctionShift) & kSymCofunctionMask);
    if (a.third & kCodeSingleUser) flags |= kSymSingleUser;
    return flags;
}

}  // namespace

bool FunctionDefinitionCompiler::AtChar(char c) const {
    const char* cursor = links_.scan.ScanCursor;
    // A null cursor matches no character, so callers take their "not found" branch instead of
    // reading through it.
    return cursor && *cursor == c;
}

bool FunctionDefinitionCompiler::InXmem() const { return links_.parse.FunctionAttributes.first & kCodeXmem; }

bool FunctionDefinitionCompiler::Debug() const { return links_.parse.FunctionAttributes.first & kDebugBit; }

int FunctionDefinitionCompiler::CompileFunctionDefinition(int form, int32_t baseType, uint16_t storageClass,
                                                         uint16_t memoryClass) {
    FunctionContext& f = links_.function;
    char savedName[kNameBufferSize];
    // Begin overwrites f.name with this declarator's name; the copy is put back at the end so the
    // caller finds the name that was in force before.
    std::memcpy(savedName, f.name, sizeof savedName);
    Definition d;
    Begin(baseType);
    EnterSymbol(d, baseType, storageClass, memoryClass);
    // Has to come before AgreeMemoryClass: it may turn the function into an xmem one, and the
    // agreement step then has to see the new class in both the symbol and the definition.
    if (links_.environment.PrecompileMode() && d.entry) ApplyPrecompile(d);
    if (d.entry) AgreeMemoryClass(d);
    links_.symbols.ClearLocalSymbols();
    links_.tags.ClearLocalTags();
    f.variadic = false;
    f.localBytes = 0;
    ReadParameters(d, form);
    ReadBodyStart(d);
    // The prototype call stands ahead of the hasBody test so that declarations without a body are
    // recorded or checked too. A body is compiled only when that call answers 0.
    if (d.entry && links_.frames.RecordOrCheckPrototype(d.listForm, *d.entry, d.hasBody) == 0 && d.hasBody) {
        if (f.unnamedParameter) {
            ReportParseError(links_.reporter, kMsgUnnamedParameterWithBody);
            // Takes back the increment made in Begin, since this body is not compiled.
            --links_.parse.FunctionCounter;
        } else {
            CompileBody(d);
        }
    }
    Close(d);
    std::memcpy(f.name, savedName, sizeof savedName);
    --f.scopeLevel;
    // listForm stays -1 when no list was read here, so a declarator without body then answers 0 as
    // well; a listForm of 0 answers 1 with or without a body.
    return !d.hasBody && d.listForm != 0 ? 0 : 1;
}

// ---- the head ----

void FunctionDefinitionCompiler::Begin(int32_t baseType) {
    FunctionContext& f = links_.function;
    ParseState& p = links_.parse;
    const DeclaratorState& declarator = links_.declarations.State().declarator;
    // A name longer than the buffer is cut to fit and still terminated; the symbol itself is
    // entered under the declarator's own name.
    std::snprintf(f.name, sizeof f.name, "%s", declarator.name);
    ++f.scopeLevel;
    f.everytimeAddress = 0;
    f.inEverytime = false;
    f.abandonAddress = 0;
    f.readingLocals = false;
    f.unnamedParameter = false;

    // Works on a copy, so the step and check bits cleared below are lost for this function only
    // and the declared attributes keep them for later ones.
    p.FunctionAttributes = p.DeclaredAttributes;
    DeclarationAttributes& a = p.FunctionAttributes;
    const bool debug = a.first & kDebugBit;
    // Run-time checks survive only in a debug function outside a watch compile; in the other cases
    // the stack, index and pointer check bits are all cleared.
    const bool checksKept = debug && p.WatchModeWord == kWatchModeOff;
    SetBit(a.first, kCodeStep, (a.first & kCodeStep) && debug);
    a.first = static_cast<uint8_t>(checksKept ? a.first : a.first & ~kRunChecks);

    ++p.FunctionCounter;
    f.returnType = baseType;
    // Drops the lowest four bits of the chain, leaving the part that describes the returned value:
    // 0x21 becomes 0x2.
    f.returnChain = declarator.chain >> 4;
}

void FunctionDefinitionCompiler::EnterSymbol(Definition& d, int32_t baseType, uint16_t storageClass,
                                             uint16_t memoryClass) {
    SymbolTables& symbols = links_.symbols;
    const DeclaratorState& declarator = links_.declarations.State().declarator;
    const uint16_t kind = storageClass == kKindLocalStatic ? uint16_t{kKindStaticGlobal} : storageClass;
    const uint16_t flags = SymbolFunctionFlags(links_.parse.FunctionAttributes);
    d.memoryClass = memoryClass;
    // Looked up before DeclareSymbol, because afterwards a new name could not be told from one
    // declared earlier. The two flags are read out here for the same reason: they must describe
    // the earlier state.
    const symbol* earlier = symbols.PeekSymbol(symbols.global, declarator.name);
    const bool referenced = earlier && (earlier->flags & kSymReferenced);
    const bool typedBefore = earlier && (earlier->flags & kSymTyped);
    d.entry = symbols.DeclareSymbol(declarator.name, declarator.chain, static_cast<int16_t>(baseType), 0, kind,
                                    nullptr, 0);
    if (!earlier) {
        if (!d.entry) return;
        constexpr uint16_t kCopied = kSymTyped | kSymFirsttime | kSymCofunctionMask | kSymSingleUser;
        // Clears just the bits that SymbolFunctionFlags can supply and then merges the new ones,
        // so other flags set by DeclareSymbol survive. A later declaration does not come this way
        // and leaves flags and memory class as the first one set them.
        d.entry->flags = static_cast<uint16_t>((d.entry->flags & ~kCopied) | flags);
        d.entry->memoryClass = memoryClass == kNoClassKeyword ? uint16_t{kMemoryAnymem} : memoryClass;
    } else if (referenced && typedBefore != ((flags & kSymTyped) != 0)) {
        links_.reporter.ReportSeriousWarning("%s", FormatNumbered(kMsgTypedDiffers, declarator.name).c_str());
    }
}

void FunctionDefinitionCompiler::ApplyPrecompile(Definition& d) {
    ParseState& p = links_.parse;
    symbol& entry = *d.entry;
    // Tested before precompiled is set below; the other way round, the warning would appear for
    // every debug function, even on its first precompile.
    if ((p.DeclaredAttributes.first & kDebugBit) && entry.precompiled)
        ReportParseWarning(links_.reporter, kMsgDebugAfterPrecompile, entry.name);
    entry.precompiled = 1;
    // A root function stays in root. Any other class is forced to xmem in the symbol, the
    // definition and both attribute records, so that AgreeMemoryClass finds no conflict.
    if (entry.memoryClass != kMemoryRoot) {
        entry.memoryClass = kMemoryXmem;
        d.memoryClass = kMemoryXmem;
        p.FunctionAttributes.first |= kCodeXmem;
        p.DeclaredAttributes.first |= kCodeXmem;
    }
    links_.environment.SelectDebugMode(false);
}

void FunctionDefinitionCompiler::AgreeMemoryClass(Definition& d) {
    ParseState& p = links_.parse;
    const symbol& entry = *d.entry;
    // Only an explicit root against xmem, or the reverse, is an error, and then the xmem bits stay
    // as they were. No keyword or anymem goes along with whatever the symbol says.
    if (d.memoryClass == kMemoryRoot && entry.memoryClass == kMemoryXmem) {
        ReportParseError(links_.reporter, kMsgMemoryClassDiffers, "root", entry.name);
    } else if (d.memoryClass == kMemoryXmem && entry.memoryClass == kMemoryRoot) {
        ReportParseError(links_.reporter, kMsgMemoryClassDiffers, "xmem", entry.name);
    } else if (entry.memoryClass == kMemoryRoot || entry.memoryClass == kMemoryXmem) {
        // The symbol's settled class wins over the attribute bits: both records are set or cleared
        // to match it, since InXmem reads the bit and not the symbol.
        const bool xmem = entry.memoryClass == kMemoryXmem;
        SetBit(p.FunctionAttributes.first, kCodeXmem, xmem);
        SetBit(p.DeclaredAttributes.first, kCodeXmem, xmem);
    } else if (p.WatchModeWord != kWatchModeOff && entry.address != 0 &&
               (entry.address & 0xFFFF) >= links_.code.XmemWindowStart()) {
        // In a watch compile, an undecided class is read off the address the function already has.
        // With a window starting at 0xE000, address 0x05E123 has the low word 0xE123 and counts as
        // xmem, while 0x004000 does not.
        p.FunctionAttributes.first |= kCodeXmem;
        p.DeclaredAttributes.first |= kCodeXmem;
    }
}

void FunctionDefinitionCompiler::ReadParameters(Definition& d, int form) {
    // Without form 2 there is no list to read here, and listForm keeps its initial -1.
    if (form != 2) return;
    ParseUtilities& u = links_.util;
    d.listForm = links_.declarations.ParsePrototypeParameters();
    u.SkipBlanks();
    if (AtChar(')'))
        u.ConsumeTracked();
    else
        u.ReportExpectedCharacter(')');
    // A listForm of 0 is the old-style list, whose parameter declarations follow the closing
    // parenthesis. Cofunctions may not use it, but the declarations are read after the error all
    // the same, so that parsing can go on.
    if (d.listForm != 0) return;
    const DeclarationAttributes& a = links_.parse.FunctionAttributes;
    if (CofunctionInstanceCount(a) != 0 || (a.third & kCodeSingleUser))
        ReportParseError(links_.reporter, kMsgOldStyleCofunction);
    links_.declarations.ParseParameterDeclarations();
}

void FunctionDefinitionCompiler::ReadBodyStart(Definition& d) {
    ParseUtilities& u = links_.util;
    u.SkipBlanks();
    // The brace is consumed so that the local declarations come next. A semicolon or comma is only
    // looked at and left for the caller.
    if (AtChar('{')) {
        u.ConsumeTracked();
        d.hasBody = true;
    } else if (!AtChar(';') && !AtChar(',')) {
        ReportParseError(links_.reporter, kMsgNoBodyOrEnd);
    }
}

// ---- the body ----

void FunctionDefinitionCompiler::CompileBody(Definition& d) {
    FunctionContext& f = links_.function;
    ParseState& p = links_.parse;
    f.inBody = true;
    d.bodyCompiled = true;
    // A watch compile reads a defined function's text again: no redefinition.
    d.redefinition = d.entry->defined && p.WatchModeWord == kWatchModeOff;
    if (d.redefinition)
        links_.util.ReportRedefinition(d.entry->name);
    else
        d.entry->defined = 1;
    f.ixFrameWanted = false;
    // An interrupt function goes to root code. The bit has to be cleared before PlaceCode, which
    // picks the cache by it.
    if (p.FunctionAttributes.second & kCodeInterruptKind) p.FunctionAttributes.first &= ~kCodeXmem;

    PlaceCode(d);
    ReadLocals(d);
    f.readingLocals = false;
    links_.frames.AssignParameterOffsets();
    const bool interrupt = p.FunctionAttributes.second & kCodeInterruptKind;
    if (f.stackParamBytes != 0 && interrupt && Debug())
        ReportParseWarning(links_.reporter, kMsgInterruptStackParameters);
    // Returns to the root variable address that ReadLocals noted after the watch text's
    // declarations.
    if (f.memoryLines) links_.code.SetRootVariableAddress(d.watchData);

    CompileSegments();
    // Needs the final local and register byte counts, so it follows ReadLocals: 10 local and 4
    // register bytes give a base of 14.
    f.frameBase = static_cast<int16_t>(f.localBytes + f.registerBytes);
    const bool cofunction = CofunctionInstanceCount(p.FunctionAttributes) != 0;
    if (cofunction) links_.cofunctions.PlaceInstanceData();
    // Follows the segments, so the function's address lies behind their code and a call does not
    // run into them. A watch compile skips it, and the symbol keeps the address it has.
    if (!f.memoryLines) PlaceEntryPoint(d);

    FunctionCode& code = links_.code;
    // Read only now because PlaceEntryPoint may have switched caches; earlier, it could name the
    // stub in root instead of the body in xmem.
    d.codeStart = code.CurrentCodeAddress();
    if (cofunction)
        links_.cofunctions.EmitCofunctionProlog();
    else
        code.EmitProlog(f.localBytes, f.registerBytes);
    code.SetStackOffset(f.memoryLines ? -2 : 0);
    // The region is entered only after the prolog, so the rebuilt frame's code stays out of it and
    // just the watch text's statements are emitted there.
    if (p.WatchModeWord != kWatchModeOff) {
        links_.watch.EnterWatchRegion();
        p.WatchModeWord = kWatchModeText;
    }
    const int16_t kind = links_.statements.CompileCompoundStatement();
    if (f.memoryLines) {
        code.EmitReturn();
    } else if (kind != kStatementReturned) {
        const uint16_t column = links_.scan.CurrentColumn();
        // Marks the implicit exit one column back, so column 12 is marked as 11. Column 0 is kept,
        // as subtracting would wrap the unsigned value to 65535.
        links_.util.MarkStatement(links_.scan.CurrentLine(), column > 0 ? static_cast<uint16_t>(column - 1) : 0);
        links_.exit.EmitExit(false);
    }
    if (cofunction) links_.cofunctions.RestoreCostatementContext();
    f.inBody = false;
}

void FunctionDefinitionCompiler::PlaceCode(Definition& d) {
    FunctionCode& code = links_.code;
    // Selected first because the records below take CurrentCodeAddress as the function's start.
    // dataStart is likewise noted before the locals are read, so it lies ahead of any root
    // variables they add.
    code.SelectCodeCache(InXmem() ? code.XmemCodeAddress() : code.RootCodeAddress());
    d.dataStart = code.RootVariableAddress();
    links_.records.AddFunctionStart(code.CurrentCodeAddress());
    d.rootEntry = code.RootCodeAddress();
    links_.records.ClosePendingAsmLabel(code.CurrentCodeAddress());
    links_.records.MapFileAddFunction(links_.function.name, code.CurrentCodeAddress());
}

void FunctionDefinitionCompiler::ReadLocals(Definition& d) {
    FunctionContext& f = links_.function;
    const bool watch = links_.parse.WatchModeWord != kWatchModeOff;
    f.registerBytes = 0;
    f.readingLocals = true;
    if (watch) links_.watch.DropCodeFromHere();
    links_.declarations.CompileDeclarations(false);
    // Decided before the watch text is read, so only the enclosing function's own locals count.
    if ((links_.parse.FunctionAttributes.second & kCodeUseIx) && f.localBytes != 0) f.ixFrameWanted = true;
    if (!watch) return;
    links_.watch.SelectMemoryLines();
    f.memoryLines = true;
    const int16_t enclosing = f.localBytes;
    links_.declarations.CompileDeclarations(false);
    // Adds the frame of the enclosing function to what the second pass leaves in localBytes: 6
    // saved and 2 left give 8.
    f.localBytes = static_cast<int16_t>(f.localBytes + enclosing);
    d.watchData = links_.code.RootVariableAddress();
    links_.watch.ResetAutoCount();
}

// "#GLOBAL_INIT" and "segchain" segments (and a cofunction's sections) in
// front of the body, each compiled as one statement and ended by a return.
void FunctionDefinitionCompiler::CompileSegments() {
    ParseUtilities& u = links_.util;
    for (;;) {
        u.SkipBlanks();
        if (u.MatchKeyword("#GLOBAL_INIT")) {
            if (links_.environment.SegmentsRefused()) ReportParseError(links_.reporter, kMsgSegmentWithoutBios);
            CompileSegment("_GLOBAL_INIT", true);
        } else if (u.MatchKeyword("segchain")) {
            if (links_.environment.SegmentsRefused()) ReportParseError(links_.reporter, kMsgSegmentWithoutBios);
            u.SkipBlanks();
            char chain[kNameBufferSize] = {};
            if (!ReadIdentifier(links_.cursor, chain, false)) {
                ReportParseError(links_.reporter, kMsgChainNameExpected);
                // The statement is still compiled, so reading resumes behind it, but without a
                // name no chain segment is entered.
                links_.statements.CompileStatementWithRetry();
                continue;
            }
            // Naming the chain _GLOBAL_INIT here has the same effect as the "#GLOBAL_INIT" form,
            // including the cleared debug bits.
            CompileSegment(chain, std::strcmp(chain, "_GLOBAL_INIT") == 0);
        } else if (!links_.cofunctions.TrySection()) {
            return;
        }
    }
}

void FunctionDefinitionCompiler::CompileSegment(const char* chain, bool clearDebug) {
    DeclarationAttributes& a = links_.parse.FunctionAttributes;
    const uint8_t saved = a.first;
    if (clearDebug) a.first &= static_cast<uint8_t>(~kCodeDebug);
    FunctionCode& code = links_.code;
    // Noted before the statement emits anything, since the chain needs the address where the
    // segment begins.
    const uint32_t start = code.CurrentCodeAddress();
    links_.function.segmentMode = true;
    links_.statements.CompileStatementWithRetry();
    links_.function.segmentMode = false;
    code.EmitReturn();
    code.AddChainSegment(chain, start);
    // Restores just the kCodeDebug bits; other attribute bits the statement changed remain changed
    // for the body.
    a.first = static_cast<uint8_t>((a.first & ~kCodeDebug) | (saved & kCodeDebug));
}

// ---- the entry point ----

void FunctionDefinitionCompiler::PlaceEntryPoint(Definition& d) {
    FunctionCode& code = links_.code;
    symbol& entry = *d.entry;
    const bool xmem = InXmem();
    const bool noBouncers = links_.environment.NoBouncersInForce();
    // The second body is compiled for its messages only; the name and every
    // reference to it stay with the first.
    if (d.redefinition) return;
    // With bouncers, an xmem function's public address is its stub in root; without them it is the
    // body's own xmem address. The cache chosen here decides which one the next line records.
    if (xmem) code.SelectCodeCache(noBouncers ? code.XmemCodeAddress() : code.RootCodeAddress());
    entry.address = code.CurrentCodeAddress();
    if (xmem && noBouncers && (entry.moreFlags & kSymViaRootStub)) {
        code.SelectCodeCache(code.RootCodeAddress());
        code.WriteRootStub(entry);
        code.SelectCodeCache(code.XmemCodeAddress());
    } else if (xmem && !noBouncers) {
        // The stub is given the current xmem address, so the body must start exactly there: the
        // xmem cache is selected right after, with nothing emitted to it in between.
        WriteBouncerStub(code.XmemCodeAddress());
        code.SelectCodeCache(code.XmemCodeAddress());
    }
    code.DefineSymbol(entry.name, entry.address);
}

// The root entry through which root code calls an extended-memory function.
void FunctionDefinitionCompiler::WriteBouncerStub(uint32_t function) {
    FunctionCode& code = links_.code;
    // Splits the address into bytes: 0x0E2345 gives page 0x0E, high 0x23 and low 0x45. The Z180
    // stub is then F7 0E 45 23, the other one CF 45 23 0E C9; note that the page stands in a
    // different place.
    const uint8_t page = static_cast<uint8_t>(function >> 16);
    const uint8_t low = static_cast<uint8_t>(function);
    const uint8_t high = static_cast<uint8_t>(function >> 8);
    if (links_.environment.TargetIsZ180()) {
        // One reference serves all stubs of a compilation; Reset clears the flag for the next one.
        if (!bouncerReferenced_) code.ReferenceBouncerRoutine();
        bouncerReferenced_ = true;
        for (uint8_t b : {uint8_t{0xF7}, page, low, high}) code.EmitCodeByte(b);
        return;
    }
    // Taken before the bytes go out, because emitting moves the current address past the stub.
    const uint32_t stub = code.CurrentCodeAddress();
    for (uint8_t b : {uint8_t{0xCF}, low, high, page, uint8_t{0xC9}}) code.EmitCodeByte(b);
    code.EnterStubDirectories(stub, function);
}

// ---- the closing steps ----

void FunctionDefinitionCompiler::Close(const Definition& d) {
    FunctionContext& f = links_.function;
    FunctionCode& code = links_.code;
    const bool memoryLines = f.memoryLines;
    if (d.bodyCompiled && !memoryLines && Debug() && links_.environment.ReadingProgramOrModuleBody()) {
        const uint32_t here = code.CurrentCodeAddress();
        // The range ends on the last byte, not behind it: code from 0x4000 up to 0x4020 ends at
        // 0x401F. An empty body ends at its start, so the end never falls below it. Measured
        // before the pending stubs and strings are flushed, which keeps them out of the debugger's
        // range.
        const uint32_t end = here == d.codeStart ? d.codeStart : here - 1;
        const DeclarationState& declaration = links_.declarations.State();
        links_.records.AddFunctionRange(declaration.startLine, declaration.startColumn, d.rootEntry, d.codeStart,
                                        end, d.dataStart, f.name);
    }
    code.SetStackOffset(0);
    f.epilogDone = false;
    links_.symbols.ClearLocalSymbols();
    links_.tags.ClearLocalTags();
    code.FlushPendingStubsAndStrings();
    code.CloseLocalFixupScope();
    if (d.bodyCompiled && !memoryLines) {
        // Unlike the range above, this end is read after the flush, so whatever that added to the
        // current cache counts as part of the function in the map file.
        links_.records.MapFileSetFunctionEnd(f.name, code.CurrentCodeAddress());
        const int16_t balance = code.TakeInterruptSaveBytes();
        if (balance < 0) ReportParseError(links_.reporter, kMsgUnbalancedSave);
        if (balance > 0) ReportParseError(links_.reporter, kMsgUnbalancedRestore);
    }
}
