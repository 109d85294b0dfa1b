#include "cc_switch.h"

#include <vector>

#include "cc_codegen.h"
#include "cc_control.h"
#include "cc_decl.h"
#include "cc_emit.h"
#include "cc_expr.h"
#include "cc_parsestate.h"
#include "cc_parseutil.h"
#include "cc_scan.h"

namespace {

// A switch takes break, not continue: a continue in it belongs to the loop around.
constexpr JumpTargetPair kSwitchTargets{.breakTarget = 1, .continueTarget = 0};

// The default address of a switch whose default label was not seen yet.
constexpr uint32_t kNoDefaultYet = 0;

}  // namespace

void SwitchStatements::ConnectTo(StatementCompiler& statements) {
    statements.ConnectHandler(StatementWord::Switch, handler_);
    statements.ConnectLabels(*this);
}

void SwitchStatements::ExpectCharacter(char expected) {
    ParseUtilities& u = links_.util;
    u.SkipBlanks();
    const char* cursor = links_.scan.ScanCursor;
    if (cursor && *cursor == expected)
        u.ConsumeTracked();
    else
        u.ReportExpectedCharacter(expected);
}

// ---- switch ----

// switch value; jp D; body; jp E; D: dispatch; E:
int16_t SwitchStatements::CompileSwitchStatement() {
    ParseState& p = links_.parse;
    ControlEmission& e = links_.jumps;
    const Enclosing enclosing{p.SwitchCaseCount, p.SwitchDefaultAddress, p.BreakJumpStack.top, p.JumpTargetCount};
    p.SwitchCaseCount = 0;
    p.SwitchDefaultAddress = kNoDefaultYet;
    links_.util.PushJumpTargets(kSwitchTargets);

    ExpectCharacter('(');
    links_.emission.CompileSwitchValue();
    ExpectCharacter(')');
    const JumpFixup toDispatch = e.EmitJump(0);
    links_.statements.CompileStatementWithRetry();
    const JumpFixup pastDispatch = e.EmitJump(0);
    const bool dispatchInRoot = links_.emission.DispatchInRoot();
    e.PatchJump(toDispatch, e.CurrentCodeAddress());
    EmitDispatch();
    if (dispatchInRoot) {
        // On the Tarvex the root dispatch code ends by going on in root code.
        const JumpFixup onInRoot = e.EmitJump(0);
        links_.emission.SelectRootCodeCache();
        e.PatchJump(onInRoot, e.CurrentCodeAddress());
    }
    if (p.SwitchDefaultAddress & 0xFFFF) e.EmitJump(p.SwitchDefaultAddress);

    const uint32_t after = e.CurrentCodeAddress();
    e.PatchJump(pastDispatch, after);
    PatchBreaks(enclosing.breakTop, after);
    Leave(enclosing);
    return kStatementOrdinary;
}

void SwitchStatements::EmitDispatch() {
    const ParseState& p = links_.parse;
    const int start = p.CaseFreePosition - p.SwitchCaseCount;
    links_.emission.EmitSwitchTable(p.CaseTable.data() + start, p.SwitchCaseCount);
}

void SwitchStatements::PatchBreaks(int from, uint32_t target) {
    PendingJumpStack& breaks = links_.parse.BreakJumpStack;
    for (int i = from; i < breaks.top; ++i) links_.jumps.PatchJump(breaks.entries[static_cast<std::size_t>(i)], target);
    if (breaks.top > from) breaks.top = from;
}

// The switch's cases are given back and its enclosing switch's state returns.
// A jump-target level refused as too deep was never pushed.
void SwitchStatements::Leave(const Enclosing& enclosing) {
    ParseState& p = links_.parse;
    p.CaseFreePosition -= p.SwitchCaseCount;
    p.SwitchCaseCount = enclosing.caseCount;
    p.SwitchDefaultAddress = enclosing.defaultAddress;
    if (p.JumpTargetCount > enclosing.targetLevels) links_.util.PopJumpTargets();
}

// ---- labels ----

bool SwitchStatements::CaseValueTaken(int16_t value) const {
    const ParseState& p = links_.parse;
    for (int i = p.CaseFreePosition - p.SwitchCaseCount; i < p.CaseFreePosition; ++i)
        if (p.CaseTable[static_cast<std::size_t>(i)].value == value) return true;
    return false;
}

// The count of a switch is raised only with the entry it counts, so that
// the dispatch table never holds a row no label wrote.
void SwitchStatements::CompileCaseLabel() {
    ParseState& p = links_.parse;
    if ((p.SwitchDefaultAddress & 0xFFFF) == ParseState::kNoSwitch) {
        ReportParseError(links_.reporter, kMsgCaseOutsideSwitch);
        return;
    }
    if (p.CaseFreePosition >= ParseState::kCaseEntries) {
        ReportParseError(links_.reporter, kMsgCaseTableFull);
        return;
    }
    int32_t type = 0;
    const int16_t value = links_.constants.EvaluateConstantExpression(type);
    if (CaseValueTaken(value)) {
        ReportParseError(links_.reporter, kMsgCaseValueTwice);
        return;
    }
    p.CaseTable[static_cast<std::size_t>(p.CaseFreePosition++)] = {value, links_.jumps.CurrentCodeAddress()};
    ++p.SwitchCaseCount;
    if (type >= kTypeLong) ReportParseError(links_.reporter, kMsgCaseValueTooWide);
    ExpectCharacter(':');
}

// Outside a switch the default address is not 0 either: 2129 covers both.
void SwitchStatements::CompileDefaultLabel() {
    ExpectCharacter(':');
    ParseState& p = links_.parse;
    if (p.SwitchDefaultAddress == kNoDefaultYet)
        p.SwitchDefaultAddress = links_.jumps.CurrentCodeAddress();
    else
        ReportParseError(links_.reporter, kMsgDefaultTwice);
}

// ---- over code generation ----

void SwitchCodeEmission::CompileSwitchValue() {
    object value{};
    expressions_.CompileExpression(value, 1);
    mover_.LoadPrimary(value);
    converter_.ConvertOperand(value, kTypeInt, false, kConvertReportLoss | kConvertExactChar);
}

void SwitchCodeEmission::EmitSwitchTable(const CaseEntry* cases, int count) {
    std::vector<SwitchCase> table;
    table.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) table.push_back({cases[i].value, cases[i].address});
    transfers_.EmitSwitchTable(table.data(), count);
}

bool SwitchCodeEmission::DispatchInRoot() {
    return emission_.IsTarvex() && (emission_.CurrentCodeAddress() & 0xFFFF) < emission_.window.XmemWindowStart;
}

void SwitchCodeEmission::SelectRootCodeCache() {
    emission_.SelectCodeCache(emission_.slots.RootCodeCache->CurrentAddress());
}
