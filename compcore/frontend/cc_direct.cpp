#include "cc_direct.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "resources.h"
#include "scoped_switch.h"
#include "xerr.h"

// The first matching row wins. #use stands before #useix and #KILL before #KILLALL, so the table
// relies on MatchWord matching whole words; with a prefix match the longer keywords would not be
// reached.
const DirectiveDispatch::Row DirectiveDispatch::kRows[] = {
    {"#undef", false, true, &DirectiveDispatch::Undefine},
    {"#pragma", false, false, &DirectiveDispatch::Pragma},
    {"#include", false, false, &DirectiveDispatch::RejectInclude},
    {"#use", false, false, &DirectiveDispatch::Use},
    {"#define", false, false, &DirectiveDispatch::Define},
    {"#error", false, false, &DirectiveDispatch::Error},
    {"#warns", false, false, &DirectiveDispatch::SeriousWarning},
    {"#warnt", false, false, &DirectiveDispatch::TrivialWarning},
    {"#fatal", false, false, &DirectiveDispatch::Fatal},
    {"#useix", false, false, &DirectiveDispatch::UseIx},
    {"#nouseix", false, false, &DirectiveDispatch::NoUseIx},
    {"#linenum", false, false, &DirectiveDispatch::SetLineNumber},
    {"#functnum", false, false, &DirectiveDispatch::SetFunctionNumber},
    {"#funcchain", false, false, &DirectiveDispatch::Funcchain},
    {"#makechain", false, false, &DirectiveDispatch::Makechain},
    {"#KILL", false, false, &DirectiveDispatch::Kill},
    {"#debug", false, false, &DirectiveDispatch::Debug},
    {"#nodebug", false, false, &DirectiveDispatch::NoDebug},
    {"#step", false, false, &DirectiveDispatch::Step},
    {"#nostep", false, false, &DirectiveDispatch::NoStep},
    {"#memmap", false, false, &DirectiveDispatch::Memmap},
    {"#class", false, false, &DirectiveDispatch::Class},
    {"#corg", false, false, &DirectiveDispatch::Corg},
    {"#dorg", false, false, &DirectiveDispatch::Dorg},
    {"#rcodorg", true, false, &DirectiveDispatch::RcodOrg},
    {"#xcodorg", true, false, &DirectiveDispatch::XcodOrg},
    {"#wcodorg", true, false, &DirectiveDispatch::WcodOrg},
    {"#rconorg", true, false, &DirectiveDispatch::RconOrg},
    {"#rvarorg", true, false, &DirectiveDispatch::RvarOrg},
    {"#wvarorg", true, false, &DirectiveDispatch::WvarOrg},
    {"#KILLALL", false, false, &DirectiveDispatch::KillAll},
    {"#NOKILLALL", false, false, &DirectiveDispatch::NoKillAll},
};

// ---- the dispatch ----

void DirectiveDispatch::ProcessDirectives() {
    ScanState& scan = links_.scan;
    for (;;) {
        // LineStart is read again in each pass, because the previous pass advanced the reader to
        // another line.
        scan.MoveCursor(scan.LineStart);
        const Row* row = MatchDirective();
        if (!row) {
            // An ordinary line ends the loop after its macros are expanded, so one call consumes a
            // whole run of directive lines.
            Expand();
            return;
        }
        (this->*row->handler)();
        // Returns before the line is advanced, since the rest of this line still has to be
        // compiled.
        if (row->restIsProgramText) return;
        links_.reader.AdvanceLine();
    }
}

const DirectiveDispatch::Row* DirectiveDispatch::MatchDirective() {
    ScanState& scan = links_.scan;
    // The '#' must be the very first character at LineStart. A null LineStart counts as no
    // directive, which also ends the loop in ProcessDirectives.
    if (!scan.LineStart || *scan.LineStart != '#') return nullptr;
    const bool tarvex = links_.target.TargetIsTarvex();
    for (const Row& row : kRows) {
        // For another target these keywords do not exist, and the line goes on as ordinary text.
        if (row.tarvexOnly && !tarvex) continue;
        // A keyword never starts with a bracket, so there is nothing to track.
        if (scan.MatchWord(row.keyword)) return &row;
    }
    return nullptr;
}

// ---- operands ----

const char* DirectiveDispatch::ScanIdentifier(const char* text) const { return links_.scan.ScanIdentifier(text); }

// Accepts an operand unless it begins with an identifier. In that case the message is fatal for
// severity 0, an error for 1 and a trivial warning for other values, and the result is 0.
int32_t DirectiveDispatch::ReadDirectiveValue(int severity) {
    if (!ScanIdentifier(links_.scan.ScanCursor)) return ParseDirectiveLong(0);
    const char* text = GetResourceString(kMsgConstantExpected);
    switch (severity) {
        case 0: links_.reporter.ReportFatalError("%s", text); break;
        case 1: links_.reporter.ReportError("%s", text); break;
        default: links_.reporter.ReportTrivialWarning("%s", text); break;
    }
    return 0;
}

int32_t DirectiveDispatch::ParseDirectiveLong(int offset) {
    links_.scan.MoveCursor(links_.scan.ScanCursor + offset);
    // The scanners stop at the line end however the expression ends.
    ScopedSwitch lineOnly([this](bool on) { links_.scan.SetDirectiveExprMode(on); });
    return links_.parser.EvaluateConstantExpression();
}

// Keeps the low 16 bits as a signed number: 65537 gives 1 and 40000 gives -25536.
int16_t DirectiveDispatch::ParseDirectiveNumber(int offset) { return static_cast<int16_t>(ParseDirectiveLong(offset)); }

void DirectiveDispatch::SkipSpacesAndTabs() {
    ScanState& scan = links_.scan;
    while (*scan.ScanCursor == ' ' || *scan.ScanCursor == '\t') scan.ConsumeChar();
}

// ---- the directives ----

void DirectiveDispatch::Undefine() { links_.macros.Undefine(); }

void DirectiveDispatch::RejectInclude() {
    links_.reporter.ReportError("%s", GetResourceString(kMsgIncludeNotSupported));
}

void DirectiveDispatch::Use() { links_.parser.HandleUseDirective(); }

void DirectiveDispatch::Define() { links_.macros.ParseDefine(); }

void DirectiveDispatch::Message(int kind) { links_.parser.HandleMessageDirective(kind); }

void DirectiveDispatch::Error() { Message(kMessageError); }
void DirectiveDispatch::SeriousWarning() { Message(kMessageSeriousWarning); }
void DirectiveDispatch::TrivialWarning() { Message(kMessageTrivialWarning); }
void DirectiveDispatch::Fatal() { Message(kMessageFatal); }

// The choice is held in two places with opposite sense, a bit in the second attribute byte and a
// word that is 1 when IX is not used. Both must change together.
void DirectiveDispatch::SetUseIx(bool on) {
    CodeAttributeBytes& attributes = links_.parser.CodeAttributes();
    attributes.second = static_cast<uint8_t>(on ? attributes.second | kCodeUseIx : attributes.second & ~kCodeUseIx);
    links_.parser.SetNoIxWord(on ? 0 : 1);
}

void DirectiveDispatch::UseIx() { SetUseIx(true); }
void DirectiveDispatch::NoUseIx() { SetUseIx(false); }

// The line sources set the counter again for the next line they deliver.
void DirectiveDispatch::SetLineNumber() {
    Expand();
    // #linenum 100 passes 101, because the number is meant for the line after the directive. The
    // sum is cut to 16 bits, so 32767 becomes -32768.
    links_.sources.SetNextLineNumber(static_cast<int16_t>(ParseDirectiveNumber(0) + 1));
}

void DirectiveDispatch::SetFunctionNumber() {
    Expand();
    // The counter is set to one less than the operand: #functnum 10 passes 9.
    links_.parser.SetFunctionCounter(static_cast<int16_t>(ParseDirectiveNumber(0) - 1));
}

void DirectiveDispatch::Funcchain() { links_.parser.HandleFuncchainDirective(); }
void DirectiveDispatch::Makechain() { links_.parser.HandleMakechainDirective(); }
void DirectiveDispatch::Kill() { links_.parser.HandleKillDirective(); }

void DirectiveDispatch::Debug() { SelectDebugMode(links_.parser.CodeAttributes(), true); }
void DirectiveDispatch::NoDebug() { SelectDebugMode(links_.parser.CodeAttributes(), false); }

void DirectiveDispatch::SetStep(bool on) {
    CodeAttributeBytes& attributes = links_.parser.CodeAttributes();
    // Changes just the step bit; the other attributes in this byte stay as they are.
    attributes.first = static_cast<uint8_t>(on ? attributes.first | kCodeStep : attributes.first & ~kCodeStep);
}

void DirectiveDispatch::Step() { SetStep(true); }
void DirectiveDispatch::NoStep() { SetStep(false); }

void DirectiveDispatch::Memmap() {
    Expand();
    links_.parser.HandleMemmapDirective();
}

void DirectiveDispatch::Class() {
    Expand();
    links_.parser.HandleClassDirective();
}

void DirectiveDispatch::KillAll() { KillAllBiosSymbols = 1; }
void DirectiveDispatch::NoKillAll() { KillAllBiosSymbols = 0; }

// ---- origins ----

void DirectiveDispatch::Corg() {
    links_.reporter.ReportSeriousWarning("%s", GetResourceString(kMsgCorgObsolete));
    Expand();
    DirectiveTarget& target = links_.target;
    const uint32_t address = target.ParseSegmentAddress();
    target.SelectCodeCache(address);
    // Bit 0 of the output flags marks a ROM layout, for which the RAM segment setting is left
    // alone.
    const bool romLayout = (links_.driver.OutputFileFlags() & 0x01) != 0;
    // With an address of 0x7E1234 the offset 0x1234 is compared with the window start, and if it
    // lies below, 0x7E becomes the setting.
    if ((address & 0xFFFF) < target.XmemWindowStart() && !romLayout)
        links_.driver.SetRamsSetting(static_cast<uint16_t>((address >> 16) & 0xFF));
}

void DirectiveDispatch::Dorg() {
    links_.reporter.ReportSeriousWarning("%s", GetResourceString(kMsgDorgObsolete));
    Expand();
    links_.target.SetVariableOrigin(links_.target.ParseSegmentAddress());
}

void DirectiveDispatch::Origin(int kind, CacheSlot slot) {
    // The flush comes before the new origin is parsed, so that bytes already gathered in the slot
    // still belong to the old address.
    links_.target.FlushCache(slot);
    links_.target.ParseOriginDirective(kind, slot);
}

void DirectiveDispatch::RcodOrg() {
    Origin(kOriginRootCode, CacheSlot::RootCode);
    // Read after Origin, so this is the new address; only its 16-bit offset is kept.
    links_.target.SetRootCodeEnd(static_cast<uint16_t>(links_.target.CacheAddress(CacheSlot::RootCode) & 0xFFFF));
}

// Does the same flush and parse as Origin, but has to look at the cache between the two steps.
void DirectiveDispatch::XcodOrg() {
    DirectiveTarget& target = links_.target;
    target.FlushCache(CacheSlot::XmemCode);
    // Must be asked before the directive is parsed, because parsing may move the cache to a real
    // region. Together with the second query it detects the change away from the placeholder, so a
    // later #xcodorg does not reserve the table again.
    const bool wasPlaceholder = target.CacheOnPlaceholderRegion(CacheSlot::XmemCode);
    target.ParseOriginDirective(kOriginXmemCode, CacheSlot::XmemCode);
    if (wasPlaceholder && !target.CacheOnPlaceholderRegion(CacheSlot::XmemCode) && target.BiosCodeMode() &&
        (links_.parser.CodeAttributes().first & kCodePointerCheck) && links_.driver.IncludeBiosActive())
        ReserveStartupTable();
}

// The 256 bytes at the next 256-byte boundary of the BIOS's first xmem code
// region stay free for the page map that the start-up code writes there.
void DirectiveDispatch::ReserveStartupTable() {
    DirectiveTarget& target = links_.target;
    // Adding 255 and clearing the low byte rounds up: an offset of 0x1234 becomes 0x1300, while
    // 0x1300 stays as it is. The bounds reserved are then 0x1300 and 0x1400.
    StartupTableAddress = target.Addr24Add(target.CacheAddress(CacheSlot::XmemCode), 255) & ~uint32_t{0xFF};
    target.ReserveXmemBytes(StartupTableAddress, target.Addr24Add(StartupTableAddress, 256));
}

void DirectiveDispatch::WcodOrg() { Origin(kOriginWatchCode, CacheSlot::WatchCode); }
void DirectiveDispatch::RconOrg() { Origin(kOriginConstants, CacheSlot::ConstantsDestination); }

void DirectiveDispatch::RvarOrg() {
    Origin(kOriginVariables, CacheSlot::RootVar);
    // The new origin is read back from the cache and given to both the target and the driver, so
    // that the two agree on where root variables start.
    const uint32_t address = links_.target.CacheAddress(CacheSlot::RootVar);
    links_.target.SetVariableOrigin(address);
    links_.driver.SetRootVariableStart(address);
}

void DirectiveDispatch::WvarOrg() { Origin(kOriginVariables, CacheSlot::WatchVar); }

// ---- #pragma ----

void DirectiveDispatch::Pragma() {
    Expand();
    ScanState& scan = links_.scan;
    for (;;) {
        SkipSpacesAndTabs();
        if (!*scan.ScanCursor) return;
        if (scan.MatchWord("Zilog180")) {
            links_.target.SelectTargetCpu(1);
        } else if (scan.MatchWord("Tarvex")) {
            links_.target.SelectTargetCpu(0);
        } else if (scan.MatchWord("CompileBIOS")) {
            CompileBios();
        } else if (scan.MatchWord("CompileProgram")) {
            // Outside a BIOS compilation the word is accepted and has no effect.
            if (links_.driver.CompilingBios()) CompileProgram();
        } else if (scan.MatchWord("DATAWAITSUSED")) {
            DataWaits();
        } else {
            IgnoreRestOfPragma();
            return;
        }
    }
}

// "on" or "off"; any other word is read as the next pragma word.
void DirectiveDispatch::DataWaits() {
    SkipSpacesAndTabs();
    ScanState& scan = links_.scan;
    if (scan.MatchWord("on"))
        DataWaitsUsed = 1;
    else if (scan.MatchWord("off"))
        DataWaitsUsed = 0;
    else
        links_.reporter.ReportTrivialWarning("%s", GetResourceString(kMsgDataWaitsOnOff));
}

void DirectiveDispatch::IgnoreRestOfPragma() {
    ScanState& scan = links_.scan;
    // The precision argument of "%.*s" must be an int, hence the cast. The limit keeps the echoed
    // text short, and snprintf cuts at the buffer size in any case.
    const int length = static_cast<int>(std::min<std::size_t>(std::strlen(scan.ScanCursor), kPragmaEchoLimit));
    char text[256];
    std::snprintf(text, sizeof text, "unrecognized token '%.*s' ignored", length, scan.ScanCursor);
    // The user's text is shown as it stands, a '%' included.
    links_.reporter.ReportTrivialWarning("%s", text);
    // Moves to the end of the line, so that nothing of the ignored text is read again.
    scan.MoveCursor(scan.ScanCursor + std::strlen(scan.ScanCursor));
}

// The table of emission caches by name would be emptied here too; nothing
// ever fills it, so there is none.
void DirectiveDispatch::CompileBios() {
    // The program code is ended before the BIOS code begins; the order of these two calls matters.
    links_.target.EndProgramCode();
    links_.target.BeginBiosCode();
}

// The end of the BIOS inside the BIOS compilation.
void DirectiveDispatch::CompileProgram() {
    DirectiveTarget& target = links_.target;
    DirectiveDriver& driver = links_.driver;
    // The jump is emitted with target 0 before the caches are flushed, so that it goes out with
    // the BIOS code, and the result is kept in BiosEndJump.
    BiosEndJump = target.EmitJump(0, kOpcodeJp, false);
    for (CacheSlot slot : {CacheSlot::RootCode, CacheSlot::XmemCode, CacheSlot::WatchCode, CacheSlot::RootVar,
                           CacheSlot::ConstantsDestination})
        target.FlushCache(slot);
    // Taken once, so that both decisions below rest on the same error state.
    const bool errors = links_.diagnostics.CompileErrorCount != 0;
    // A targetless build marks the BIOS as loaded even after errors. Otherwise that happens only
    // without errors and when the driver does not compile the BIOS first.
    if (driver.TargetlessBuildActive() || (!driver.CompileBiosFirst() && !errors)) {
        if (driver.TargetlessBuildActive())
            driver.ResetProgramSymbols();
        else
            driver.ClearBiosMarkerFlag();
        driver.SetBiosLoaded(true);
        driver.SetBiosReloadNeeded(false);
    }
    // After errors the recorded code ends and KillAllBiosSymbols keep their former values.
    if (errors) return;
    // A #KILLALL given inside the BIOS source thus does not carry over into the program.
    KillAllBiosSymbols = 0;
    const uint32_t rootEnd = target.CacheAddress(CacheSlot::RootCode);
    uint32_t biosEnd = target.Addr24ToPhysical(rootEnd);
    // Xmem code counts only when its cache has moved from the start of its region. With a root end
    // of 0x3000 and an xmem end of 0x5200, both physical, the BIOS ends at 0x5200; with no xmem
    // code it ends at 0x3000.
    if (!target.CacheAtRegionStart(CacheSlot::XmemCode))
        biosEnd = std::max(biosEnd, target.Addr24ToPhysical(target.CacheAddress(CacheSlot::XmemCode)));
    target.SetBiosCodeEnd(biosEnd);
    // Unlike the BIOS end, which is a physical address, this is the 16-bit offset of the
    // unconverted root address.
    target.SetRootCodeEnd(static_cast<uint16_t>(rootEnd & 0xFFFF));
}
