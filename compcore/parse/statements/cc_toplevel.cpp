#include "cc_toplevel.h"

#include "cc_block.h"

namespace {
constexpr uint8_t kItemClearedFirst = kCodeTyped | kCodeFirstTime;
constexpr uint8_t kItemClearedSecond = kCodeInterruptKind | kCodeAsmOrBody | kCodeInstancesLow;
constexpr uint8_t kItemClearedThird = kCodeInstancesHigh | kCodeSingleUser;
}  // namespace

bool TopLevelCompiler::AtLineEnd() const {
    const char* cursor = links_.scan.ScanCursor;
    return !cursor || *cursor == '\0';
}

void TopLevelCompiler::CompileTopLevel() {
    Begin();
    CompileUntilEndOfSource();
    // The program's text has ended; the library bodies it needs come next
    // (a watch expression reads no library).
    if (links_.state.WatchModeWord == 0 && links_.sources.ContinueAfterProgram()) CompileUntilEndOfSource();
    Finish();
}

void TopLevelCompiler::CompileUntilEndOfSource() {
    while (!links_.sources.EndOfSource()) {
        if (!CompileItem()) continue;
        links_.util.SkipBlanks();
        links_.emission.FlushPendingStubsAndStrings(0);
        if (links_.state.InterleaveLibraries || links_.sources.EndOfSource())
            links_.sources.LinkPendingLibraries(false);
    }
}

void TopLevelCompiler::Begin() {
    ParseState& s = links_.state;
    s.InterleaveLibraries = true;
    s.CommonAreaOpen = false;
    if (links_.emission.BiosCodeMode())
        BoardMacros(s, links_.sources, links_.macros, links_.environment, links_.board).DefineBoardMacros();
    const bool restrictWatch = links_.environment.Project().RestrictWatchExpressions != 0;
    links_.macros.DefineMacro("_RESTRICT_WATCHCODE_", restrictWatch ? "1" : "0");
    links_.classes.SelectDebugMode(s.DefaultAttributes, true);
}

void TopLevelCompiler::PrepareItemAttributes() {
    ParseState& s = links_.state;
    s.DefaultAttributes.first &= static_cast<uint8_t>(~kItemClearedFirst);
    s.DefaultAttributes.second &= static_cast<uint8_t>(~kItemClearedSecond);
    s.DefaultAttributes.third &= static_cast<uint8_t>(~kItemClearedThird);
    s.DeclaredAttributes = s.DefaultAttributes;
    links_.classes.ApplyMemoryClass(links_.classes.DefaultMemoryClass());
    s.FunctionAttributes = s.DeclaredAttributes;
    links_.classes.SelectDebugMode(s.FunctionAttributes, (s.FunctionAttributes.first & kCodeStep) != 0);
}

bool TopLevelCompiler::CompileItem() {
    PrepareItemAttributes();
    links_.sources.SplitSymbolSpace();
    links_.util.SkipBlanks();
    if (links_.sources.EndOfSource() && AtLineEnd()) return false;
    if (*links_.scan.ScanCursor == '#') return CompileDirective();
    CompileDeclarationOrSkip();
    return true;
}

void TopLevelCompiler::CompileDeclarationOrSkip() {
    if (links_.later.CompileDeclarations()) return;
    ReportParseError(links_.reporter, kMsgUnexpectedItem);
    links_.util.SkipIdentifier();
}

bool TopLevelCompiler::CompileDirective() {
    ParseUtilities& util = links_.util;
    const uint16_t line = links_.scan.CurrentLine();
    const uint16_t column = links_.scan.CurrentColumn();
    if (util.MatchKeyword("#interleave")) {
        links_.state.InterleaveLibraries = true;
    } else if (util.MatchKeyword("#nointerleave")) {
        links_.state.InterleaveLibraries = false;
    } else if (util.MatchKeyword("#precompile")) {
        return Precompile();
    } else if (util.MatchKeyword("#flushlib")) {
        LinkEarly();
        return false;
    } else if (util.MatchKeyword("#ximport")) {
        links_.later.HandleXimportDirective();
        return false;
    } else if (util.MatchKeyword("#asm")) {
        CompileAsmBlock(line, column);
    } else if (util.MatchKeyword("#rst") || util.MatchKeyword("#step")) {
        SetStepDefault(true);
    } else if (util.MatchKeyword("#norst") || util.MatchKeyword("#nostep")) {
        SetStepDefault(false);
    } else if (util.MatchKeyword("#begincommon")) {
        BeginCommonArea();
    } else if (util.MatchKeyword("#endcommon")) {
        EndCommonArea();
    } else {
        CompileDeclarationOrSkip();
    }
    return true;
}

// The library bodies that names referenced so far need are compiled now.
// The program's input goes back to the start of the line read last, so that
// reading resumes with it once the bodies are compiled.
void TopLevelCompiler::LinkEarly() {
    links_.sources.DiscardLine();
    links_.util.SkipBlanks();
    links_.emission.FlushPendingStubsAndStrings(0);
    links_.sources.RewindToLastProgramLine();
    links_.sources.LinkPendingLibraries(true);
}

// The bodies already needed are compiled before the names are taken, so that
// a library function named here is compiled before it is marked as defined.
// The program goes back to the directive's own line: when bodies were
// needed, the line comes back once they are compiled and the directive runs
// again, finding none needed; then the line has been read again and its
// names follow the keyword. Only then are the names read, once.
bool TopLevelCompiler::Precompile() {
    ParseUtilities& util = links_.util;
    util.SkipSpacesAndTabs();
    links_.emission.FlushPendingStubsAndStrings(0);
    const bool readAgain = links_.sources.RewindToLastProgramLine();
    links_.sources.LinkPendingLibraries(true);
    if (links_.sources.LinkingEarly()) return false;
    if (readAgain) {
        util.SkipBlanks();
        util.MatchKeyword("#precompile");
    }
    links_.later.HandlePrecompileDirective();
    links_.sources.DiscardLine();
    return true;
}

// The rest of the directive's line is dropped; the next line is read, with
// its directives handled, when the loop skips blanks.
void TopLevelCompiler::SetStepDefault(bool on) {
    links_.sources.DiscardLine();
    DeclarationAttributes& d = links_.state.DefaultAttributes;
    d.first = static_cast<uint8_t>(on ? d.first | kCodeStep : d.first & ~kCodeStep);
}

// ---- the common area ----

void TopLevelCompiler::BeginCommonArea() {
    ParseState& s = links_.state;
    if (s.CommonAreaOpen) {
        // A second start would lose the address to return to.
        ReportParseError(links_.reporter, kMsgCommonAreaNesting, "#begincommon");
        return;
    }
    s.CommonAreaOpen = true;
    s.CommonReturnAddress = links_.emission.RootVariableAddress();
    links_.emission.SetRootVariableAddress(links_.emission.DataTopAddress());
}

void TopLevelCompiler::EndCommonArea() {
    ParseState& s = links_.state;
    if (!s.CommonAreaOpen) {
        ReportParseError(links_.reporter, kMsgCommonAreaNesting, "#endcommon");
        return;
    }
    s.CommonAreaOpen = false;
    s.CommonEndAddress = links_.emission.RootVariableAddress();
    links_.emission.SetRootVariableAddress(s.CommonReturnAddress);
    if ((s.CommonEndAddress & 0xFFFF) < links_.emission.CommonAreaBottom())
        ReportParseError(links_.reporter, kMsgCommonAreaOverflow);
}

// ---- "#asm" at the top level ----

void TopLevelCompiler::CompileAsmBlock(uint16_t line, uint16_t column) {
    ParseState& s = links_.state;
    links_.sources.TrackBlock(kBlockAsm, line, column);
    s.DefaultAttributes.second |= kCodeAsmOrBody;
    s.DeclaredAttributes = s.DefaultAttributes;
    links_.classes.SelectDebugMode(s.DeclaredAttributes, false);

    bool xmem = false;
    ReadAsmOptions(xmem);
    if (xmem) {
        links_.emission.SelectCodeCache(links_.emission.XmemCodeAddress());
        s.DeclaredAttributes.first |= kCodeXmem;
        links_.emission.CrossXmemPageIfAtEnd();
    } else {
        links_.emission.SelectCodeCache(links_.emission.RootCodeAddress());
        s.DeclaredAttributes.first &= static_cast<uint8_t>(~kCodeXmem);
    }
    s.FunctionAttributes = s.DeclaredAttributes;
    const bool debug = (s.DeclaredAttributes.first & 0x20) != 0 && links_.sources.ReadingMainProgram();
    AssembleBlock(debug, false);

    links_.emission.FlushPendingStubsAndStrings(0);
    links_.emission.CloseLocalFixupScope();
    links_.sources.ClearLocalSymbols();
}

void TopLevelCompiler::ReadAsmOptions(bool& xmem) {
    ParseState& s = links_.state;
    ParseUtilities& util = links_.util;
    for (;;) {
        util.SkipSpacesAndTabs();
        if (AtLineEnd()) return;
        if (util.MatchKeyword("nodebug")) {
            links_.classes.SelectDebugMode(s.DeclaredAttributes, false);
        } else if (util.MatchKeyword("debug")) {
            links_.classes.SelectDebugMode(s.DeclaredAttributes, true);
        } else if (links_.classes.ParseDeclarationMemoryClass()) {
            xmem = s.CurrentMemoryClass == kMemoryXmem;
        } else {
            ReportBadAsmOption();
        }
    }
}

void TopLevelCompiler::ReportBadAsmOption() {
    ScanState& scan = links_.scan;
    char word[kNameBufferSize] = {};
    if (scan.HasClass(*scan.ScanCursor, kIdentifierStart)) {
        std::size_t used = 0;
        while (!AtLineEnd() && scan.HasClass(*scan.ScanCursor, kIdentifierChar)) {
            if (used < kMaxNameLength) word[used++] = *scan.ScanCursor;
            links_.util.ConsumeTracked();
        }
    } else {
        word[0] = *scan.ScanCursor;
        links_.util.ConsumeTracked();
    }
    ReportParseError(links_.reporter, kMsgBadAsmOption, word);
}

void TopLevelCompiler::AssembleBlock(bool debug, bool singleLine) {
    ScanState& scan = links_.scan;
    ParseEmission& emission = links_.emission;
    const uint32_t start = emission.CurrentCodeAddress();
    emission.ForgetConditionFlags();
    const int16_t savedMode = scan.SourceMode;
    scan.SetSourceMode(kSourceAsm);
    for (;;) {
        if (!singleLine) {
            links_.sources.ReadActiveLine();
            if (links_.sources.EndOfSource() && AtLineEnd()) {
                links_.sources.ReportUnclosedBlocks();
                break;
            }
            while (!AtLineEnd() && scan.IsBlank(*scan.ScanCursor)) scan.SkipChar();
            const uint16_t line = scan.CurrentLine();
            const uint16_t column = scan.CurrentColumn();
            if (scan.MatchWord("#endasm")) {
                links_.sources.TrackBlock(kBlockEndAsm, line, column);
                break;
            }
            links_.sources.ProcessDirectives();
        }
        links_.assembler.AssembleRestOfLine(debug);
        emission.ForgetConditionFlags();
        if (singleLine) break;
    }
    if ((emission.CurrentCodeAddress() & 0xFFFF) < (start & 0xFFFF))
        ReportParseError(links_.reporter, kMsgAsmBlockWentBack);
    links_.sources.DiscardLine();
    scan.SetSourceMode(savedMode);
    emission.ForgetConditionFlags();
}

// ---- the end ----

// The chains are placed after every library body the source needed, yet
// they call routines of their own ("funcblk_init" before the function-block
// table) that may be defined only in a library module: those bodies are
// compiled behind the chains, with the program's start-up entry.
void TopLevelCompiler::LinkWhatTheChainsCall() {
    if (!links_.sources.LinkLibrariesAgain()) return;
    CompileUntilEndOfSource();
    links_.later.MapFileCloseOpenFunction(links_.emission.CurrentCodeAddress());
}

void TopLevelCompiler::Finish() {
    links_.later.ClearPrecompileFlag();
    if (links_.state.WatchModeWord == 0) {
        links_.later.MapFileCloseOpenFunction(links_.emission.CurrentCodeAddress());
        links_.emission.EmitFunctionChains();
        if (!links_.emission.BiosCodeMode()) links_.later.RequestStartupEntry();
        LinkWhatTheChainsCall();
    }
    if (links_.emission.BiosCodeMode() && links_.environment.State().IsBiosLoaded)
        links_.emission.PatchJump(links_.biosEndJump, links_.emission.CurrentCodeAddress());
}
