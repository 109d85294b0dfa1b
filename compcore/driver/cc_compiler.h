// The compiler wired together: the front end, the symbol and tag tables, the
// emission caches with the fixups and the inline assembler, code
// generation's processor choice, and the parser's top level, composed with
// the parts (cc_compilerparts.h) that answer what each of them asks of the
// rest of the compile. One
// Compiler lives as long as the environment keeps its compiler: the BIOS's
// globals, macros and caches stay for the programs compiled after it.
//
// RunCompilation is one pass over one source; the tables are reset in one
// place (AllocateCompilerTables, ResetCompilerTables) before it.
//
//   Compiler compiler({.settings = settings, .config = config, .environment = environment, .board = board,
//                      .lineTable = lineTable, .boxes = boxes, .progress = progress, .driver = driver,
//                      .programDirectory = programDirectory});
//   compiler.BeginFile(tarvex);
//   compiler.RunCompilation({.mainFile = "/w/blink.c"}, rootCode, rootData, 0, runFlags);
#pragma once
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cc_addrdir.h"
#include "cc_asm.h"
#include "cc_asmemit.h"
#include "cc_asmsymbols.h"
#include "cc_asmtokens.h"
#include "cc_cgasm.h"
#include "cc_chainemit.h"
#include "cc_chains.h"
#include "cc_compilerparts.h"
#include "cc_cgwrite.h"
#include "cc_cgdirect.h"
#include "cc_cgemit.h"
#include "cc_config.h"
#include "cc_emit.h"
#include "cc_emittarget.h"
#include "cc_frontend.h"
#include "cc_functions.h"
#include "cc_image.h"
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

class Compiler;

struct CompilerLinks {
    FrontEndSettings& settings;
    CompilerSettings& config;  // the settings file's values
    EnvironmentOwner& environment;
    BoardInfoSource& board;
    CompileLineTable& lineTable;
    vl::MessageBoxes& boxes;  // the compile's status boxes
    // The progress box the compile's status lines go to (line progress, the
    // libraries linked, the flash image written).
    vl::ProgressText& progress;
    // The compile driver made beside the compiler: it is made after it and
    // only reached while a run compiles (the listing, the Z180 page map,
    // where the parameter block of the programs after a BIOS goes).
    CompileDriverServices& driver;
    // The folder whose library directory file names the libraries.
    std::string programDirectory;
    CompileHooks* hooks = nullptr;  // optional
    EditorLinesLookup* editors = nullptr;  // optional: without it the files are read
    // Where the outputs go: empty for the main file's folder.
    std::string outputFolder{};
    // The language module's extra letters of identifiers.
    CharClassHooks letters{};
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
                             const CompileInput& input)
        : environment_(environment), emission_(emission), input_(input) {}
    bool CompilingBios() override { return environment_.CompilingBios; }
    bool IncludeBiosActive() override { return environment_.IncludeBiosFlag != 0; }
    bool TargetlessBuildActive() override { return environment_.TargetlessBuildActive; }
    int CommandModeWord() override { return environment_.CompileState; }
    int TargetCpuWord() override { return emission_.TargetCpuWord; }
    std::string MainSourcePath() override { return input_.mainFile; }

private:
    const EnvironmentState& environment_;
    const EmissionContext& emission_;
    const CompileInput& input_;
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
    // The default class of locals the function was compiled under (auto 2,
    // static 3): its locals declared without a class are read again so.
    uint16_t storageClass = kStorageAuto;
    // Where the watch code's flushed bytes go instead of the driver's
    // output (the board); null: the driver's output.
    ImageSink* output = nullptr;
};

class Compiler final {
public:
    explicit Compiler(const CompilerLinks& links);
    ~Compiler();
    Compiler(const Compiler&) = delete;
    Compiler& operator=(const Compiler&) = delete;

    // ---- the driver's state ----
    // Where the outputs go: empty for the main file's folder.
    std::string outputFolder;
    // The latest main file's path as the output files are named from it.
    std::string OutputSource() const { return OutputSourcePath(input_.mainFile, outputFolder); }
    CompilerMmuView mmu;
    // The flash layout's xdata base (the root code bound, which is also where
    // the flash's xmem code starts, is the processor selection's).
    uint32_t XdataSegmentBase = 0;
    // Where a watch compile restarts the root variables.
    ADDR24 WatchDataAddress = 0;
    // The program's entry ("main", or "biosmain" for the BIOS code mode).
    ADDR24 ProgramEntryAddress = 0;
    // Entries of the prototype pool, fixed at the first table allocation.
    uint32_t PrototypePoolEntries = 0;
    // The BIOS's root code end (logical), for the listing's trailer.
    uint16_t BiosRootCodeEnd = 0;
    // The processor the BIOS was last compiled for (none before any BIOS):
    // a program is compiled against that BIOS's symbols and regions only.
    std::optional<int32_t> BiosTargetCpu;
    // Where "prog_param"'s 84 bytes end, after a compile defined it.
    ADDR24 ProgramParamEnd = 0;

    // ---- a compile ----

    // The file-level start of a compile: the processor, the diagnostics
    // emptied, the line sources at their start, the line table emptied,
    // and for the BIOS the origin regions, the function starts and the
    // program symbols' function ranges forgotten.
    void BeginFile(bool tarvex);
    // One pass over the main file (or its modified editor buffer). 0 when
    // a compiler limit stopped it, else 1 + AutoReferenced; 1 at once when
    // the listing cannot be opened.
    uint16_t RunCompilation(const CompileInput& input, ADDR24 rootCodeOrigin, ADDR24 rootDataOrigin,
                            ADDR24 watchData, uint16_t runFlags);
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
    // Flushes the watch code and the root variables to the given output
    // (the board) instead of the driver's.
    void FlushWatchCaches(ImageSink& output);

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
    const CompilerLinks& Links() const { return links_; }
    BiosSymbolLookup& BiosSymbols() { return biosSymbols_; }
    // The stack start the parameter block gets: "STACKORG" when it
    // resolves, else 0xD000.
    uint16_t StackStartFromMacro();
    // The main file (or the editor buffer in its place) can be read.
    bool MainInputReadable(const CompileInput& input) const;
    // The last run stopped because the listing could not be created.
    bool ListingFailed() const { return listingFailed_; }
    // Where a BIOS compile starts its root code and root variables: null,
    // except the Z180's root variables, which start below its implicit
    // region's top ("#dorg" still moves them).
    ADDR24 BiosRootCodeOrigin() const { return 0; }
    ADDR24 BiosRootDataOrigin() const;

private:
    friend class CompilerProbe;

    // ---- RunCompilation's parts ----
    void ApplyRunFlags(uint16_t runFlags);
    void PlaceXmemCode();
    void SetRegionWarnings(bool bios, bool watch);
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

public:
    // What the directives of the compiles so far have recorded.
    DirectiveRecord directiveRecord;

private:
    // The emission caches reach the statement retry built after them.
    class RetryForwarder final : public StatementRetrySeam {
    public:
        explicit RetryForwarder(StatementRetry& retry) : retry_(retry) {}
        bool AtSavedDepth() override { return retry_.AtSavedDepth(); }
        void RestoreState() override { retry_.RestoreState(); }
        [[noreturn]] void RestartStatement() override { retry_.RestartStatement(); }

    private:
        StatementRetry& retry_;
    };
    RetryForwarder retry_{statementRetry};

    // The calls reach the cofunction steps built after them.
    class CofunctionStepsForwarder final : public CofunctionCallSteps {
    public:
        explicit CofunctionStepsForwarder(WaitfordoneCompiler& waitfordone) : waitfordone_(waitfordone) {}
        void CheckCallPlace(object& function) override { waitfordone_.CheckCallPlace(function); }
        void KeepCofunctionIndex(object& function) override { waitfordone_.KeepCofunctionIndex(function); }
        void TestSingleUserLock(object& function) override { waitfordone_.TestSingleUserLock(function); }
        void BeginArgumentGuard(object& function) override { waitfordone_.BeginArgumentGuard(function); }
        void EndArgumentGuard(object& function) override { waitfordone_.EndArgumentGuard(function); }
        void EmitCallFrame(object& function) override { waitfordone_.EmitCallFrame(function); }
        bool FinishCall(object& function, int pushed) override { return waitfordone_.FinishCall(function, pushed); }

    private:
        WaitfordoneCompiler& waitfordone_;
    };
    CofunctionStepsForwarder cofunctionSteps_{waitfordone};

    // What the assembler asks of the parser: a "c" line goes to the
    // statement compiler, "sizeof" to the expression compiler, the at-names
    // read the function being compiled and the symbol's declared size, and a
    // character escape is read as a C character constant reads it.
    class AsmParser final : public AsmParserServices {
    public:
        AsmParser(FunctionCompilers& functions, ParserCompilers& compilers, const FunctionContext& function,
                  ScanState& scan, OperandMapTypeText& types)
            : functions_(functions), compilers_(compilers), function_(function), scan_(scan), types_(types) {}
        bool CompileSizeof(const char* text, std::size_t& consumed, int32_t& value) override;
        bool CompileCStatement(const char* cursor) override {
            return functions_.statements.CompileCStatementInAsm(cursor);
        }
        int16_t StackOffset() override;
        int16_t ReturnValueOffset() override;
        int16_t ComputeTypeSize(const symbol& entry) override;
        // No directive of the dialect turns the allowance on.
        bool RedefinitionAllowed() override { return false; }
        int ParseCharEscape(const char*& cursor) override;

    private:
        FunctionCompilers& functions_;
        ParserCompilers& compilers_;
        const FunctionContext& function_;
        ScanState& scan_;
        OperandMapTypeText& types_;
    };

    // The assembler's jumps and calls, and the directives', are the code
    // generator's: far forms across pages, long calls and their warning.
    class CodeGeneratorTransfers final : public ControlTransfer {
    public:
        explicit CodeGeneratorTransfers(ParserCompilers& compilers) : compilers_(compilers) {}
        JumpFixup EmitJump(uint32_t target, uint8_t opcode, bool keepAf) override;
        void EmitCall(uint32_t target, uint8_t opcode, uint32_t* fieldAddress, symbol* callee) override;
        void CallRuntimeRoutine(const char* name) override;

    private:
        ParserCompilers& compilers_;
    };

    // Code generation's lines shown to the hooks before the assembler takes them.
    class ObservedCode final : public CodeOutput {
    public:
        ObservedCode(CompileHooks& hooks, EmissionContext& emission, CodeOutput& inner)
            : hooks_(hooks), emission_(emission), inner_(inner) {}
        void EmitCodeByte(uint8_t byte) override { inner_.EmitCodeByte(byte); }
        void EmitAsmLine(const char* line) override;
        void DefineLabelHere(const char* name) override;

    private:
        CompileHooks& hooks_;
        EmissionContext& emission_;
        CodeOutput& inner_;
    };

    // The top level's declarations and function definitions.
    class CompiledItems final : public LaterParsing {
    public:
        CompiledItems(ParserCompilers& compilers, XdataCompiler& xdata, ParseTimeDirectives& directives,
                      CompileRunFlags& run, SymbolTables& symbols, const LibraryIndexes& libraries,
                      ProgramRecords& records)
            : compilers_(compilers),
              xdata_(xdata),
              directives_(directives),
              run_(run),
              symbols_(symbols),
              libraries_(libraries),
              records_(records) {}
        bool CompileDeclarations() override { return compilers_.declarations.CompileDeclarations(true); }
        void HandleXimportDirective() override { xdata_.HandleXimportDirective(); }
        void HandlePrecompileDirective() override { directives_.HandlePrecompileDirective(); }
        void ClearPrecompileFlag() override { run_.precompileMode = false; }
        void RequestStartupEntry() override;
        // A global label of a top-level block is still open when the source ends.
        void MapFileCloseOpenFunction(uint32_t address) override { records_.ClosePendingAsmLabel(address); }

    private:
        ParserCompilers& compilers_;
        XdataCompiler& xdata_;
        ParseTimeDirectives& directives_;
        CompileRunFlags& run_;
        SymbolTables& symbols_;
        const LibraryIndexes& libraries_;
        ProgramRecords& records_;
    };

    // Flushed bytes: into the memory image, and on to the output: the
    // redirection while one is set, else the driver's output (when there is
    // a driver).
    class ImageOutput final : public ImageSink {
    public:
        ImageOutput(MemoryImage& image, ImageSink* const& redirect, const CompilerLinks& links)
            : image_(image), redirect_(redirect), links_(links) {}
        void EmitImageBytes(uint16_t count, ADDR24 address, const uint8_t* bytes) override;

    private:
        MemoryImage& image_;
        ImageSink* const& redirect_;
        const CompilerLinks& links_;
    };
    ImageOutput imageOutput_{image, redirect_, links_};

    // Generated lines shown to the hooks before the assembler takes them.
    class ObservedLines final : public GeneratedLineEntry {
    public:
        ObservedLines(CompileHooks& hooks, EmissionContext& emission, GeneratedLineEntry& inner)
            : hooks_(hooks), emission_(emission), inner_(inner) {}
        int EmitAsmText(const char* line) override;

    private:
        CompileHooks& hooks_;
        EmissionContext& emission_;
        GeneratedLineEntry& inner_;
    };

    // The watch expression's steps inside the function definition.
    class WatchSteps final : public WatchDefinitions {
    public:
        // The watch data lies at the compiler's WatchDataAddress.
        WatchSteps(EmissionContext& emission, CompilerFrontEnd& frontEnd, ParserCompilers& compilers,
                   ParseState& parse, const ADDR24& watchDataAddress)
            : emission_(emission), frontEnd_(frontEnd), compilers_(compilers), parse_(parse),
              watchDataAddress_(watchDataAddress) {}
        void DropCodeFromHere() override;
        void SelectMemoryLines() override;
        void ResetAutoCount() override;
        void EnterWatchRegion() override;

    private:
        EmissionContext& emission_;
        CompilerFrontEnd& frontEnd_;
        ParserCompilers& compilers_;
        ParseState& parse_;
        const ADDR24& watchDataAddress_;
    };

    CompilerLinks links_;
    CompileHooks defaultHooks_;
    LateAsmTokenizer asmTokens_{assembler};  // the front end's reader is made before the assembler
    BiosSymbolsUnlessKilled biosSymbols_{frontEnd, programSymbols};
    CompilePredefinedSources predefinedSources_{links_.environment.State(), emission, input_};
    CompileInput input_;
    // While set (a watch compile, the watch caches' flush), flushed bytes go
    // here instead of the driver's output.
    ImageSink* redirect_ = nullptr;
    CompileRunFlags runFlags_;
    std::string watchExecutionFile_;
    CompileHooks& hooks_;
    std::unique_ptr<std::istream> program_;
    bool tablesAllocated_ = false;
    bool listingFailed_ = false;
    uint32_t symbolCount_ = SymbolTables::kDefaultSymbols;

    // ---- the parts that answer the compile's pieces; each is made before
    // the pieces it serves and reaches the objects it reads while a run
    // compiles ----
    WatchSilencedLineTable statementLines_{links_.lineTable, runFlags_};
    CompileMapPosition mapPosition_{frontEnd};
    FixupQuestions fixupQuestions_{links_.settings, emission, routines, frontEnd, compilers};
    AssemblerDriverAnswers assemblerAnswers_{biosSymbols_, mapFile, statementLines_, frontEnd};
    AssemblerInstructionSet instructionSet_{assembler};
    StatementRollback rollback_{symbols, statementLines_, links_.driver, hooks_, functions};
    ParseCodeEmission parseEmission_{
        emission, biosSwitch, emissionServices, stubs, fixups, memoryMap, links_.config,
        chains, symbols, mapFile};
    ParseSourceControl parseSources_{frontEnd, symbols, input_};
    ScanLineAssembler lineAssembler_{assembler};
    TargetSwitches switches_{links_.settings, emission, frontEnd};
    CompiledFunctionContext functionContext_{function, parseState, links_.config, links_.environment.State(),
                                             emission, frontEnd};
    WaitfordoneServices waitfordoneServices_{waitfordone, parseState, function, functions};
    CacheStaticStorage staticStorage_{emission, fixups};
    DeclarationHandOver declarationHandOver_{xdata, classes, functions, emission, links_.settings,
                                             links_.environment.State(), frontEnd};
    DefinitionSettings definitionSettings_{links_.config, links_.settings, emission, links_.environment.State(),
                                           runFlags_, frontEnd, classes, parseState};
    ProgramRecords records_{mapFile, mapPosition_, function, assembler, programSymbols,
                            chains, FunctionStartList, runFlags_};
    CompileDirectiveAnswers directiveAnswers_{
        links_.environment, links_.config, input_, runFlags_, directiveRecord,
        {.programSymbols = programSymbols, .chains = chains, .fixups = fixups, .compilers = compilers}};
    CompileLineSources lineSources_{
        links_.environment.State(), input_, program_, watchExecutionFile_, directiveRecord.biosLibraries,
        {.attributes = parserHooks, .lines = statementLines_, .emission = emission,
         .editors = links_.editors ? *links_.editors : static_cast<EditorLinesLookup&>(diskEditors)}};

public:
    // ---- the front end ----
    CompilerFrontEnd frontEnd;
    ExpandedLineAccess expandedLine{frontEnd};  // the line the parser reads

    // ---- symbols ----
    // A declared object's size is the one the map file gives it.
    class DeclaredSymbolServices final : public ReportingSymbolServices {
    public:
        DeclaredSymbolServices(CompilerFrontEnd& frontEnd, OperandMapTypeText& types)
            : ReportingSymbolServices(frontEnd.reporter, frontEnd.scan, frontEnd.diagnostics), types_(types) {}
        int16_t DeclaredSize(const symbol& entry) const override { return types_.DataSymbolSize(entry); }

    private:
        OperandMapTypeText& types_;
    };
    DeclaredSymbolServices symbolServices{frontEnd, mapTypes_};
    SymbolTables symbols{symbolServices, symbolServices, CharClassMasks(frontEnd.scan.CharClassTable)};
    FunctionContext function;
    TagTables tags{function.scopeLevel};

    // ---- emission, the fixups and the assembler ----
    AssemblerPadding padding{assembler};
    AssemblerLineEntry assemblerEntry{assembler, frontEnd.diagnostics};
    ObservedLines generatedLines{hooks_, emission, assemblerEntry};

private:
    StatementMarks statementMarks_{generatedLines, statementLines_, emission};

public:
    FixupOpcodeHook opcodeHook{fixups};
    CurrentConfigurationSeam configuration;
    EmissionContext emission{{.reporter = frontEnd.reporter, .scan = frontEnd.scan, .image = imageOutput_,
                              .target = image, .lines = generatedLines, .opcodeHook = opcodeHook, .retry = retry_,
                              .padding = padding, .memory = configuration}};
    MemoryImage image{emission.window};
    AddressDirectories directories{emission};
    GlobalRoutineSymbols routines{symbols};
    FixupTables fixups{emission, directories, frontEnd.diagnostics, frontEnd.reporter, fixupQuestions_};
    StubsAndLiterals stubs{emission, fixups, fixupQuestions_};
    EmissionAsmHost host{emission, fixups, directories};
    AsmParser asmParser{functions, compilers, function, frontEnd.scan, mapTypes_};
    CodeGeneratorTransfers transfer{compilers};
    Assembler assembler{{.scan = frontEnd.scan, .diagnostics = frontEnd.diagnostics, .reporter = frontEnd.reporter,
                         .symbols = symbols, .tags = tags, .macros = frontEnd.macros, .emission = host,
                         .fixups = host, .transfer = transfer, .parser = asmParser, .driver = assemblerAnswers_}};
    CacheEmissionServices emissionServices{emission, fixups, stubs, transfer};
    StatementRetry statementRetry{emission,
                                  fixups,
                                  frontEnd.reporter,
                                  rollback_,
                                  {.scan = frontEnd.scan, .reader = frontEnd.reader, .sources = frontEnd.sources,
                                   .conditions = frontEnd.conditions, .blocks = frontEnd.blocks,
                                   .expander = frontEnd.expander, .services = lineSources_}};
    RetryStatementEmission retryEmission{statementRetry, emission};

    // ---- code generation's processor choice and BIOS switch ----
    TargetSelection selection{emission, frontEnd.macros, instructionSet_};
    BiosCodeSwitch biosSwitch{emission, frontEnd.macros};
    MemoryMap memoryMap;
    DispatchNumbers numbers{frontEnd.dispatch};

    // The code generation directives' target; the root variables' origin
    // and the jumps go to the emission services and the control transfers.
    class Target final : public CodeGenDirectiveTarget {
    public:
        Target(EmissionContext& emission, const OriginDirectiveInput& input, TargetSelection& selection,
               BiosCodeSwitch& bios, MemoryMap& map, CacheEmissionServices& services, ControlTransfer& transfer)
            : CodeGenDirectiveTarget(emission, input, selection, bios, map), services_(services),
              transfer_(transfer) {}
        void SetVariableOrigin(uint32_t address) override;
        JumpFixup EmitJump(uint32_t target, uint8_t opcode, bool keepAf) override;

    private:
        CacheEmissionServices& services_;
        ControlTransfer& transfer_;
    };
    Target target{emission,
                  {.scan = frontEnd.scan, .names = frontEnd.preprocessorScan, .macros = frontEnd.preprocessorDirectives,
                   .numbers = numbers, .reporter = frontEnd.reporter},
                  selection,
                  biosSwitch,
                  memoryMap,
                  emissionServices,
                  transfer};

    // ---- the parser ----
    ParseState parseState;
    ParseUtilities util{{.scan = frontEnd.scan, .cursor = frontEnd.preprocessorScan, .blocks = frontEnd.blocks,
                         .reporter = frontEnd.reporter, .diagnostics = frontEnd.diagnostics, .state = parseState,
                         .marks = statementMarks_, .line = expandedLine}};
    MemoryClasses classes{{.state = parseState, .util = util, .reporter = frontEnd.reporter, .numbers = expandedLine,
                           .emission = parseEmission_, .environment = links_.environment.State()}};
    // The BIOS symbol table (with the program symbol map around it).
    ParserProgramSymbolSources programSymbolSources{parseState, symbols};
    ProgramSymbolMap programSymbols{emission.window, programSymbolSources, symbolServices};
    AssemblerCodeOutput assemblerOutput{assembler, host};
    ObservedCode codeOutput{hooks_, emission, assemblerOutput};
    SettingsFileTypeChecks typeChecks_{links_.config};
    ParserCompilers compilers{{.scan = frontEnd.scan, .cursor = frontEnd.preprocessorScan, .blocks = frontEnd.blocks,
                               .reporter = frontEnd.reporter, .diagnostics = frontEnd.diagnostics, .symbols = symbols,
                               .tags = tags, .routines = routines, .emission = emission, .fixups = fixups,
                               .directories = directories, .stubs = stubs, .output = codeOutput, .switches = switches_,
                               .bios = biosSymbols_, .checks = typeChecks_, .settings = links_.settings,
                               .parse = parseState, .util = util, .function = function, .records = rollback_,
                               .context = functionContext_, .declarationServices = declarationHandOver_,
                               .storage = staticStorage_, .recorder = records_, .waits = waitfordoneServices_,
                               .costate = waitfordoneServices_,
                               .reading = ReadingParts{.scan = frontEnd.scan, .reader = frontEnd.reader,
                                                       .sources = frontEnd.sources, .conditions = frontEnd.conditions,
                                                       .blocks = frontEnd.blocks, .expander = frontEnd.expander,
                                                       .services = lineSources_},
                               .cofunctionSteps = cofunctionSteps_}};
    // After the parser: the map's type texts come from its operand records,
    // a member that exists only once the parser is constructed. The names of
    // an enciphered library's undocumented functions are masked.
    LibraryMapNameMasking mapMasking_{frontEnd.libraryIndexes};
    OperandMapTypeText mapTypes_{compilers.types};
    MapFile mapFile{emission.window, mapPosition_, mapMasking_, mapTypes_};
    XdataPlacement xdataPlacement;
    XdataCompiler xdata{{.scan = frontEnd.scan, .cursor = frontEnd.preprocessorScan, .util = util,
                         .reporter = frontEnd.reporter, .symbols = symbols, .literals = compilers.literals,
                         .constants = compilers.constants, .types = compilers.types, .emission = emission,
                         .fixups = fixups, .stubs = stubs, .bios = biosSymbols_, .macros = frontEnd.macros,
                         .programDirectory = links_.programDirectory},
                        xdataPlacement};
    CompiledItems later{compilers, xdata, parseTimeDirectives, runFlags_, symbols, frontEnd.libraryIndexes, records_};
    ParseTimeDirectives parseTimeDirectives{
        {.scan = frontEnd.scan, .cursor = frontEnd.preprocessorScan, .reporter = frontEnd.reporter,
         .symbols = symbols, .status = frontEnd.status, .driver = directiveAnswers_,
         .services = directiveAnswers_}};
    TextDirectives textDirectives{{.scan = frontEnd.scan, .macros = frontEnd.preprocessorDirectives,
                                   .reporter = frontEnd.reporter, .strings = compilers.literals.Bodies(),
                                   .sources = frontEnd.sources, .driver = directiveAnswers_}};
    ParserDirectiveHandlers parserHooks{parseState, classes, compilers.directiveExpressions, parseTimeDirectives,
                                        textDirectives};
    TopLevelCompiler topLevel{{.state = parseState, .util = util, .classes = classes, .reporter = frontEnd.reporter,
                               .scan = frontEnd.scan, .sources = parseSources_, .macros = frontEnd.macros,
                               .emission = parseEmission_, .assembler = lineAssembler_, .later = later, .environment = links_.environment,
                               .board = links_.board, .biosEndJump = frontEnd.dispatch.BiosEndJump}};
    WatchSteps watchSeams{emission, frontEnd, compilers, parseState, WatchDataAddress};
    FunctionCompilers functions{{.compilers = compilers, .scan = frontEnd.scan, .cursor = frontEnd.preprocessorScan,
                                 .util = util, .reporter = frontEnd.reporter, .diagnostics = frontEnd.diagnostics,
                                 .symbols = symbols, .tags = tags, .parse = parseState, .function = function,
                                 .emission = emission, .fixups = fixups, .directories = directories, .stubs = stubs,
                                 .retry = retryEmission, .marks = statementMarks_, .sources = parseSources_,
                                 .topLevel = topLevel, .storage = staticStorage_, .settings = definitionSettings_,
                                 .map = records_, .records = records_, .environment = definitionSettings_,
                                 .chains = records_, .watch = watchSeams}};
    WaitfordoneCompiler waitfordone{{.scan = frontEnd.scan, .cursor = frontEnd.preprocessorScan, .util = util,
                                     .reporter = frontEnd.reporter, .symbols = symbols,
                                     .expressions = compilers.expressions, .mover = compilers.mover,
                                     .transfers = compilers.transfers, .converter = compilers.converter,
                                     .patches = compilers.transferServices, .storage = staticStorage_,
                                     .calls = compilers.calls, .state = compilers.cofunctionCalls,
                                     .costate = waitfordoneServices_}};

    // ---- function chains, assembled into root code when the top level ends ----
    CodeWriter chainWriter{compilers.codegenLinks};
    // The "_GLOBAL_INIT" chain ends with the costatements' function-block table.
    CacheChainServices chainServices{{.emission = emission, .fixups = fixups, .transfers = compilers.transfers,
                                      .switches = switches_, .driver = directiveAnswers_, .funcblk = functions.costate}};
    FunctionChains chains{chainWriter, chainServices, symbols, frontEnd.reporter};
};
