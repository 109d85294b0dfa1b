#include "compile_harness.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cc_addrdir.h"
#include "cc_asm.h"
#include "cc_asmemit.h"
#include "cc_asmstandin.h"
#include "cc_cgasm.h"
#include "cc_cgdirect.h"
#include "cc_cgemit.h"
#include "cc_emit.h"
#include "cc_emittarget.h"
#include "cc_frontend.h"
#include "cc_functions.h"
#include "cc_image.h"
#include "cc_jump.h"
#include "cc_memclass.h"
#include "cc_memmap.h"
#include "cc_parsedirect.h"
#include "cc_parsehooks.h"
#include "cc_parser.h"
#include "cc_parseutil.h"
#include "cc_reloc.h"
#include "cc_retry.h"
#include "cc_stab.h"
#include "cc_stubs.h"
#include "cc_tag.h"
#include "cc_target.h"
#include "cc_toplevel.h"
#include "cc_xdata.h"
#include "xerr.h"
#include "resources.h"
#include "temp_folder.h"

namespace {

constexpr uint16_t kXmemWindowStart = 0xE000;
constexpr uint16_t kRootCodeSize = 0x6000;
constexpr ADDR24 kZ180XmemStart = 0x10E000;
constexpr int32_t kZ180XmemSize = 0x1000;
constexpr int32_t kRootDataSize = 0x1000;

std::string FixtureDirectory() {
    const char* data = std::getenv("VLW_TEST_DATA");
    return std::string(data ? data : "tests/data") + "/target";
}

int NumberOf(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) continue;
        if (i > 0 && std::isdigit(static_cast<unsigned char>(text[i - 1]))) continue;
        std::size_t end = i;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        if (end < text.size() && text[end] == ':') return std::stoi(text.substr(i, end - i));
        i = end;
    }
    return 0;
}

}  // namespace

// ---- results ----

const CompiledRegion* CompileResult::Region(const std::string& name) const {
    for (const CompiledRegion& region : regions)
        if (region.name == name) return &region;
    return nullptr;
}

std::string CompileResult::Code(const std::string& name) const {
    const CompiledRegion* region = Region(name);
    if (!region) return {};
    std::string text;
    char field[4];
    for (uint8_t b : region->bytes) {
        std::snprintf(field, sizeof field, "%02X", b);
        if (!text.empty()) text += ' ';
        text += field;
    }
    return text;
}

int CompileResult::Count(int number) const {
    int count = 0;
    for (const CompiledDiagnostic& d : diagnostics)
        if (d.number == number) ++count;
    return count;
}

std::string CompileResult::Messages() const {
    std::string text;
    for (const CompiledDiagnostic& d : diagnostics) text += d.text + "\n";
    return text;
}

// ---- the compiler, wired as the compile driver will wire it ----

class CompileHarness::World final : private DirectiveDriver,
                                    private LineSourceServices,
                                    private PredefinedMacroSources,
                                    private BiosSymbolLookup,
                                    private AsmTokenizer,
                                    private AsmDriverServices,
                                    private TargetTableHooks,
                                    private FixupNeighbours,
                                    private StatementMarkTarget,
                                    private LogicalLineAccess,
                                    private DirectiveLongReader,
                                    private ParseEmission,
                                    private ParseSources,
                                    private StatementAssembler,
                                    private BoardInfoSource,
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
                                    private ParseDirectiveServices {
public:
    World(EnvironmentState& environment, FakeBoard& board) : environment_(environment), board_(board) {
        CopyFixture();
        symbols.SetUp(SymbolTables::kDefaultSymbols, true);
        tags.AllocateTagTables();
        emission.window.SetWindowPage(kXmemWindowStart / 0x1000);
        configuration.Connect(selection);
        frontEnd.ReadLibraryDirectory(folder.Path());
    }

    CompileResult Compile(const std::string& text, const CompileOptions& options, bool bios);
    std::optional<std::string> Macro(const std::string& name) {
        const char* text = frontEnd.macros.GetMacroText(name.c_str());
        if (!text) return std::nullopt;
        return std::string(text);
    }
    std::optional<uint32_t> Global(const std::string& name) const {
        const symbol* entry = symbols.PeekSymbol(symbols.global, name.c_str());
        if (!entry) return std::nullopt;
        return entry->address;
    }
    const std::string& Directory() const { return folder.Path(); }
    const std::vector<std::string>& BiosLibraries() const { return biosLibraries_; }

private:
    // ---- one compile ----
    void Prepare(const CompileOptions& options, bool bios);
    void DeclareImplicitRegions(bool bios);
    void Finish(bool bios);
    CompileResult Collect();
    void CopyFixture() {
        const std::filesystem::path from = FixtureDirectory();
        std::filesystem::copy(from, folder.Path(), std::filesystem::copy_options::recursive);
    }

    // ---- DirectiveDriver ----
    bool CompilingBios() override { return environment_.CompilingBios; }
    bool TargetlessBuildActive() override { return environment_.TargetlessBuildActive; }
    bool CompileBiosFirst() override { return environment_.CompileBiosFirst; }
    bool IncludeBiosActive() override { return environment_.IncludeBiosFlag != 0; }
    uint8_t OutputFileFlags() override { return outputFlags_; }
    void SetRamsSetting(uint16_t) override {}
    void SetRootVariableStart(uint32_t) override {}
    void ResetProgramSymbols() override {}
    void ClearBiosMarkerFlag() override {}
    void SetBiosLoaded(bool loaded) override { environment_.IsBiosLoaded = loaded; }
    void SetBiosReloadNeeded(bool) override {}
    std::vector<std::string>& BiosLibraryList() override { return biosLibraries_; }

    // ---- LineSourceServices ----
    std::string MainFileName() override { return mainFile_; }
    std::istream* ProgramStream() override { return &program_; }
    uint32_t SaveCodeAttributes() override { return parserHooks.SaveCodeAttributes(); }
    void RestoreCodeAttributes(uint32_t saved) override { parserHooks.RestoreCodeAttributes(saved); }
    void ClearCodeStepAttribute() override { parserHooks.ClearCodeStepAttribute(); }
    void ClearFunctionStepAttribute() override { parserHooks.ClearFunctionStepAttribute(); }
    void SelectDebugModeOn() override { parserHooks.SelectDebugModeOn(); }
    void LineTableBeginSource(const std::string&, int, int, uint32_t) override {}
    void LineTableEndSource(int, int, uint32_t) override {}
    uint32_t CurrentCodeAddress() override { return emission.CurrentCodeAddress(); }
    EditorLines* GetEditor(const char*, int) override { return nullptr; }
    std::string ExecutionFile() override { return {}; }

    // ---- PredefinedMacroSources ----
    int CommandModeWord() override { return environment_.NoDebugState ? 1 : 0; }
    int TargetCpuWord() override { return emission.TargetCpuWord; }
    std::string MainSourcePath() override { return mainFile_; }

    // ---- BiosSymbolLookup: no program symbol map yet ----
    int32_t LookupBiosSymbol(const char*, int32_t defaultValue) override { return defaultValue; }

    // ---- AsmTokenizer ----
    void StartTokens(const char* text) override { assembler.StartTokens(text); }
    int NextAsmToken() override { return assembler.NextAsmToken(); }
    int LookupRegisterToken() override { return assembler.LookupRegisterToken(); }

    // ---- AsmDriverServices ----
    void MapFileAddFunction(const char*, uint32_t, bool) override {}
    void MapFileSetFunctionEnd(const char*, uint32_t) override {}
    void MapFileAddCall(const char*) override {}
    void LineTableAddStatement(uint16_t line, uint16_t column, uint32_t address) override {
        entries_.push_back({frontEnd.diagnostics.GetDiagnosticFileName(), line, column, address});
    }
    bool DataWaitsUsed() override { return frontEnd.dispatch.DataWaitsUsed != 0; }
    std::string CurrentFileName() override { return frontEnd.diagnostics.GetDiagnosticFileName(); }

    // ---- TargetTableHooks ----
    void SelectInstructionSet(int cpuWord) override { assembler.SelectInstructionSet(cpuWord); }

    // ---- FixupNeighbours ----
    // The setting, which only the Tarvex knows.
    bool NoBouncers() override { return settings.NoBouncers && emission.IsTarvex(); }
    symbol* LookupGlobalSymbol(const char* name) override { return routines.LookupGlobalSymbol(name); }
    bool ReadingProgramSource() override { return frontEnd.sources.LineSourceState == kReadingProgram; }
    bool FindLibraryDeclaration(const char*, LibraryDeclaration&) override { return false; }
    // A jump to extended memory is emitted again in its far form by code generation.
    void PatchFarJump(const JumpFixup& jump, ADDR24 target, uint16_t) override {
        compilers.transfers.PatchJump(jump, target);
    }
    void CodeReachableAt(ADDR24 address) override { compilers.mover.CodeReachableAt(address); }

    // ---- StatementMarkTarget ----
    void EmitNop() override { assemblerLines.EmitAsmLine("nop"); }
    void EmitDebugRestart() override { assemblerLines.EmitAsmLine("rst 0x28"); }
    void LineTableAddStatement(const std::string& file, uint16_t line, uint16_t column, uint32_t address) override {
        entries_.push_back({file, line, column, address});
    }

    // ---- LogicalLineAccess: the expanded line the parser reads ----
    ExpandableBuffer<char>& Text() override { return *frontEnd.expander.ExpandedLine; }
    PositionMap& LineMap() override { return *frontEnd.expander.ExpandedLineMap; }
    PositionMap& ColumnMap() override { return *frontEnd.expander.ExpandedColumnMap; }

    // ---- DirectiveLongReader ----
    int32_t ParseDirectiveLong(int offset) override { return frontEnd.dispatch.ParseDirectiveLong(offset); }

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
    uint32_t DataTopAddress() override { return emission.Regions().RootAddressToAddr24(dataTop_); }
    uint16_t CommonAreaBottom() override { return static_cast<uint16_t>(dataTop_ - freeSize_ + 1); }
    void FlushPendingStubsAndStrings(int) override { stubs.FlushPendingStubsAndStrings(); }
    void CloseLocalFixupScope() override { fixups.CloseFixupScope(1); }
    void ForgetConditionFlags() override { stubs.ForgetConditionFlags(); }
    void PatchJump(const JumpFixup& jump, uint32_t target) override { fixups.PatchJump(jump, target); }
    void EmitFunctionChains() override {}

    // ---- ParseSources ----
    bool EndOfSource() override { return frontEnd.scan.EndOfInput != 0; }
    void ReadActiveLine() override { frontEnd.reader.AdvanceLine(); }
    void ProcessDirectives() override { frontEnd.dispatch.ProcessDirectives(); }
    void DiscardLine() override { frontEnd.scan.DiscardLine(); }
    void LinkPendingLibraries(bool force) override { frontEnd.sources.LinkPendingLibraries(force); }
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
        for (const auto& [name, text] : projectDefines_) frontEnd.macros.DefineMacro(name.c_str(), text.c_str());
    }

    // ---- StatementAssembler ----
    bool AssembleLine(bool debug) override {
        const char* cursor = frontEnd.scan.ScanCursor;
        const bool more = assembler.AssembleLine(cursor, debug);
        if (more) frontEnd.scan.MoveCursor(const_cast<char*>(cursor));
        return more;
    }

    // ---- BoardInfoSource ----
    BoardIdentity ReadBoardInfo() override {
        ++board_.reads;
        return board_.info;
    }
    bool CheckIdBlock(const IdBlock&) override { return board_.idBlockAccepted; }

    // ---- CompileSwitches (its other two answers are those of the fixups and the assembler) ----
    bool TargetIsTarvex() override { return emission.IsTarvex(); }

    // ---- TrialRecords ----
    std::size_t LineTableCount() override { return entries_.size(); }
    void CutLineTable(std::size_t count) override { entries_.resize(count); }
    std::size_t ListingLineCount() override { return lines_.size(); }
    void CutListingLines(std::size_t count) override { lines_.resize(count); }

    // ---- ExpressionContext: no slices or watch expressions yet ----
    bool SegmentMode() override { return function.segmentMode; }
    bool InSliceBody() override { return false; }
    bool ReadingMemoryLines() override { return function.memoryLines; }
    bool PointerTypeChecks() override { return true; }

    // ---- DeclarationServices ----
    bool CompileXdataDeclaration() override { return xdata.CompileXdataDeclaration(); }
    void SelectDebugMode(DeclarationAttributes& attributes, bool on) override { classes.SelectDebugMode(attributes, on); }
    bool ParseDeclarationMemoryClass() override { return classes.ParseDeclarationMemoryClass(); }
    int CompileFunctionDefinition(int form, int32_t baseType, uint16_t storageClass, uint16_t memoryClass) override {
        return functions.definitions.CompileFunctionDefinition(form, baseType, storageClass, memoryClass);
    }
    bool TargetIsZ180() const override { return !emission.IsTarvex(); }
    bool WarnMissingStorageClass() const override {
        return settings.StorageClassWarning != 0 && (environment_.CompilingBios || !IsMainProgramRead());
    }

    // ---- StaticStorage ----
    uint32_t ConstantsAddress() override { return emission.slots.ConstantsDestination->CurrentAddress(); }
    uint32_t ReserveRootVariableSpace(int32_t size) override { return emission.ReserveRootVariableSpace(size); }
    bool XmemCodeCacheCurrent() override { return emission.slots.CurrentCodeCache == emission.slots.XmemCodeCache; }
    void SelectRootCodeCache() override { emission.SelectCodeCache(emission.slots.RootCodeCache->CurrentAddress()); }
    void SelectXmemCodeCache() override { emission.SelectCodeCache(emission.slots.XmemCodeCache->CurrentAddress()); }
    void DefineSymbol(const char* name, uint32_t address) override { fixups.DefineSymbol(name, address, kFixGlobal); }

    // ---- RetryNeighbours: the recorded lines and entries roll back with the statement ----
    void SetSymbolMark() override { symbols.SetMark(); }
    void RollBackSymbols() override { symbols.RollBackToMark(); }
    void LineTableSnapshot() override { savedEntries_ = entries_.size(); }
    void LineTableRollback() override { entries_.resize(savedEntries_); }
    void CheckpointRomOutput() override { savedLines_ = lines_.size(); }
    void RollbackRomOutput() override { lines_.resize(savedLines_); }
    void SaveStatementState() override { functions.statements.SaveStatementState(); }
    void RestoreStatementState() override { functions.statements.RestoreStatementState(); }

    // ---- FunctionSettings, DefinitionEnvironment ----
    bool PrototypeChecks() override { return prototypeChecks_; }
    bool NoBouncersInForce() override { return NoBouncers(); }
    bool TargetIsZ180() override { return !emission.IsTarvex(); }
    bool SegmentsRefused() override {
        return environment_.CompilingBios && !environment_.CompileBiosFirst && !environment_.IsBiosLoaded;
    }
    bool PrecompileMode() override { return false; }
    bool ReadingProgramOrModuleBody() override {
        const int16_t state = frontEnd.sources.LineSourceState;
        return state == kReadingProgram || state == kReadingLibraryBodies;
    }
    void SelectDebugMode(bool on) override { classes.SelectDebugMode(parseState.DeclaredAttributes, on); }

    // ---- LocalSymbolMap, FunctionRecords, ChainSegmentSink: no map file, symbol map or chains ----
    void RecordAutoSymbol(const symbol&, const char*, int16_t, bool) override {}
    void ClosePendingAsmLabel(uint32_t) override {}
    void MapFileAddFunction(const char*, uint32_t) override {}
    void AddFunctionStart(uint32_t) override {}
    void AddFunctionRange(uint16_t, uint16_t, uint32_t, uint32_t, uint32_t, uint32_t, const char*) override {}
    void AddChainSegment(const std::string&, uint32_t) override {}

    // The emission caches reach the statement retry built after them.
    class RetryForwarder final : public StatementRetrySeam {
    public:
        explicit RetryForwarder(World& world) : world_(world) {}
        bool AtSavedDepth() override { return world_.statementRetry.AtSavedDepth(); }
        void RestoreState() override { world_.statementRetry.RestoreState(); }
        [[noreturn]] void RestartStatement() override { world_.statementRetry.RestartStatement(); }

    private:
        World& world_;
    };

    // A "c" line inside assembly goes to the statement compiler.
    class AsmParser final : public AsmParserServices {
    public:
        explicit AsmParser(World& world) : world_(world) {}
        bool CompileSizeof(const char* text, std::size_t& consumed, int32_t& value) override {
            return plain_.CompileSizeof(text, consumed, value);
        }
        bool CompileCStatement(const char* cursor) override {
            return world_.functions.statements.CompileCStatementInAsm(cursor);
        }
        int16_t StackOffset() override { return plain_.StackOffset(); }
        int16_t ReturnValueOffset() override { return plain_.ReturnValueOffset(); }
        int16_t ComputeTypeSize(const symbol& entry) override { return plain_.ComputeTypeSize(entry); }
        bool RedefinitionAllowed() override { return plain_.RedefinitionAllowed(); }
        int ParseCharEscape(const char*& cursor) override { return plain_.ParseCharEscape(cursor); }

    private:
        World& world_;
        NoParserServices plain_;
    };

    // ---- DataSymbolRecorder: no map file ----
    void RecordDataSymbol(symbol&, const char*) override {}

    // Code generation's lines written down with their address before the assembler takes them.
    class RecordedCode final : public CodeOutput {
    public:
        RecordedCode(World& world, CodeOutput& inner) : world_(world), inner_(inner) {}
        void EmitCodeByte(uint8_t byte) override { inner_.EmitCodeByte(byte); }
        void EmitAsmLine(const char* line) override {
            world_.lines_.push_back({world_.emission.CurrentCodeAddress(), line});
            inner_.EmitAsmLine(line);
        }
        void DefineLabelHere(const char* name) override {
            world_.lines_.push_back({world_.emission.CurrentCodeAddress(), std::string(name) + ":"});
            inner_.DefineLabelHere(name);
        }

    private:
        World& world_;
        CodeOutput& inner_;
    };

    // The top level's declarations and function definitions.
    class CompiledItems final : public LaterParsing {
    public:
        explicit CompiledItems(World& world) : world_(world) {}
        bool CompileDeclarations() override { return world_.compilers.declarations.CompileDeclarations(true); }
        void HandleXimportDirective() override { world_.xdata.HandleXimportDirective(); }
        void HandlePrecompileDirective() override { world_.parseTimeDirectives.HandlePrecompileDirective(); }

    private:
        World& world_;
    };

    // ---- ParseDirectiveServices: no BIOS symbol table or function chains yet ----
    bool BiosLoaded() override { return environment_.IsBiosLoaded; }
    void KillBiosSymbol(const char*) override {}
    void DeclareFunctionChain(const std::string&) override {}
    void AddChainFunction(const std::string&, const std::string&) override {}
    void SetPrecompileFlag() override {}
    void RequestRoutine(const char*) override {}
    void ClearLastReference() override {}

    // Generated lines written down with their address before the assembler takes them.
    class RecordedLines final : public GeneratedLineEntry {
    public:
        RecordedLines(World& world, GeneratedLineEntry& inner) : world_(world), inner_(inner) {}
        int EmitAsmLineV(const char* format, va_list arguments) override {
            char text[1100];
            va_list copy;
            va_copy(copy, arguments);
            std::vsnprintf(text, sizeof text, format, copy);
            va_end(copy);
            world_.lines_.push_back({world_.emission.CurrentCodeAddress(), text});
            return inner_.EmitAsmLineV(format, arguments);
        }
        int EmitAsmLine(const char* text) { return EmitLine("%s", text); }

    private:
        int EmitLine(const char* format, ...) {
            va_list arguments;
            va_start(arguments, format);
            const int result = EmitAsmLineV(format, arguments);
            va_end(arguments);
            return result;
        }
        World& world_;
        GeneratedLineEntry& inner_;
    };

    EnvironmentState& environment_;
    FakeBoard& board_;
    TempFolder folder;
    std::string mainFile_;
    std::istringstream program_;
    uint8_t outputFlags_ = 0;
    uint16_t dataTop_ = 0xDFFF;
    uint16_t freeSize_ = 0x100;
    std::map<std::string, std::string> projectDefines_;
    std::vector<std::string> biosLibraries_;  // kept across compiles, as the driver keeps it
    std::vector<CompiledLine> lines_;
    std::vector<CompiledEntry> entries_;
    std::size_t savedLines_ = 0;
    std::size_t savedEntries_ = 0;
    bool prototypeChecks_ = true;
    ADDR24 programRootCode_ = 0;
    ADDR24 programRootData_ = kXmemWindowStart - 1;

public:
    // ---- the front end ----
    FrontEndSettings settings;
    CompilerFrontEnd frontEnd{settings,
                              {parserHooks, target, *this, *this, fixups, *this, *this},
                              nullptr,
                              this};

    // ---- symbols ----
    AsmSymbolServices symbolServices{frontEnd.reporter, frontEnd.scan, frontEnd.diagnostics};
    SymbolTables symbols{symbolServices, symbolServices, CharClassMasks(frontEnd.scan.CharClassTable)};
    FunctionContext function;
    TagTables tags{function.scopeLevel};

    // ---- emission, the fixups and the assembler ----
    AssemblerPadding padding{assembler};
    AssemblerLineEntry assemblerEntry{assembler, frontEnd.diagnostics};
    RecordedLines assemblerLines{*this, assemblerEntry};
    FixupOpcodeHook opcodeHook{fixups};
    RetryForwarder retry{*this};
    CurrentConfigurationSeam configuration;
    EmissionContext emission{{frontEnd.reporter, frontEnd.scan, image, image, assemblerLines, opcodeHook, retry,
                              padding, configuration}};
    MemoryImage image{emission.window};
    AddressDirectories directories{emission};
    GlobalRoutineSymbols routines{symbols};
    FixupTables fixups{emission, directories, frontEnd.diagnostics, frontEnd.reporter, *this};
    StubsAndLiterals stubs{emission, fixups, *this};
    EmissionAsmHost host{emission, fixups, directories};
    AsmParser asmParser{*this};
    PlainControlTransfer transfer{host, host};
    Assembler assembler{{frontEnd.scan, frontEnd.diagnostics, frontEnd.reporter, symbols, tags, frontEnd.macros,
                         host, host, transfer, asmParser, *this}};
    CacheEmissionServices emissionServices{emission, fixups, stubs, transfer};
    StatementRetry statementRetry{emission,
                                  fixups,
                                  frontEnd.reporter,
                                  *this,
                                  {frontEnd.scan, frontEnd.reader, frontEnd.sources, frontEnd.conditions,
                                   frontEnd.blocks, frontEnd.expander, *this}};
    RetryStatementEmission retryEmission{statementRetry, emission};

    // ---- code generation's processor choice and BIOS switch ----
    TargetSelection selection{emission, frontEnd.macros, *this};
    BiosCodeSwitch biosSwitch{emission, frontEnd.macros};
    MemoryMap memoryMap;
    DispatchNumbers numbers{frontEnd.dispatch};

    class Target final : public CodeGenDirectiveTarget {
    public:
        Target(World& world)
            : CodeGenDirectiveTarget(world.emission,
                                     {world.frontEnd.scan, world.frontEnd.preprocessorScan,
                                      world.frontEnd.preprocessorDirectives, world.numbers, world.frontEnd.reporter},
                                     world.selection, world.biosSwitch, world.memoryMap),
              world_(world) {}
        void SetVariableOrigin(uint32_t address) override { world_.emissionServices.SetRootVariableAddress(address); }
        JumpFixup EmitJump(uint32_t target, uint8_t opcode, bool keepAf) override {
            return world_.transfer.EmitJump(target, opcode, keepAf);
        }

    private:
        World& world_;
    };
    Target target{*this};

    // ---- the parser ----
    ParseState parseState;
    ParseUtilities util{{frontEnd.scan, frontEnd.preprocessorScan, frontEnd.blocks, frontEnd.reporter,
                         frontEnd.diagnostics, parseState, *this, *this}};
    MemoryClasses classes{{parseState, util, frontEnd.reporter, *this, *this, environment_}};
    FixedDemotionSetting demotion{1};
    AssemblerCodeOutput assemblerOutput{assembler, host};
    RecordedCode codeOutput{*this, assemblerOutput};
    ParserCompilers compilers{{frontEnd.scan, frontEnd.preprocessorScan, frontEnd.blocks, frontEnd.reporter,
                               frontEnd.diagnostics, symbols, tags, routines, emission, fixups, directories, stubs,
                               codeOutput, *this, *this, demotion, settings, parseState, util, function, *this, *this,
                               *this, *this, *this}};
    XdataPlacement xdataPlacement;
    XdataCompiler xdata{{frontEnd.scan, frontEnd.preprocessorScan, util, frontEnd.reporter, symbols, compilers.literals,
                         compilers.constants, compilers.types, emission, fixups, stubs, *this, frontEnd.macros,
                         folder.Path()},
                        xdataPlacement};
    CompiledItems later{*this};
    ParseTimeDirectives parseTimeDirectives{
        {frontEnd.scan, frontEnd.preprocessorScan, frontEnd.reporter, symbols, frontEnd.status, *this, *this}};
    TextDirectives textDirectives{
        {frontEnd.scan, frontEnd.preprocessorDirectives, frontEnd.reporter, compilers.literals.Bodies(),
         frontEnd.sources, *this}};
    ParserDirectiveHandlers parserHooks{parseState, classes, compilers.directiveExpressions, parseTimeDirectives,
                                        textDirectives};
    TopLevelCompiler topLevel{{parseState, util, classes, frontEnd.reporter, frontEnd.scan, *this, frontEnd.macros,
                               *this, *this, later, environment_, *this, frontEnd.dispatch.BiosEndJump}};
    WatchDefinitions watchSeams;
    CofunctionDefinitions cofunctionSeams;
    FunctionCompilers functions{{compilers, frontEnd.scan, frontEnd.preprocessorScan, util, frontEnd.reporter,
                                 frontEnd.diagnostics, symbols, tags, parseState, function, emission, fixups,
                                 directories, stubs, retryEmission, *this, *this, topLevel, *this, *this, *this,
                                 *this, *this, *this, watchSeams, cofunctionSeams}};
};

void CompileHarness::World::RewindToLastProgramLine() {
    LineSources& sources = frontEnd.sources;
    if (sources.LineSourceState != kReadingProgram) return;
    program_.clear();
    program_.seekg(sources.ProgramLineOffset);
    // The line is read again: it keeps its number.
    if (sources.InputPosition.line > 0) --sources.InputPosition.line;
}

void CompileHarness::World::Prepare(const CompileOptions& options, bool bios) {
    const bool tarvex = options.cpu == kCpuTarvex;
    if (options.settings) options.settings(settings);
    outputFlags_ = options.outputFlags;
    dataTop_ = options.dataTop;
    freeSize_ = options.freeSize;
    projectDefines_ = options.projectDefines;
    environment_.CompilingBios = bios;
    lines_.clear();
    entries_.clear();

    biosSwitch.ClearFlags();
    selection.SelectTargetCpu(tarvex ? kSelectTarvex : kSelectZ180);
    frontEnd.blocks.blockStack.clear();
    fixups.InitFixupTables();
    fixups.FixupsEnabled = 1;
    emission.window.SetWindowPage(kXmemWindowStart / 0x1000);

    // The run flags.
    parseState.WatchModeWord = 0;
    DeclarationAttributes& d = parseState.DefaultAttributes;
    auto flag = [](uint16_t flags, uint16_t bit, uint8_t& byte, uint8_t mask) {
        byte = static_cast<uint8_t>((flags & bit) ? byte | mask : byte & ~mask);
    };
    flag(options.runFlags, 0x02, d.first, kCodeIndexCheck);
    flag(options.runFlags, 0x04, d.first, kCodePointerCheck);
    flag(options.runFlags, 0x08, d.first, kCodeStackCheck);
    flag(options.runFlags, 0x10, d.second, kCodeForSize);
    frontEnd.reporter.SeriousWarningsEnabled = (options.runFlags & 0x20) ? 1 : 0;
    frontEnd.reporter.TrivialWarningsEnabled = (options.runFlags & 0x40) ? 1 : 0;

    // The compiler tables.
    parseState.SetUpTables();
    function = FunctionContext{};
    compilers.Reset();
    functions.Reset(settings.FunctionPrototypeTableSize);
    statementRetry.StatementDepth = 0;
    symbols.SetUp(SymbolTables::kDefaultSymbols, bios);
    emission.Regions().ResetOriginRegions();
    frontEnd.BeginCompilation();
    if (bios) biosSwitch.BeginBiosCode();
    const ADDR24 rootCode = bios ? 0 : programRootCode_;
    const ADDR24 rootData = bios ? static_cast<ADDR24>(dataTop_) : programRootData_;
    emission.slots.RootCodeCache->SetAddress(rootCode);
    emission.slots.RootVarCache->SetAddress(rootData);
    if (bios) emission.slots.XmemCodeCache->SetAddress(kZ180XmemStart);
    emission.SelectCacheSet(bios ? 0 : 1);
    if (!tarvex || !bios) DeclareImplicitRegions(bios);
    classes.ResetDeclarationDefaults();
    directories.Clear();
    emission.SelectCodeCache(emission.slots.RootCodeCache->CurrentAddress());
    xdata.InitXdataPlacement(0, false, 0);
}

// Regions the compile driver makes where the BIOS declares none.
void CompileHarness::World::DeclareImplicitRegions(bool bios) {
    OriginRegions& regions = emission.Regions();
    EmitCache& root = *emission.slots.RootCodeCache;
    const ADDR24 rootStart = root.CurrentAddress();
    OriginDirective& code = regions.DeclareRegion(bios ? "rootcode" : "programcode", kKindRootCode, rootStart,
                                                  kRootCodeSize - static_cast<int32_t>(rootStart & 0xFFFF), root);
    regions.SelectOriginRegion(code);
    EmitCache& xmem = *emission.slots.XmemCodeCache;
    OriginDirective& xcode = regions.DeclareRegion(bios ? "xmemcode" : "programxmem", kKindXmemCode,
                                                   xmem.CurrentAddress(), kZ180XmemSize, xmem);
    regions.SelectOriginRegion(xcode);
    EmitCache& vars = *emission.slots.RootVarCache;
    OriginDirective& data = regions.DeclareRegion(bios ? "rootdata" : "programdata", kKindRootVariables,
                                                  vars.CurrentAddress(), kRootDataSize, vars);
    regions.SelectOriginRegion(data);
}

void CompileHarness::World::Finish(bool bios) {
    const CacheSlots& s = emission.slots;
    for (EmitCache* cache : {s.RootCodeCache, s.XmemCodeCache, s.WatchCodeCache, s.RootVarCache, s.ConstantsCache,
                             s.DebugXmemCache, s.NodebugXmemCache})
        if (!cache) continue;
        // Only the BIOS's caches are armed with the no-region warning, never
        // on the Z180; an unused cache without a region is no fault.
        else if (cache->Region() || (bios && emission.IsTarvex() && cache->Started())) cache->Finish();
        else cache->Flush();
    emission.SelectCodeCache(s.RootCodeCache->CurrentAddress());
    fixups.CloseFixupScope(frontEnd.diagnostics.GetDiagnosticStatus() & 2 ? 7 : 3);
    if (bios) {
        programRootCode_ = s.RootCodeCache->CurrentAddress();
        programRootData_ = s.RootVarCache->CurrentAddress();
    }
}

CompileResult CompileHarness::World::Collect() {
    CompileResult result;
    for (const auto& region : emission.Regions().List()) {
        CompiledRegion out{region->name, region->kind, region->start, {}};
        const EmitCache* cache = region->cache;
        if (region->FillsUpward() && cache) {
            const ADDR24 low = emission.Regions().LowEnd(*region);
            const ADDR24 end = region->cache->Region() == region.get() ? cache->CurrentAddress()
                                                                          : region->currentAddress;
            for (ADDR24 a = low; emission.window.Addr24Less(a, end); a = emission.window.Addr24Add(a, 1))
                out.bytes.push_back(image.ByteAt(emission.window.Addr24ToPhysical(a)));
        }
        result.regions.push_back(std::move(out));
    }
    result.lines = lines_;
    result.entries = entries_;
    for (const sError* e = frontEnd.diagnostics.list.head.get(); e; e = e->next.get())
        result.diagnostics.push_back({NumberOf(e->message), e->kind, e->file, e->line, e->column, e->message});
    return result;
}

CompileResult CompileHarness::World::Compile(const std::string& text, const CompileOptions& options, bool bios) {
    mainFile_ = folder.AddFile(bios ? "bios.c" : "main.c", text);
    program_.clear();
    program_.str(text);
    Prepare(options, bios);
    // A fatal error or a compiler limit ends the compile; it is listed with
    // the other diagnostics.
    try {
        topLevel.CompileTopLevel();
        frontEnd.EndCompilation();
        Finish(bios);
    } catch (const xCCErrOvflo&) {
    }
    return Collect();
}

// ---- the harness ----

CompileHarness::CompileHarness() : world_(std::make_unique<World>(environment, board)) {}
CompileHarness::~CompileHarness() = default;

const std::string& CompileHarness::ProgramDirectory() const { return world_->Directory(); }

CompileResult CompileHarness::Run(const std::string& text, const CompileOptions& options, bool bios) {
    return world_->Compile(text, options, bios);
}

CompileResult CompileHarness::Compile(const std::string& text, const CompileOptions& options) {
    if (options.bios) return Run(text, options, true);
    std::ifstream biosFile(ProgramDirectory() + "/bios/TarvexBios.c", std::ios::binary);
    std::stringstream biosText;
    biosText << biosFile.rdbuf();
    CompileResult biosResult = Run(biosText.str(), options, true);
    CompileResult result = Run(text, options, false);
    // The BIOS's diagnostics come first, as in the environment's message window.
    result.diagnostics.insert(result.diagnostics.begin(), biosResult.diagnostics.begin(),
                              biosResult.diagnostics.end());
    return result;
}

std::optional<std::string> CompileHarness::Macro(const std::string& name) const { return world_->Macro(name); }
std::optional<uint32_t> CompileHarness::Global(const std::string& name) const { return world_->Global(name); }
const ParseState& CompileHarness::Parser() const { return world_->parseState; }
const std::vector<std::string>& CompileHarness::BiosLibraries() const { return world_->BiosLibraries(); }
uint32_t CompileHarness::RootVariableAddress() const {
    return world_->emission.slots.RootVarCache->CurrentAddress();
}
