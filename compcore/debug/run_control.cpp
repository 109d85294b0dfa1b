/*
 * Drives the program on the board and brings the debugger's windows up to date when it stops. Run
 * and step requests go out through requests_ and take the execution highlight away; a stop comes
 * back through HandleTargetStop, which shows the new point and then refills the open windows.
 * Disassembly at a stop uses the bytes StoreStopContext kept, so they have to be stored first. The
 * execution point lives in the shared marks, and stopsHandled_ lets a stop notice that another was
 * handled inside it.
 */
#include "run_control.h"

#include <algorithm>

#include "cc_crypt.h"

namespace {

// Sets a flag for the lifetime of a call, also when an exception passes.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    // Writes false, not the value found on entry, so the flag reads false as soon as the innermost
    // scope on it ends.
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

// The link's resend count and reply time-out for one request, put back after.
class LinkPatience {
public:
    // The old settings are read in the initialiser list, before the body overwrites them; reading
    // them later would save the short values instead.
    LinkPatience(TargetComm& comm, int retries, int timeoutMs)
        : comm_(comm), retries_(comm.GetLinkRetryCount()), timeout_(comm.GetLinkTimeout()) {
        comm_.SetLinkRetryCount(retries);
        comm_.SetLinkTimeout(timeoutMs);
    }
    // Runs also when the request throws, so a failed start does not leave the link with the short
    // time-out.
    ~LinkPatience() {
        comm_.SetLinkRetryCount(retries_);
        comm_.SetLinkTimeout(timeout_);
    }
    LinkPatience(const LinkPatience&) = delete;
    LinkPatience& operator=(const LinkPatience&) = delete;

private:
    TargetComm& comm_;
    int retries_;
    int timeout_;
};

constexpr uint32_t kDumpAlignMask = ~0xFu;
constexpr int kDumpRows = DebugViews::kDumpRows;

}  // namespace

// Everything is held by reference, so the arguments must outlive this object. point_ refers into
// marks, and a change through either is seen by both.
RunControl::RunControl(TargetRequests& requests, TargetComm& comm, DebuggerHost& host, DebugViews& views,
                       const LineTable& lineTable, BreakpointList& breakpoints, WatchRefresh& watches,
                       vl::MessageBoxes& boxes, DebugMarks& marks)
    : requests_(requests),
      comm_(comm),
      host_(host),
      views_(views),
      lineTable_(lineTable),
      breakpoints_(breakpoints),
      watches_(watches),
      boxes_(boxes),
      marks_(marks),
      point_(marks.executionPoint) {}

// ---- run control ----

bool RunControl::StartProgram() {
    // Starting() stays true through the stop check and the error report below, not just during the
    // request.
    FlagScope starting(starting_);
    if (StdioSink* stdio = host_.Stdio()) stdio->ResetStdioState();
    if (DebugEditor* editor = host_.GetEditor(point_.file.Text(), 0)) {
        editor->ClearAllRanges();
        editor->HighlightBreakpoints();
    }
    requests_.SetTargetSendFlag(kStartSendFlag, true);
    {
        // The inner block ends the short patience before the stop check, so later requests run
        // with the caller's own link settings.
        LinkPatience patience(comm_, kStartRetries, kStartTimeoutMs);
        requests_.StartTargetProgram();
    }
    // The start's reply holds the registers of the program's first stop.
    stopped_ = true;
    const bool result = breakpoints_.CheckStopAddress(TargetRegisters());
    if (!result) breakpoints_.ReportRunTimeError(TargetRegisters().HL, TargetRegisters().AltHL);
    return result;
}

// Running or stepping does not clear stopped_; EndRun does. After a first stop this therefore
// gives the PC of the registers last held by requests_.
std::optional<ADDR24> RunControl::StopAddress() {
    if (!stopped_) return std::nullopt;
    return TargetRegisters().PC;
}

void RunControl::RunProgram() {
    // The request goes first: if it throws, the highlight and the run state stay as they were.
    requests_.RunTargetProgram();
    RemoveExecutionHighlight();
    host_.SetRunState(kRunRunning);
}

int RunControl::StopProgram() {
    requests_.StopTargetProgram();
    return 0;
}

int RunControl::StepProgram(int mode, int variant) {
    // The running state is set before the request, so a stop handled at any later moment sets
    // kRunStopped last and is not overwritten.
    host_.SetRunState(kRunRunning);
    RemoveExecutionHighlight();
    requests_.SingleStepTarget(mode, variant);
    return 0;
}

int RunControl::StepByCommand(StepCommand command) {
    const bool assemblyShown = host_.Window(DebugWindowKind::Assembly) != nullptr;
    // The default is a statement step. Over needs just an open assembly window to become an
    // instruction step, while TraceInto also needs the board's option; the two source commands
    // stay with statements whatever is open.
    int mode = kStepStatement;
    if (command == StepCommand::Over && assemblyShown) mode = kStepInstruction;
    if (command == StepCommand::TraceInto && assemblyShown && InstructionStepEnabled()) mode = kStepInstruction;
    const int variant = command == StepCommand::TraceInto || command == StepCommand::TraceIntoSource ? 1 : 0;
    return StepProgram(mode, variant);
}

void RunControl::ReadEnabledDebugOptions() { marks_.options = requests_.GetTargetDebugOptions(); }

void RunControl::ToggleInterruptPriorityPane(uint16_t value) {
    // The low two bits switch as a pair and the others are kept: with either set both are cleared,
    // so 5 becomes 4, and with neither set both are set, so 4 becomes 7.
    host_.ShowInterruptPriority(static_cast<uint16_t>(value & 3 ? value & ~3u : value | 3u));
}

void RunControl::ToggleInterruptPriorityPane() { ToggleInterruptPriorityPane(host_.InterruptPriorityShown()); }

int RunControl::DisassembleAtCaret() {
    DebugEditor* editor = host_.ActiveEditor();
    if (!editor) return 1;
    int line = 0, index = 0;
    editor->GetCaret(line, index);
    const std::string file = editor->GetFileName();
    // The editor counts lines and columns from 0 and the line table from 1, hence the added ones
    // here and the subtraction below.
    const ADDR24 address =
        lineTable_.LookupCodeAddress(file.c_str(), static_cast<uint16_t>(line + 1), static_cast<uint16_t>(index + 1));
    if (Addr24Offset(address) == 0) return 1;
    if (DebugTextWindow* window = host_.ShowWindow(DebugWindowKind::Assembly))
        views_.FillAssemblyWindow(address, DebugViews::kRefill | DebugViews::kCaretAtAddress, *window);
    // Looks the address up again to move the caret from inside a statement to its start. A zero
    // line or column is skipped, since it would give a caret position of -1.
    uint16_t statementLine = 0;
    uint8_t statementColumn = 0;
    MVString statementFile;
    if (lineTable_.LookupSourcePosition(address, statementLine, statementColumn, statementFile) && statementLine != 0 &&
        statementColumn != 0)
        editor->SetCaret(statementLine - 1, statementColumn - 1);
    return 1;
}

int RunControl::DisassembleAt(ADDR24 address) {
    if (DebugTextWindow* window = host_.ShowWindow(DebugWindowKind::Assembly))
        views_.FillAssemblyWindow(address, DebugViews::kRefill | DebugViews::kCaretAtAddress, *window);
    return 1;
}

ADDR24 RunControl::DisassembleAtProgramCounter(DebugTextWindow& window) {
    return views_.FillAssemblyWindow(TargetRegisters().PC, DebugViews::kRefill, window);
}

int RunControl::DumpAt(uint32_t address, int lineCount, std::ostream* stream) {
    const uint32_t aligned = address & kDumpAlignMask;
    DumpState& dump = views_.Dump();
    // Kept before the overwrite below, because a page-qualified address is restored from it for
    // the window.
    const ADDR24 logicalBefore = dump.DumpLogicalAddress;
    if (dump.DumpPhysicalMode)
        dump.DumpPhysicalAddress = aligned;
    else
        dump.DumpLogicalAddress = aligned;
    if (lineCount > 0 && stream) {
        // Eight rows a read; the dump state follows the rows written.
        for (int done = 0; done < lineCount; done += kDumpRows) {
            // With ten rows from 0x4000 the first pass writes eight at 0x4000 and the second the
            // last two at 0x4080.
            const uint32_t at = aligned + static_cast<uint32_t>(done * DebugViews::kDumpRowBytes);
            if (!dump.DumpPhysicalMode) dump.DumpLogicalAddress = at;
            views_.FillDumpLines(at, nullptr, true, stream, std::min(kDumpRows, lineCount - done));
        }
        // The loop leaves the address at its last block, so it is set back to the start of the
        // dump.
        if (!dump.DumpPhysicalMode) dump.DumpLogicalAddress = aligned;
        return 1;
    }
    // An address typed with its page keeps the page: the window shows its
    // line (the physical start would name another place).
    if (!dump.DumpPhysicalMode && dump.DumpPageQualified) dump.DumpLogicalAddress = logicalBefore & kDumpAlignMask;
    if (DebugTextWindow* window = host_.ShowWindow(DebugWindowKind::Dump)) {
        window->Clear();
        views_.FillDumpLines(aligned, window, false, nullptr);
    }
    return 1;
}

void RunControl::SetExecutionFile(const std::string& file) { point_.file = MVString(file.c_str()); }

// Works from the position still held in point_, so it must run before a new position is written
// there.
void RunControl::UncolourExecutionPoint() {
    if (DebugEditor* old = host_.GetEditor(point_.file.Text(), 0)) old->RemoveRangeAt(point_.line, point_.column);
    // Cleared before the breakpoint is marked, so breakpoint code that asks for the execution
    // point finds it hidden.
    point_.shown = false;
    if (breakpoints_.IsBreakpointAt(static_cast<uint16_t>(point_.line + 1), static_cast<uint16_t>(point_.column + 1),
                                    point_.file))
        breakpoints_.MarkBreakpoint(point_.line, point_.column, true, point_.file);
}

void RunControl::RemoveExecutionHighlight() {
    if (DebugTextWindow* assembly = host_.Window(DebugWindowKind::Assembly)) assembly->ClearHighlights();
    if (point_.shown && host_.GetEditor(point_.file.Text(), 0)) UncolourExecutionPoint();
}

void RunControl::ShowExecutionPoint(bool quiet) {
    host_.RefreshRunState();
    if (!quiet) {
        const unsigned stopsBefore = stopsHandled_;
        breakpoints_.CheckStopAddress(TargetRegisters());
        // A stop at the program's end starts the program again, and the
        // handling of its first stop, nested in that start, has shown it:
        // nothing of the end is left to show.
        if (stopsHandled_ != stopsBefore) return;
        if (DebugTextWindow* registers = host_.Window(DebugWindowKind::Registers))
            views_.FillRegisterWindow(*registers, TargetRegisters());
    }
    uint16_t line = 0;
    uint8_t column = 0;
    MVString file;
    // Without a statement for the PC the old point is left alone; the register window above has
    // been filled already.
    if (!lineTable_.LookupSourcePosition(TargetRegisters().PC, line, column, file) || line == 0 || column == 0) return;
    const std::string name = file.Text();
    if (isEncryptedFile(name.c_str())) {
        boxes_.Show({nullptr, "This file is encrypted", name, vl::BoxKind::Warning, vl::BoxButtons::Ok});
        return;
    }
    DebugEditor* editor = host_.GetEditor(name, 1);
    if (!editor) return;
    const int row = line - 1;
    const int index = column - 1;
    // The old colour goes while point_ still names its place; the fields are overwritten right
    // after.
    if (point_.shown) UncolourExecutionPoint();
    point_.shown = true;
    point_.line = row;
    point_.column = index;
    if (!host_.KeepCaret()) editor->SetCaret(row, index);
    SetExecutionFile(name);
    // A breakpoint's range may lie at this position, so it is removed before the one-character
    // execution highlight is added.
    editor->RemoveRangeAt(row, index);
    int endLine = row, endIndex = index;
    editor->NextCharPosition(endLine, endIndex);
    editor->AddExecutionHighlight(row, index, endLine, endIndex);
    if (!quiet) host_.RaiseEditFrame(name);
}

void RunControl::RefreshDumpWindow() {
    DebugTextWindow* window = host_.Window(DebugWindowKind::Dump);
    if (!window) return;
    const DumpState& dump = views_.Dump();
    views_.FillDumpLines(dump.DumpPhysicalMode ? dump.DumpPhysicalAddress : dump.DumpLogicalAddress, window, false,
                         nullptr);
}

// ---- the board's own messages ----

void RunControl::HandleTargetStop(uint16_t statusWord) {
    // Each stop keeps its own number. If stop 5 restarts the program and the new start's stop
    // becomes 6, the outer call sees the difference and returns without writing its older status
    // over the newer one.
    const unsigned stop = ++stopsHandled_;
    stopped_ = true;
    ShowExecutionPoint(false);
    if (stop != stopsHandled_) return;  // the program's end, shown by the new start's stop
    host_.ShowInterruptPriority(statusWord);
    if (DebugTextWindow* assembly = host_.Window(DebugWindowKind::Assembly))
        views_.FillAssemblyFromBytes(TargetRegisters().PC, stopContext_.data(), stopContextCount_, *assembly);
    host_.SetRunState(kRunStopped);
    RefreshWatchWindow();
    RefreshDumpWindow();
}

void RunControl::OnStdioInputRequest() {
    FlagScope reading(reading_);
    uint8_t character = 0;
    StdioSink* stdio = host_.Stdio();
    // When there is no sink, or it delivers no character, nothing is sent back to the board.
    if (stdio && stdio->ReadStdioInput(character)) requests_.SendTargetStdioChar(character);
}

void RunControl::RefreshWatchWindow() {
    if (host_.Window(DebugWindowKind::Watch) && WatchExpressionsEnabled()) watches_.RefillWatches(TargetRegisters().PC);
}

void RunControl::StoreStopContext(const uint8_t* data, uint16_t length) {
    // The bytes are copied because they are used later, at the stop. A longer block is cut, so 300
    // bytes keep the first 260.
    stopContextCount_ = std::min<size_t>(length, kStopContextSize);
    std::copy_n(data, stopContextCount_, stopContext_.begin());
}

void RunControl::OnStackWords(const uint8_t* data, uint16_t length) {
    if (DebugTextWindow* stack = host_.Window(DebugWindowKind::Stack))
        views_.FillStackWindowFromWords(*stack, TargetRegisters(), data, length);
}

void RunControl::OnStdioText(const char* text, uint16_t length) {
    if (StdioSink* stdio = host_.Stdio()) stdio->WriteStdioOutput(text, length);
}
