// The expression compiler over code generation: the code generator parts it
// drives, the evaluator of directive values (#if, #elif and the directives
// that take a number) that compiles them as constants, and the constants of
// the declarations. The owner supplies the front end's reading state, the
// tables, emission and the assembler's output; one object holds the rest for
// the whole compilation.
#pragma once
#include "cc_callemit.h"
#include "cc_calls.h"
#include "cc_cgemit.h"
#include "cc_cglinks.h"
#include "cc_convert.h"
#include "cc_decl.h"
#include "cc_expr.h"
#include "cc_exprtree.h"
#include "cc_literal.h"
#include "cc_loadst.h"
#include "cc_opcode_target.h"
#include "cc_operand.h"
#include "cc_settings.h"
#include "cc_trial.h"

class AddressDirectories;
class BlockBalance;
class Diagnostics;
class EmissionContext;
class FixupTables;
class StubsAndLiterals;

struct ExpressionCompilerLinks {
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
    const DemotionSetting& demotion;
    const FrontEndSettings& settings;  // "String Literal Optimization"
    ParseState& parse;
    ParseUtilities& util;
    TrialRecords& records;  // what a dropped code trial cuts back
    ExpressionContext& context;
};

class ExpressionCompilers final : private ParsingServices, private TransferParsing {
public:
    explicit ExpressionCompilers(const ExpressionCompilerLinks& links);
    ExpressionCompilers(const ExpressionCompilers&) = delete;
    ExpressionCompilers& operator=(const ExpressionCompilers&) = delete;

    // The state every compilation starts with, the settings read again.
    void Reset();

private:
    // ---- ParsingServices ----
    int SizeOfOperand(const object& operand) override { return types.OperandSize(operand, 1); }
    std::string FormatTypeText(const object& operand) override;
    std::string MakeUniqueLabel(const char* base) override;
    bool FunctionHasIxFrame() override;
    int16_t FrameBase() override { return 0; }
    bool InCofunction() override;
    bool CompiledForSize() override;
    void ReverseFunctionArguments() override {}
    void RestoreFunctionArguments() override {}
    void CompileAssignmentExpression(object& out) override { expressions.CompileAssignmentExpression(out, 1); }
    void ReportExpectedCharacter(char expected) override;

    // ---- TransferParsing ----
    bool FunctionInXmem() override;
    bool TopIsComparison() override { return expressionState.TopIsComparison != 0; }
    void ClearTopIsComparison() override { expressionState.TopIsComparison = 0; }
    void CheckNotVoid(const object& operand) override { ParsingServices::CheckNotVoid(operand, links_.reporter); }

    ExpressionCompilerLinks links_;

public:
    // ---- code generation ----
    CodeGenState codegen;
    CacheEmissionServices emissionServices;
    CodeGenLinks codegenLinks;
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

    // The constants of declarations.
    CompiledConstants constants{expressions};
};
