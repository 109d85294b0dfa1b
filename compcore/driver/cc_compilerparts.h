// The parts the compiler is composed of where its pieces ask something of
// the rest of the compile: each answers one role, is made with the objects
// it reads, and holds only references. The compiler makes them beside the
// objects they serve; a part may be made before an object it reads, so it
// keeps the object's own type and reaches it only while a run compiles.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cc_addr24.h"
#include "cc_asmhost.h"
#include "cc_cglinks.h"
#include "cc_decl.h"
#include "cc_direct.h"
#include "cc_emitseams.h"
#include "cc_expr.h"
#include "cc_funcdef.h"
#include "cc_funcemit.h"
#include "cc_in.h"
#include "cc_mapfile.h"
#include "cc_parsedirect.h"
#include "cc_parseglue.h"
#include "cc_parseutil.h"
#include "cc_prototype.h"
#include "cc_reloc.h"
#include "cc_request.h"
#include "cc_retry.h"
#include "cc_sourceeditors.h"
#include "cc_target.h"
#include "cc_trial.h"
#include "cc_waitfordone.h"
#include "envsettings.h"

class Assembler;
class BiosCodeSwitch;
class BiosSymbolLookup;
class CacheEmissionServices;
class Compiler;
class CompilerFrontEnd;
struct CompilerSettings;
class EmissionContext;
class FixupTables;
struct FrontEndSettings;
class FunctionChains;
class FunctionCompilers;
struct FunctionContext;
class GlobalRoutineSymbols;
class MapFile;
class MemoryClasses;
struct ParseState;
class ParserCompilers;
class ParserDirectiveHandlers;
class ProgramSymbolMap;
class StubsAndLiterals;
class SymbolTables;
class WaitfordoneCompiler;
class XdataCompiler;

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
// RomListing).
class ListingControl {
public:
    virtual ~ListingControl() = default;
    // 0, or nonzero (after its message) when the listing cannot be created.
    virtual int OpenRomListing(const std::string& mainSourcePath) = 0;
    // A run that fails drops the listing it was writing: the earlier one stays.
    virtual void AbandonRomListing() = 0;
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
    virtual void GeneratedLine(uint32_t /*address*/, const char* /*text*/);
    // The generated lines seen so far, and the cut a dropped code trial makes.
    virtual std::size_t GeneratedLineCount();
    virtual void CutGeneratedLines(std::size_t);
    // The generated lines as the listing: kept before a statement, cut back
    // when it is compiled again.
    virtual void CheckpointGeneratedLines();
    virtual void RollbackGeneratedLines();
    // Just before the top level runs. The default binds the Z180 implicit
    // regions of a BIOS compile.
    virtual void PlaceImplicitRegions(Compiler& compiler, bool bios);
};

// What one compile is given: the main file, the outputs it writes, and
// what its caller asked.
struct CompileInput {
    std::string mainFile;
    uint8_t outputFileFlags = 0;  // OutputFileFlags: kOutputFlashLayout and the rest
    CompileRequest request{};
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

// The statement line table as the compile feeds it: the product's table,
// left alone while a watch expression compiles.
class WatchSilencedLineTable final : public CompileLineTable {
public:
    WatchSilencedLineTable(CompileLineTable& table, const CompileRunFlags& run);
    void LineTableReset() override;
    void LineTableBeginSource(const std::string& file, int line, int column, uint32_t address) override;
    void LineTableEndSource(int line, int column, uint32_t address) override;
    void LineTableAddStatement(const std::string& file, uint16_t line, uint16_t column, uint32_t address) override;
    void LineTableWrite(std::ostream& out) override;
    std::size_t LineTableCount() override;
    void CutLineTable(std::size_t count) override;
    void LineTableSnapshot() override;
    void LineTableRollback() override;

private:
    friend class CompositionProbe;

    CompileLineTable& Current();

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
                            CompilerFrontEnd& frontEnd);
    bool SegmentMode() override;
    bool InSliceBody() override;
    bool ReadingMemoryLines() override;
    bool PointerTypeChecks() override;
    bool WriteChecksWanted() override;
    // The page map the start-up code writes (the BIOS's table area).
    ADDR24 WriteCheckTable() override;
    int16_t FrameBase() override;
    void SetFrameBase(int16_t value) override;

private:
    FunctionContext& function_;
    ParseState& parse_;
    const CompilerSettings& config_;
    const EnvironmentState& environment_;
    EmissionContext& emission_;
    CompilerFrontEnd& frontEnd_;
};

// "waitfordone" as the expressions reach it, and the costatement around it
// as the waitfordone compiler asks about it.
class WaitfordoneServices final : public CofunctionWaits, public CostateWaitServices {
public:
    WaitfordoneServices(WaitfordoneCompiler& waitfordone, ParseState& parse, FunctionContext& function,
                        FunctionCompilers& functions);
    void CompileWaitfordone(object& result, int firstOnly) override;
    bool HasCostateContext() override;
    bool InSliceBody() override;
    bool InEverytime() override;
    void LoadCostateDataAddress() override;
    void EmitYieldGiveUp() override;

private:
    WaitfordoneCompiler& waitfordone_;
    ParseState& parse_;
    FunctionContext& function_;
    FunctionCompilers& functions_;
};

// Where static data and constants go: the emission caches and the fixups.
class CacheStaticStorage final : public StaticStorage {
public:
    CacheStaticStorage(EmissionContext& emission, FixupTables& fixups);
    uint32_t ConstantsAddress() override;
    uint32_t ReserveRootVariableSpace(int32_t size) override;
    bool XmemCodeCacheCurrent() override;
    void SelectRootCodeCache() override;
    void SelectXmemCodeCache() override;
    void DefineSymbol(const char* name, uint32_t address) override;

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
                        const EnvironmentState& environment, CompilerFrontEnd& frontEnd);
    bool CompileXdataDeclaration() override;
    void SelectDebugMode(DeclarationAttributes& attributes, bool on) override;
    bool ParseDeclarationMemoryClass() override;
    int CompileFunctionDefinition(int form, int32_t baseType, uint16_t storageClass, uint16_t memoryClass) override;
    bool TargetIsZ180() const override;
    bool WarnMissingStorageClass() const override;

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
                       MemoryClasses& classes, ParseState& parse);
    bool PrototypeChecks() override;
    bool PointerTypeChecks() override;
    // The setting, which only the Tarvex knows.
    bool NoBouncersInForce() override;
    bool TargetIsZ180() override;
    bool SegmentsRefused() override;
    bool PrecompileMode() override;
    bool ReadingProgramOrModuleBody() override;
    void SelectDebugMode(bool on) override;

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
    explicit CompileMapPosition(CompilerFrontEnd& frontEnd);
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
                   const CompileRunFlags& run);

    // ---- DataSymbolRecorder ----
    void RecordDataSymbol(symbol& entry, const char* copyName) override;
    void RecordCall(const char* callee) override;

    // ---- LocalSymbolMap ----
    void RecordAutoSymbol(const symbol& local, const char* function, int16_t offset, bool useIx) override;
    void ClosePendingAsmLabel(uint32_t address) override;

    // ---- FunctionRecords ----
    void MapFileAddFunction(const char* name, uint32_t address) override;
    void MapFileSetFunctionEnd(const char* name, uint32_t endAddress) override;
    // A watch compile's frame rebuild is no function of the program.
    void AddFunctionStart(uint32_t address) override;
    void AddFunctionRange(uint16_t line, uint16_t column, uint32_t rootEntry, uint32_t codeStart, uint32_t end,
                          uint32_t dataStart, const char* name) override;

    // ---- ChainSegmentSink ----
    void AddChainSegment(const std::string& chain, uint32_t start) override;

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
    StatementRollback(SymbolTables& symbols, CompileLineTable& lines, CompileDriverServices& driver,
                      CompileHooks& hooks, FunctionCompilers& functions);

    // ---- RetryNeighbours ----
    void SetSymbolMark() override;
    void RollBackSymbols() override;
    void LineTableSnapshot() override;
    void LineTableRollback() override;
    void CheckpointRomOutput() override;
    void RollbackRomOutput() override;
    void SaveStatementState() override;
    void RestoreStatementState() override;

    // ---- TrialRecords ----
    std::size_t LineTableCount() override;
    void CutLineTable(std::size_t count) override;
    std::size_t ListingLineCount() override;
    void CutListingLines(std::size_t count) override;

private:
    SymbolTables& symbols_;
    CompileLineTable& lines_;
    CompileDriverServices& driver_;
    CompileHooks& hooks_;
    FunctionCompilers& functions_;
};

// A statement's mark in the code and in the line table.
class StatementMarks final : public StatementMarkTarget {
public:
    StatementMarks(GeneratedLineEntry& lines, CompileLineTable& table, EmissionContext& emission);
    uint32_t CurrentCodeAddress() override;
    void EmitNop() override;
    void EmitDebugRestart() override;
    void LineTableAddStatement(const std::string& file, uint16_t line, uint16_t column, uint32_t address) override;

private:
    GeneratedLineEntry& lines_;
    CompileLineTable& table_;
    EmissionContext& emission_;
};

// The assembly line at the scan cursor, assembled for the parser.
class ScanLineAssembler final : public StatementAssembler {
public:
    explicit ScanLineAssembler(Assembler& assembler);
    void AssembleRestOfLine(bool debug) override;

private:
    Assembler& assembler_;
};

// The processor choice as the assembler follows it.
class AssemblerInstructionSet final : public TargetTableHooks {
public:
    explicit AssemblerInstructionSet(Assembler& assembler);
    void SelectInstructionSet(int cpuWord) override;

private:
    Assembler& assembler_;
};

// The switches code generation and the function chains read: the
// processor, the "No Bouncers" setting (Tarvex only) and the data waits.
class TargetSwitches final : public CompileSwitches {
public:
    TargetSwitches(const FrontEndSettings& settings, EmissionContext& emission, CompilerFrontEnd& frontEnd);
    bool TargetIsTarvex() override;
    bool NoBouncers() override;
    bool DataWaitsUsed() override;

private:
    const FrontEndSettings& settings_;
    EmissionContext& emission_;
    CompilerFrontEnd& frontEnd_;
};

// What the fixups and the stubs ask of the rest of the compile.
class FixupQuestions final : public FixupNeighbours {
public:
    FixupQuestions(const FrontEndSettings& settings, EmissionContext& emission, GlobalRoutineSymbols& routines,
                   CompilerFrontEnd& frontEnd, ParserCompilers& compilers);
    bool NoBouncers() override;
    symbol* LookupGlobalSymbol(const char* name) override;
    bool ReadingProgramSource() override;
    bool FindLibraryDeclaration(const char*, LibraryDeclaration&) override;
    // A jump to extended memory is emitted again in its far form by code generation.
    void PatchFarJump(const JumpFixup& jump, ADDR24 target, uint16_t) override;
    void CodeReachableAt(ADDR24 address) override;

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
                           CompilerFrontEnd& frontEnd);
    int32_t LookupBiosSymbol(const char* name, int32_t defaultValue) override;
    void MapFileAddFunction(const char* name, uint32_t address, bool label) override;
    void MapFileSetFunctionEnd(const char* name, uint32_t endAddress) override;
    void MapFileAddCall(const char* name) override;
    void LineTableAddStatement(uint16_t line, uint16_t column, uint32_t address) override;
    bool DataWaitsUsed() override;
    std::string CurrentFileName() override;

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
    ParseSourceControl(CompilerFrontEnd& frontEnd, SymbolTables& symbols, const CompileInput& input);
    bool EndOfSource() override;
    void ReadActiveLine() override;
    void ProcessDirectives() override;
    void DiscardLine() override;
    void LinkPendingLibraries(bool force) override;
    bool ContinueAfterProgram() override;
    bool LinkLibrariesAgain() override;
    bool RewindToLastProgramLine() override;
    bool LinkingEarly() override;
    bool ReadingMainProgram() override;
    void SplitSymbolSpace() override;
    void ClearLocalSymbols() override;
    void ReportUnclosedBlocks() override;
    void TrackBlock(int16_t type, int32_t line, int32_t column) override;
    void ApplyProjectDefines() override;

private:
    CompilerFrontEnd& frontEnd_;
    SymbolTables& symbols_;
    const CompileInput& input_;
};

// The emission as the parser's top level and declarations drive it: the
// caches, the common area, the pending stubs, the function chains.
class ParseCodeEmission final : public ParseEmission {
public:
    // The common area lies below the memory map's data top; its room is the
    // settings file's "free".
    ParseCodeEmission(EmissionContext& emission, BiosCodeSwitch& biosSwitch, CacheEmissionServices& services,
                      StubsAndLiterals& stubs, FixupTables& fixups, const MemoryMap& memoryMap,
                      const CompilerSettings& config, FunctionChains& chains, SymbolTables& symbols, MapFile& map);
    bool BiosCodeMode() override;
    uint32_t RootCodeAddress() override;
    int32_t RootCodeRegionSize() override;
    uint32_t XmemCodeAddress() override;
    void SelectCodeCache(uint32_t address) override;
    void CrossXmemPageIfAtEnd() override;
    void SwitchDebugXmemCache(bool debug) override;
    uint32_t RootVariableAddress() override;
    void SetRootVariableAddress(uint32_t address) override;
    uint32_t DataTopAddress() override;
    uint16_t CommonAreaBottom() override;
    void FlushPendingStubsAndStrings(int) override;
    void CloseLocalFixupScope() override;
    void ForgetConditionFlags() override;
    void PatchJump(const JumpFixup& jump, uint32_t target) override;
    uint32_t CurrentCodeAddress() override;
    void EmitFunctionChains() override;

private:
    EmissionContext& emission_;
    BiosCodeSwitch& biosSwitch_;
    CacheEmissionServices& services_;
    StubsAndLiterals& stubs_;
    FixupTables& fixups_;
    const MemoryMap& memoryMap_;
    const CompilerSettings& config_;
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
    CompileDirectiveAnswers(EnvironmentOwner& environment, CompilerSettings& config, const CompileInput& input,
                            CompileRunFlags& run, DirectiveRecord& record, const Parts& parts);

    // ---- DirectiveDriver ----
    bool CompilingBios() override;
    bool TargetlessBuildActive() override;
    bool CompileBiosFirst() override;
    bool IncludeBiosActive() override;
    uint8_t OutputFileFlags() override;
    void SetRamsSetting(uint16_t page) override;
    void SetRootVariableStart(uint32_t address) override;
    void ResetProgramSymbols() override;
    void ClearBiosMarkerFlag() override;
    void SetBiosLoaded(bool loaded) override;
    void SetBiosReloadNeeded(bool needed) override;
    std::vector<std::string>& BiosLibraryList() override;

    // ---- ParseDirectiveServices ----
    bool BiosLoaded() override;
    void KillBiosSymbol(const char* name) override;
    void DeclareFunctionChain(const std::string& chain) override;
    void AddChainFunction(const std::string& chain, const std::string& function) override;
    void SetPrecompileFlag() override;
    void RequestRoutine(const char* name) override;
    void ClearLastReference() override;

private:
    EnvironmentOwner& environment_;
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
                       std::vector<std::string>& biosLibraries, const Parts& parts);
    bool CompilingBios() override;
    uint8_t OutputFileFlags() override;
    std::string MainFileName() override;
    std::istream* ProgramStream() override;
    uint32_t SaveCodeAttributes() override;
    void RestoreCodeAttributes(uint32_t saved) override;
    void ClearCodeStepAttribute() override;
    void ClearFunctionStepAttribute() override;
    void SelectDebugModeOn() override;
    void LineTableBeginSource(const std::string& file, int line, int column, uint32_t address) override;
    void LineTableEndSource(int line, int column, uint32_t address) override;
    uint32_t CurrentCodeAddress() override;
    EditorLines* GetEditor(const char* fileName, int flags) override;
    bool EditorTextModified(const char* fileName) override;
    std::string ExecutionFile() override;
    // A BIOS compile notes each library "#use" names (upper case, once): the
    // entry points check them for changes before they compile the BIOS again.
    void LibraryUsed(const std::string& libraryPath) override;

private:
    friend class CompositionProbe;

    const EnvironmentState& environment_;
    const CompileInput& input_;
    std::unique_ptr<std::istream>& program_;
    const std::string& executionFile_;
    std::vector<std::string>& biosLibraries_;
    Parts parts_;
};
