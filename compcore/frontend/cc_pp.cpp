#include "cc_pp.h"

#include <string>

#include "cc_define.h"
#include "scoped_switch.h"

// ---- conditional compilation ----

// The next logical line at the scan cursor. A line the expander read ahead
// and kept comes back unchanged, so its maps are made the active ones here.
void PreprocessorLines::StartLine() {
    scan_.ReadLogicalLine();
    scan_.SetScanLine(const_cast<char*>(scan_.LogicalLine().Data()));
    scan_.SetActiveMaps(&scan_.LineMap(), &scan_.ColumnMap());
}

void PreprocessorLines::ReadActiveLine() {
    for (;;) {
        StartLine();
        // The end of the input ends every conditional.
        if (scan_.EndOfInput()) {
            conditions_.EndOfInput();
            return;
        }
        if (scan_.LineStart()[0] != '#') {
            if (conditions_.IsActive()) return;
            continue;
        }
        if (!HandleConditionLine()) return;
    }
}

ConditionOrigin PreprocessorLines::Here() { return {scan_.CurrentFileName(), scan_.CurrentLine()}; }

// A line that begins with '#': true when it was a conditional directive or
// is skipped, false when it goes on to the directive dispatch.
bool PreprocessorLines::HandleConditionLine() {
    const bool ifndef = scan_.MatchKeyword("#ifndef");
    if (ifndef || scan_.MatchKeyword("#ifdef")) {
        const ConditionOrigin origin = Here();
        char name[kNameBufferSize];
        const bool defined = ReadIdentifier(scan_.Identifiers(), name, true) && IsDefinedForIfdef(name);
        conditions_.IfDefined(ifndef, defined, origin);
        return true;
    }
    auto evaluate = [this] { return EvaluateDirectiveExpression(); };
    if (scan_.MatchKeyword("#if")) {
        conditions_.If(evaluate, Here());
        return true;
    }
    if (conditions_.CondDepth == 0) return false;  // a misplaced #else, #elif or #endif too
    if (scan_.MatchKeyword("#else")) {
        conditions_.Else();
    } else if (scan_.MatchKeyword("#elif")) {
        conditions_.Elif(evaluate);
    } else if (scan_.MatchKeyword("#endif")) {
        conditions_.Endif();
    } else {
        return !conditions_.IsActive();
    }
    return true;
}

// A macro, or a BIOS symbol of the name or of "IOP_" and the name.
bool PreprocessorLines::IsDefinedForIfdef(const char* name) {
    if (macros_.GetMacroText(name)) return true;
    const std::string prefixed = ("IOP_" + std::string(name)).substr(0, kMaxNameLength);
    return biosSymbols_.LookupBiosSymbol(name, 0) != 0 || biosSymbols_.LookupBiosSymbol(prefixed.c_str(), 0) != 0;
}

// The rest of the line after the keyword, expanded, as a constant expression.
int32_t PreprocessorLines::EvaluateDirectiveExpression() {
    // A compile stopped inside the expression must leave the scanners free
    // to read on past line ends.
    ScopedSwitch lineOnly([this](bool on) { scan_.SetDirectiveExprMode(on); });
    expander_.ExpandMacros(scan_.LogicalLine());
    return evaluator_.EvaluateConstantExpression();
}

// ---- the preprocessor's directives ----

void PreprocessorLines::ProcessDirectives() {
    for (;;) {
        scan_.SetScanCursor(scan_.LineStart());
        if (scan_.LineStart()[0] == '#' && scan_.MatchKeyword("#undef")) {
            char name[kNameBufferSize];
            if (ReadIdentifier(scan_.Identifiers(), name, false))
                macros_.RemoveMacro(name);
            else
                ReportAndSkipName(scan_, reports_, WordAtScanCursor(scan_).c_str());
            return;  // the rest of the line is program text
        }
        if (scan_.LineStart()[0] != '#' || !scan_.MatchKeyword("#define")) {
            expander_.ExpandMacros(scan_.LogicalLine());
            return;
        }
        ParseDefine(scan_, macros_, reports_);
        ReadActiveLine();
    }
}

// ---- the line reader as the preprocessor sees it ----

bool ReaderScan::MatchKeyword(const char* word) {
    if (!scan_.ScanCursor || *scan_.ScanCursor != word[0]) return false;
    blocks_.TrackBracket(word[0], scan_.CurrentLine(), scan_.CurrentColumn());
    return scan_.MatchWord(word) != 0;
}

unsigned char ReaderScan::Peek(std::size_t ahead) const {
    const char* cursor = scan_.ScanCursor;
    if (!cursor) return 0;
    for (std::size_t i = 0; i < ahead; ++i)
        if (!cursor[i]) return 0;
    return static_cast<unsigned char>(cursor[ahead]);
}

void ReaderScan::Consume() {
    blocks_.TrackBracket(*scan_.ScanCursor, scan_.CurrentLine(), scan_.CurrentColumn());
    scan_.ConsumeChar();
}
