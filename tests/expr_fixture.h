// The expression compiler over the real code generation and emission: the
// text comes from lines held in memory, the code goes through the assembler
// into the real caches, and forward references into the real fixup tables.
//
//   ExprRig r;                         // or ExprRig r(kCpuTarvex)
//   r.Global("x", kTypeInt);           // symbols as declarations would make them
//   object v = r.Compile("x + 1");     // CompileExpression, value flag 1
//   r.Constant("3 + 4")                // EvaluateConstantExpression
//   r.w.CodeHex(), r.w.lines           // the code and the assembly lines
//   r.w.Count(493), r.feed.Rest()      // diagnostics, what is left unread
//   r.entries                          // statement marks' line-table entries
//   r.waits                            // the waitfordone calls asked for
// Type names (casts, sizeof) are read by a real declaration compiler whose
// constant expressions come from the expression compiler.
#pragma once
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "cc_callemit.h"
#include "cc_convert.h"
#include "cc_decl.h"
#include "cc_declservices.h"
#include "cc_expr.h"
#include "cc_initializer.h"
#include "cc_literal.h"
#include "cc_opcode_target.h"
#include "cc_parsestate.h"
#include "cc_parseutil.h"
#include "cc_textexpr.h"
#include "cc_trial.h"
#include "realemit_fixture.h"
#include "text_feed.h"

namespace exprrig {

// What declarations need of the rest of the compiler, as far as type names
// reach: nothing is placed, handed over or recorded.
struct QuietDeclarationWorld final : DeclarationServices, StaticStorage, DataSymbolRecorder {
    bool CompileXdataDeclaration() override { return false; }
    void SelectDebugMode(DeclarationAttributes&, bool) override {}
    bool ParseDeclarationMemoryClass() override { return false; }
    int CompileFunctionDefinition(int, int32_t, uint16_t, uint16_t) override { return 0; }
    bool TargetIsZ180() const override { return true; }
    bool WarnMissingStorageClass() const override { return false; }
    uint32_t ConstantsAddress() override { return 0x3000; }
    // Space is handed out downwards and the result is the new lowest address: from the start value
    // 0xC000, a request for 2 bytes gives 0xBFFE and a further one for 4 bytes gives 0xBFFA. A
    // size of 0 returns the current bottom unchanged.
    uint32_t ReserveRootVariableSpace(int32_t size) override { return rootVariables -= static_cast<uint32_t>(size); }
    bool XmemCodeCacheCurrent() override { return false; }
    void SelectRootCodeCache() override {}
    void SelectXmemCodeCache() override {}
    void DefineSymbol(const char*, uint32_t) override {}
    void RecordDataSymbol(symbol&, const char*) override {}
    void RecordCall(const char*) override {}

    // The lowest address handed out so far; the next block ends just below it. It belongs to the
    // rig's one declaration world, so it keeps sinking over all the texts a test compiles.
    uint32_t rootVariables = 0xC000;
};

// The waits on cofunctions written down. Their value is `result` (an int in
// the register unless a test sets it); `stackedBytes` fakes a value pushed
// without code, and `failure` makes the wait throw it.
struct RecordedWaits final : CofunctionWaits {
    // The state must be the one the expression compiler works with, since the wait's effect on the
    // stack is reported through it alone.
    explicit RecordedWaits(CodeGenState& codegen) : codegen_(codegen) {}
    void CompileWaitfordone(object& operand, int firstOnly) override {
        // Recorded before the failure is thrown, so a test that makes the wait fail still finds
        // the call in the list.
        calls.push_back(firstOnly);
        if (failure) throw *failure;
        // A push lowers the running offset, so with stackedBytes at 2 an offset of 0 becomes -2
        // although no instruction was emitted. The operand is set afterwards and is not adjusted
        // for this.
        codegen_.RunningStackOffset = static_cast<int16_t>(codegen_.RunningStackOffset - stackedBytes);
        operand = result;
    }
    std::vector<int> calls;
    object result = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocPrimary, false);
    int16_t stackedBytes = 0;
    // Null lets the wait succeed. The exception object is not owned and is read when the wait is
    // compiled, so it has to live until then.
    const std::exception* failure = nullptr;

private:
    CodeGenState& codegen_;
};

}  // namespace exprrig

// Joins the real compiler parts into one working set and answers the callbacks they need itself,
// which is why *this is passed to so many of them. Text goes into the feed, the compiler reads it
// from there, and code, lines and diagnostics collect in w. Nothing here empties w, entries or the
// logs between two compilations, so a test that compiles twice sees both results added up. The
// members hold references to each other and to the rig, so a rig must stay where it was built.
class ExprRig : public StatementMarkTarget,
                public LogicalLineAccess,
                public TrialRecords,
                public ExpressionContext,
                public TransferParsing,
                public CallEnvironment,
                public PrototypeSource,
                public CofunctionCallSteps,
                public ReadingRecall {
public:
    // One statement mark as the line table would get it; the text that comes with the mark is
    // dropped.
    struct Entry {
        uint16_t line;
        uint16_t column;
        uint32_t address;
    };

    // w is the first member to be built, so the converter whose address it receives does not exist
    // yet. The address may be stored at that point but not used; the converter in turn is built
    // from w.mover.
    explicit ExprRig(int cpu = kCpuZ180) : w(cpu, RealEmitWorld::kDefaultOrigin, &converter) {
        parseState.SetUpTables();
        w.parsing.expressions = &seams;
    }

    void Load(const std::vector<std::string>& lines) { feed.Load(lines); }
    // The text is loaded as a single line, and whatever the expression does not use stays in the
    // feed for the test to inspect. The operand starts zeroed, so fields the compiler leaves alone
    // have a known value.
    object Compile(const std::string& text, int valueFlag = 1) {
        Load({text});
        object result{};
        compiler.CompileExpression(result, valueFlag);
        return result;
    }
    int16_t Constant(const std::string& text) {
        Load({text});
        return compiler.EvaluateConstantExpression();
    }

    // The type is cut to its low 16 bits because that is what DeclareSymbol takes; anything beyond
    // the base type has to be passed in chain.
    symbol* Declare(const char* name, int32_t type, uint32_t chain, uint16_t kind, int16_t value = 0) {
        return w.symbols.DeclareSymbol(name, chain, static_cast<int16_t>(type), value, kind, nullptr, 0);
    }
    // A global placed at the address (0: declared, not yet placed).
    symbol* Global(const char* name, int32_t type, uint32_t chain = 0, uint32_t address = 0x8000) {
        // The address decides the kind: the default 0x8000 makes a static symbol, while 0 makes an
        // extern one.
        symbol* s = Declare(name, type, chain, address ? kKindStatic : kKindExtern);
        s->address = address;
        return s;
    }

    // ---- StatementMarkTarget ----
    uint32_t CurrentCodeAddress() override { return w.Here(); }
    void EmitNop() override { w.emission.EmitCodeByte(0x00); }
    // 0xEF is the one-byte rst 0x28, so a debug mark adds one byte to the code, just as the nop
    // does.
    void EmitDebugRestart() override { w.emission.EmitCodeByte(0xEF); }
    void LineTableAddStatement(const std::string&, uint16_t line, uint16_t column, uint32_t address) override {
        entries.push_back({line, column, address});
    }

    // ---- LogicalLineAccess (lines are held by the feed; nothing is wrapped) ----
    ExpandableBuffer<char>& Text() override { return lineText; }
    PositionMap& LineMap() override { return lineMap; }
    PositionMap& ColumnMap() override { return columnMap; }

    // ---- TrialRecords ----
    std::size_t LineTableCount() override { return entries.size(); }
    // Undoes what a trial compilation added: if the count was 3 before it and is 5 after it,
    // cutting to 3 drops the two newest entries. The count must be one taken earlier, since resize
    // with a larger one would append zeroed entries.
    void CutLineTable(std::size_t count) override { entries.resize(count); }
    std::size_t ListingLineCount() override { return w.lines.size(); }
    // Works like CutLineTable, but directly on the assembly lines tests read from w, so lines of
    // an abandoned trial do not show up there.
    void CutListingLines(std::size_t count) override { w.lines.resize(count); }

    // ---- ExpressionContext ----
    bool SegmentMode() override { return segmentMode; }
    bool InSliceBody() override { return inSlice; }
    bool ReadingMemoryLines() override { return memoryLines; }
    bool PointerTypeChecks() override { return pointerChecks; }
    bool WriteChecksWanted() override { return writeChecks; }
    ADDR24 WriteCheckTable() override { return writeCheckTable; }
    int16_t FrameBase() override { return w.parsing.frameBase; }
    void SetFrameBase(int16_t value) override { w.parsing.frameBase = value; }

    // ---- TransferParsing ----
    bool FunctionInXmem() override { return false; }
    // Reads the same ExpressionState the compiler was built with. The control transfers therefore
    // see the comparison mark the compiler keeps, and clearing it here clears it for the compiler
    // too.
    bool TopIsComparison() override { return state.TopIsComparison != 0; }
    void ClearTopIsComparison() override { state.TopIsComparison = 0; }
    void CheckNotVoid(const object& operand) override { w.parsing.CheckNotVoid(operand, w.reporter); }

    // ---- CallEnvironment ----
    bool PrototypeChecks() override { return prototypeChecks; }
    bool MissingArgumentWarnings() override { return missingArgumentWarnings; }
    bool CompilingWatchExpression() override { return watchExpression; }
    void MapFileAddCall(const char* callee) override { mapCalls.push_back(callee); }
    // Outside a costatement it emits nothing and returns false. Inside one it emits a load of hl
    // with a fixed address, which a test can recognise among the lines, and returns true.
    bool LoadCostateDataAddress() override {
        if (!inCostatement) return false;
        w.mover.Writer().Line("ld hl, 0x1234");
        return true;
    }

    // ---- PrototypeSource ----
    std::vector<ParameterEntry> ParameterList(const symbol& function) override {
        // Looked up by the symbol's name, so the key in prototypes must match it exactly. A
        // function without an entry gets an empty list, and find keeps the lookup from adding one.
        auto it = prototypes.find(function.name);
        return it == prototypes.end() ? std::vector<ParameterEntry>{} : it->second;
    }

    // ---- CofunctionCallSteps (each step leaves a mark in the log) ----
    void CheckCallPlace(object&) override { cofunctionSteps.push_back("place"); }
    void KeepCofunctionIndex(object&) override { cofunctionSteps.push_back("index"); }
    void TestSingleUserLock(object&) override { cofunctionSteps.push_back("lock"); }
    void BeginArgumentGuard(object&) override { cofunctionSteps.push_back("guard"); }
    void EndArgumentGuard(object&) override { cofunctionSteps.push_back("end guard"); }
    void EmitCallFrame(object&) override { cofunctionSteps.push_back("frame"); }
    bool FinishCall(object&, int pushed) override {
        // The pushed count becomes part of the mark, so a call finished with 2 reads "finish 2"
        // and a test can check the order of steps and the count together.
        cofunctionSteps.push_back("finish " + std::to_string(pushed));
        return false;
    }

    // ---- ReadingRecall (the feed's lines stay; only the place is kept) ----
    ReadingState Capture() override {
        // Only the reading position and the block stack are saved. Code, symbols and diagnostics
        // are not part of this state and are not taken back by Restore.
        ReadingState state;
        state.linesRead = static_cast<int32_t>(feed.LinesRead());
        state.cursorOffset = feed.CursorOffset();
        state.scanColumn = w.scan.ScanColumn;
        state.blockStack = w.frontEnd.blocks.blockStack;
        return state;
    }
    void Restore(const ReadingState& state) override {
        // The feed is rewound first because it works on w.scan and the block state itself; the
        // saved column and block stack are written last so that they are what remains.
        feed.Rewind(static_cast<std::size_t>(state.linesRead), state.cursorOffset);
        w.scan.ScanColumn = state.scanColumn;
        w.frontEnd.blocks.blockStack = state.blockStack;
    }

    bool prototypeChecks = false;
    bool missingArgumentWarnings = false;
    bool watchExpression = false;
    // Makes LoadCostateDataAddress emit its load; no costatement has to be compiled for it.
    bool inCostatement = false;
    std::vector<std::string> mapCalls;
    std::map<std::string, std::vector<ParameterEntry>> prototypes;
    std::vector<std::string> cofunctionSteps;

    // These switches are read again at each callback, so a test can change them between two
    // compilations on the same rig.
    bool segmentMode = false;
    bool inSlice = false;
    bool memoryLines = false;
    bool pointerChecks = true;
    bool writeChecks = false;
    ADDR24 writeCheckTable = 0;
    std::vector<Entry> entries;

    // Has to stay ahead of the members below: they bind to its parts while being built, and as
    // members are destroyed in reverse order it also outlives them.
    RealEmitWorld w;
    TextFeed feed{w.scan, &w.frontEnd.blocks};
    ExpandableBuffer<char> lineText;
    PositionMap lineMap;
    PositionMap columnMap;
    ParseState parseState;
    ParseUtilities util{{.scan = w.scan, .cursor = feed, .blocks = w.frontEnd.blocks, .reporter = w.reporter,
                         .diagnostics = w.diagnostics, .state = parseState, .marks = *this, .line = *this}};
    LiteralReader literals{{.scan = w.scan, .cursor = feed, .blocks = w.frontEnd.blocks, .reporter = w.reporter,
                            .util = util, .pool = w.stubs, .parse = parseState}};
    FixedDemotionSetting demotion{1};
    TypeConverter converter{w.mover, demotion};
    TargetOperatorCode operatorCode{w.mover, converter};
    OperatorContext operators{.mover = w.mover, .converter = converter, .code = operatorCode};
    CacheTransferServices transferServices{w.emission, w.directories, w.stubs.conditions};
    ControlTransfers transfers{w.links, transferServices, *this};
    SymbolTypeNames typeNames{w.symbols};
    FunctionContext function;
    // Closes a circle: declarations need constants, constants need the compiler, and the compiler
    // needs type names from declarations. The compiler is declared further down, so only a
    // reference to it can be taken here, and no constant may be evaluated until the rig is
    // complete.
    CompiledConstants constants{compiler};
    exprrig::QuietDeclarationWorld declarationWorld;
    DeclarationState declarationState;
    LiteralInitializerServices initializerServices{literals, w.stubs, w.fixups, w.emission, *this};
    DeclarationCompiler decl{{.scan = w.scan, .cursor = feed, .util = util, .reporter = w.reporter,
                              .symbols = w.symbols, .tags = w.tags, .types = w.mover.Queries(),
                              .constants = constants, .parse = parseState, .function = function,
                              .services = declarationWorld, .storage = declarationWorld, .recorder = declarationWorld,
                              .emission = w.emissionServices, .converter = converter,
                              .initializers = initializerServices},
                             declarationState};
    DeclarationTypeNames typeNameReader{decl};
    // Shares w.state with the trial links of the compiler, so a faked push is visible to the code
    // that tracks the stack.
    exprrig::RecordedWaits waits{w.state};
    ExpressionState state;
    // The call states are shared by the compiler and the sizeof operand compiler, so a call inside
    // a sizeof operand works on the same records as the expression around it.
    CallState calls;
    CofunctionCallState cofunctionCalls;
    // It refers to textExpressions, which is built after it and refers back to it. The order works
    // as long as neither constructor uses the other object.
    ExpressionCompiler compiler{{.scan = w.scan, .cursor = feed, .blocks = w.frontEnd.blocks, .reporter = w.reporter,
                                 .symbols = w.symbols, .util = util, .literals = literals, .mover = w.mover,
                                 .transfers = transfers, .operators = operators,
                                 .trial = TrialLinks{.emission = w.emission, .fixups = w.fixups, .codegen = w.state,
                                                     .records = *this, .parse = parseState},
                                 .context = *this, .typeNames = &typeNames, .typeNameReader = typeNameReader,
                                 .waits = waits,
                                 .calls = CallLinks{.state = calls, .cofunctions = cofunctionCalls, .reading = *this,
                                                    .environment = *this, .prototypes = *this,
                                                    .cofunctionSteps = *this},
                                 .sizeofOperands = textExpressions},
                                state};
    // The operands of sizeof.
    TextExpressionCompiler textExpressions{{.cursor = feed, .blocks = w.frontEnd.blocks, .reporter = w.reporter,
                                            .symbols = w.symbols, .util = util, .literals = literals,
                                            .queries = w.mover.Queries(), .emission = w.emissionServices,
                                            .switches = w.switches, .expressions = compiler,
                                            .typeNames = typeNameReader, .context = *this,
                                            .calls = CallLinks{.state = calls, .cofunctions = cofunctionCalls,
                                                               .reading = *this, .environment = *this,
                                                               .prototypes = *this, .cofunctionSteps = *this}}};
    StandInParsing::ExpressionSeams seams{
        .reverse = [this] { compiler.OpenArgumentReversal(); },
        .restore = [this] { compiler.CloseArgumentReversal(); },
        .compile = [this](object& out) { compiler.CompileAssignmentExpression(out, 1); },
        .sizeOf = [this](const object& operand) { return compiler.SizeOfOperand(operand); },
    };
};
