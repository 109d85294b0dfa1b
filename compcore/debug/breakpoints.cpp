/*
 * Keeps the breakpoint list, the target's breakpoints and the editor colouring in step, and turns
 * a stop at the program's exit routine into a run-time error message. Setting goes from caret to
 * code address to the statement's source position, then to the list, the target and finally the
 * editor. The list stays sorted by address, which insertion maintains and clearing relies on.
 * Stored lines and columns count from 1, those of the editor from 0. For an error, the registers
 * give code and address, and the line table gives the statement.
 */
#include "breakpoints.h"

#include <cstring>
#include <iterator>

#include "message_ids.h"
#include "resources.h"
#include "xerr.h"

namespace {

constexpr uint8_t kFirstRunTimeErrorCode = 228;
constexpr uint8_t kLastRunTimeErrorCode = 253;
// Error addresses from here up lie in the extended-memory window.
constexpr uint16_t kErrorPageBound = 0xE000;

// The file's name and extension, without its folders.
const char* NameAndExtension(const char* path) {
    const char* name = path;
    // Both kinds of slash end a folder; a path with neither is returned whole.
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

}  // namespace

MessageId RunTimeErrorMessage(uint8_t code) {
    // The texts of the codes 228 to 253, in code order. Their numbers are not
    // consecutive: 229, 235 and 245 onward were numbered apart.
    static constexpr MessageId kTexts[] = {
        kMsgRunTimeError228, kMsgRunTimeError229, kMsgRunTimeError230, kMsgRunTimeError231, kMsgRunTimeError232,
        kMsgRunTimeError233, kMsgRunTimeError234, kMsgRunTimeError235, kMsgRunTimeError236, kMsgRunTimeError237,
        kMsgRunTimeError238, kMsgRunTimeError239, kMsgRunTimeError240, kMsgRunTimeError241, kMsgRunTimeError242,
        kMsgRunTimeError243, kMsgRunTimeError244, kMsgRunTimeError245, kMsgRunTimeError246, kMsgRunTimeError247,
        kMsgRunTimeError248, kMsgRunTimeError249, kMsgRunTimeError250, kMsgRunTimeError251, kMsgRunTimeError252,
        kMsgRunTimeError253,
    };
    // The table is indexed by code - 228, so code 230 takes entry 2. A missing or extra text would
    // shift the later ones, hence the check on the count of 26.
    static_assert(std::size(kTexts) == kLastRunTimeErrorCode - kFirstRunTimeErrorCode + 1);
    if (code < kFirstRunTimeErrorCode || code > kLastRunTimeErrorCode) return kNoMessage;
    return kTexts[code - kFirstRunTimeErrorCode];
}

BreakpointList::BreakpointList(const LineTable& lineTable, BreakpointMainWindow& mainWindow,
                               BreakpointRunControl& runControl, BreakpointTarget& target, CompiledProgram& program,
                               CompileStatus& status, std::list<bp>& entries)
    : lineTable_(lineTable),
      mainWindow_(mainWindow),
      runControl_(runControl),
      target_(target),
      program_(program),
      status_(status),
      list_(entries) {}

bool BreakpointList::ToggleBreakpointAtCaret(uint8_t kind, BreakpointEditor* editor) {
    // False covers a missing editor as well as a breakpoint that could not be set; a caret with no
    // statement counts as handled and gives true.
    if (!editor || !editor->HasWindow()) return false;
    int line = 0;
    int index = 0;
    editor->GetCaret(line, index);
    const std::string file = editor->GetFileName();
    const ADDR24 address =
        lineTable_.LookupCodeAddress(file.c_str(), static_cast<uint16_t>(line + 1), static_cast<uint16_t>(index + 1));
    if (Addr24Offset(address) == 0) return true;  // no statement there
    uint16_t statementLine = 0;
    uint16_t statementColumn = 0;
    MVString statementFile;
    return SetBreakpoint(address, kind, statementLine, statementColumn, statementFile);
}

uint32_t BreakpointList::TargetAddress(ADDR24 address) {
    // The subtraction is cut to 16 bits, so it cannot borrow from the page, which goes into the
    // bits from 16 up: page 0x0E with offset 0xE123 becomes 0x0EE122.
    return static_cast<uint16_t>(Addr24Offset(address) - 1) | uint32_t{Addr24Page(address)} << 16;
}

// Acts as a toggle: a breakpoint already recorded at the same file, line and column is cleared
// instead. An address without a source position changes nothing and still returns true.
bool BreakpointList::SetBreakpoint(ADDR24 address, uint8_t kind, uint16_t& line, uint16_t& column,
                                   MVString& file) {
    uint8_t statementColumn = 0;
    if (!lineTable_.LookupSourcePosition(address, line, statementColumn, file)) return true;
    column = statementColumn;
    // Every breakpoint of the file is compared: the list is in address
    // order, which says nothing about source order.
    for (const bp& existing : list_) {
        if (existing.fileName == file && existing.line == line && existing.column == column) {
            ClearBreakpoint(address);
            return true;
        }
    }
    // Checked after the search for an existing breakpoint, so that a full list can still have
    // entries toggled off.
    if (count_ >= runControl_.MaxBreakpoints()) return false;
    // The iterator is kept for the rollback below. The editor is coloured only after the target
    // has accepted, so a refusal leaves no mark to undo.
    const auto added = InsertInAddressOrder(bp{address, line, column, file});
    ++count_;
    // A board whose table is full refuses the request: the breakpoint goes
    // again and the caller reports a full list.
    if (!target_.ToggleTargetBreakpoint(TargetAddress(address),
                                        kind == kBreakpointKindRst20 ? kBreakpointModeSetRst20 : kBreakpointModeSet, 0)) {
        list_.erase(added);
        --count_;
        return false;
    }
    MarkBreakpoint(line - 1, column - 1, true, file);
    return true;
}

// Stops at the first entry that is not below the new address, or at the end. ClearBreakpoint ends
// its search early on the strength of this order.
std::list<bp>::iterator BreakpointList::InsertInAddressOrder(bp breakpoint) {
    auto position = list_.begin();
    while (position != list_.end() && Window().Addr24Less(position->address, breakpoint.address)) ++position;
    return list_.insert(position, std::move(breakpoint));
}

void BreakpointList::ClearBreakpoint(ADDR24 address) {
    for (auto it = list_.begin(); it != list_.end(); ++it) {
        if (Window().Addr24Equal(it->address, address)) {
            // The request comes first: when it fails the breakpoint stays. A
            // board that refuses it holds no such breakpoint, so it goes.
            target_.ToggleTargetBreakpoint(TargetAddress(address), kBreakpointModeClear, 0);
            --count_;
            // Copied because erasing destroys the entry, and its position and file are still
            // needed to remove the colour.
            const bp removed = *it;
            list_.erase(it);
            MarkBreakpoint(removed.line - 1, removed.column - 1, false, removed.fileName);
            return;
        }
        // In a sorted list a larger address means the wanted one is absent.
        if (Window().Addr24Less(address, it->address)) return;
    }
}

void BreakpointList::RemoveAllBreakpoints() {
    // Read before the discard, which empties the list; the target is contacted only if there was
    // something to remove.
    const bool anySet = !list_.empty();
    DiscardBreakpoints();
    count_ = 0;
    if (anySet) target_.RemoveAllTargetBreakpoints();
}

void BreakpointList::DiscardBreakpoints() {
    std::list<bp> removed;
    // The swap empties list_ before any editor is touched, so the list already reads as empty
    // while the marks are taken off. count_ is left to the caller.
    removed.swap(list_);
    for (const bp& breakpoint : removed) MarkBreakpoint(breakpoint.line - 1, breakpoint.column - 1, false, breakpoint.fileName);
}

void BreakpointList::ClearTargetBreakpoints() {
    if (!runControl_.BreakpointsEnabled()) return;
    ResetBreakpointCount();
    target_.RemoveAllTargetBreakpoints();
}

bool BreakpointList::IsBreakpointAt(uint16_t line, uint16_t column, const MVString& file) const {
    // Columns are compared by their low eight bits, the width in which the line table delivers
    // them.
    for (const bp& breakpoint : list_)
        if (breakpoint.line == line && static_cast<uint8_t>(breakpoint.column) == static_cast<uint8_t>(column) &&
            breakpoint.fileName == file)
            return true;
    return false;
}

void BreakpointList::MarkBreakpoint(int line, int column, bool on, const MVString& file) {
    // The execution point's colour wins over the breakpoint's.
    const ExecutionPointView point = mainWindow_.ExecutionPoint();
    // This holds for removal too: clearing a breakpoint at the execution point must not take the
    // point's colour away.
    if (point.shown && point.file == file && point.line == line && point.column == column) return;
    BreakpointEditor* editor = mainWindow_.GetEditor(file.Text(), 1);
    // Without an editor for the file there is nothing to colour; the list entry is unaffected.
    if (!editor) return;
    if (on)
        editor->ColourBreakpointCharacter(line, column);
    else
        editor->RemoveRangeAt(line, column);
}

// ---- stops at the exit routine ----

bool BreakpointList::CheckStopAddress(const TargetRegisterSet& registers) {
    // A stop anywhere but the exit routine returns true at once. At the exit routine nothing is
    // reported while a start is under way; otherwise the error is reported from the registers of
    // this stop before the program is started again.
    if (Addr24Offset(registers.PC) != program_.ProgramExitAddress()) return true;
    if (runControl_.Starting()) return false;
    ReportRunTimeError(registers.HL, registers.AltHL);
    try {
        runControl_.StartProgram();
    } catch (const xErr&) {
        return false;
    }
    return true;
}

// Expects the starts in ascending order. With starts 100, 200 and 300, address 250 gives 1 and 350
// gives 2, the last function having no upper bound. An address below the first start also falls
// through to the last index, and an empty list gives -1.
int BreakpointList::FunctionIndexOf(ADDR24 address) const {
    const std::vector<ADDR24>& starts = program_.FunctionStartList();
    const uint32_t physical = Window().Addr24ToPhysical(address);
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        if (Window().Addr24ToPhysical(starts[i]) <= physical && physical < Window().Addr24ToPhysical(starts[i + 1]))
            return static_cast<int>(i);
    }
    return static_cast<int>(starts.size()) - 1;
}

// The search goes down from the error address and ends at the start of the
// error address's function (at address 0 when no function holds it); it never
// wraps round to the top of memory.
bool BreakpointList::FindStatementOfError(ADDR24 errorAddress, int function, ADDR24& statement) const {
    const uint32_t high = Window().Addr24ToPhysical(errorAddress);
    uint32_t low = 0;
    const std::vector<ADDR24>& starts = program_.FunctionStartList();
    if (function >= 0) {
        const uint32_t start = Window().Addr24ToPhysical(starts[static_cast<std::size_t>(function)]);
        // The start can lie above the error address when FunctionIndexOf fell through to the last
        // function; the search then keeps its lower bound of 0.
        if (start <= high) low = start;
    }
    return lineTable_.FindStatementAtOrBelow(low, high, statement);
}

void BreakpointList::ReportRunTimeError(uint16_t hl, uint16_t alternateHl) {
    // The low byte of HL is the error code and the alternate HL the address. The high byte of HL
    // counts as page only for addresses from 0xE000 up: HL 0x0EE4 with alternate HL 0xE123 means
    // code 228 at 0E:E123, whereas alternate HL 0x1234 gives page 0.
    const auto code = static_cast<uint8_t>(hl);
    const auto page = static_cast<uint8_t>(alternateHl >= kErrorPageBound ? hl >> 8 : 0);
    const ADDR24 errorAddress = MakeAddr24(page, alternateHl);
    const MessageId textNumber = RunTimeErrorMessage(code);
    if (textNumber == kNoMessage) {
        // The finished message is passed as an argument to "%s", so a percent sign in it is not
        // taken as a format.
        status_.ShowCompileStatus(1, "%s", FormatNumbered(kMsgUnknownRunTimeError, unsigned{code}).c_str());
        return;
    }
    char text[128];
    LoadResourceString(textNumber, text, sizeof text);
    const int function = FunctionIndexOf(errorAddress);
    // Filled in by the condition below from left to right: the search supplies the statement that
    // the later two tests use. If one of them fails, the message gives the raw address instead of
    // file and line.
    ADDR24 statement = 0;
    uint16_t line = 0;
    uint8_t column = 0;
    MVString file;
    // The byte below the statement must still belong to the error's function.
    if (FindStatementOfError(errorAddress, function, statement) &&
        FunctionIndexOf(Window().Addr24Add(statement, -1)) == function &&
        lineTable_.LookupSourcePosition(statement, line, column, file)) {
        status_.ShowCompileStatus(
            1, "%s",
            FormatNumbered(kMsgRunTimeErrorAtLine, text, NameAndExtension(file.Text()), unsigned{line}).c_str());
        return;
    }
    status_.ShowCompileStatus(
        1, "%s", FormatNumbered(kMsgRunTimeErrorAtAddress, text, unsigned{page}, unsigned{alternateHl}).c_str());
}
