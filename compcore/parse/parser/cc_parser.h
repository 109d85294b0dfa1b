// The parser's compilers over code generation: the expression compiler with
// the code generator parts it drives, the declaration compiler that takes its
// constants from it, and the evaluator of directive values (#if, #elif and
// the directives that take a number) that compiles them as constants. The
// owner supplies the front end's reading state, the tables, emission and the
// assembler's output; one object holds the rest for the whole compilation.
#pragma once
#include "cc_callemit.h"  // the control transfers and the emission over the caches
#include "cc_cgemit.h"
#include "cc_codegen.h"
#include "cc_opcode_target.h"  // the operators' codes for each processor
#include "cc_decl.h"
#include "cc_declservices.h"
#include "cc_initializer.h"
#include "cc_expr.h"
#include "cc_exprtree.h"
#include "cc_literal.h"
#include "cc_settings.h"
#include "cc_textexpr.h"
#include "cc_trial.h"
#include "cc_waitfordone.h"  // the costatement around a call

class AddressDirectories;
class BlockBalance;
class Diagnostics;
class EmissionContext;
class FixupTables;
class StubsAndLiterals;

// The settings file's type checks, read as each call is compiled: "tcprot"
// checks calls against their prototypes, "tcdmtn" (the demotion checks of
// conversions) also reports calls with too few arguments.
class TypeCheckSettings : public DemotionSetting {
public:
    virtual uint16_t tcprot() const = 0;
};

// Both checks at fixed values, for a compiler without a settings file.
class FixedTypeChecks final : public TypeCheckSettings {
public:
    FixedTypeChecks(uint16_t prototypes, uint16_t demotion) : prototypes_(prototypes), demotion_(demotion) {}
    uint16_t tcprot() const override { return prototypes_; }
    uint16_t tcdmtn() const override { return demotion_; }

private:
    uint16_t prototypes_;
    uint16_t demotion_;
};

struct ParserCompilerLinks {
    ScanState& scan;
    IdentifierScanner& cursor;  // reads at scan.ScanCursor
    BlockBalance& blocks;
    MessageReporter& reporter;
    Diagnostics& diagnostics;
    SymbolTables& symbols;
    TagTables& tags;
    RoutineSymbols& routines;
    EmissionContext& emission;
    FixupTables& fixups;
    AddressDirectories& directories;
    StubsAndLiterals& stubs;
    CodeOutput& output;  // generated lines and bytes, to the assembler
    CompileSwitches& switches;
    BiosSymbolLookup& bios;
    const TypeCheckSettings& checks;
    const FrontEndSettings& settings;  // "String Literal Optimization"
    ParseState& parse;
    ParseUtilities& util;
    FunctionContext& function;
    TrialRecords& records;  // what a dropped code trial cuts back
    ExpressionContext& context;
    DeclarationServices& declarationServices;
    StaticStorage& storage;
    DataSymbolRecorder& recorder;
    CofunctionWaits& waits;  // "waitfordone" and "waitforfirstdone"
    CostateWaitServices& costate;  // the data block a "firsttime" function is given
    ReadingParts reading;  // where reading stands, for text compiled twice
    CofunctionCallSteps& cofunctionSteps;  // the parts of a call only a cofunction has
};

class ParserCompilers final : private ParsingServices,
                              private TransferParsing,
                              private CallEnvironment {
public:
    explicit ParserCompilers(const ParserCompilerLinks& links);
    ParserCompilers(const ParserCompilers&) = delete;
    ParserCompilers& operator=(const ParserCompilers&) = delete;

    // The state every compilation starts with, the settings read again.
    void Reset();

    // What a code trial over these compilers takes back.
    TrialLinks CodeTrialLinks() {
        return {.emission = links_.emission,
                .fixups = links_.fixups,
                .codegen = codegen,
                .records = links_.records,
                .parse = links_.parse};
    }

private:
    // ---- ParsingServices ----
    int SizeOfOperand(const object& operand) override { return expressions.SizeOfOperand(operand); }
    std::string FormatTypeText(const object& operand) override;
    std::string MakeUniqueLabel(const char* base) override;
    bool FunctionHasIxFrame() override;
    int16_t FrameBase() override { return links_.function.frameBase; }
    bool InCofunction() override;
    bool CompiledForSize() override;
    void ReverseFunctionArguments() override { expressions.OpenArgumentReversal(); }
    void RestoreFunctionArguments() override { expressions.CloseArgumentReversal(); }
    void CompileAssignmentExpression(object& out) override { expressions.CompileAssignmentExpression(out, 1); }
    void ReportExpectedCharacter(char expected) override;

    // ---- TransferParsing ----
    bool FunctionInXmem() override;
    bool TopIsComparison() override { return expressionState.TopIsComparison != 0; }
    void ClearTopIsComparison() override { expressionState.TopIsComparison = 0; }
    using ParsingServices::CheckNotVoid;
    void CheckNotVoid(const object& operand) override { ParsingServices::CheckNotVoid(operand, links_.reporter); }

    // ---- CallEnvironment ----
    bool PrototypeChecks() override { return links_.checks.tcprot() != 0; }
    bool MissingArgumentWarnings() override { return links_.checks.tcdmtn() != 0; }
    bool CompilingWatchExpression() override { return links_.parse.WatchModeWord != 0; }
    void MapFileAddCall(const char* callee) override { links_.recorder.RecordCall(callee); }
    bool LoadCostateDataAddress() override;

    friend class CompositionProbe;
    ParserCompilerLinks links_;

public:
    // ---- calls ----
    PrototypePool prototypes;  // every prototype of the compilation
    PoolPrototypeSource prototypeSource{prototypes};
    CallState calls;
    CofunctionCallState cofunctionCalls;  // kept from one compilation to the next
    FrontEndReadingRecall readingRecall;

    // ---- code generation ----
    CodeGenState codegen;
    CacheEmissionServices emissionServices;
    CodeGenLinks codegenLinks;
    DisassemblerDecoder decoder{links_.switches};  // what the HL look-back may pass over
    OperandMover mover;
    OperandQueries types;
    TypeConverter converter;
    TargetOperatorCode operatorCode;
    OperatorContext operators;
    CacheTransferServices transferServices;
    ControlTransfers transfers;

    // ---- expressions ----
    LiteralReader literals;
    SymbolTypeNames typeNames;
    ExpressionState expressionState;
    ExpressionCompiler expressions;
    CompiledDirectiveExpressions directiveExpressions{expressions};

    // ---- declarations ----
    CompiledConstants constants{expressions};
    LiteralInitializerServices initializers{literals, links_.stubs, links_.fixups, links_.emission, links_.context};
    DeclarationState declarationState;
    DeclarationCompiler declarations;
    DeclarationTypeNames typeNameReader{declarations};  // casts and sizeof
    // The operands of sizeof, read without code.
    TextExpressionCompiler textExpressions;
};
