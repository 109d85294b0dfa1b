// The compiler's front end wired together: the line sources with the library
// module sources, the line reader, conditional compilation, the directive
// dispatch and the macro expander, all over one scan cursor. The compile
// driver and the preprocess test driver (tools/vlwpp) build one of these and
// hand it the rest of the compiler through FrontEndNeighbours.
#pragma once
#include <cstdint>
#include <functional>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "cc_block.h"
#include "cc_buf.h"
#include "cc_cond.h"
#include "cc_define.h"
#include "cc_direct.h"
#include "cc_er.h"
#include "cc_expand.h"
#include "cc_in.h"
#include "cc_lib.h"
#include "cc_macro.h"
#include "cc_modsrc.h"
#include "cc_pp.h"
#include "cc_predef.h"
#include "cc_reader.h"
#include "cc_report.h"
#include "cc_scan.h"
#include "cc_settings.h"
#include "cc_status.h"
#include "cc_textview.h"

// What the rest of the compiler gives the front end.
struct FrontEndNeighbours {
    DirectiveParser& parser;
    DirectiveTarget& target;
    DirectiveDriver& driver;
    LineSourceServices& services;
    ModuleLinkServices& pendingNames;  // the fixup table's unresolved global names
    PredefinedMacroSources& predefinedSources;
    BiosSymbolLookup& biosSymbols;  // what #ifdef finds among the BIOS's symbols
};

// The preprocessor's directives as the dispatch calls them.
class PreprocessorDirectives : public DirectiveMacros {
public:
    PreprocessorDirectives(PreprocessorScan& scan, PreprocessorReports& reports, MacroDefinitions& macros,
                           MacroExpander& expander)
        : scan_(scan), reports_(reports), macros_(macros), expander_(expander) {}
    void ExpandLine() override { expander_.ExpandMacros(scan_.LogicalLine()); }
    void ParseDefine() override { ::ParseDefine(scan_, macros_, reports_); }
    void Undefine() override;

private:
    PreprocessorScan& scan_;
    PreprocessorReports& reports_;
    MacroDefinitions& macros_;
    MacroExpander& expander_;
};

class CompilerFrontEnd : public ActiveLineReader, private LibraryHost, private PositionMacros {
public:
    // Optional: the progress box (none: progress texts go nowhere), the
    // assembler's tokenizer, which tells the line reader whether a quote in
    // assembly text belongs to a register name such as af', and the log of
    // macro definitions (the map file's macro list).
    CompilerFrontEnd(const FrontEndSettings& settings, const FrontEndNeighbours& neighbours, vl::MessageBoxes& boxes,
                     vl::ProgressText* progress = nullptr, AsmTokenizer* asmTokenizer = nullptr,
                     MacroDefinitionLog* macroLog = nullptr);
    CompilerFrontEnd(const CompilerFrontEnd&) = delete;
    CompilerFrontEnd& operator=(const CompilerFrontEnd&) = delete;
    // The program's stream and the driver's line-source calls, for whoever
    // saves and restores a reading state.
    LineSourceServices& Services() { return neighbours_.services; }

    // Reads the library directory file beside the program into the library
    // indexes; 1 when there is no directory file. Failures of the xErr family
    // (a library that cannot be scanned) pass on to the caller.
    uint16_t ReadLibraryDirectory(const std::string& programDirectory);

    // Sets the tables up for a compilation and starts the line sources;
    // without the prologue the first line read is the program's first.
    void BeginCompilation(bool withPrologue = true);
    // Defines an object-like macro, as the project's defines do.
    void DefineMacro(const char* name, const char* text);
    // Reads on to the next text for the parser: the active lines are read,
    // the directive lines handled, and the first other line is expanded and
    // left at the scan cursor. False when the input has ended.
    bool NextParserLine();
    void EndCompilation();

    // The file whose lines are being read.
    const std::string& CurrentFileName() const { return sources.CurrentSourceFile.name; }

    // ---- the reading layers (ActiveLineReader) ----
    void ReadActiveLine() override { lines.ReadActiveLine(); }
    void ProcessDirectives() override { dispatch.ProcessDirectives(); }

    const FrontEndSettings& settings;
    Diagnostics diagnostics;
    CompileStatus status;
    ScanState scan;
    MessageReporter reporter;
    BlockBalance blocks;
    LibraryLinks libraryLinks;
    LibraryIndexes libraryIndexes;
    LibraryModuleSources moduleSources;
    LineSources sources;
    LineReader reader;
    BufferPools pools;
    ReaderScan preprocessorScan;
    WrapperReports preprocessorReports;
    MacroDefinitions macros;
    MacroExpander expander;
    ConditionalCompilation conditions;
    PreprocessorLines lines;
    SystemLocalClock clock;
    PredefinedMacros predefined;
    PreprocessorDirectives preprocessorDirectives;
    DirectiveDispatch dispatch;

private:
    // ---- LibraryHost ----
    bool EditorTextModified(const char* path) override { return neighbours_.services.EditorTextModified(path); }
    bool CompilingBios() override { return neighbours_.driver.CompilingBios(); }
    bool CompileBiosFirst() override { return neighbours_.driver.CompileBiosFirst(); }
    std::string LibraryDirectoryFile() override { return libraryDirectoryFile_; }
    void ReportFatalErrorAt(int line, int column, const char* text) override;

    // ---- PositionMacros: the diagnostics and the reader are made before
    // the predefined macros they keep up, so they reach them through here ----
    void UpdatePositionMacros(int lineOnly, int line, int fileFlag) override {
        predefined.UpdatePositionMacros(lineOnly, line, fileFlag);
    }

    FrontEndNeighbours neighbours_;
    std::string libraryDirectoryFile_;
};

// Where a run that only preprocesses sends constant expressions, and "#use"
// with the message directives.
struct PreprocessOnlyHandlers {
    DirectiveExpressionEvaluator& expressions;
    TextDirectiveHandlers& texts;
};

// The rest of the compiler as a run that only preprocesses sees it: no code
// is generated and nothing is placed; the code attributes, the counters and
// the processor choice are kept; the program comes from a file; the names a
// program would leave unresolved are given by the caller.
class PreprocessOnlyNeighbours final : public DirectiveParser,
                                       public DirectiveTarget,
                                       public DirectiveDriver,
                                       public LineSourceServices,
                                       public ModuleLinkServices,
                                       public PredefinedMacroSources,
                                       public BiosSymbolLookup {
public:
    // Constant expressions are handed to the evaluator, "#use" and the
    // message directives to the parser's handlers.
    PreprocessOnlyNeighbours(const FrontEndSettings& settings, const PreprocessOnlyHandlers& handlers);

    FrontEndNeighbours Neighbours() {
        return {.parser = *this, .target = *this, .driver = *this, .services = *this, .pendingNames = *this,
                .predefinedSources = *this, .biosSymbols = *this};
    }
    // Opens the program file; false when it cannot be read.
    bool OpenProgram(const std::string& path);
    // Why OpenProgram failed.
    const std::string& ProgramProblem() const { return programText_.Problem(); }
    // A name the program leaves unresolved, so that the module that defines
    // it is read after the program. The list holds each name once.
    void Need(const std::string& name);
    // Optional: the library indexes whose linked modules define names (none:
    // no pending name is ever taken as resolved).
    void WatchLinkedModules(const LibraryIndexes* libraries) { libraries_ = libraries; }

    bool compilingBios = false;
    std::vector<std::string> biosLibraries;
    CodeAttributeBytes codeAttributes;
    int16_t noIxWord = 0;
    int16_t functionCounter = 0;
    bool tarvex = true;

    // ---- DirectiveParser ----
    CodeAttributeBytes& CodeAttributes() override { return codeAttributes; }
    void SetNoIxWord(int16_t value) override { noIxWord = value; }
    void SetFunctionCounter(int16_t value) override { functionCounter = value; }
    int32_t EvaluateConstantExpression() override;
    void HandleKillDirective() override {}
    void HandleFuncchainDirective() override {}
    void HandleMakechainDirective() override {}
    void HandleUseDirective() override { texts_.HandleUseDirective(); }
    void HandleMessageDirective(int kind) override { texts_.HandleMessageDirective(kind); }
    void HandleMemmapDirective() override {}
    void HandleClassDirective() override {}

    // ---- DirectiveTarget ----
    void SelectTargetCpu(int z180) override { tarvex = z180 == 0; }
    bool TargetIsTarvex() override { return tarvex; }
    void EndProgramCode() override {}
    void BeginBiosCode() override {}
    bool BiosCodeMode() override { return compilingBios; }
    void FlushCache(CacheSlot) override {}
    uint32_t CacheAddress(CacheSlot) override { return 0; }
    void ReserveXmemBytes(uint32_t, uint32_t) override {}
    bool CacheOnPlaceholderRegion(CacheSlot) override { return true; }
    bool CacheAtRegionStart(CacheSlot) override { return true; }
    void SwitchDebugXmemCache(bool) override {}
    void ParseOriginDirective(int, CacheSlot) override {}
    uint32_t ParseSegmentAddress() override { return 0; }
    void SelectCodeCache(uint32_t) override {}
    void SetVariableOrigin(uint32_t) override {}
    JumpFixup EmitJump(uint32_t, uint8_t opcode, bool) override { return {opcode, 0}; }
    uint16_t XmemWindowStart() override { return 0xE000; }
    uint32_t Addr24Add(uint32_t address, int32_t offset) override {
        return address + static_cast<uint32_t>(offset);
    }
    uint32_t Addr24ToPhysical(uint32_t address) override { return address & 0xFFFFF; }
    void SetRootCodeEnd(uint16_t) override {}
    void SetBiosCodeEnd(uint32_t) override {}

    // ---- DirectiveDriver ----
    bool CompilingBios() override { return compilingBios; }
    bool TargetlessBuildActive() override { return false; }
    bool CompileBiosFirst() override { return false; }
    bool IncludeBiosActive() override { return false; }
    uint8_t OutputFileFlags() override { return 0; }
    int CommandModeWord() override { return 0; }
    void SetRamsSetting(uint16_t) override {}
    void SetRootVariableStart(uint32_t) override {}
    void ResetProgramSymbols() override {}
    void ClearBiosMarkerFlag() override {}
    void SetBiosLoaded(bool) override {}
    void SetBiosReloadNeeded(bool) override {}
    std::vector<std::string>& BiosLibraryList() override { return biosLibraries; }

    // ---- LineSourceServices ----
    std::string MainFileName() override { return mainFile_; }
    std::istream* ProgramStream() override { return &program_; }
    // The whole text OpenProgram read.
    std::string_view ProgramText() const { return programText_.Text(); }
    uint32_t SaveCodeAttributes() override { return codeAttributes.first | codeAttributes.second << 8; }
    void RestoreCodeAttributes(uint32_t saved) override;
    void ClearCodeStepAttribute() override { codeAttributes.first &= static_cast<uint8_t>(~kCodeStep); }
    void ClearFunctionStepAttribute() override {}
    void SelectDebugModeOn() override { codeAttributes.first |= kCodeDebug; }
    void LineTableBeginSource(const std::string&, int, int, uint32_t) override {}
    void LineTableEndSource(int, int, uint32_t) override {}
    uint32_t CurrentCodeAddress() override { return 0; }
    EditorLines* GetEditor(const char*, int) override { return nullptr; }
    bool EditorTextModified(const char*) override { return false; }
    std::string ExecutionFile() override { return {}; }

    // ---- PredefinedMacroSources ----
    int TargetCpuWord() override { return tarvex ? 1 : 0; }
    std::string MainSourcePath() override { return mainFile_; }

    // ---- ModuleLinkServices ----
    // A name that a linked module declares counts as defined by it.
    void PruneResolvedGlobals() override;
    bool PopPendingGlobal(std::string& name) override;

    // ---- BiosSymbolLookup: no BIOS was compiled, so every lookup gives its default ----
    int32_t LookupBiosSymbol(const char*, int32_t defaultValue) override { return defaultValue; }

private:
    DirectiveExpressionEvaluator& expressions_;
    TextDirectiveHandlers& texts_;
    std::string mainFile_;
    // The whole file, read in place: telling a line's offset costs no system call.
    FileText programText_;
    TextViewBuffer programChars_;
    std::istream program_{&programChars_};
    std::vector<std::string> pending_;  // taken in the order given
    const LibraryIndexes* libraries_ = nullptr;
};

// Makes the evaluator of directive values that reads at the front end's own
// scan cursor.
using DirectiveEvaluatorFactory = std::function<std::unique_ptr<DirectiveExpressionEvaluator>(CompilerFrontEnd&)>;
// Makes the parser's handlers of "#use" and the message directives over a
// front end that is already made.
using TextDirectiveFactory =
    std::function<std::unique_ptr<TextDirectiveHandlers>(CompilerFrontEnd& frontEnd, DirectiveDriver& driver)>;

// A front end that only preprocesses, with its stand-in neighbours; complete
// when made. The neighbours' constant expressions are read by an evaluator
// over the front end's own scan cursor, and "#use" and the message directives
// by handlers the factory makes over it, so both can only be made after the
// front end; until then the neighbours reach them through this object. A run
// without the parser's handlers (no factory) reads past those directives.
class PreprocessOnlyFrontEnd : private DirectiveExpressionEvaluator, private TextDirectiveHandlers {
public:
    PreprocessOnlyFrontEnd(const FrontEndSettings& settings, const DirectiveEvaluatorFactory& makeEvaluator,
                           vl::MessageBoxes& boxes, vl::ProgressText* progress = nullptr, AsmTokenizer* asmTokenizer = nullptr,
                           const TextDirectiveFactory& makeTexts = {});
    PreprocessOnlyFrontEnd(const PreprocessOnlyFrontEnd&) = delete;
    PreprocessOnlyFrontEnd& operator=(const PreprocessOnlyFrontEnd&) = delete;

    PreprocessOnlyNeighbours neighbours;
    CompilerFrontEnd frontEnd;

private:
    int32_t EvaluateConstantExpression() override { return evaluator_->EvaluateConstantExpression(); }
    void HandleUseDirective() override {
        if (texts_) texts_->HandleUseDirective();
    }
    void HandleMessageDirective(int kind) override {
        if (texts_) texts_->HandleMessageDirective(kind);
    }

    std::unique_ptr<DirectiveExpressionEvaluator> evaluator_;
    std::unique_ptr<TextDirectiveHandlers> texts_;
};
