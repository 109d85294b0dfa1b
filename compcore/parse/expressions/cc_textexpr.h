// The text-level expression compiler: the operand of `sizeof`. The code
// expression compiler makes code while it reads, and sizeof must make none, so
// this second, smaller compiler reads the text by recursive descent and only
// works out operand records: the type, the chain, the dimensions, constants
// and the flags the checks need. Nothing is emitted anywhere: no code, no
// pooled string literal, no fixup, no line-table entry. The one trace it may
// leave is the implicit declaration of an undeclared name called as a
// function, which the code compiler would make as well.
//
// Every level gives the type of the value that the code compiler makes for
// the same text, so that sizeof of an expression is the size of that value.
//
// Levels from the outermost: comma, assignment, conditional, "||", "&&", "|",
// "^", "&", equality, relational, shift, additive, multiplicative, unary,
// postfix, primary. Each takes the record it fills and, where the text says
// so, a mode: 0 for a sizeof operand and an index, 1 for a parenthesised
// expression and a call argument.
//
//   TextExpressionCompiler text(links);
//   object operand;
//   text.CompileTextExpression(operand, 0);     // the cursor after "sizeof ("
//   uint16_t size = expressions.SizeOfSizeofOperand(operand);
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "cc_call.h"  // CallLinks, ParameterEntry
#include "cc_expr.h"  // SizeofOperandReader, TypeNameReader
#include "cc_codegen.h"
#include "message_ids.h"

class BlockBalance;
class CompileSwitches;
class EmissionServices;
class IdentifierScanner;
class LiteralReader;
class MessageReporter;
class OperandQueries;
class ParseUtilities;
class SymbolTables;
struct symbol;

inline constexpr const char* kCodeEmittedDuringSizeof = "Internal Error: code emitted during sizeof.";
inline constexpr const char* kSizeCannotBeDetermined = "The size of this object cannot be determined.";

struct TextExpressionLinks {
    IdentifierScanner& cursor;
    BlockBalance& blocks;
    MessageReporter& reporter;
    SymbolTables& symbols;
    ParseUtilities& util;
    LiteralReader& literals;
    const OperandQueries& queries;
    EmissionServices& emission;        // the code address and the condition flags
    CompileSwitches& switches;         // "No Bouncers"
    ExpressionCompiler& expressions;   // names, operators, sizes, built-ins, argument checks
    TypeNameReader& typeNames;         // type names and the declarator they overwrite
    ExpressionContext& context;        // the pointer type checks
    CallLinks calls;                   // the argument count, prototypes, settings, cofunction checks
};

class TextExpressionCompiler final : public SizeofOperandReader {
public:
    explicit TextExpressionCompiler(const TextExpressionLinks& links) : links_(links) {}

    // The comma level: the entry point. The record's dimension list may point
    // into this compiler's own store, which lives until the next outermost call.
    void CompileTextExpression(object& operand, int mode);
    // The operand of the unary level's sizeof (mode 0).
    void CompileSizeofOperand(object& operand) override { CompileTextExpression(operand, 0); }

    // ---- the levels ----
    void CompileAssignmentLevel(object& operand, int mode);
    void CompileConditionalLevel(object& operand);
    void CompileTableLevel(object& operand, int depth);
    void CompileEqualityLevel(object& operand);
    void CompileRelationalLevel(object& operand);
    void CompileShiftLevel(object& operand);
    void CompileAdditiveLevel(object& operand);
    void CompileMultiplicativeLevel(object& operand);
    void CompileUnaryLevel(object& operand);
    void CompilePostfixLevel(object& operand, bool parenthesisRead);
    void CompilePrimary(object& operand, bool parenthesisRead);

private:
    using Level = void (TextExpressionCompiler::*)(object&);

    // ---- binary levels ----
    bool AtTableOperator(int depth);
    void ApplyLogicalOperator(object& left, object& right, bool isOr);
    const char* MatchComparison(bool relational);
    void CompileArithmeticLevel(object& operand, const char* operators, Level next, bool twoCharacters);
    void ApplyArithmetic(char operatorCharacter, object& left, const object& right);
    void ApplyAdditive(char operatorCharacter, object& left, const object& right);
    void MergeConditionalArms(object& result, const object& second, const object& third);
    void CompileAssignmentRight(object& left, const char* operatorText);

    // ---- unary ----
    void CompileUnaryOperand(object& operand);
    void CompileSizeof(object& operand);
    bool ReadTypeName(object& typed, int& dimensionCount);
    void CompileCast(object& operand, const object& castType, int dimensionCount);
    void ApplyPrefixOperator(char operatorCharacter, object& operand);
    void CompileAddressOf(object& operand);
    void CompileIncrement(object& operand);
    bool ScanIncDecOperator();

    // ---- postfix ----
    void CompileBuiltin(object& operand);
    void CompileCall(object& operand);
    void CheckArguments(const std::vector<ParameterEntry>& parameters);
    void CompileIndex(object& operand);
    void CompileMember(object& operand, bool throughPointer);
    void MakeFunctionDesignator(object& operand);
    void Dereference(object& operand);

    // ---- primary ----
    void CompileStringLiteral(object& operand);

    // ---- records ----
    static void MakeValue(object& operand, int32_t type, uint32_t chain);
    static bool IsFunctionDesignator(const object& operand);
    static bool IsPointerLike(const object& operand) { return OutermostLevel(operand.typeChain) != kLevelNone; }
    const int16_t* StoreDimensions(const int16_t* dimensions, int count);
    const char* NameOf(const object& operand) const;
    void CheckNotVoid(const object& operand);
    void ExpectCharacter(char expected);

    // ---- the cursor ----
    unsigned char Peek(std::size_t ahead = 0) const;
    void Consume();
    void SkipBlanks();

    TextExpressionLinks links_;
    int depth_ = 0;                           // nesting of CompileTextExpression
    std::deque<std::vector<int16_t>> dimensions_;  // lists made for records
};
