// The parts the compiler is composed of where its pieces ask something of
// the rest of the compile: each answers one role, is made with the objects
// it reads, and holds only references. The compiler makes them beside the
// objects they serve; a part may be made before an object it reads, so it
// keeps the object's own type and reaches it only while a run compiles.
#pragma once
#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cc_asm.h"
#include "cc_asmhost.h"
#include "cc_cgemit.h"
#include "cc_chains.h"
#include "cc_config.h"
#include "cc_emit.h"
#include "cc_frontend.h"
#include "cc_functions.h"
#include "cc_mapfile.h"
#include "cc_parsedirect.h"
#include "cc_sourceeditors.h"
#include "cc_memclass.h"
#include "cc_parsehooks.h"
#include "cc_parser.h"
#include "cc_progsym.h"
#include "cc_reloc.h"
#include "cc_retry.h"
#include "cc_stubs.h"
#include "cc_target.h"
#include "cc_waitfordone.h"
#include "cc_xdata.h"

class Compiler;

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

// What one compile is given besides the settings: the main file, the
// outputs it writes, and the open editor that shows the main file.
struct CompileInput {
    std::string mainFile;
    uint8_t outputFileFlags = 0;  // OutputFileFlags: kOutputFlashLayout and the rest
    // Null: the main file is read from the disk.
    SourceEditBuffer* editor = nullptr;
};

// What the running compile is doing, as several parts ask it.
struct CompileRunFlags {
    // A watch expression is compiled: the line table and the function list
    // are left alone.
    bool watchCompile = false;
    // Set by "#precompile" until the top level ends: definitions mark their
    // symbols precompiled.
    bool precompileMode = false;
};

// The main program's own text is being read (not a library, not the BIOS's
// prologue).
inline bool MainProgramBeingRead(const LineSources& sources) {
    return sources.LineSourceState == kReadingProgram && sources.CurrentSourceFile.mainProgram;
}

// The statement line table as the compile feeds it: the product's table,
// left alone while a watch expression compiles.
class WatchSilencedLineTable final : public CompileLineTable {
public:
    WatchSilencedLineTable(CompileLineTable& table, const CompileRunFlags& run) : table_(table), run_(run) {}
    void LineTableReset() override { Current().LineTableReset(); }
    void LineTableBeginSource(const std::string& file, int line, int column, uint32_t address) override {
        Current().LineTableBeginSource(file, line, column, address);
    }
    void LineTableEndSource(int line, int column, uint32_t address) override {
        Current().LineTableEndSource(line, column, address);
    }
    void LineTableAddStatement(const std::string& file, uint16_t line, uint16_t column, uint32_t address) override {
        Current().LineTableAddStatement(file, line, column, address);
    }
    void LineTableWrite(std::ostream& out) override { Current().LineTableWrite(out); }
    std::size_t LineTableCount() override { return Current().LineTableCount(); }
    void CutLineTable(std::size_t count) override { Current().CutLineTable(count); }
    void LineTableSnapshot() override { Current().LineTableSnapshot(); }
    void LineTableRollback() override { Current().LineTableRollback(); }

private:
    CompileLineTable& Current() { return run_.watchCompile ? static_cast<CompileLineTable&>(none_) : table_; }

    CompileLineTable& table_;
    const CompileRunFlags& run_;
    NoLineTable none_;
};

// The function being compiled as its expressions see it: its frame, its
// checks, and where a checked store looks its page up.
class CompiledFunctionContext final : public ExpressionContext {
public:
    CompiledFunctionContext(FunctionContext& function, ParseState& parse, const CompilerSettings& config,
                            const EnvironmentState& environment, EmissionContext& emission,
                            CompilerFrontEnd& frontEnd, const ADDR24& pageMapAddress)
        : function_(function), parse_(parse), config_(config), environment_(environment), emission_(emission),
          frontEnd_(frontEnd), pageMapAddress_(pageMapAddress) {}
    bool SegmentMode() override { return function_.segmentMode; }
    bool InSliceBody() override { return parse_.costate.SliceFlag != 0; }
    bool ReadingMemoryLines() override { return function_.memoryLines; }
    bool PointerTypeChecks() override { return config_.tcptr != 0; }
    bool WriteChecksWanted() override {
        return AttributesCheckStores(parse_.FunctionAttributes) && environment_.IncludeBiosFlag != 0;
    }
    // The page map: on the Tarvex in the BIOS's first xmem code region, on
    // the Z180 taken from the root variables.
    ADDR24 WriteCheckTable() override {
        return emission_.IsTarvex() ? frontEnd_.dispatch.StartupTableAddress : pageMapAddress_;
    }
    int16_t FrameBase() override { return function_.frameBase; }
    void SetFrameBase(int16_t value) override { function_.frameBase = value; }

private:
    FunctionContext& function_;
    ParseState& parse_;
    const CompilerSettings& config_;
    const EnvironmentState& environment_;
    EmissionContext& emission_;
    CompilerFrontEnd& frontEnd_;
    const ADDR24& pageMapAddress_;
};

// "waitfordone" as the expressions reach it, and the costatement around it
// as the waitfordone compiler asks about it.
class WaitfordoneServices final : public CofunctionWaits, public CostateWaitServices {
public:
    WaitfordoneServices(WaitfordoneCompiler& waitfordone, ParseState& parse, FunctionContext& function,
                        FunctionCompilers& functions)
        : waitfordone_(waitfordone), parse_(parse), function_(function), functions_(functions) {}
    void CompileWaitfordone(object& result, int firstOnly) override {
        waitfordone_.CompileWaitfordone(result, firstOnly);
    }
    bool HasCostateContext() override { return parse_.costate.CurrentContext != nullptr; }
    bool InSliceBody() override { return parse_.costate.SliceFlag != 0; }
    bool InEverytime() override { return function_.inEverytime; }
    void LoadCostateDataAddress() override { functions_.costate.LoadCostateDataAddress(); }
    void EmitYieldGiveUp() override { functions_.costate.GiveUpProcessor("waitfordone"); }

private:
    WaitfordoneCompiler& waitfordone_;
    ParseState& parse_;
    FunctionContext& function_;
    FunctionCompilers& functions_;
};

// Where static data and constants go: the emission caches and the fixups.
class CacheStaticStorage final : public StaticStorage {
public:
    CacheStaticStorage(EmissionContext& emission, FixupTables& fixups) : emission_(emission), fixups_(fixups) {}
    uint32_t ConstantsAddress() override { return emission_.slots.ConstantsDestination->CurrentAddress(); }
    uint32_t ReserveRootVariableSpace(int32_t size) override { return emission_.ReserveRootVariableSpace(size); }
    bool XmemCodeCacheCurrent() override {
        return emission_.slots.CurrentCodeCache == emission_.slots.XmemCodeCache;
    }
    void SelectRootCodeCache() override {
        emission_.SelectCodeCache(emission_.slots.RootCodeCache->CurrentAddress());
    }
    void SelectXmemCodeCache() override {
        emission_.SelectCodeCache(emission_.slots.XmemCodeCache->CurrentAddress());
    }
    void DefineSymbol(const char* name, uint32_t address) override { fixups_.DefineSymbol(name, address, kFixGlobal); }

private:
    EmissionContext& emission_;
    FixupTables& fixups_;
};

// What a declaration hands on: xdata, memory classes, function definitions,
// and the warnings that depend on what is being read.
class DeclarationHandOver final : public DeclarationServices {
public:
    DeclarationHandOver(XdataCompiler& xdata, MemoryClasses& classes, FunctionCompilers& functions,
                        EmissionContext& emission, const FrontEndSettings& settings,
                        const EnvironmentState& environment, CompilerFrontEnd& frontEnd)
        : xdata_(xdata), classes_(classes), functions_(functions), emission_(emission), settings_(settings),
          environment_(environment), frontEnd_(frontEnd) {}
    bool CompileXdataDeclaration() override { return xdata_.CompileXdataDeclaration(); }
    void SelectDebugMode(DeclarationAttributes& attributes, bool on) override {
        classes_.SelectDebugMode(attributes, on);
    }
    bool ParseDeclarationMemoryClass() override { return classes_.ParseDeclarationMemoryClass(); }
    int CompileFunctionDefinition(int form, int32_t baseType, uint16_t storageClass, uint16_t memoryClass) override {
        return functions_.definitions.CompileFunctionDefinition(form, baseType, storageClass, memoryClass);
    }
    bool TargetIsZ180() const override { return !emission_.IsTarvex(); }
    bool WarnMissingStorageClass() const override {
        return settings_.StorageClassWarning != 0 &&
               (environment_.CompilingBios || !MainProgramBeingRead(frontEnd_.sources));
    }

private:
    XdataCompiler& xdata_;
    MemoryClasses& classes_;
    FunctionCompilers& functions_;
    EmissionContext& emission_;
    const FrontEndSettings& settings_;
    const EnvironmentState& environment_;
    CompilerFrontEnd& frontEnd_;
};

// The settings and the state a function definition is compiled under.
class DefinitionSettings final : public FunctionSettings, public DefinitionEnvironment {
public:
    DefinitionSettings(const CompilerSettings& config, const FrontEndSettings& settings, EmissionContext& emission,
                       const EnvironmentState& environment, const CompileRunFlags& run, CompilerFrontEnd& frontEnd,
                       MemoryClasses& classes, ParseState& parse)
        : config_(config), settings_(settings), emission_(emission), environment_(environment), run_(run),
          frontEnd_(frontEnd), classes_(classes), parse_(parse) {}
    bool PrototypeChecks() override { return config_.tcprot != 0; }
    bool PointerTypeChecks() override { return config_.tcptr != 0; }
    // The setting, which only the Tarvex knows.
    bool NoBouncersInForce() override { return settings_.NoBouncers && emission_.IsTarvex(); }
    bool TargetIsZ180() override { return !emission_.IsTarvex(); }
    bool SegmentsRefused() override {
        return environment_.CompilingBios && !environment_.CompileBiosFirst && !environment_.IsBiosLoaded;
    }
    bool PrecompileMode() override { return run_.precompileMode; }
    bool ReadingProgramOrModuleBody() override {
        const int16_t state = frontEnd_.sources.LineSourceState;
        return state == kReadingProgram || state == kReadingLibraryBodies;
    }
    void SelectDebugMode(bool on) override { classes_.SelectDebugMode(parse_.DeclaredAttributes, on); }

private:
    const CompilerSettings& config_;
    const FrontEndSettings& settings_;
    EmissionContext& emission_;
    const EnvironmentState& environment_;
    const CompileRunFlags& run_;
    CompilerFrontEnd& frontEnd_;
    MemoryClasses& classes_;
    ParseState& parse_;
};

// The map file's position questions: the file and line a record is made at.
class CompileMapPosition final : public MapRecordPosition {
public:
    explicit CompileMapPosition(CompilerFrontEnd& frontEnd) : frontEnd_(frontEnd) {}
    const char* CurrentFileName() override;
    bool CurrentSourceLine(int32_t& line) override;
    // While set, the line asked for is that of a function's name: the
    // reader stands at its body's brace, which may open a line of its own.
    bool functionStart = false;

private:
    CompilerFrontEnd& frontEnd_;
};

// What the compile records of the program beside its code: the map file's
// lists and call graph, the program symbol map's function ranges, the code
// start of every function and the function chains' segments.
class ProgramRecords final : public DataSymbolRecorder,
                             public LocalSymbolMap,
                             public FunctionRecords,
                             public ChainSegmentSink {
public:
    ProgramRecords(MapFile& map, CompileMapPosition& position, FunctionContext& function, Assembler& assembler,
                   ProgramSymbolMap& programSymbols, FunctionChains& chains, std::vector<ADDR24>& functionStarts,
                   const CompileRunFlags& run)
        : map_(map), position_(position), function_(function), assembler_(assembler),
          programSymbols_(programSymbols), chains_(chains), functionStarts_(functionStarts), run_(run) {}

    // ---- DataSymbolRecorder ----
    void RecordDataSymbol(symbol& entry, const char* copyName) override;
    void RecordCall(const char* callee) override { map_.MapFileAddCall(callee); }

    // ---- LocalSymbolMap ----
    void RecordAutoSymbol(const symbol& local, const char* function, int16_t offset, bool useIx) override {
        map_.MapFileAddAutoSymbol(local, function, offset, useIx);
    }
    void ClosePendingAsmLabel(uint32_t address) override;

    // ---- FunctionRecords ----
    void MapFileAddFunction(const char* name, uint32_t address) override;
    void MapFileSetFunctionEnd(const char* name, uint32_t endAddress) override {
        map_.MapFileSetFunctionEnd(name, endAddress);
    }
    // A watch compile's frame rebuild is no function of the program.
    void AddFunctionStart(uint32_t address) override {
        if (!run_.watchCompile) functionStarts_.push_back(address);
    }
    void AddFunctionRange(uint16_t line, uint16_t column, uint32_t rootEntry, uint32_t codeStart, uint32_t end,
                          uint32_t dataStart, const char* name) override {
        programSymbols_.AddFunctionRange(line, column, rootEntry, codeStart, end, dataStart, name);
    }

    // ---- ChainSegmentSink ----
    void AddChainSegment(const std::string& chain, uint32_t start) override { chains_.AddChainSegment(chain, start); }

private:
    MapFile& map_;
    CompileMapPosition& position_;
    FunctionContext& function_;
    Assembler& assembler_;
    ProgramSymbolMap& programSymbols_;
    FunctionChains& chains_;
    std::vector<ADDR24>& functionStarts_;
    const CompileRunFlags& run_;
};

// What rolls back with a statement compiled again or a dropped code trial:
// the symbols, the line table, the listing and the generated lines, and the
// statement compiler's own state.
class StatementRollback final : public RetryNeighbours, public TrialRecords {
public:
    // The driver is optional: a compile without one writes no listing.
    StatementRollback(SymbolTables& symbols, CompileLineTable& lines, CompileDriverServices* driver,
                      CompileHooks& hooks, FunctionCompilers& functions)
        : symbols_(symbols), lines_(lines), driver_(driver), hooks_(hooks), functions_(functions) {}

    // ---- RetryNeighbours ----
    void SetSymbolMark() override { symbols_.SetMark(); }
    void RollBackSymbols() override { symbols_.RollBackToMark(); }
    void LineTableSnapshot() override { lines_.LineTableSnapshot(); }
    void LineTableRollback() override { lines_.LineTableRollback(); }
    void CheckpointRomOutput() override;
    void RollbackRomOutput() override;
    void SaveStatementState() override { functions_.statements.SaveStatementState(); }
    void RestoreStatementState() override { functions_.statements.RestoreStatementState(); }

    // ---- TrialRecords ----
    std::size_t LineTableCount() override { return lines_.LineTableCount(); }
    void CutLineTable(std::size_t count) override { lines_.CutLineTable(count); }
    std::size_t ListingLineCount() override { return hooks_.GeneratedLineCount(); }
    void CutListingLines(std::size_t count) override { hooks_.CutGeneratedLines(count); }

private:
    SymbolTables& symbols_;
    CompileLineTable& lines_;
    CompileDriverServices* driver_;
    CompileHooks& hooks_;
    FunctionCompilers& functions_;
};

// A statement's mark in the code and in the line table.
class StatementMarks final : public StatementMarkTarget {
public:
    StatementMarks(GeneratedLineEntry& lines, CompileLineTable& table, EmissionContext& emission)
        : lines_(lines), table_(table), emission_(emission) {}
    uint32_t CurrentCodeAddress() override { return emission_.CurrentCodeAddress(); }
    void EmitNop() override { lines_.EmitAsmLine("%s", "nop"); }
    void EmitDebugRestart() override { lines_.EmitAsmLine("%s", "rst 0x28"); }
    void LineTableAddStatement(const std::string& file, uint16_t line, uint16_t column, uint32_t address) override {
        table_.LineTableAddStatement(file, line, column, address);
    }

private:
    GeneratedLineEntry& lines_;
    CompileLineTable& table_;
    EmissionContext& emission_;
};

// An assembly line at the scan cursor, assembled for the parser; the cursor
// moves on when the block goes on.
class ScanLineAssembler final : public StatementAssembler {
public:
    ScanLineAssembler(Assembler& assembler, CompilerFrontEnd& frontEnd) : assembler_(assembler), frontEnd_(frontEnd) {}
    bool AssembleLine(bool debug) override;

private:
    Assembler& assembler_;
    CompilerFrontEnd& frontEnd_;
};

// The processor choice as the assembler follows it.
class AssemblerInstructionSet final : public TargetTableHooks {
public:
    explicit AssemblerInstructionSet(Assembler& assembler) : assembler_(assembler) {}
    void SelectInstructionSet(int cpuWord) override { assembler_.SelectInstructionSet(cpuWord); }

private:
    Assembler& assembler_;
};

// The switches code generation and the function chains read: the
// processor, the "No Bouncers" setting (Tarvex only) and the data waits.
class TargetSwitches final : public CompileSwitches {
public:
    TargetSwitches(const FrontEndSettings& settings, EmissionContext& emission, CompilerFrontEnd& frontEnd)
        : settings_(settings), emission_(emission), frontEnd_(frontEnd) {}
    bool TargetIsTarvex() override { return emission_.IsTarvex(); }
    bool NoBouncers() override { return settings_.NoBouncers && emission_.IsTarvex(); }
    bool DataWaitsUsed() override { return frontEnd_.dispatch.DataWaitsUsed != 0; }

private:
    const FrontEndSettings& settings_;
    EmissionContext& emission_;
    CompilerFrontEnd& frontEnd_;
};

// What the fixups and the stubs ask of the rest of the compile.
class FixupQuestions final : public FixupNeighbours {
public:
    FixupQuestions(const FrontEndSettings& settings, EmissionContext& emission, GlobalRoutineSymbols& routines,
                   CompilerFrontEnd& frontEnd, ParserCompilers& compilers)
        : settings_(settings), emission_(emission), routines_(routines), frontEnd_(frontEnd), compilers_(compilers) {}
    bool NoBouncers() override { return settings_.NoBouncers && emission_.IsTarvex(); }
    symbol* LookupGlobalSymbol(const char* name) override { return routines_.LookupGlobalSymbol(name); }
    bool ReadingProgramSource() override { return frontEnd_.sources.LineSourceState == kReadingProgram; }
    bool FindLibraryDeclaration(const char*, LibraryDeclaration&) override { return false; }
    // A jump to extended memory is emitted again in its far form by code generation.
    void PatchFarJump(const JumpFixup& jump, ADDR24 target, uint16_t) override {
        compilers_.transfers.PatchJump(jump, target);
    }
    void CodeReachableAt(ADDR24 address) override { compilers_.mover.CodeReachableAt(address); }

private:
    const FrontEndSettings& settings_;
    EmissionContext& emission_;
    GlobalRoutineSymbols& routines_;
    CompilerFrontEnd& frontEnd_;
    ParserCompilers& compilers_;
};

// What the inline assembler asks of the compile: BIOS symbols, the map's
// functions and calls, the line table, the file being read.
class AssemblerDriverAnswers final : public AsmDriverServices {
public:
    AssemblerDriverAnswers(BiosSymbolLookup& biosSymbols, MapFile& map, CompileLineTable& lines,
                           CompilerFrontEnd& frontEnd)
        : biosSymbols_(biosSymbols), map_(map), lines_(lines), frontEnd_(frontEnd) {}
    int32_t LookupBiosSymbol(const char* name, int32_t defaultValue) override {
        return biosSymbols_.LookupBiosSymbol(name, defaultValue);
    }
    void MapFileAddFunction(const char* name, uint32_t address, bool label) override {
        map_.MapFileAddFunction(name, address, label ? MapEntryKind::kAssemblyLabel : MapEntryKind::kCFunction);
    }
    void MapFileSetFunctionEnd(const char* name, uint32_t endAddress) override {
        map_.MapFileSetFunctionEnd(name, endAddress);
    }
    void MapFileAddCall(const char* name) override { map_.MapFileAddCall(name); }
    void LineTableAddStatement(uint16_t line, uint16_t column, uint32_t address) override {
        lines_.LineTableAddStatement(frontEnd_.diagnostics.GetDiagnosticFileName(), line, column, address);
    }
    bool DataWaitsUsed() override { return frontEnd_.dispatch.DataWaitsUsed != 0; }
    std::string CurrentFileName() override { return frontEnd_.diagnostics.GetDiagnosticFileName(); }

private:
    BiosSymbolLookup& biosSymbols_;
    MapFile& map_;
    CompileLineTable& lines_;
    CompilerFrontEnd& frontEnd_;
};

// The reading of the sources as the top level and the statements drive it:
// lines, directives, libraries, blocks, the symbol space, the project's
// macros.
class ParseSourceControl final : public ParseSources {
public:
    // The program stream is the compiler's: it is opened for each run.
    ParseSourceControl(CompilerFrontEnd& frontEnd, SymbolTables& symbols,
                       const std::map<std::string, std::string>& projectDefines,
                       std::unique_ptr<std::istream>& program)
        : frontEnd_(frontEnd), symbols_(symbols), projectDefines_(projectDefines), program_(program) {}
    bool EndOfSource() override { return frontEnd_.scan.EndOfInput != 0; }
    void ReadActiveLine() override { frontEnd_.reader.AdvanceLine(); }
    void ProcessDirectives() override { frontEnd_.dispatch.ProcessDirectives(); }
    void DiscardLine() override { frontEnd_.scan.DiscardLine(); }
    void LinkPendingLibraries(bool force) override { frontEnd_.sources.LinkPendingLibraries(force); }
    bool LinkLibrariesAgain() override { return frontEnd_.sources.LinkLibrariesAgain(); }
    void RewindToLastProgramLine() override;
    bool ReadingMainProgram() override { return MainProgramBeingRead(frontEnd_.sources); }
    void SplitSymbolSpace() override { symbols_.SplitSymbolSpace(); }
    void ClearLocalSymbols() override { symbols_.ClearLocalSymbols(); }
    void ReportUnclosedBlocks() override { frontEnd_.blocks.ReportUnclosedBlocks(); }
    void TrackBlock(int16_t type, int32_t line, int32_t column) override {
        frontEnd_.blocks.TrackBlock(type, line, column);
    }
    void ApplyProjectDefines() override {
        for (const auto& [name, text] : projectDefines_) frontEnd_.macros.DefineMacro(name.c_str(), text.c_str());
    }

private:
    CompilerFrontEnd& frontEnd_;
    SymbolTables& symbols_;
    const std::map<std::string, std::string>& projectDefines_;
    std::unique_ptr<std::istream>& program_;
};

// The emission as the parser's top level and declarations drive it: the
// caches, the common area, the pending stubs, the function chains.
class ParseCodeEmission final : public ParseEmission {
public:
    // The common area: the memory map's data top and the setting "free".
    struct CommonArea {
        const uint16_t& dataTop;
        const uint16_t& freeSize;
    };
    ParseCodeEmission(EmissionContext& emission, BiosCodeSwitch& biosSwitch, CacheEmissionServices& services,
                      StubsAndLiterals& stubs, FixupTables& fixups, CommonArea common, FunctionChains& chains,
                      SymbolTables& symbols, MapFile& map)
        : emission_(emission), biosSwitch_(biosSwitch), services_(services), stubs_(stubs), fixups_(fixups),
          common_(common), chains_(chains), symbols_(symbols), map_(map) {}
    bool BiosCodeMode() override { return biosSwitch_.BiosCodeMode != 0; }
    uint32_t RootCodeAddress() override { return emission_.slots.RootCodeCache->CurrentAddress(); }
    int32_t RootCodeRegionSize() override {
        const OriginDirective* region = emission_.slots.RootCodeCache->Region();
        return region ? region->size : 0;
    }
    uint32_t XmemCodeAddress() override { return emission_.slots.XmemCodeCache->CurrentAddress(); }
    void SelectCodeCache(uint32_t address) override { emission_.SelectCodeCache(address); }
    void CrossXmemPageIfAtEnd() override { emission_.slots.XmemCodeCache->CrossPage(0, false); }
    void SwitchDebugXmemCache(bool debug) override { emission_.SwitchDebugXmemCache(debug); }
    uint32_t RootVariableAddress() override { return emission_.slots.RootVarCache->CurrentAddress(); }
    void SetRootVariableAddress(uint32_t address) override { services_.SetRootVariableAddress(address); }
    uint32_t DataTopAddress() override { return emission_.Regions().RootAddressToAddr24(common_.dataTop); }
    uint16_t CommonAreaBottom() override {
        return static_cast<uint16_t>(common_.dataTop - common_.freeSize + 1);
    }
    void FlushPendingStubsAndStrings(int) override { stubs_.FlushPendingStubsAndStrings(); }
    void CloseLocalFixupScope() override { fixups_.CloseFixupScope(1); }
    void ForgetConditionFlags() override { stubs_.ForgetConditionFlags(); }
    void PatchJump(const JumpFixup& jump, uint32_t target) override { fixups_.PatchJump(jump, target); }
    uint32_t CurrentCodeAddress() override { return emission_.CurrentCodeAddress(); }
    void EmitFunctionChains() override;

private:
    EmissionContext& emission_;
    BiosCodeSwitch& biosSwitch_;
    CacheEmissionServices& services_;
    StubsAndLiterals& stubs_;
    FixupTables& fixups_;
    CommonArea common_;
    FunctionChains& chains_;
    SymbolTables& symbols_;
    MapFile& map_;
};

// What a compile's directives leave for the compiler's owner.
struct DirectiveRecord {
    uint32_t RootVariableStart = 0;
    // The BIOS reload flag (the entry points read and set it too).
    bool BiosReloadNeeded = false;
    // The libraries the BIOS names with "#use", upper-cased, each once.
    std::vector<std::string> biosLibraries;
};

// The compile's environment as the directives read and change it: the BIOS
// flags, the settings a directive sets, the chains, the BIOS symbols and the
// run-time routines the parser's directives name.
class CompileDirectiveAnswers final : public DirectiveDriver, public ParseDirectiveServices {
public:
    struct Parts {
        ProgramSymbolMap& programSymbols;
        FunctionChains& chains;
        FixupTables& fixups;
        ParserCompilers& compilers;
    };
    CompileDirectiveAnswers(EnvironmentState& environment, CompilerSettings& config, const CompileInput& input,
                            CompileRunFlags& run, DirectiveRecord& record, const Parts& parts)
        : environment_(environment), config_(config), input_(input), run_(run), record_(record), parts_(parts) {}

    // ---- DirectiveDriver ----
    bool CompilingBios() override { return environment_.CompilingBios; }
    bool TargetlessBuildActive() override { return environment_.TargetlessBuildActive; }
    bool CompileBiosFirst() override { return environment_.CompileBiosFirst; }
    bool IncludeBiosActive() override { return environment_.IncludeBiosFlag != 0; }
    uint8_t OutputFileFlags() override { return input_.outputFileFlags; }
    void SetRamsSetting(uint16_t page) override { config_.rams = static_cast<int16_t>(page); }
    void SetRootVariableStart(uint32_t address) override { record_.RootVariableStart = address; }
    void ResetProgramSymbols() override {}
    void ClearBiosMarkerFlag() override {}
    void SetBiosLoaded(bool loaded) override { environment_.IsBiosLoaded = loaded; }
    void SetBiosReloadNeeded(bool needed) override { record_.BiosReloadNeeded = needed; }
    std::vector<std::string>& BiosLibraryList() override { return record_.biosLibraries; }

    // ---- ParseDirectiveServices ----
    bool BiosLoaded() override { return environment_.IsBiosLoaded; }
    void KillBiosSymbol(const char* name) override { parts_.programSymbols.KillBiosSymbol(name); }
    void DeclareFunctionChain(const std::string& chain) override { parts_.chains.DeclareFunctionChain(chain); }
    void AddChainFunction(const std::string& chain, const std::string& function) override {
        parts_.chains.AddChainFunction(chain, function);
    }
    void SetPrecompileFlag() override { run_.precompileMode = true; }
    void RequestRoutine(const char* name) override;
    void ClearLastReference() override { parts_.fixups.ForgetOpcodeHook(); }

private:
    EnvironmentState& environment_;
    CompilerSettings& config_;
    const CompileInput& input_;
    CompileRunFlags& run_;
    DirectiveRecord& record_;
    Parts parts_;
};

// The line sources' questions to the compile: the main file and its stream,
// the code attributes a source keeps, the line table, the editors a source
// is read from, and the libraries a BIOS compile uses.
class CompileLineSources final : public LineSourceServices {
public:
    struct Parts {
        ParserDirectiveHandlers& attributes;
        CompileLineTable& lines;
        EmissionContext& emission;
        EditorLinesLookup& editors;
    };
    // The program stream and the watch compile's execution file are the
    // compiler's, set for each run.
    CompileLineSources(const EnvironmentState& environment, const CompileInput& input,
                       std::unique_ptr<std::istream>& program, const std::string& executionFile,
                       std::vector<std::string>& biosLibraries, const Parts& parts)
        : environment_(environment), input_(input), program_(program), executionFile_(executionFile),
          biosLibraries_(biosLibraries), parts_(parts) {}
    bool CompilingBios() override { return environment_.CompilingBios; }
    uint8_t OutputFileFlags() override { return input_.outputFileFlags; }
    std::string MainFileName() override { return input_.mainFile; }
    std::istream* ProgramStream() override { return program_.get(); }
    uint32_t SaveCodeAttributes() override { return parts_.attributes.SaveCodeAttributes(); }
    void RestoreCodeAttributes(uint32_t saved) override { parts_.attributes.RestoreCodeAttributes(saved); }
    void ClearCodeStepAttribute() override { parts_.attributes.ClearCodeStepAttribute(); }
    void ClearFunctionStepAttribute() override { parts_.attributes.ClearFunctionStepAttribute(); }
    void SelectDebugModeOn() override { parts_.attributes.SelectDebugModeOn(); }
    void LineTableBeginSource(const std::string& file, int line, int column, uint32_t address) override {
        parts_.lines.LineTableBeginSource(file, line + 1, column + 1, address);
    }
    void LineTableEndSource(int line, int column, uint32_t address) override {
        parts_.lines.LineTableEndSource(line, column, address);
    }
    uint32_t CurrentCodeAddress() override { return parts_.emission.CurrentCodeAddress(); }
    EditorLines* GetEditor(const char* fileName, int flags) override {
        return parts_.editors.GetEditor(fileName, flags);
    }
    std::string ExecutionFile() override { return executionFile_; }
    // A BIOS compile notes each library "#use" names (upper case, once): the
    // entry points check them for changes before they compile the BIOS again.
    void LibraryUsed(const std::string& libraryPath) override;

private:
    const EnvironmentState& environment_;
    const CompileInput& input_;
    std::unique_ptr<std::istream>& program_;
    const std::string& executionFile_;
    std::vector<std::string>& biosLibraries_;
    Parts parts_;
};
