// The preprocessor's reading layer, above the line reader. ReadActiveLine
// pulls logical lines and deals with #ifdef, #ifndef, #if, #elif, #else and
// #endif on its own, so only lines of taken branches come out of it.
// ProcessDirectives carries out the preprocessor's own lines (#define and
// #undef) and gives every other line to the macro expander, which puts the
// expanded text at the scan cursor.
//
// Also here: ReaderScan, the preprocessor's view of the real line reader, and
// WrapperReports, its view of the message wrappers.
#pragma once
#include <cstdint>

#include "cc_block.h"
#include "cc_cond.h"
#include "cc_er.h"
#include "cc_expand.h"
#include "cc_in.h"
#include "cc_macro.h"
#include "cc_ppline.h"
#include "cc_reader.h"
#include "cc_report.h"
#include "cc_scan.h"
#include "message_ids.h"

// The BIOS's symbols as #ifdef asks for them.
class BiosSymbolLookup {
public:
    virtual ~BiosSymbolLookup() = default;
    // The value of the symbol, or the default when there is none.
    virtual int32_t LookupBiosSymbol(const char* name, int32_t defaultValue) = 0;
};

class PreprocessorLines : public ActiveLineReader {
public:
    PreprocessorLines(PreprocessorScan& scan, MacroDefinitions& macros, MacroExpander& expander,
                      ConditionalCompilation& conditions, DirectiveExpressionEvaluator& evaluator,
                      BiosSymbolLookup& biosSymbols, PreprocessorReports& reports)
        : scan_(scan), macros_(macros), expander_(expander), conditions_(conditions), evaluator_(evaluator),
          biosSymbols_(biosSymbols), reports_(reports) {}

    // Reads logical lines until one that the compiler must see, and leaves
    // the scan cursor at its start.
    void ReadActiveLine() override;
    // Handles #define and #undef lines (reading on after #define); expands
    // every other line.
    void ProcessDirectives() override;

private:
    bool HandleConditionLine();
    bool IsDefinedForIfdef(const char* name);
    int32_t EvaluateDirectiveExpression();
    ConditionOrigin Here();
    void StartLine();

    PreprocessorScan& scan_;
    MacroDefinitions& macros_;
    MacroExpander& expander_;
    ConditionalCompilation& conditions_;
    DirectiveExpressionEvaluator& evaluator_;
    BiosSymbolLookup& biosSymbols_;
    PreprocessorReports& reports_;
};

// The preprocessor's view of the line reader, the scan state and the block
// balance.
class ReaderScan : public PreprocessorScan, public IdentifierScanner {
public:
    ReaderScan(LineReader& reader, ScanState& scan, BlockBalance& blocks, const Diagnostics& diagnostics)
        : reader_(reader), scan_(scan), blocks_(blocks), diagnostics_(diagnostics) {}

    ExpandableBuffer<char>& LogicalLine() override { return reader_.LogicalLine; }
    Map& LineMap() override { return reader_.LineMap; }
    Map& ColumnMap() override { return reader_.ColumnMap; }
    void ReadLogicalLine() override { reader_.ReadLogicalLine(); }
    char* ScanCursor() override { return scan_.ScanCursor; }
    void SetScanCursor(char* cursor) override { scan_.MoveCursor(cursor); }
    char* LineStart() override { return scan_.LineStart; }
    void SetScanLine(char* text) override { scan_.SetScanLine(text); }
    void SetActiveMaps(const Map* lines, const Map* columns) override { scan_.SetActiveMaps(lines, columns); }
    bool EndOfInput() override { return scan_.EndOfInput != 0; }
    int SourceMode() override { return scan_.SourceMode; }
    void SetDirectiveExprMode(bool on) override { scan_.SetDirectiveExprMode(on); }
    CharClassMasks CharClasses() override { return CharClassMasks(scan_.CharClassTable); }
    uint16_t CurrentLine() override { return scan_.CurrentLine(); }
    std::string CurrentFileName() override { return diagnostics_.GetDiagnosticFileName(); }
    bool MatchKeyword(const char* word) override;
    IdentifierScanner& Identifiers() override { return *this; }

    unsigned char Peek(std::size_t ahead = 0) const override;
    void Skip() override { scan_.SkipChar(); }
    void Consume() override;
    void SkipBlanks() override { reader_.SkipBlanks(); }
    uint32_t ClassOf(unsigned char c) const override { return scan_.CharClassTable[c]; }

private:
    LineReader& reader_;
    ScanState& scan_;
    BlockBalance& blocks_;
    const Diagnostics& diagnostics_;
};

// The message wrappers of the line reader, for texts formatted here.
class WrapperReports : public PreprocessorReports {
public:
    explicit WrapperReports(MessageReporter& reporter) : reporter_(reporter) {}
    void ReportError(const char* text) override { reporter_.ReportError("%s", text); }
    void ReportTrivialWarning(const char* text) override { reporter_.ReportTrivialWarning("%s", text); }

private:
    MessageReporter& reporter_;
};
