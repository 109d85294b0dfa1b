// The compiler wired together: the front end, the symbol and tag tables, the
// emission caches with the fixups and the inline assembler, code
// generation's processor choice, and the parser's top level, with the
// compile driver in the middle answering what each of them asks of it. One
// Compiler lives as long as the environment keeps its compiler: the BIOS's
// globals, macros and caches stay for the programs compiled after it.
//
// RunCompilation is one pass over one source; the tables are reset in one
// place (AllocateCompilerTables, ResetCompilerTables) before it.
//
//   Compiler compiler({.settings = settings, .config = config, .environment = environment, .board = board,
//                      .lineTable = lineTable, .programDirectory = programDirectory});
//   compiler.mainFile = "/w/blink.c";
//   compiler.BeginFile(tarvex);
//   compiler.RunCompilation(rootCode, rootData, 0, runFlags);
#pragma once
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cc_addrdir.h"
#include "cc_asm.h"
#include "cc_asmemit.h"
#include "cc_asmstandin.h"
#include "cc_asmtokens.h"
#include "cc_cgasm.h"
#include "cc_chainemit.h"
#include "cc_chains.h"
#include "cc_cgwrite.h"
#include "cc_cgdirect.h"
#include "cc_cgemit.h"
#include "cc_config.h"
#include "cc_emit.h"
#include "cc_emittarget.h"
#include "cc_frontend.h"
#include "cc_functions.h"
#include "cc_image.h"
#include "cc_jump.h"
#include "cc_lineaccess.h"
#include "cc_memclass.h"
#include "cc_mapfile.h"
#include "cc_mapsources.h"
#include "cc_memmap.h"
#include "cc_mmuview.h"
#include "cc_outfile.h"
#include "cc_parsedirect.h"
#include "cc_parsehooks.h"
#include "cc_progsym.h"
#include "cc_parser.h"
#include "cc_parseutil.h"
#include "cc_reloc.h"
#include "cc_retry.h"
#include "cc_rom.h"
#include "cc_sourceeditors.h"
#include "cc_stab.h"
#include "cc_stubs.h"
#include "cc_tag.h"
#include "cc_target.h"
#include "cc_toplevel.h"
#include "cc_waitfordone.h"
#include "cc_xdata.h"

// The statement line table as the compile driver feeds it. The link room
// fills it; a compile without a debugger may use NoLineTable. Positions are
// 1-based here: the driver has already added 1 to a source's start.
class CompileLineTable {
public:
    virtual ~CompileLineTable() = default;
    virtual void LineTableReset() = 0;
    virtual void LineTableBeginSource(const std::string& file, int line, int column, uint32_t address) = 0;
    virtual void LineTableEndSource(int line, int column, uint32_t address) = 0;
    virtual void LineTableAddStatement(const std::string& file, uint16_t line, uint16_t column,
                                       uint32_t address) = 0;
    // The ".brk" file's text.
    virtual void LineTableWrite(std::ostream& out) = 0;
    // The records made so far, and the cut a dropped code trial makes.
    virtual std::size_t LineTableCount() = 0;
    virtual void CutLineTable(std::size_t count) = 0;
    // Before a statement, and when a statement is compiled again.
    virtual void LineTableSnapshot() = 0;
    virtual void LineTableRollback() = 0;
};

class NoLineTable final : public CompileLineTable {
public:
    void LineTableReset() override {}
    void LineTableBeginSource(const std::string&, int, int, uint32_t) override {}
    void LineTableEndSource(int, int, uint32_t) override {}
    void LineTableAddStatement(const std::string&, uint16_t, uint16_t, uint32_t) override {}
    void LineTableWrite(std::ostream&) override {}
    std::size_t LineTableCount() override { return 0; }
    void CutLineTable(std::size_t) override {}
    void LineTableSnapshot() override {}
    void LineTableRollback() override {}
};

// The open editor that shows the main file (the environment's
// SourceEditFrame): when its buffer has unsaved changes, the compile reads
// the buffer instead of the file.
class SourceEditBuffer {
public:
    virtual ~SourceEditBuffer() = default;
    virtual std::string FileName() = 0;
    virtual bool Modified() = 0;
    virtual void WriteToStream(std::ostream& out) = 0;
    // Writes the text beside the file under the extension ".bak"; a failure
    // is not reported.
    virtual void WriteBackup() = 0;
};

class Compiler;

// The listing file as a run opens and closes it (the compile driver's
// RomListing); a run without one writes no listing.
class ListingControl {
public:
    virtual ~ListingControl() = default;
    // 0, or nonzero (after its message) when the listing cannot be created.
    virtual int OpenRomListing(const std::string& mainSourcePath) = 0;
    virtual void CloseRomListing() = 0;
    // Before a statement, and when a statement is compiled again.
    virtual void CheckpointRomOutput() = 0;
    virtual void RollbackRomOutput() = 0;
};

// The compile driver as the compiler calls it during a run: the listing,
// the Z180 page map it reserves when pointers are checked, and where its
// start-up code puts the parameter block of the programs after a BIOS.
class CompileDriverServices : public ListingControl {
public:
    virtual ADDR24 ReserveZ180PageMap() = 0;
    virtual uint16_t ParameterBlockOffset() = 0;
    // Where flushed bytes go besides the memory image (the listing, the board).
    virtual ImageSink& FlushedBytesOutput() = 0;
};

// What a compile lets its owner see and decide beyond the product's own
// wiring: every generated assembly line, and the regions of a compile that
// the BIOS leaves to the driver. The defaults do what the product does.
class CompileHooks {
public:
    virtual ~CompileHooks() = default;
    virtual void GeneratedLine(uint32_t /*address*/, const char* /*text*/) {}
    // The generated lines seen so far, and the cut a dropped code trial makes.
    virtual std::size_t GeneratedLineCount() { return 0; }
    virtual void CutGeneratedLines(std::size_t) {}
    // The generated lines as the listing: kept before a statement, cut back
    // when it is compiled again.
    virtual void CheckpointGeneratedLines() {}
    virtual void RollbackGeneratedLines() {}
    // Just before the top level runs. The default binds the Z180 implicit
    // regions of a BIOS compile.
    virtual void PlaceImplicitRegions(Compiler& compiler, bool bios);
};

struct CompilerLinks {
    FrontEndSettings& settings;
    CompilerSettings& config;  // the settings file's values
    EnvironmentState& environment;
    BoardInfoSource& board;
    CompileLineTable& lineTable;
    // The folder whose library directory file names the libraries.
    std::string programDirectory;
    CompileHooks* hooks = nullptr;  // optional
    EditorLinesLookup* editors = nullptr;  // optional: without it no editor is found
    // Where the outputs go: empty for the main file's folder.
    std::string outputFolder{};
    std::map<std::string, std::string> projectDefines{};  // the project's own macros
    // Optional: the compile driver made beside the compiler (it is made
    // after it and only reached while a run compiles). Without one a run
    // writes no listing, reserves no page map and keeps the memory map's
    // parameter block offset.
    CompileDriverServices* driver = nullptr;
};

// The settings file's type checks as they stand when each call is compiled.
class SettingsFileTypeChecks final : public TypeCheckSettings {
public:
    explicit SettingsFileTypeChecks(const CompilerSettings& config) : config_(config) {}
    uint16_t tcprot() const override { return static_cast<uint16_t>(config_.tcprot); }
    uint16_t tcdmtn() const override { return static_cast<uint16_t>(config_.tcdmtn); }

private:
    const CompilerSettings& config_;
};

// The BIOS's symbols as the program's compile looks them up: under
// "#KILLALL" every lookup gives its default.
class BiosSymbolsUnlessKilled final : public BiosSymbolLookup {
public:
    // Only the references are kept: the compiler makes both after this.
    BiosSymbolsUnlessKilled(CompilerFrontEnd& frontEnd, ProgramSymbolMap& symbols)
        : frontEnd_(frontEnd), symbols_(symbols) {}
    int32_t LookupBiosSymbol(const char* name, int32_t defaultValue) override {
        if (frontEnd_.dispatch.KillAllBiosSymbols) return defaultValue;
        return symbols_.LookupBiosSymbol(name, defaultValue);
    }

private:
    CompilerFrontEnd& frontEnd_;
    ProgramSymbolMap& symbols_;
};

// What the predefined macros read from the compile: the environment's flags,
// the processor and the main file.
class CompilePredefinedSources final : public PredefinedMacroSources {
public:
    // Only the references are kept: the compiler makes the emission after this.
    CompilePredefinedSources(const EnvironmentState& environment, const EmissionContext& emission,
                             const std::string& mainFile)
        : environment_(environment), emission_(emission), mainFile_(mainFile) {}
    bool CompilingBios() override { return environment_.CompilingBios; }
    bool IncludeBiosActive() override { return environment_.IncludeBiosFlag != 0; }
    bool TargetlessBuildActive() override { return environment_.TargetlessBuildActive; }
    int CommandModeWord() override { return environment_.NoDebugState ? 1 : 0; }
    int TargetCpuWord() override { return emission_.TargetCpuWord; }
    std::string MainSourcePath() override { return mainFile_; }

private:
    const EnvironmentState& environment_;
    const EmissionContext& emission_;
    const std::string& mainFile_;
};

// Run flags of RunCompilation.
enum : uint16_t {
    kRunWatch = 0x01,
    kRunIndexCheck = 0x02,
    kRunPointerCheck = 0x04,
    kRunStackCheck = 0x08,
    kRunForSize = 0x10,
    kRunSeriousWarnings = 0x20,
    kRunTrivialWarnings = 0x40,
};

// A watch expression's compile: the statement "dkDoWatchExpression(text);"
// read as the body of the function the program stopped in.
struct WatchCompileRequest {
    std::string expression;
    // The source of the execution point: the editor (or file) whose text
    // the function is read from.
    std::string executionFile;
    // The function's source position (1-based), where its text is read.
    uint16_t line = 0;
    uint16_t column = 0;
    // The function's code start and data start (the root origins of the run),
    // and where the watch text's own variables go.
    ADDR24 rootCodeOrigin = 0;
    ADDR24 rootDataOrigin = 0;
    ADDR24 watchData = 0;
    // kRunWatch and the function's checks and warning levels.
    uint16_t runFlags = 0;
};

class Compiler final : private DirectiveDriver,
                       private LineSourceServices,
                       private AsmDriverServices,
                       private TargetTableHooks,
                       private FixupNeighbours,
                       private StatementMarkTarget,
                       private ParseEmission,
                       private ParseSources,
                       private StatementAssembler,
                       private CompileSwitches,
                       private TrialRecords,
                       private ExpressionContext,
                       private DeclarationServices,
                       private StaticStorage,
                       private DataSymbolRecorder,
                       private RetryNeighbours,
                       private FunctionSettings,
                       private LocalSymbolMap,
                       private FunctionRecords,
                       private DefinitionEnvironment,
                       private ChainSegmentSink,
                       private CofunctionWaits,
                       private CostateWaitServices,
                       private ParseDirectiveServices {
public:
    explicit Compiler(const CompilerLinks& links);
    ~Compiler() override;
    Compiler(const Compiler&) = delete;
    Compiler& operator=(const Compiler&) = delete;

    // ---- the driver's state ----
    std::string mainFile;               // the main file path of the environment's globals
    // Where the outputs go: empty for the main file's folder.
    std::string outputFolder;
    // The main file's path as the output files are named from it.
    std::string OutputSource() const { return OutputSourcePath(mainFile, outputFolder); }
    // Besides the memory image, flushed bytes go to the driver's output;
    // while this is set (a watch compile's scope), here instead.
    ImageSink* imageOutput = nullptr;
    SourceEditBuffer* SourceEditFrame = nullptr;
    uint8_t outputFileFlags = 0;  // OutputFileFlags: kOutputFlashLayout and the rest
    std::map<std::string, std::string> projectDefines;  // the project's own macros
    CompilerMmuView mmu;
    // The memory map's data top and the setting "free": the common area.
    uint16_t dataTop = 0xDFFF;
    uint16_t freeSize = 0x100;
    // The flash layout's xdata base (the root code bound, which is also where
    // the flash's xmem code starts, is the processor selection's).
    uint32_t XdataSegmentBase = 0;
    // Where a watch compile restarts the root variables.
    ADDR24 WatchDataAddress = 0;
    // The program's entry ("main", or "biosmain" for the BIOS code mode).
    ADDR24 ProgramEntryAddress = 0;
    // Whether a program run takes its entry address (a program without
    // "main" is then reported unresolved).
    bool referenceProgramEntry = true;
    // Entries of the prototype pool, fixed at the first table allocation.
    uint32_t PrototypePoolEntries = 0;
    // The BIOS's root code end (logical), for the listing's trailer.
    uint16_t BiosRootCodeEnd = 0;
    // Where "prog_param"'s 84 bytes end, after a compile defined it.
    ADDR24 ProgramParamEnd = 0;

    // ---- a compile ----

    // The file-level start of a compile: the processor, the diagnostics
    // emptied, the line sources at their start, the line table emptied,
    // and for the BIOS the origin regions forgotten.
    void BeginFile(bool tarvex);
    // One pass over the main file (or its modified editor buffer). 0 when
    // a compiler limit stopped it, else 1 + AutoReferenced; 1 at once when
    // the listing cannot be opened.
    uint16_t RunCompilation(ADDR24 rootCodeOrigin, ADDR24 rootDataOrigin, ADDR24 watchData, uint16_t runFlags);
    void EndFile() { frontEnd.EndCompilation(); }

    // Compiles a watch expression into the watch code cache; the global
    // symbols go back to the mark of the last program compile and the line
    // table is left alone. The result as RunCompilation's: 2 when the
    // expression refers to a local variable. Diagnostics raise xWatch.
    uint16_t CompileWatchExpression(const WatchCompileRequest& request);
    // Before a watch compile on the Z180, where no directive declares the
    // watch code region: the region is bound at the bottom of the program's
    // stack segment, above its root code, the top `ustk` bytes left to the
    // stack. xWatch 7301 when no byte is left for it.
    void WatchCodePlacement();
    // The memory map's stack area starts above the watch code in use (after
    // a watch compile and after watch code was given back), and where the
    // program put it when no watch code is left. Z180 only: the Tarvex's
    // watch code has a region of its own, apart from the stack.
    void FitStackAreaToWatchCode();

    // Without editors (none in the links) a watch compile reads the files.
    DiskSourceEditors diskEditors;
    // The code start of every function compiled since the compile command
    // emptied it, in order.
    std::vector<ADDR24> FunctionStartList;

    // The per-compile reset of every table and state word, before each
    // compile other than a watch expression's.
    void AllocateCompilerTables();
    // The lighter reset of a watch-expression compile.
    void ResetCompilerTables();

    // The Z180's regions, which no directive declares, bound to the caches
    // of a BIOS compile and kept for the programs after it: root code from
    // 0 to the root code bound, root variables down from 0xD000, xmem code
    // from the end of the flash's root part to the end of memory, around
    // the RAM.
    void BindImplicitRegions();
    void BindImplicitXmemRegions(uint32_t xmemStart, bool flash);
    // With pointer checking and the BIOS included, the Z180's page map is
    // taken from the root variables (the driver's start-up code reserves it).
    ADDR24 PageMapAddress = 0;

    const CompilerLinks& Links() const { return links_; }
    BiosSymbolLookup& BiosSymbols() { return biosSymbols_; }
    // The stack start the parameter block gets: "STACKORG" when it
    // resolves, else 0xD000.
    uint16_t StackStartFromMacro();
    // The main file (or the editor buffer in its place) can be read.
    bool MainInputReadable();
    // The last run stopped because the listing could not be created.
    bool ListingFailed() const { return listingFailed_; }
    // Where a BIOS compile starts its root code and root variables: null,
    // except the Z180's root variables, which start below its implicit
    // region's top ("#dorg" still moves them).
    ADDR24 BiosRootCodeOrigin() const { return 0; }
    ADDR24 BiosRootDataOrigin() const;

private:
    // ---- RunCompilation's parts ----
    void ApplyRunFlags(uint16_t runFlags);
    void PlaceXmemCode();
    void SetRegionWarnings(bool bios);
    void RecordStartOfRun();
    void OpenProgramInput();
    void FinishCaches(bool watch);
    void RecordEndOfRun();
    uint16_t BiosPageSwitchRoutine();
    void TakeProgramEntry();
    ParameterBlockPlace PlaceAfterBiosRootCode();
    void DefineParameterBlockSymbols(const ParameterBlockPlace& place, bool patchReferences);
    void PlaceParameterBlockSymbol(const char* name, uint16_t address, bool patchReferences);
    void CleanUpAfterFailure(bool watch);

    // ---- DirectiveDriver ----
    bool CompilingBios() override { return links_.environment.CompilingBios; }
    bool TargetlessBuildActive() override { return links_.environment.TargetlessBuildActive; }
    bool CompileBiosFirst() override { return links_.environment.CompileBiosFirst; }
    bool IncludeBiosActive() override { return links_.environment.IncludeBiosFlag != 0; }
    uint8_t OutputFileFlags() override { return outputFileFlags; }
    void SetRamsSetting(uint16_t page) override { links_.config.rams = static_cast<int16_t>(page); }
    void SetRootVariableStart(uint32_t address) override { RootVariableStart = address; }
    void ResetProgramSymbols() override {}
    void ClearBiosMarkerFlag() override {}
    void SetBiosLoaded(bool loaded) override { links_.environment.IsBiosLoaded = loaded; }
    void SetBiosReloadNeeded(bool needed) override { BiosReloadNeeded = needed; }
    std::vector<std::string>& BiosLibraryList() override { return biosLibraries; }

    // ---- ParseDirectiveServices ----
    bool BiosLoaded() override { return links_.environment.IsBiosLoaded; }
    void KillBiosSymbol(const char* name) override { programSymbols.KillBiosSymbol(name); }
    void DeclareFunctionChain(const std::string& chain) override { chains.DeclareFunctionChain(chain); }
    void AddChainFunction(const std::string& chain, const std::string& function) override {
        chains.AddChainFunction(chain, function);
    }
    void SetPrecompileFlag() override { precompileMode_ = true; }
    void RequestRoutine(const char* name) override;
    void ClearLastReference() override { fixups.ForgetOpcodeHook(); }

public:
    uint32_t RootVariableStart = 0;
    // The BIOS reload flag (the entry points read and set it too).
    bool BiosReloadNeeded = false;
    // The libraries the BIOS names with "#use", upper-cased, each once.
    std::vector<std::string> biosLibraries;

private:
    // ---- LineSourceServices ----
    std::string MainFileName() override { return mainFile; }
    std::istream* ProgramStream() override { return program_.get(); }
    uint32_t SaveCodeAttributes() override { return parserHooks.SaveCodeAttributes(); }
    void RestoreCodeAttributes(uint32_t saved) override { parserHooks.RestoreCodeAttributes(saved); }
    void ClearCodeStepAttribute() override { parserHooks.ClearCodeStepAttribute(); }
    void ClearFunctionStepAttribute() override { parserHooks.ClearFunctionStepAttribute(); }
    void SelectDebugModeOn() override { parserHooks.SelectDebugModeOn(); }
    // A watch compile leaves the line table alone.
    CompileLineTable& StatementLines() { return watchCompile_ ? static_cast<CompileLineTable&>(noLines_) : links_.lineTable; }
    void LineTableBeginSource(const std::string& file, int line, int column, uint32_t address) override {
        StatementLines().LineTableBeginSource(file, line + 1, column + 1, address);
    }
    void LineTableEndSource(int line, int column, uint32_t address) override {
        StatementLines().LineTableEndSource(line, column, address);
    }
    uint32_t CurrentCodeAddress() override { return emission.CurrentCodeAddress(); }
    EditorLines* GetEditor(const char* fileName, int flags) override {
        return links_.editors ? links_.editors->GetEditor(fileName, flags) : diskEditors.GetEditor(fileName, flags);
    }
    std::string ExecutionFile() override { return watchExecutionFile_; }
    // A BIOS compile notes each library "#use" names (upper case, once): the
    // entry points check them for changes before they compile the BIOS again.
    void LibraryUsed(const std::string& libraryPath) override;

    // ---- AsmDriverServices ----
    int32_t LookupBiosSymbol(const char* name, int32_t defaultValue) override {
        return biosSymbols_.LookupBiosSymbol(name, defaultValue);
    }
    void MapFileAddFunction(const char* name, uint32_t address, bool label) override {
        mapFile.MapFileAddFunction(name, address, label ? MapEntryKind::kAssemblyLabel : MapEntryKind::kCFunction);
    }
    void MapFileSetFunctionEnd(const char* name, uint32_t endAddress) override {
        mapFile.MapFileSetFunctionEnd(name, endAddress);
    }
    void MapFileAddCall(const char* name) override { mapFile.MapFileAddCall(name); }
    void LineTableAddStatement(uint16_t line, uint16_t column, uint32_t address) override {
        StatementLines().LineTableAddStatement(frontEnd.diagnostics.GetDiagnosticFileName(), line, column, address);
    }
    bool DataWaitsUsed() override { return frontEnd.dispatch.DataWaitsUsed != 0; }
    std::string CurrentFileName() override { return frontEnd.diagnostics.GetDiagnosticFileName(); }

    // ---- TargetTableHooks ----
    void SelectInstructionSet(int cpuWord) override { assembler.SelectInstructionSet(cpuWord); }

    // ---- FixupNeighbours ----
    // The setting, which only the Tarvex knows.
    bool NoBouncers() override { return links_.settings.NoBouncers && emission.IsTarvex(); }
    symbol* LookupGlobalSymbol(const char* name) override { return routines.LookupGlobalSymbol(name); }
    bool ReadingProgramSource() override { return frontEnd.sources.LineSourceState == kReadingProgram; }
    bool FindLibraryDeclaration(const char*, LibraryDeclaration&) override { return false; }
    // A jump to extended memory is emitted again in its far form by code generation.
    void PatchFarJump(const JumpFixup& jump, ADDR24 target, uint16_t) override {
        compilers.transfers.PatchJump(jump, target);
    }
    void CodeReachableAt(ADDR24 address) override { compilers.mover.CodeReachableAt(address); }

    // ---- StatementMarkTarget ----
    void EmitNop() override { generatedLines.EmitAsmLine("%s", "nop"); }
    void EmitDebugRestart() override { generatedLines.EmitAsmLine("%s", "rst 0x28"); }
    void LineTableAddStatement(const std::string& file, uint16_t line, uint16_t column, uint32_t address) override {
        StatementLines().LineTableAddStatement(file, line, column, address);
    }

    // ---- ParseEmission ----
    bool BiosCodeMode() override { return biosSwitch.BiosCodeMode != 0; }
    uint32_t RootCodeAddress() override { return emission.slots.RootCodeCache->CurrentAddress(); }
    int32_t RootCodeRegionSize() override {
        const OriginDirective* region = emission.slots.RootCodeCache->Region();
        return region ? region->size : 0;
    }
    uint32_t XmemCodeAddress() override { return emission.slots.XmemCodeCache->CurrentAddress(); }
    void SelectCodeCache(uint32_t address) override { emission.SelectCodeCache(address); }
    void CrossXmemPageIfAtEnd() override { emission.slots.XmemCodeCache->CrossPage(0, false); }
    void SwitchDebugXmemCache(bool debug) override { emission.SwitchDebugXmemCache(debug); }
    uint32_t RootVariableAddress() override { return emission.slots.RootVarCache->CurrentAddress(); }
    void SetRootVariableAddress(uint32_t address) override { emissionServices.SetRootVariableAddress(address); }
    uint32_t DataTopAddress() override { return emission.Regions().RootAddressToAddr24(dataTop); }
    uint16_t CommonAreaBottom() override { return static_cast<uint16_t>(dataTop - freeSize + 1); }
    void FlushPendingStubsAndStrings(int) override { stubs.FlushPendingStubsAndStrings(); }
    void CloseLocalFixupScope() override { fixups.CloseFixupScope(1); }
    void ForgetConditionFlags() override { stubs.ForgetConditionFlags(); }
    void PatchJump(const JumpFixup& jump, uint32_t target) override { fixups.PatchJump(jump, target); }
    void EmitFunctionChains() override;

    // ---- ParseSources ----
    bool EndOfSource() override { return frontEnd.scan.EndOfInput != 0; }
    void ReadActiveLine() override { frontEnd.reader.AdvanceLine(); }
    void ProcessDirectives() override { frontEnd.dispatch.ProcessDirectives(); }
    void DiscardLine() override { frontEnd.scan.DiscardLine(); }
    void LinkPendingLibraries(bool force) override { frontEnd.sources.LinkPendingLibraries(force); }
    bool LinkLibrariesAgain() override { return frontEnd.sources.LinkLibrariesAgain(); }
    void RewindToLastProgramLine() override;
    bool ReadingMainProgram() override { return IsMainProgramRead(); }
    bool IsMainProgramRead() const {
        return frontEnd.sources.LineSourceState == kReadingProgram && frontEnd.sources.CurrentSourceFile.mainProgram;
    }
    void SplitSymbolSpace() override { symbols.SplitSymbolSpace(); }
    void ClearLocalSymbols() override { symbols.ClearLocalSymbols(); }
    void ReportUnclosedBlocks() override { frontEnd.blocks.ReportUnclosedBlocks(); }
    void TrackBlock(int16_t type, int32_t line, int32_t column) override {
        frontEnd.blocks.TrackBlock(type, line, column);
    }
    void ApplyProjectDefines() override {
        for (const auto& [name, text] : projectDefines) frontEnd.macros.DefineMacro(name.c_str(), text.c_str());
    }

    // ---- StatementAssembler ----
    bool AssembleLine(bool debug) override;

    bool EditorBufferInPlace();

    // ---- CompileSwitches (its other two answers are those of the fixups and the assembler) ----
    bool TargetIsTarvex() override { return emission.IsTarvex(); }

    // ---- TrialRecords ----
    std::size_t LineTableCount() override { return StatementLines().LineTableCount(); }
    void CutLineTable(std::size_t count) override { StatementLines().CutLineTable(count); }
    std::size_t ListingLineCount() override { return hooks_.GeneratedLineCount(); }
    void CutListingLines(std::size_t count) override { hooks_.CutGeneratedLines(count); }

    // ---- ExpressionContext: no watch expressions yet ----
    bool SegmentMode() override { return function.segmentMode; }
    bool InSliceBody() override { return parseState.costate.SliceFlag != 0; }
    bool ReadingMemoryLines() override { return function.memoryLines; }
    bool PointerTypeChecks() override { return links_.config.tcptr != 0; }
    bool WriteChecksWanted() override {
        return AttributesCheckStores(parseState.FunctionAttributes) && links_.environment.IncludeBiosFlag != 0;
    }
    // The page map: on the Tarvex in the BIOS's first xmem code region, on
    // the Z180 taken from the root variables.
    ADDR24 WriteCheckTable() override {
        return emission.IsTarvex() ? frontEnd.dispatch.StartupTableAddress : PageMapAddress;
    }
    int16_t FrameBase() override { return function.frameBase; }
    void SetFrameBase(int16_t value) override { function.frameBase = value; }

    // ---- CofunctionWaits ----
    void CompileWaitfordone(object& result, int firstOnly) override {
        waitfordone.CompileWaitfordone(result, firstOnly);
    }

    // ---- CostateWaitServices: the costatement compiler's state and code ----
    bool HasCostateContext() override { return parseState.costate.CurrentContext != nullptr; }
    bool InEverytime() override { return function.inEverytime; }
    void LoadCostateDataAddress() override { functions.costate.LoadCostateDataAddress(); }
    void EmitYieldGiveUp() override { functions.costate.GiveUpProcessor("waitfordone"); }

    // ---- DeclarationServices ----
    bool CompileXdataDeclaration() override { return xdata.CompileXdataDeclaration(); }
    void SelectDebugMode(DeclarationAttributes& attributes, bool on) override { classes.SelectDebugMode(attributes, on); }
    bool ParseDeclarationMemoryClass() override { return classes.ParseDeclarationMemoryClass(); }
    int CompileFunctionDefinition(int form, int32_t baseType, uint16_t storageClass, uint16_t memoryClass) override {
        return functions.definitions.CompileFunctionDefinition(form, baseType, storageClass, memoryClass);
    }
    bool TargetIsZ180() const override { return !emission.IsTarvex(); }
    bool WarnMissingStorageClass() const override {
        return links_.settings.StorageClassWarning != 0 && (links_.environment.CompilingBios || !IsMainProgramRead());
    }

    // ---- StaticStorage ----
    uint32_t ConstantsAddress() override { return emission.slots.ConstantsDestination->CurrentAddress(); }
    uint32_t ReserveRootVariableSpace(int32_t size) override { return emission.ReserveRootVariableSpace(size); }
    bool XmemCodeCacheCurrent() override { return emission.slots.CurrentCodeCache == emission.slots.XmemCodeCache; }
    void SelectRootCodeCache() override { emission.SelectCodeCache(emission.slots.RootCodeCache->CurrentAddress()); }
    void SelectXmemCodeCache() override { emission.SelectCodeCache(emission.slots.XmemCodeCache->CurrentAddress()); }
    void DefineSymbol(const char* name, uint32_t address) override { fixups.DefineSymbol(name, address, kFixGlobal); }

    // ---- DataSymbolRecorder: the map file's data list and call graph ----
    void RecordDataSymbol(symbol& entry, const char* copyName) override;
    void RecordCall(const char* callee) override { mapFile.MapFileAddCall(callee); }

    // ---- RetryNeighbours: what rolls back with a statement ----
    void SetSymbolMark() override { symbols.SetMark(); }
    void RollBackSymbols() override { symbols.RollBackToMark(); }
    void LineTableSnapshot() override { StatementLines().LineTableSnapshot(); }
    void LineTableRollback() override { StatementLines().LineTableRollback(); }
    void CheckpointRomOutput() override;
    void RollbackRomOutput() override;
    void SaveStatementState() override { functions.statements.SaveStatementState(); }
    void RestoreStatementState() override { functions.statements.RestoreStatementState(); }

    // ---- FunctionSettings, DefinitionEnvironment ----
    bool PrototypeChecks() override { return links_.config.tcprot != 0; }
    bool NoBouncersInForce() override { return NoBouncers(); }
    bool TargetIsZ180() override { return !emission.IsTarvex(); }
    bool SegmentsRefused() override {
        const EnvironmentState& e = links_.environment;
        return e.CompilingBios && !e.CompileBiosFirst && !e.IsBiosLoaded;
    }
    bool PrecompileMode() override { return precompileMode_; }
    bool ReadingProgramOrModuleBody() override {
        const int16_t state = frontEnd.sources.LineSourceState;
        return state == kReadingProgram || state == kReadingLibraryBodies;
    }
    void SelectDebugMode(bool on) override { classes.SelectDebugMode(parseState.DeclaredAttributes, on); }

    // ---- LocalSymbolMap, FunctionRecords, ChainSegmentSink: the map file,
    // the program symbol map and the function chains ----
    void RecordAutoSymbol(const symbol& local, const char* function, int16_t offset, bool useIx) override {
        mapFile.MapFileAddAutoSymbol(local, function, offset, useIx);
    }
    void ClosePendingAsmLabel(uint32_t address) override {
        if (assembler.LastGlobalLabel().empty()) return;
        mapFile.MapFileSetFunctionEnd(assembler.LastGlobalLabel().c_str(), address);
        assembler.ForgetLastGlobalLabel();
    }
    void MapFileAddFunction(const char* name, uint32_t address) override {
        mapPosition_.functionStart = true;
        mapFile.MapFileAddFunction(name, address, MapEntryKind::kCFunction);
        mapPosition_.functionStart = false;
    }
    // A watch compile's frame rebuild is no function of the program.
    void AddFunctionStart(uint32_t address) override {
        if (!watchCompile_) FunctionStartList.push_back(address);
    }
    void AddFunctionRange(uint16_t line, uint16_t column, uint32_t rootEntry, uint32_t codeStart, uint32_t end,
                          uint32_t dataStart, const char* name) override {
        programSymbols.AddFunctionRange(line, column, rootEntry, codeStart, end, dataStart, name);
    }
    void AddChainSegment(const std::string& chain, uint32_t start) override { chains.AddChainSegment(chain, start); }

    // The emission caches reach the statement retry built after them.
    class RetryForwarder final : public StatementRetrySeam {
    public:
        explicit RetryForwarder(Compiler& compiler) : compiler_(compiler) {}
        bool AtSavedDepth() override { return compiler_.statementRetry.AtSavedDepth(); }
        void RestoreState() override { compiler_.statementRetry.RestoreState(); }
        [[noreturn]] void RestartStatement() override { compiler_.statementRetry.RestartStatement(); }

    private:
        Compiler& compiler_;
    };
    RetryForwarder retry_{*this};

    // The calls reach the cofunction steps built after them.
    class CofunctionStepsForwarder final : public CofunctionCallSteps {
    public:
        explicit CofunctionStepsForwarder(Compiler& compiler) : compiler_(compiler) {}
        void CheckCallPlace(object& function) override { compiler_.waitfordone.CheckCallPlace(function); }
        void TestSingleUserLock(object& function) override { compiler_.waitfordone.TestSingleUserLock(function); }
        void BeginArgumentGuard(object& function) override { compiler_.waitfordone.BeginArgumentGuard(function); }
        void EndArgumentGuard(object& function) override { compiler_.waitfordone.EndArgumentGuard(function); }
        void EmitCallFrame(object& function) override { compiler_.waitfordone.EmitCallFrame(function); }
        bool FinishCall(object& function, int pushed) override {
            return compiler_.waitfordone.FinishCall(function, pushed);
        }

    private:
        Compiler& compiler_;
    };
    CofunctionStepsForwarder cofunctionSteps_{*this};

    // A "c" line inside assembly goes to the statement compiler.
    class AsmParser final : public AsmParserServices {
    public:
        explicit AsmParser(Compiler& compiler) : compiler_(compiler) {}
        bool CompileSizeof(const char* text, std::size_t& consumed, int32_t& value) override {
            return plain_.CompileSizeof(text, consumed, value);
        }
        bool CompileCStatement(const char* cursor) override {
            return compiler_.functions.statements.CompileCStatementInAsm(cursor);
        }
        int16_t StackOffset() override { return plain_.StackOffset(); }
        int16_t ReturnValueOffset() override { return plain_.ReturnValueOffset(); }
        int16_t ComputeTypeSize(const symbol& entry) override { return plain_.ComputeTypeSize(entry); }
        bool RedefinitionAllowed() override { return plain_.RedefinitionAllowed(); }
        int ParseCharEscape(const char*& cursor) override { return plain_.ParseCharEscape(cursor); }

    private:
        Compiler& compiler_;
        NoParserServices plain_;
    };

    // Code generation's lines shown to the hooks before the assembler takes them.
    class ObservedCode final : public CodeOutput {
    public:
        ObservedCode(Compiler& compiler, CodeOutput& inner) : compiler_(compiler), inner_(inner) {}
        void EmitCodeByte(uint8_t byte) override { inner_.EmitCodeByte(byte); }
        void EmitAsmLine(const char* line) override;
        void DefineLabelHere(const char* name) override;

    private:
        Compiler& compiler_;
        CodeOutput& inner_;
    };

    // The top level's declarations and function definitions.
    class CompiledItems final : public LaterParsing {
    public:
        explicit CompiledItems(Compiler& compiler) : compiler_(compiler) {}
        bool CompileDeclarations() override { return compiler_.compilers.declarations.CompileDeclarations(true); }
        void HandleXimportDirective() override { compiler_.xdata.HandleXimportDirective(); }
        void HandlePrecompileDirective() override { compiler_.parseTimeDirectives.HandlePrecompileDirective(); }
        void ClearPrecompileFlag() override { compiler_.precompileMode_ = false; }

    private:
        Compiler& compiler_;
    };

    // ---- the map file's questions ----
    class MapPosition final : public MapRecordPosition {
    public:
        explicit MapPosition(Compiler& compiler) : compiler_(compiler) {}
        const char* CurrentFileName() override;
        bool CurrentSourceLine(int32_t& line) override;
        // While set, the line asked for is that of a function's name: the
        // reader stands at its body's brace, which may open a line of its own.
        bool functionStart = false;

    private:
        Compiler& compiler_;
    };
    MapPosition mapPosition_{*this};

    // Flushed bytes: into the memory image, and on to the output.
    class ImageOutput final : public ImageSink {
    public:
        explicit ImageOutput(Compiler& compiler) : compiler_(compiler) {}
        void EmitImageBytes(uint16_t count, ADDR24 address, const uint8_t* bytes) override;

    private:
        Compiler& compiler_;
    };
    ImageOutput imageOutput_{*this};

    // Generated lines shown to the hooks before the assembler takes them.
    class ObservedLines final : public GeneratedLineEntry {
    public:
        ObservedLines(Compiler& compiler, GeneratedLineEntry& inner) : compiler_(compiler), inner_(inner) {}
        int EmitAsmLineV(const char* format, va_list arguments) override;

    private:
        Compiler& compiler_;
        GeneratedLineEntry& inner_;
    };

    // The watch expression's steps inside the function definition.
    class WatchSteps final : public WatchDefinitions {
    public:
        explicit WatchSteps(Compiler& compiler) : compiler_(compiler) {}
        void DropCodeFromHere() override;
        void SelectMemoryLines() override;
        void ResetAutoCount() override;
        void EnterWatchRegion() override;

    private:
        Compiler& compiler_;
    };

    CompilerLinks links_;
    CompileHooks defaultHooks_;
    LateAsmTokenizer asmTokens_{assembler};  // the front end's reader is made before the assembler
    BiosSymbolsUnlessKilled biosSymbols_{frontEnd, programSymbols};
    CompilePredefinedSources predefinedSources_{links_.environment, emission, mainFile};
    NoLineTable noLines_;
    bool watchCompile_ = false;
    std::string watchExecutionFile_;
    CompileHooks& hooks_;
    std::unique_ptr<std::istream> program_;
    bool tablesAllocated_ = false;
    // Set by "#precompile" until the top level ends: definitions mark their
    // symbols precompiled.
    bool precompileMode_ = false;
    bool listingFailed_ = false;
    uint32_t symbolCount_ = SymbolTables::kDefaultSymbols;

public:
    // ---- the front end ----
    CompilerFrontEnd frontEnd;
    ExpandedLineAccess expandedLine{frontEnd};  // the line the parser reads

    // ---- symbols ----
    AsmSymbolServices symbolServices{frontEnd.reporter, frontEnd.scan, frontEnd.diagnostics};
    SymbolTables symbols{symbolServices, symbolServices, CharClassMasks(frontEnd.scan.CharClassTable)};
    FunctionContext function;
    TagTables tags{function.scopeLevel};

    // ---- emission, the fixups and the assembler ----
    AssemblerPadding padding{assembler};
    AssemblerLineEntry assemblerEntry{assembler, frontEnd.diagnostics};
    ObservedLines generatedLines{*this, assemblerEntry};
    FixupOpcodeHook opcodeHook{fixups};
    CurrentConfigurationSeam configuration;
    EmissionContext emission{{.reporter = frontEnd.reporter, .scan = frontEnd.scan, .image = imageOutput_,
                              .target = image, .lines = generatedLines, .opcodeHook = opcodeHook, .retry = retry_,
                              .padding = padding, .memory = configuration}};
    MemoryImage image{emission.window, MemoryImage::WriteLog::None};
    AddressDirectories directories{emission};
    GlobalRoutineSymbols routines{symbols};
    FixupTables fixups{emission, directories, frontEnd.diagnostics, frontEnd.reporter, *this};
    StubsAndLiterals stubs{emission, fixups, *this};
    EmissionAsmHost host{emission, fixups, directories};
    AsmParser asmParser{*this};
    PlainControlTransfer transfer{host, host};
    Assembler assembler{{.scan = frontEnd.scan, .diagnostics = frontEnd.diagnostics, .reporter = frontEnd.reporter,
                         .symbols = symbols, .tags = tags, .macros = frontEnd.macros, .emission = host,
                         .fixups = host, .transfer = transfer, .parser = asmParser, .driver = *this}};
    CacheEmissionServices emissionServices{emission, fixups, stubs, transfer};
    NoMapNameMasking mapMasking_;
    OperandMapTypeText mapTypes_{compilers.types};  // the operand records are made with the parser below
    MapFile mapFile{emission.window, mapPosition_, mapMasking_, mapTypes_};
    StatementRetry statementRetry{emission,
                                  fixups,
                                  frontEnd.reporter,
                                  *this,
                                  {.scan = frontEnd.scan, .reader = frontEnd.reader, .sources = frontEnd.sources,
                                   .conditions = frontEnd.conditions, .blocks = frontEnd.blocks,
                                   .expander = frontEnd.expander, .services = *this}};
    RetryStatementEmission retryEmission{statementRetry, emission};

    // ---- code generation's processor choice and BIOS switch ----
    TargetSelection selection{emission, frontEnd.macros, *this};
    BiosCodeSwitch biosSwitch{emission, frontEnd.macros};
    MemoryMap memoryMap;
    DispatchNumbers numbers{frontEnd.dispatch};

    class Target final : public CodeGenDirectiveTarget {
    public:
        explicit Target(Compiler& compiler);
        void SetVariableOrigin(uint32_t address) override;
        JumpFixup EmitJump(uint32_t target, uint8_t opcode, bool keepAf) override;

    private:
        Compiler& compiler_;
    };
    Target target{*this};

    // ---- the parser ----
    ParseState parseState;
    ParseUtilities util{{.scan = frontEnd.scan, .cursor = frontEnd.preprocessorScan, .blocks = frontEnd.blocks,
                         .reporter = frontEnd.reporter, .diagnostics = frontEnd.diagnostics, .state = parseState,
                         .marks = *this, .line = expandedLine}};
    MemoryClasses classes{{.state = parseState, .util = util, .reporter = frontEnd.reporter,
                           .numbers = expandedLine, .emission = *this, .environment = links_.environment}};
    // The BIOS symbol table (with the program symbol map around it).
    ParserProgramSymbolSources programSymbolSources{parseState, symbols};
    ProgramSymbolMap programSymbols{emission.window, programSymbolSources, symbolServices};
    AssemblerCodeOutput assemblerOutput{assembler, host};
    ObservedCode codeOutput{*this, assemblerOutput};
    SettingsFileTypeChecks typeChecks_{links_.config};
    ParserCompilers compilers{{.scan = frontEnd.scan, .cursor = frontEnd.preprocessorScan, .blocks = frontEnd.blocks,
                               .reporter = frontEnd.reporter, .diagnostics = frontEnd.diagnostics, .symbols = symbols,
                               .tags = tags, .routines = routines, .emission = emission, .fixups = fixups,
                               .directories = directories, .stubs = stubs, .output = codeOutput, .switches = *this,
                               .bios = biosSymbols_, .checks = typeChecks_, .settings = links_.settings,
                               .parse = parseState, .util = util, .function = function, .records = *this,
                               .context = *this, .declarationServices = *this, .storage = *this, .recorder = *this,
                               .waits = *this,
                               .reading = ReadingParts{.scan = frontEnd.scan, .reader = frontEnd.reader,
                                                       .sources = frontEnd.sources, .conditions = frontEnd.conditions,
                                                       .blocks = frontEnd.blocks, .expander = frontEnd.expander,
                                                       .services = *this},
                               .cofunctionSteps = cofunctionSteps_}};
    XdataPlacement xdataPlacement;
    XdataCompiler xdata{{.scan = frontEnd.scan, .cursor = frontEnd.preprocessorScan, .util = util,
                         .reporter = frontEnd.reporter, .symbols = symbols, .literals = compilers.literals,
                         .constants = compilers.constants, .types = compilers.types, .emission = emission,
                         .fixups = fixups, .stubs = stubs, .bios = biosSymbols_, .macros = frontEnd.macros,
                         .programDirectory = links_.programDirectory},
                        xdataPlacement};
    CompiledItems later{*this};
    ParseTimeDirectives parseTimeDirectives{
        {.scan = frontEnd.scan, .cursor = frontEnd.preprocessorScan, .reporter = frontEnd.reporter,
         .symbols = symbols, .status = frontEnd.status, .driver = *this, .services = *this}};
    TextDirectives textDirectives{{.scan = frontEnd.scan, .macros = frontEnd.preprocessorDirectives,
                                   .reporter = frontEnd.reporter, .strings = compilers.literals.Bodies(),
                                   .sources = frontEnd.sources, .driver = *this}};
    ParserDirectiveHandlers parserHooks{parseState, classes, compilers.directiveExpressions, parseTimeDirectives,
                                        textDirectives};
    TopLevelCompiler topLevel{{.state = parseState, .util = util, .classes = classes, .reporter = frontEnd.reporter,
                               .scan = frontEnd.scan, .sources = *this, .macros = frontEnd.macros, .emission = *this,
                               .assembler = *this, .later = later, .environment = links_.environment,
                               .board = links_.board, .biosEndJump = frontEnd.dispatch.BiosEndJump}};
    WatchSteps watchSeams{*this};
    FunctionCompilers functions{{.compilers = compilers, .scan = frontEnd.scan, .cursor = frontEnd.preprocessorScan,
                                 .util = util, .reporter = frontEnd.reporter, .diagnostics = frontEnd.diagnostics,
                                 .symbols = symbols, .tags = tags, .parse = parseState, .function = function,
                                 .emission = emission, .fixups = fixups, .directories = directories, .stubs = stubs,
                                 .retry = retryEmission, .marks = *this, .sources = *this, .topLevel = topLevel,
                                 .storage = *this, .settings = *this, .map = *this, .records = *this,
                                 .environment = *this, .chains = *this, .watch = watchSeams}};
    WaitfordoneCompiler waitfordone{{.scan = frontEnd.scan, .cursor = frontEnd.preprocessorScan, .util = util,
                                     .reporter = frontEnd.reporter, .symbols = symbols,
                                     .expressions = compilers.expressions, .mover = compilers.mover,
                                     .transfers = compilers.transfers, .converter = compilers.converter,
                                     .patches = compilers.transferServices, .storage = *this,
                                     .calls = compilers.calls, .state = compilers.cofunctionCalls, .costate = *this}};

    // ---- function chains, assembled into root code when the top level ends ----
    CodeWriter chainWriter{compilers.codegenLinks};
    // The "_GLOBAL_INIT" chain ends with the costatements' function-block table.
    CacheChainServices chainServices{{.emission = emission, .fixups = fixups, .transfers = compilers.transfers,
                                      .switches = *this, .driver = *this, .funcblk = functions.costate}};
    FunctionChains chains{chainWriter, chainServices, symbols, frontEnd.reporter};
};
