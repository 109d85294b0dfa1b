// The expression compiler. An expression is compiled while its text is read:
// each precedence level reads its own operators at the scan cursor, compiles
// its operands through the next level down and hands every operator with its
// two operand records to code generation, which folds constants or emits code.
// Before that, the generated parser parses the same text once; its tree is
// walked beside the text only for hints (a comparison at the top, an integer
// literal on the right of "="), each node carrying one flag byte.
//
// Levels from the outermost: comma, assignment, conditional, "||", "&&", "|",
// "^", "&", equality, relational, shift, additive, multiplicative, unary and
// postfix, primary.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "cc_addr24.h"
#include "cc_call.h"
#include "cc_decl.h"    // DeclaratorState, DeclarationCompiler
#include "cc_cond.h"  // DirectiveExpressionEvaluator
#include "cc_vocab.h"
#include "cc_exprtree.h"
#include "cc_cond.h"  // DirectiveExpressionEvaluator
#include "cc_codegen.h"
#include "cc_trial.h"
#include "cc_writecheck.h"
#include "message_ids.h"

class BlockBalance;
class ControlTransfers;
class IdentifierScanner;
class LiteralReader;
class MessageReporter;
class OperandMover;
class ParseUtilities;
class ScanState;
class SymbolTables;
struct OperatorContext;
struct symbol;

// Codes of the built-in functions (MatchBuiltinFunction).
enum : int {
    kBuiltinCofuncMaxInstance = 1,
    kBuiltinBit = 4,
    kBuiltinSet = 5,
    kBuiltinRes = 6,
    kBuiltinIpset = 17,
    kBuiltinIpres = 18,
};

// The expression compiler's state for the whole compilation.
struct ExpressionState {
    uint8_t TopIsComparison = 0;     // the last expression's root is a comparison
    uint8_t ConstantAssignHint = 0;  // "=" with an integer literal on its right
    int16_t LastWasAssignment = 0;
    int16_t DiscardedIncrement = 0;  // a lone postfix increment whose value is thrown away
    int16_t ValueDiscarded = 0;      // the expression being compiled is a statement's: its value is thrown away
    int16_t ConstantType = 0;        // of the last constant expression evaluated
    int32_t ConstantValue = 0;
    int16_t AssignmentDepth = 0;
    int16_t AutoReferenced = 0;      // an automatic variable was referred to

    void Reset() { *this = ExpressionState{}; }
};

// What the expression compiler asks of the function and the input being compiled.
class ExpressionContext {
public:
    virtual ~ExpressionContext() = default;
    // A segment is being compiled: no automatic variable exists there.
    virtual bool SegmentMode() = 0;
    // Inside the body of a slice statement.
    virtual bool InSliceBody() = 0;
    // The text comes from in-memory lines (a watch expression).
    virtual bool ReadingMemoryLines() = 0;
    // The tcptr option: pointers to different types do not match.
    virtual bool PointerTypeChecks() = 0;
    // Stores through pointers are checked at run time: the function being
    // compiled has the debug and the pointer-check attributes, and the
    // write-check switch is on.
    virtual bool WriteChecksWanted() = 0;
    // Where the 256-byte write-check table lies; 0 while it is unplaced.
    virtual ADDR24 WriteCheckTable() = 0;
    // The function's frame base: bytes between its locals and the stack
    // pointer at its start.
    virtual int16_t FrameBase() = 0;
    virtual void SetFrameBase(int16_t value) = 0;
};

// The binary operators are compiled by depth, lowest precedence first: the
// five table-driven levels ("||" to "&") come before the equality level.
inline constexpr int kEqualityDepth = 5;

// A structure or union itself, not reached through a declarator level.
inline bool IsStructValue(const object& operand) {
    return operand.type >= kTypeFirstTag && !operand.HasDeclaratorLevel();
}

// The function's attributes ask for stores through pointers to be checked:
// its debug and pointer-check bits are both set.
inline bool AttributesCheckStores(const DeclarationAttributes& attributes) {
    return (attributes.first & kCodeDebug) != 0 && (attributes.first & kCodePointerCheck) != 0;
}

// The type names of casts and sizeof, read by the declaration compiler.
class TypeNameReader {
public:
    virtual ~TypeNameReader() = default;
    // A base type keyword, a tag reference or a typedef name at the cursor:
    // its type code; 0 with nothing consumed when none stands there.
    virtual int32_t ParseTypeNameBase() = 0;
    // The declarator of the type name after its base; answers the type's
    // size. Its chain and dimensions are left in Declarator().
    virtual int16_t ParseAbstractDeclarator(int32_t baseType) = 0;
    // The one declarator record that type names overwrite: the unary level
    // saves it on entry and puts it back on exit.
    virtual DeclaratorState& Declarator() = 0;
};

// Puts back the declarator record that type names overwrite when the scope
// is left, by any way.
class DeclaratorGuard {
public:
    explicit DeclaratorGuard(TypeNameReader& names) : names_(names), saved_(names.Declarator()) {}
    ~DeclaratorGuard() { names_.Declarator() = saved_; }
    DeclaratorGuard(const DeclaratorGuard&) = delete;
    DeclaratorGuard& operator=(const DeclaratorGuard&) = delete;

private:
    TypeNameReader& names_;
    DeclaratorState saved_;
};

// The type names as the declaration compiler reads them.
class DeclarationTypeNames final : public TypeNameReader {
public:
    explicit DeclarationTypeNames(DeclarationCompiler& declarations) : declarations_(declarations) {}
    int32_t ParseTypeNameBase() override { return declarations_.ParseTypeSpecifier(); }
    int16_t ParseAbstractDeclarator(int32_t baseType) override {
        return declarations_.ParseAbstractDeclarator(baseType);
    }
    DeclaratorState& Declarator() override { return declarations_.State().declarator; }

private:
    DeclarationCompiler& declarations_;
};

// "waitfordone" and "waitforfirstdone" at the unary level: the waits on
// cofunction calls, compiled by the cofunction compiler.
class CofunctionWaits {
public:
    virtual ~CofunctionWaits() = default;
    // `firstOnly` 1 for "waitforfirstdone"; the result goes into the record.
    virtual void CompileWaitfordone(object& operand, int firstOnly) = 0;
};

// The operand of sizeof after "(" when no type name follows: read by a
// compiler of its own for its record alone, so that no code is made for it.
class SizeofOperandReader {
public:
    virtual ~SizeofOperandReader() = default;
    // The cursor behind "("; it stops before the ")".
    virtual void CompileSizeofOperand(object& operand) = 0;
};

struct ExpressionLinks {
    ScanState& scan;
    IdentifierScanner& cursor;  // reads at scan.ScanCursor
    BlockBalance& blocks;
    MessageReporter& reporter;
    SymbolTables& symbols;
    ParseUtilities& util;
    LiteralReader& literals;
    OperandMover& mover;
    ControlTransfers& transfers;
    OperatorContext& operators;
    TrialLinks trial;
    ExpressionContext& context;
    const TypeNameSource* typeNames;  // optional: none makes no identifier a type name
    TypeNameReader& typeNameReader;
    CofunctionWaits& waits;
    CallLinks calls;
    SizeofOperandReader& sizeofOperands;
};

// How CompileConditionJump passes a target on: a short jump is allowed only
// within reach in the same 64 KB page, and then the target is the displacement.
struct ConditionJumpTarget {
    int32_t target = 0;
    bool shortAllowed = false;
};
ConditionJumpTarget MeasureConditionJump(const Addr24Window& window, ADDR24 target, ADDR24 here);

class ExpressionCompiler : private ArgumentExpressions {
public:
    ExpressionCompiler(const ExpressionLinks& links, ExpressionState& state)
        : links_(links),
          state_(state),
          calls_({.scan = links.scan, .cursor = links.cursor, .blocks = links.blocks, .reporter = links.reporter,
                  .symbols = links.symbols, .util = links.util, .mover = links.mover, .transfers = links.transfers,
                  .operators = links.operators, .trial = links.trial, .context = links.context,
                  .calls = links.calls, .arguments = *this}),
          writeCheck_({.context = links.context, .mover = links.mover, .transfers = links.transfers,
                       .emission = links.trial.emission}) {}
    // The call compiler keeps a reference to this compiler.
    ExpressionCompiler(const ExpressionCompiler&) = delete;
    ExpressionCompiler& operator=(const ExpressionCompiler&) = delete;

    // ---- entry points ----
    // The expression at the cursor, commas included. Value flag 0: the
    // result is thrown away.
    void CompileExpression(object& operand, int valueFlag);
    // One assignment expression (no top-level comma).
    void CompileAssignmentExpression(object& operand, int valueFlag);
    void CompileDiscardedExpression(int valueFlag);
    void CompileExpressionStatement();
    // A constant expression: error 427 and 0 when it is not constant.
    int16_t EvaluateConstantExpression();
    int32_t EvaluateConstantLong();
    // Compiles a condition up to the terminator and jumps to the target when
    // the condition is `condition` (1 true, 0 false); a target of 0 is patched later.
    JumpFixup CompileConditionJump(JumpFixup& out, ADDR24 target, int condition, const char* terminator);

    // ---- shared by the levels ----
    void CompileCommaExpression(object& operand, int valueFlag, AST* node);
    void DiscardStackedStruct(object& operand);
    bool IsPostIncrementStatement() const;
    const char* SkipSpaces(const char* text) const;
    static bool IsStackedStruct(const object& operand);

    // ---- the assignment level ----
    void CompileAssignmentLevel(object& operand, int valueFlag, AST* node);
    // The operator characters at the cursor ("<<", ">>", or one of % & * + - / ^ |)
    // into a buffer of three bytes; answers their count. Moves nothing.
    int ScanOperatorText(char* buffer) const;
    // The length of a compound assignment operator at the cursor, or 0.
    int PeekAssignmentOperator() const;
    // Consumes "=" or a compound operator; the buffer (three bytes) gets the
    // operator without its "=" (empty for "="). False when none stands there.
    bool ScanAssignmentOperator(char* buffer);
    // Everything after the assignment operator: the right side, the checks, the store.
    void CompileAssignment(object& left, const char* operatorText, int valueFlag, AST* node);
    void CompileAssignmentOperand(object& operand, AST* node);
    bool IsDirectlyStorable(const object& operand);
    bool CheckAddressable(const object& operand) const;

    // ---- binary, logical and conditional operators ----
    using LevelCompiler = void (ExpressionCompiler::*)(object&, AST*);
    void CompileConditionalExpression(object& operand, AST* node);
    void CompileBinaryLevel(object& operand, int depth, AST* node);
    void CompileEqualityLevel(object& operand, AST* node);
    void CompileRelationalLevel(object& operand, AST* node);
    void CompileShiftLevel(object& operand, AST* node);
    void CompileAdditiveLevel(object& operand, AST* node);
    void CompileMultiplicativeLevel(object& operand, AST* node);
    void CompileSingleCharacterLevel(object& operand, AST* node, const char* operators,
                                     bool (*isLevelNode)(int), LevelCompiler next);
    void CompileRightOperand(const char* operatorText, LevelCompiler level, object& left, AST* node);
    void ConvertToMergedType(object& operand, int32_t type);
    bool IsConstantZero(const object& operand) const;

    // ---- unary and primary ----
    void CompileUnaryExpression(object& operand, AST* node);
    void CompilePrimaryExpression(object& operand, bool parenthesis, AST* node);
    // "sizeof" in assembly text: the unary expression that starts at `text`
    // compiled for its value alone, its code taken back; `consumed` tells
    // how far it was read. False when the value is no constant.
    bool CompileAssemblerSizeof(const char* text, std::size_t& consumed, int32_t& value);

    // ---- the postfix level ----
    // The parenthesis flag: the "(" of a parenthesised expression is already consumed.
    void CompilePostfixExpression(object& operand, bool parenthesis, AST* node);
    // The call instruction of a named function (see FunctionCallCompiler).
    bool EmitDirectCall(object& function, int& pushed) { return calls_.EmitDirectCall(function, pushed); }
    // "*" and "[": the object the operand points to (459 when it points nowhere).
    void DereferenceOperand(object& operand);
    // The size of what the operand points to, or of one element of its array.
    int SizeOfOperand(const object& operand);
    // Consumes "++" or "--": answers "+" or "-"; null when neither stands there.
    const char* ScanIncDecOperator();
    // Applies the operator to the operand and a constant of int or char type.
    void ApplyIntConstant(const char* operatorText, object& operand, int16_t value);
    void ApplyCharConstant(const char* operatorText, object& operand, uint8_t value);
    // 1 when the built-in call at the cursor was compiled, else 0.
    int CompileBuiltinCall(object& operand);

    // ---- calls, compiled by the call compiler ----
    // Code generation reads an argument list reversed between these two.
    void OpenArgumentReversal() { calls_.OpenArgumentReversal(); }
    void CloseArgumentReversal() { calls_.CloseArgumentReversal(); }

    // ---- scanning and naming, shared with the text-level compiler ----
    // An operator of the table-driven depth at the cursor (consumed when true).
    bool AtTableOperator(int depth);
    // One of the characters at the cursor, with no compound assignment
    // starting there when checkCompound is set. Nothing is consumed.
    bool AtSingleOperator(const char* characters, bool checkCompound) const;
    // A name read at the cursor: the record of its symbol, or of the function
    // it declares when "(" follows, or a constant 0 after 493.
    void CompileName(object& operand, const char* name);
    // The value of a constant operand under "!", "-", "~" or "+".
    void FoldPrefixOperator(char operatorCharacter, object& operand) const;

    // The size sizeof gives for the record of its operand (399, 2132 or the
    // unnumbered report when there is none).
    uint16_t SizeOfSizeofOperand(const object& operand);

    // ---- pieces of the postfix level and of calls that emit nothing ----
    // The built-in named at the cursor (consumed): its code and its name; 0 when none.
    int MatchBuiltinFunction(const char*& name);
    // CofuncMaxInstance after its name: the instance count as an int constant (2016 otherwise).
    void CompileCofuncMaxInstance(object& operand);
    // The links a reversal of the argument list at the cursor takes.
    ReversalLinks Reversal() { return calls_.Reversal(); }
    // An argument checked against its parameter (709, 710, 734), `position` counted from 1.
    void CheckArgumentType(const ParameterEntry& parameter, const object& argument, int position) {
        calls_.CheckArgumentType(parameter, argument, position);
    }
    // 399 for a plain void value.
    void CheckNotVoid(const object& operand);

    const ExpressionState& State() const { return state_; }

private:
    friend class ExpressionCompilerProbe;

    template <typename Compile>
    void WithParser(Compile&& compile);
    // Compiles one assignment expression; false (after 427) when not constant.
    bool CompileConstant(object& result);
    void FinishOutermostAssignment(const object& operand);
    void ForgetExpressionErrors();
    bool AssignStructure(object& left, object& right);
    void CopyStructureFromStack(object& left, object& right, int size);
    void ApplyPrefixOperator(char operatorCharacter, object& operand);
    bool CompileUnaryOperator(object& operand, AST* node);
    void CompileSizeof(object& operand, AST* node);
    void CompileSizeofText(object& operand);
    int32_t ParseParenthesisedTypeName();
    void CompileCast(object& operand, int32_t baseType, AST* node);
    void CompileDereference(object& operand, AST* node);
    void CompileAddressOf(object& operand, AST* node);
    void CompileIncrement(object& operand, const char* operatorText, bool prefix);
    void ExpectCharacter(char expected);
    void CompileBitwiseOperator(object& left, int depth, AST* rightNode);
    void CompileLogicalOperator(object& left, int depth, AST* rightNode);
    void ReduceToTruthValue(object& constant) const;
    // The postfix level's steps.
    void CompileCofunctionIndex(object& operand);
    bool CompileCallSuffix(object& operand);
    void CompileFunctionDesignator(object& operand);
    void CompileIndex(object& operand);
    void CheckIndexAtRunTime(object& index, int dimension);
    int CompileMemberAccess(object& operand);
    void CompilePointerMember(object& operand);
    symbol* ReadMember(const object& operand);
    void AddMemberOffsetAtRunTime(object& operand, const symbol& member);
    int PopStackedMember(object& operand, const symbol& member);
    void ReadFromReturnedRoom(object& operand, int room);
    void MemberTail(object& operand, const symbol& member);
    int CompileCheckedBitBuiltin(int code);
    bool MatchBuiltinName(const char* name);
    // ---- ArgumentExpressions ----
    void CompileArgument(object& argument) override { CompileAssignmentExpression(argument, 1); }
    void CompileFoundName(object& operand, symbol& found);
    void MakeErrorConstant(object& operand, MessageId message, const char* name = nullptr);
    void ForgetConditionFlags();
    ADDR24 CodeAddress();
    unsigned char Peek(std::size_t ahead = 0) const;
    void Consume();
    void SkipBlanks();

    ExpressionLinks links_;
    ExpressionState& state_;
    FunctionCallCompiler calls_;
    StoreWriteCheck writeCheck_;
    // The parsers made so far, one for each nesting depth of expressions (an
    // argument list is parsed while its call's tree is still in use), kept
    // for the next expression at that depth: each holds a lexer buffer and a
    // token buffer that would otherwise be made anew for every expression.
    std::vector<std::unique_ptr<ExpressionParser>> parsers_;
    std::size_t parserDepth_ = 0;
};

// The values of #if and #elif and of the directives that take a number: the
// expression at the cursor compiled as a constant (427 and 0 when it is not one).
class CompiledDirectiveExpressions final : public DirectiveExpressionEvaluator {
public:
    explicit CompiledDirectiveExpressions(ExpressionCompiler& compiler) : compiler_(compiler) {}
    int32_t EvaluateConstantExpression() override { return compiler_.EvaluateConstantLong(); }

private:
    ExpressionCompiler& compiler_;
};
