/*
 * Compiles C expressions from the source text by recursive descent, one method per group of
 * precedence levels, emitting code as operands are met. The cursor decides what is compiled; a
 * syntax tree of the same text is walked alongside for hints and may be null. A level descends to
 * its leftmost operand, compiles it, then climbs one node per operator it consumes. An object
 * carries a value's type and location between levels, and a left operand is registered as pending
 * while the right one is compiled, then taken back before the operator is applied. The outermost
 * assignment level settles the stack account.
 */
#include "cc_expr.h"

#include <algorithm>
#include <exception>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "cc_assigntypes.h"
#include "cc_block.h"
#include "cc_codegen.h"
#include "cc_emit.h"
#include "cc_literal.h"
#include "cc_nesting.h"
#include "cc_parseutil.h"
#include "cc_report.h"
#include "cc_scan.h"
#include "cc_stab.h"
#include "scoped_switch.h"

namespace {

using namespace exprtok;

// The operators of the five table-driven levels, lowest precedence first.
struct TableOperator {
    const char* text;
    int nodeType;
};
constexpr TableOperator kTableOperators[] = {
    {"||", OR}, {"&&", AND}, {"|", BITWISEOR}, {"^", BITWISEXOR}, {"&", AMPERSAND},
};
constexpr int kMergedTypeNeedsConversion = kTypeUnsigned;  // above it: 4-byte or float

// A node without a parent answers 1, so a chain of operators that starts at the root and takes its
// flags from above is marked 1 all the way down, while a chain below a node cleared to 0 is marked
// 0.
uint8_t ParentFlag(const AST* node) {
    const AST* parent = NodeUp(node);
    return parent ? NodeFlag(parent) : 1;
}

// Moves down through the nodes of the level's operators, setting each one's
// flag byte to 0 or to its parent's.
template <typename IsOperator>
AST* Descend(AST* node, IsOperator isOperator, bool flagFromParent) {
    // A left-associative a + b + c is PLUS(PLUS(a, b), c), so the loop ends at a. The caller then
    // finds b to the right of a, climbs to the inner PLUS, and finds c to the right of that. A
    // null tree ends the loop at once.
    while (node && isOperator(NodeType(node))) {
        SetNodeFlag(node, flagFromParent ? ParentFlag(node) : 0);
        node = NodeDown(node);
    }
    return node;
}

// A range test, so it relies on the assignment operators' token numbers lying together from
// ASSIGNEQUAL to BITWISEOREQUAL.
bool IsAssignmentNode(int type) { return type >= ASSIGNEQUAL && type <= BITWISEOREQUAL; }

// These nodes stand for a single token. CompilePrimaryExpression stays on them, and steps down one
// node from any other type before it compiles.
bool IsLeafPrimaryNode(int type) {
    switch (type) {
        case IDENTIFIER:
        case STRING:
        case OCTALINT:
        case DECIMALINT:
        case HEXADECIMALINT:
        case CHARACTER:
        case FLOATONE:
        case FLOATTWO:
            return true;
        default:
            return false;
    }
}

}  // namespace

ConditionJumpTarget MeasureConditionJump(const Addr24Window& window, ADDR24 target, ADDR24 here) {
    // An unknown target (0) is patched later with a full address: always long.
    if (target == 0) return {static_cast<int32_t>(target), false};
    // The distance is taken between physical addresses, in 64 bits so that a backward jump comes
    // out negative instead of wrapping.
    const int64_t distance =
        static_cast<int64_t>(window.Addr24ToPhysical(target)) - static_cast<int64_t>(window.Addr24ToPhysical(here));
    // Bits 16 to 23 of both addresses must agree, because a relative jump moves the program
    // counter and cannot change them.
    const bool samePage = ((target >> 16) & 0xFF) == ((here >> 16) & 0xFF);
    if (!samePage || distance <= -130 || distance >= 127) return {static_cast<int32_t>(target), false};
    uint32_t displacement = static_cast<uint16_t>(distance - 2);
    // The 16-bit displacement is extended by hand for backward jumps: a distance of -10 gives
    // 0xFFF4, then 0xFFFFFFF4, which is -12. A distance of 10 gives 8.
    if (distance < 0) displacement |= 0xFFFF0000u;
    return {static_cast<int32_t>(displacement), true};
}

// ---- small services ----

unsigned char ExpressionCompiler::Peek(std::size_t ahead) const { return links_.cursor.Peek(ahead); }
void ExpressionCompiler::Consume() { links_.cursor.Consume(); }
void ExpressionCompiler::SkipBlanks() { links_.cursor.SkipBlanks(); }
ADDR24 ExpressionCompiler::CodeAddress() { return links_.mover.Links().emission.CodeAddress(); }
void ExpressionCompiler::ForgetConditionFlags() { links_.mover.Links().emission.ForgetConditionFlags(); }

void ExpressionCompiler::CheckNotVoid(const object& operand) {
    links_.mover.Links().parsing.CheckNotVoid(operand, links_.reporter);
}

const char* ExpressionCompiler::SkipSpaces(const char* text) const {
    while (*text == ' ' || *text == '\t') ++text;
    return text;
}

// True for a structure held by value whose bytes were left on the stack. Whoever drops such an
// operand has to take those bytes off, or the running stack offset no longer matches what the
// expression should leave.
bool ExpressionCompiler::IsStackedStruct(const object& operand) {
    return operand.type >= kTypeFirstTag && !operand.HasDeclaratorLevel() && operand.location == kLocStack;
}

// The location changes along with the stack, so that IsStackedStruct is false afterwards and the
// same bytes are not taken off twice.
void ExpressionCompiler::DiscardStackedStruct(object& operand) {
    links_.mover.DiscardStackBytes(links_.mover.Queries().OperandValueSize(operand));
    operand.location = kLocPrimary;
}

// ---- entry points ----

template <typename Compile>
void ExpressionCompiler::WithParser(Compile&& compile) {
    // The parser of this nesting depth is current for this expression; the
    // previous one is current again when it ends. The tree goes before the
    // parser is left for the next expression at this depth.
    if (parserDepth_ == parsers_.size()) parsers_.push_back(MakeExpressionParser(links_.typeNames));
    // The reference is to the parser itself and not to its slot in the vector, so a nested
    // expression that makes parsers_ grow leaves it valid.
    ExpressionParser& parser = *parsers_[parserDepth_];
    struct DepthScope {
        std::size_t& depth;
        // Counted up once this depth's parser has been picked, so an expression compiled inside
        // this one gets the next parser and leaves this tree alone. The destructor counts down on
        // an exception too.
        explicit DepthScope(std::size_t& d) : depth(d) { ++depth; }
        ~DepthScope() { --depth; }
    } depth(parserDepth_);
    CurrentParserScope current(parser);
    // The tree is built from the same position the compile starts at; a null cursor is parsed as
    // an empty text.
    const char* text = links_.scan.ScanCursor ? links_.scan.ScanCursor : "";
    // A text the parser cannot take (an escape its lexer does not know, a
    // stray byte) only withholds the tree: the compile below reports what
    // is wrong with the source itself. The lexer passes over what it cannot
    // take and the parser may still build a tree from the tokens left; that
    // tree is not this text's (its root may be a comparison where the text's
    // is not), so it is withheld as well.
    TreePtr tree(ParseCText(text));
    if (tree && !parser.LexicalErrors().empty()) tree.reset();
    state_.TopIsComparison = 0;
    compile(tree.get());
    // CompileAssignmentLevel raises this hint while it compiles; it is cleared here so that it
    // does not carry over into the next expression.
    state_.ConstantAssignHint = 0;
    // Set after the compile, because the conditional and logical operators write the same field on
    // their way. A withheld tree counts as no comparison.
    state_.TopIsComparison = IsComparisonNode(tree.get()) ? 1 : 0;
}

void ExpressionCompiler::CompileExpression(object& operand, int valueFlag) {
    WithParser([&](AST* root) { CompileCommaExpression(operand, valueFlag, root); });
}

// Starts below the comma level, so a comma after the expression stays unread for the caller, as in
// a list of initialisers.
void ExpressionCompiler::CompileAssignmentExpression(object& operand, int valueFlag) {
    WithParser([&](AST* root) { CompileAssignmentLevel(operand, valueFlag, root); });
}

// Decides from the text alone, without moving the cursor. "i++;" and "i --)" qualify; "++i" and
// "a[1]++" do not. Blanks may stand before the operator, but the end, ")" or ";" must follow it
// directly.
bool ExpressionCompiler::IsPostIncrementStatement() const {
    const char* cursor = links_.scan.ScanCursor;
    if (!cursor) return false;
    const char* end = links_.scan.ScanIdentifier(SkipSpaces(cursor));
    if (!end) return false;
    const char* p = SkipSpaces(end);
    if (!((p[0] == '+' && p[1] == '+') || (p[0] == '-' && p[1] == '-'))) return false;
    p += 2;
    return *p == '\0' || *p == ')' || *p == ';';
}

void ExpressionCompiler::CompileDiscardedExpression(int valueFlag) {
    // Worked out before the compile, which moves the cursor this test reads.
    state_.DiscardedIncrement = IsPostIncrementStatement() ? 1 : 0;
    object result{};
    {
        // The switch is on for the compile alone: the block ends before the result is loaded
        // below, so that load does not run with ValueDiscarded set.
        const ScopedSwitch discarded([this](bool on) { state_.ValueDiscarded = on ? 1 : 0; });
        CompileExpression(result, valueFlag);
    }
    if (result.type < kTypeFirstTag) {
        // With valueFlag 0 a constant result needs no code. Any other scalar is brought into the
        // primary register, widened.
        if (valueFlag || result.location != kLocConstant) links_.mover.LoadPrimaryWidened(result);
    } else if (IsStackedStruct(result)) {
        DiscardStackedStruct(result);
    }
}

void ExpressionCompiler::CompileExpressionStatement() {
    object result{};
    {
        const ScopedSwitch discarded([this](bool on) { state_.ValueDiscarded = on ? 1 : 0; });
        CompileExpression(result, 0);
    }
    // An assignment has already stored its value, so there is nothing left to load. Because
    // CompileAssignmentLevel sets this mark last, it describes the last operand of a comma
    // expression.
    if (state_.LastWasAssignment) return;
    if (result.type < kTypeFirstTag || result.HasDeclaratorLevel())
        links_.mover.LoadPrimary(result);
    else if (IsStackedStruct(result))
        DiscardStackedStruct(result);
    else
        links_.mover.LoadAddressIntoHl(result);
}

// Common part of the two evaluators. ConstantType is set on both paths, so a caller that reads it
// after an evaluation finds the type that belongs to the value answered. On failure the error has
// been reported before false is returned.
bool ExpressionCompiler::CompileConstant(object& result) {
    CompileAssignmentExpression(result, 1);
    if (result.location == kLocConstant) {
        state_.ConstantType = static_cast<int16_t>(result.type);
        return true;
    }
    ReportCodeError(links_.reporter, kMsgConstantExpected);
    state_.ConstantType = kTypeInt;  // the 0 answered stands for an int
    state_.ConstantValue = 0;
    return false;
}

int16_t ExpressionCompiler::EvaluateConstantExpression() {
    object result{};
    if (!CompileConstant(result)) return 0;
    state_.ConstantValue = result.value;
    // The answer keeps the low 16 bits: a long 70000 comes back as 4464. ConstantValue is given
    // the value before this cast, and ConstantType still says long.
    return static_cast<int16_t>(result.value);
}

int32_t ExpressionCompiler::EvaluateConstantLong() {
    object result{};
    // On success the value goes to the caller alone; ConstantValue is not written here.
    return CompileConstant(result) ? result.value : 0;
}

JumpFixup ExpressionCompiler::CompileConditionJump(JumpFixup& out, ADDR24 target, int condition,
                                                   const char* terminator) {
    object result{};
    CompileExpression(result, 1);
    SkipBlanks();
    // A missing terminator is reported and the jump is emitted all the same, so the caller gets a
    // fixup in either case.
    if (!links_.util.MatchKeyword(terminator)) links_.util.ReportExpectedText(terminator);
    // Measured after the expression has been compiled, since its code moves the address the jump
    // starts from.
    const ConditionJumpTarget measured = MeasureConditionJump(links_.trial.emission.window, target, CodeAddress());
    // The emitter's argument is 1 to jump when the operand is false, as the conditional operator
    // uses it. The flip therefore makes a condition of 1 jump when the expression is true.
    links_.transfers.EmitConditionalJump(out, result, measured.target, condition ^ 1, measured.shortAllowed);
    return out;
}

// ---- comma and assignment levels ----

void ExpressionCompiler::CompileCommaExpression(object& operand, int valueFlag, AST* node) {
    ForgetConditionFlags();
    node = Descend(node, [](int type) { return type == COMMA; }, true);
    for (bool first = true;; first = false) {
        if (!first) {
            // The right neighbour is fetched before climbing; after the climb, node is the comma
            // itself, whose own neighbour is the operand after the next comma.
            AST* next = NodeRight(node);
            node = NodeUp(node);
            // The value before a comma is dropped. A structure left on the stack has to go before
            // the next operand is compiled over the same object, or its bytes would stay there
            // with nothing describing them.
            if (IsStackedStruct(operand)) DiscardStackedStruct(operand);
            CompileAssignmentLevel(operand, valueFlag, next);
        } else {
            CompileAssignmentLevel(operand, valueFlag, node);
        }
        SkipBlanks();
        if (Peek() != ',') break;
        Consume();
    }
}

void ExpressionCompiler::CompileAssignmentLevel(object& operand, int valueFlag, AST* node) {
    CheckNestingRoom(links_.reporter);
    // The depth comes back to its value however the level is left.
    struct DepthScope {
        ExpressionCompiler& compiler;
        // Comparing counts tells an exception that leaves this level from one that was already in
        // flight when it was entered: a count of 1 at entry and 1 at exit is a normal end.
        const int exceptionsAtEntry = std::uncaught_exceptions();
        explicit DepthScope(ExpressionCompiler& c) : compiler(c) { ++compiler.state_.AssignmentDepth; }
        ~DepthScope() {
            const bool leftByException = std::uncaught_exceptions() > exceptionsAtEntry;
            // The state is reset when the outermost level unwinds. Inner levels just count down,
            // since the levels around them are being left by the same exception.
            if (--compiler.state_.AssignmentDepth == 0 && leftByException) compiler.ForgetExpressionErrors();
        }
    } depth(*this);

    operand.reservedWord = 0;  // the in-bounds address word
    if (IsAssignmentNode(NodeType(node))) {
        SetNodeFlag(node, 0);
        if (IsConstantAssignNode(node)) state_.ConstantAssignHint = 1;
        node = NodeDown(node);
    }
    // The left side is compiled as a full conditional expression before it is known whether an
    // assignment follows; CompileAssignment then checks that the result can be stored to.
    CompileConditionalExpression(operand, node);
    char operatorText[3];
    if (ScanAssignmentOperator(operatorText)) {
        operand.assignmentFollows = 1;
        CompileAssignment(operand, operatorText, valueFlag, NodeRight(node));
        // Set after the right side, which passes through this method itself: in a = b the level
        // for b clears the mark, and the level for a sets it again.
        state_.LastWasAssignment = 1;
    } else {
        state_.LastWasAssignment = 0;
    }
    // Parentheses and right sides come through here at greater depths, so the stack account is
    // settled once, when the whole expression has been compiled.
    if (state_.AssignmentDepth == 1) FinishOutermostAssignment(operand);
}

// After an error in the expression the stack and the frame base describe
// nothing that was emitted: both start again from 0.
void ExpressionCompiler::ForgetExpressionErrors() {
    links_.reporter.ErrorInExpression = 0;
    links_.trial.codegen.RunningStackOffset = 0;
    links_.context.SetFrameBase(0);
}

void ExpressionCompiler::FinishOutermostAssignment(const object& operand) {
    int16_t& offset = links_.trial.codegen.RunningStackOffset;
    if (links_.reporter.ErrorInExpression) {
        ForgetExpressionErrors();
        return;
    }
    // What may remain pushed at the end: 2 bytes while memory lines are being read, plus the bytes
    // of a structure result left on the stack.
    int expected = links_.context.ReadingMemoryLines() ? 2 : 0;
    if (IsStackedStruct(operand)) expected += links_.mover.Queries().OperandValueSize(operand);
    links_.mover.Ledger().ExpressionEnds(expected);
    if (std::abs(offset) != expected) {
        // Bytes still pushed above what the expression leaves are taken off,
        // keeping the registers and flags that hold its value.
        const int surplus = -offset - expected;
        if (surplus > 0 && surplus % 2 == 0 && operand.location != kLocStack) {
            CodeWriter& writer = links_.mover.Writer();
            for (int i = 0; i < surplus / 2; ++i) {
                // The exchange puts HL on the stack in place of the unwanted word, and the pop
                // brings it back. HL is unchanged, SP is 2 higher, and neither instruction touches
                // the flags.
                writer.Line("ex (sp), hl");
                writer.Line("pop hl");
            }
        }
        // The count is put right whether or not code was emitted, so that the following expression
        // starts from a known offset.
        offset = static_cast<int16_t>(-expected);
        ReportCodeTrivialWarning(links_.reporter, kMsgStackUnbalanced);
    }
    if (links_.context.FrameBase() < 0) {
        links_.context.SetFrameBase(0);
        ReportCodeTrivialWarning(links_.reporter, kMsgNegativeFrameBase);
    }
}

// Writes at most two characters and a terminator, so the buffer needs three bytes. A lone "<" or
// ">" gives length 0, which keeps "<=" and ">=" from being taken for compound assignments. The
// test for 0 is needed because strchr would find the terminator.
int ExpressionCompiler::ScanOperatorText(char* buffer) const {
    const unsigned char c = Peek();
    int length = 0;
    if ((c == '<' || c == '>') && Peek(1) == c) {
        buffer[length++] = static_cast<char>(c);
        buffer[length++] = static_cast<char>(c);
    } else if (c != 0 && std::strchr("%&*+-/^|", c)) {
        buffer[length++] = static_cast<char>(c);
    }
    buffer[length] = 0;
    return length;
}

// Answers the whole length including the "=", without consuming: 2 for "+=", 3 for "<<=", and 0
// for a plain "=" or for "<=".
int ExpressionCompiler::PeekAssignmentOperator() const {
    char text[3];
    const int length = ScanOperatorText(text);
    return length != 0 && Peek(static_cast<std::size_t>(length)) == '=' ? length + 1 : 0;
}

bool ExpressionCompiler::ScanAssignmentOperator(char* buffer) {
    SkipBlanks();
    if (const int length = PeekAssignmentOperator()) {
        // The text is copied before the loop consumes it, because ScanOperatorText reads at the
        // cursor. The "=" is consumed but not copied, so "+=" leaves "+" in the buffer.
        ScanOperatorText(buffer);
        for (int i = 0; i < length; ++i) Consume();
        return true;
    }
    // An empty buffer with a true result means a plain "=". "==" is refused and stays unread.
    buffer[0] = 0;
    if (Peek() != '=' || Peek(1) == '=') return false;
    Consume();
    return true;
}

// Gives the assignment level the signature CompileRightOperand expects, with its value wanted, so
// that a compound assignment can use that method for its right side.
void ExpressionCompiler::CompileAssignmentOperand(object& operand, AST* node) {
    CompileAssignmentLevel(operand, 1, node);
}

bool ExpressionCompiler::CheckAddressable(const object& operand) const {
    if (operand.lvalue) return true;
    // An operand that is not marked as an lvalue still passes if it is a scalar or a pointer at
    // one of the locations below. Arrays and functions do not, whatever their element or return
    // type.
    const uint32_t outer = OutermostLevel(operand.typeChain);
    const bool scalarOrPointer =
        (operand.type < kTypeFirstTag || outer == kLevelPointer) && outer != kLevelArray && outer != kLevelFunction;
    const uint8_t at = operand.location;
    return scalarOrPointer && ((at >= kLocStatic && at <= 4) || at == kLocExtern);
}

// Tells whether a store can name the operand itself. For anything else CompileAssignment first
// brings the address into HL and stores through that.
bool ExpressionCompiler::IsDirectlyStorable(const object& operand) {
    switch (operand.location) {
        case kLocConstant:
        case kLocStatic:
        case kLocStaticLocal:
        case 4:
        case kLocExtern:
            return true;
        case kLocFrame:
        case 5: {
            OperandQueries& queries = links_.mover.Queries();
            if (queries.IxDisplacement(operand) != 0) return true;
            // Without an IX displacement, a two-byte local can still be reached from the stack
            // pointer up to an offset of 253.
            return queries.OperandValueSize(operand) == 2 && queries.StackOffsetOfLocal(operand) + 2 <= 255;
        }
        default:
            return false;
    }
}

void ExpressionCompiler::CompileAssignment(object& left, const char* operatorText, int valueFlag, AST* node) {
    OperandMover& mover = links_.mover;
    const LedgerLive keep(mover.Ledger(), left);
    if (!CheckAddressable(left)) {
        ReportCodeError(links_.reporter, kMsgNotAddressable);
        // The right side is compiled into a throwaway object so that the cursor gets past it and
        // errors inside it are reported too.
        object ignored{};
        CompileAssignmentLevel(ignored, 1, node);
        return;
    }
    if (!IsDirectlyStorable(left)) {
        if (left.location == kLocFrame) left.reservedWord = 1;
        mover.LoadAddressIntoHl(left);
    }
    if (left.location == kLocPrimary) {
        // An enclosing operand waiting in the registers goes to the stack
        // first, past the address in HL: the check overwrites A, DE and the
        // flags.
        mover.SpillPendingPrimary(true);
        writeCheck_.CheckStoreTo(left);
        mover.SetPendingPrimary(left, true);
    }

    object right{};
    if (operatorText[0]) {
        // The operator works on a copy: for c += 2, right starts as c and ends as c + 2, while
        // left still describes where to store it.
        right = left;
        CompileRightOperand(operatorText, &ExpressionCompiler::CompileAssignmentOperand, right, node);
    } else {
        // For a structure, the destination's address is pushed before the right side is compiled.
        // An address already held in the registers is taken back from its pending state first,
        // because it now goes to the stack openly.
        if (left.type >= kTypeFirstTag && !left.HasDeclaratorLevel()) {
            if (left.location == kLocPrimary)
                mover.TakePendingPrimary(left);
            else
                mover.LoadAddressIntoHl(left);
            mover.PushPrimary(left);
        }
        CompileAssignmentLevel(right, 1, node);
    }

    // Compared before any conversion below changes the right side's type. A mismatch is reported
    // and the store is still compiled.
    ReportTypeMismatch(links_.reporter,
                       CompareAssignmentTypes(left.type, right.type, left.typeChain, right.typeChain,
                                              links_.context.PointerTypeChecks()),
                       left, right);
    if (SecondLevel(right.typeChain) == kLevelFunction && right.sym &&
        (right.cofunctionField != 0 || (right.sym->flags & kSymSingleUser)))
        ReportCodeError(links_.reporter, kMsgCofunctionAddress);
    if (AssignStructure(left, right)) return;

    // The I/O prefixes count as permission to store even where the operand is not marked
    // assignable.
    if (!(left.assignable || left.ioi || left.ioe)) ReportCodeError(links_.reporter, kMsgNotAssignable);

    TypeConverter& converter = links_.operators.converter;
    const uint8_t at = left.location;
    // When nobody needs the value, a constant is converted and stored without being loaded first.
    // The operand then becomes that constant, so a caller that discards it has nothing to load.
    const bool constantStore = valueFlag == 0 && right.location == kLocConstant &&
                               (at == kLocStatic || at == kLocFrame || at == kLocStaticLocal || at == kLocExtern ||
                                at == kLocPrimary);
    if (constantStore) {
        mover.TakePendingPrimary(left);
        converter.ConvertOperand(right, left.type, left.HasDeclaratorLevel(), 3);
        mover.StoreOperand(left, right);
        left = right;
        return;
    }
    // A constant takes the destination's type by the constant rules before it
    // is loaded, as a store of it alone does: a negative int constant made a
    // long or an unsigned long keeps its sign.
    if (right.location == kLocConstant) converter.ConvertOperand(right, left.type, left.HasDeclaratorLevel(), 3);
    // A value that already sits in the primary register, and is not an address to load through,
    // needs no load.
    if (!(right.location == kLocPrimary && !right.lvalue)) {
        if (left.type == kTypeChar && !left.HasDeclaratorLevel())
            mover.LoadPrimaryWidened(right);
        else
            mover.LoadPrimary(right);
    }
    // Taken back after the right side has been loaded, because compiling or loading it may have
    // sent the waiting address to the stack.
    mover.TakePendingPrimary(left);
    // The value stored is also the assignment's value: a char made from a
    // wider value gets its high byte cleared, so that an operator using it
    // sees the char. Only a statement's own assignment, whose value nobody
    // takes, stores the low byte as it stands.
    const bool valueThrownAway = state_.ValueDiscarded && state_.AssignmentDepth == 1;
    converter.ConvertOperand(right, left.type, left.HasDeclaratorLevel(),
                             valueThrownAway ? kConvertReportLoss : kConvertForOperators);
    // StorePrimary is handed the left operand alone, so the marks describing how the right value
    // is held have to travel with it.
    left.charInA = right.charInA;
    left.noLoad = right.noLoad;
    left.skipStore = right.skipStore;
    mover.StorePrimary(left);
}

// Structure assignment: one block copy of equal sizes. True when it was one.
bool ExpressionCompiler::AssignStructure(object& left, object& right) {
    // A pointer to a structure has a declarator level and is therefore stored like any other
    // scalar.
    if (left.type < kTypeFirstTag || right.type < kTypeFirstTag || left.HasDeclaratorLevel() ||
        right.HasDeclaratorLevel())
        return false;
    OperandQueries& queries = links_.mover.Queries();
    const int size = queries.OperandValueSize(right);
    if (queries.OperandValueSize(left) != size) {
        ReportCodeError(links_.reporter, kMsgStructSizesDiffer);
        return false;
    }
    if (right.location == kLocStack)
        CopyStructureFromStack(left, right, size);
    else
        links_.transfers.EmitStructCopy(right, left, size);
    // The copied structure no longer counts as lying on the stack, so the callers that drop a
    // result do not discard its bytes again.
    left.location = kLocPrimary;
    return true;
}

// The right side lies on top of the stack, the destination's address pushed
// below it. Both are reached as frame slots at their current stack offsets;
// the source keeps the right side's memory class and I/O space, the
// destination the left side's.
void ExpressionCompiler::CopyStructureFromStack(object& left, object& right, int size) {
    const CodeGenState& codegen = links_.trial.codegen;
    // The depth of the stack top below the frame's origin. With a running offset of -8, nothing
    // else pushed and a structure of 6 bytes, the source is at -8 and the destination's address at
    // 6 - 8 = -2.
    const int32_t depth = std::abs(codegen.RunningStackOffset) + links_.context.FrameBase() +
                          std::abs(codegen.InterruptSaveBytes);
    object source{};
    source.Init(kLocFrame, kTypeFirstTag, 0, nullptr, -depth, nullptr, false, false);
    object destination{};
    destination.Init(kLocFrame, kTypeVoid, kLevelPointer, nullptr, size - depth, nullptr, false, false);
    auto handOver = [](object& to, const object& from) {
        to.accessClass = from.accessClass;
        to.ioi = from.ioi;
        to.ioe = from.ioe;
        to.functionFlags = from.functionFlags;
    };
    handOver(source, right);
    handOver(destination, left);
    links_.mover.ReachStackSlot(destination);
    links_.transfers.EmitStructCopy(source, destination, size);
    // Takes off the structure and, above it, the two bytes of the destination's address.
    links_.mover.DiscardStackBytes(size + 2);
}

// ---- the conditional operator ----

void ExpressionCompiler::CompileConditionalExpression(object& operand, AST* node) {
    CheckNestingRoom(links_.reporter);
    if (NodeType(node) == QUESTIONMARK) {
        SetNodeFlag(node, 0);
        node = NodeDown(node);
    }
    CompileBinaryLevel(operand, 0, node);
    SkipBlanks();
    if (Peek() != '?') return;
    Consume();

    ControlTransfers& transfers = links_.transfers;
    OperandMover& mover = links_.mover;
    LedgerBook& ledger = links_.trial.codegen.ledger;
    // The condition is loaded before its jump, and the jump before either arm, so that the code of
    // an arm cannot disturb the value tested.
    mover.LoadPrimary(operand);
    state_.TopIsComparison = 0;
    JumpFixup whenFalse;
    transfers.EmitConditionalJump(whenFalse, operand, 0, 1, false);
    // Each arm's code is reached from its own jump: the ledger's account of
    // the registers at the start of an arm, and of the second arm's
    // conversion below, is the one the jump leaves.
    const LedgerSnapshot atCondition = ledger.Snapshot();

    AST* secondNode = NodeRight(node);
    object second{};
    CompileConditionalExpression(second, secondNode);
    // Asked before the load below, after which the operand no longer describes a constant. A zero
    // arm is what may be combined with a pointer.
    const bool secondZero = IsConstantZero(second);
    // A constant arm that meets a wider arm takes the merged type by the
    // constant rules, not by the conversion of the value it loads.
    const std::optional<object> secondConstant =
        second.location == kLocConstant ? std::optional<object>(second) : std::nullopt;
    mover.LoadPrimary(second);
    const int32_t secondType = second.type;
    const uint32_t secondChain = second.typeChain;

    SkipBlanks();
    if (Peek() == ':')
        Consume();
    else
        links_.util.ReportExpectedCharacter(':');
    // Kept for the second arm's conversion, which may be emitted after the third arm but runs with
    // the registers as they are here.
    const LedgerSnapshot atSecondEnd = ledger.Snapshot();
    JumpFixup toEnd = transfers.EmitJump(0, kOpcodeJp, false);
    transfers.PatchJump(whenFalse, CodeAddress());
    ledger.Restore(atCondition);

    object third{};
    CompileConditionalExpression(third, NodeRight(secondNode));
    const bool thirdZero = IsConstantZero(third);
    const bool secondWide = secondType == kTypeLong || secondType == kTypeUnsignedLong || secondType == kTypeFloat;
    // Compares type numbers, so it relies on the wider types having the higher ones. An int
    // constant beside a long arm is converted here, before it is loaded.
    const bool thirdNarrowerConstant = third.location == kLocConstant && third.typeChain == 0 && secondChain == 0 &&
                                       secondWide && secondType > third.type;
    if (thirdNarrowerConstant) ConvertToMergedType(third, secondType);
    mover.LoadPrimary(third);
    const int32_t thirdType = third.type;
    const uint32_t thirdChain = third.typeChain;

    int32_t merged = secondType;
    uint32_t chain = secondChain;
    // Two pointers must agree in type and levels. If the second arm is a constant zero, the result
    // takes the third arm's pointer type; any other mix is reported, and the second arm's type
    // stands.
    if (thirdChain != 0) {
        if (secondChain != thirdChain || thirdType != secondType) {
            if (secondZero) {
                merged = thirdType;
                chain = thirdChain;
            } else {
                ReportIncompatibleOperands(links_.reporter);
            }
        }
    } else if (secondChain != 0) {
        if (!thirdZero) ReportIncompatibleOperands(links_.reporter);
    } else if (thirdType != secondType) {
        // The higher type number wins. An int beside an unsigned becomes unsigned with no code,
        // since both are two bytes wide; an int beside a long needs the conversion below.
        merged = std::max(secondType, thirdType);
        if (merged > kMergedTypeNeedsConversion) {
            if (merged == thirdType) {
                // The second arm's value is the narrower one: its conversion
                // goes in a block that the third arm jumps around.
                const JumpFixup aroundConversion = transfers.EmitJump(0, kOpcodeJp, false);
                transfers.PatchJump(toEnd, CodeAddress());
                ledger.Restore(atSecondEnd);
                if (secondConstant) {
                    second = *secondConstant;
                    ConvertToMergedType(second, merged);
                    mover.LoadPrimary(second);
                } else {
                    ConvertToMergedType(second, merged);
                }
                // The second arm now runs on into the meeting point by itself, so the jump left to
                // patch is the one that leads the third arm around the conversion.
                toEnd = aroundConversion;
            } else {
                ConvertToMergedType(third, merged);
            }
        }
    }
    transfers.PatchJump(toEnd, CodeAddress());
    operand = third;
    // The arms meet at a label: whatever a comparison in the third arm left
    // in the flags holds on its own path only.
    std::fill(std::begin(operand.pendingCondition), std::end(operand.pendingCondition), int16_t{0});
    operand.location = kLocPrimary;
    operand.type = merged;
    operand.typeChain = chain;
    operand.lvalue = false;
    // Either arm's value, wherever the arms met.
    mover.Ledger().Produced(operand, "?:");
}

void ExpressionCompiler::ConvertToMergedType(object& operand, int32_t type) {
    links_.operators.converter.ConvertOperand(operand, type, false, 3);
}

bool ExpressionCompiler::IsConstantZero(const object& operand) const {
    return OperandQueries::ConstantEquals(operand, 0.0);
}

// ---- "||", "&&", "|", "^", "&" ----

bool ExpressionCompiler::AtTableOperator(int depth) {
    const char* text = kTableOperators[depth].text;
    SkipBlanks();
    if (Peek() != static_cast<unsigned char>(text[0])) return false;
    // The table's first two operators are two characters long, the rest one.
    const bool singleCharacter = depth >= 2;
    if (singleCharacter && Peek(1) == static_cast<unsigned char>(text[0])) return false;  // "||" or "&&"
    // Leaves "|=", "^=" and "&=" unread for the assignment level, which looks for them once the
    // binary levels have returned.
    if (PeekAssignmentOperator()) return false;
    return links_.util.MatchKeyword(text);
}

// Handles the table's levels from "||" at depth 0 to "&" at depth 4, and hands over to the
// equality level below them. The right operand comes from the next depth and the loop takes
// further operators of this one, which makes them group from the left.
void ExpressionCompiler::CompileBinaryLevel(object& operand, int depth, AST* node) {
    if (depth == kEqualityDepth) {
        CompileEqualityLevel(operand, node);
        return;
    }
    const int nodeType = kTableOperators[depth].nodeType;
    node = Descend(node, [nodeType](int type) { return type == nodeType; }, false);
    CompileBinaryLevel(operand, depth + 1, node);
    while (AtTableOperator(depth)) {
        AST* rightNode = NodeRight(node);
        node = NodeUp(node);
        if (depth >= 2)
            CompileBitwiseOperator(operand, depth, rightNode);
        else
            CompileLogicalOperator(operand, depth, rightNode);
    }
}

void ExpressionCompiler::CompileBitwiseOperator(object& left, int depth, AST* rightNode) {
    const char* text = kTableOperators[depth].text;
    OperandMover& mover = links_.mover;
    const LedgerLive keep(mover.Ledger(), left);
    mover.SetPendingPrimary(left, false);
    object right{};
    CompileBinaryLevel(right, depth + 1, rightNode);
    CheckNotVoid(left);
    CheckNotVoid(right);
    std::copy(std::begin(right.pendingCondition), std::end(right.pendingCondition), left.pendingCondition);
    ForgetConditionFlags();
    mover.TakePendingPrimary(left);
    // A chance to handle the operator specially comes first; the general code is emitted when that
    // declines. By this point the left operand has been taken back from its pending state.
    if (!InterceptBinaryOperator(text, left, right)) ApplyBinaryOperator(links_.operators, text, left, right);
    ForgetConditionFlags();
}

void ExpressionCompiler::ReduceToTruthValue(object& constant) const {
    MakeObject::SetConstant(constant, kTypeInt, IsConstantZero(constant) ? 0 : 1);
}

void ExpressionCompiler::CompileLogicalOperator(object& left, int depth, AST* rightNode) {
    const bool isOr = depth == 0;
    const char* text = kTableOperators[depth].text;
    ControlTransfers& transfers = links_.transfers;
    const bool leftConstant = left.location == kLocConstant;
    bool leftDecides = false;
    JumpFixup shortCircuit;
    if (!leftConstant) {
        state_.TopIsComparison = 0;
        // The depth doubles as the sense of the jump: 0 for "||" jumps when the left operand is
        // true, 1 for "&&" when it is false.
        transfers.EmitConditionalJump(shortCircuit, left, 0, depth, false);
    } else {
        ReduceToTruthValue(left);
        // Reduced to 0 or 1, a left 5 in 5 || x is 1 and decides the result, as a left 0 does for
        // "&&". In 1 && x the left decides nothing and the result is the truth of x.
        leftDecides = left.value == (isOr ? 1 : 0);
    }

    object right{};
    {
        // A right operand that cannot change the result is compiled as a
        // trial and taken back whole: its code, its patch sites and the
        // spills of a pending operand.
        std::optional<CodeTrial> trial;
        if (leftDecides) trial.emplace(links_.trial);
        CompileBinaryLevel(right, depth + 1, rightNode);
        CheckNotVoid(left);
        CheckNotVoid(right);
        std::copy(std::begin(right.pendingCondition), std::end(right.pendingCondition), left.pendingCondition);
        if (right.location == kLocConstant) ReduceToTruthValue(right);
        // Dropped before the branches below, whose code is meant to stay.
        if (trial) trial->Drop();
    }

    if (!leftConstant) {
        transfers.EmitTruthTest(right);
        transfers.PatchJump(shortCircuit, CodeAddress());
        // Both ways in bring a 0/1 value in HL with the zero flag set from it:
        // the left operand's test before the jump, the right one's here.
        links_.mover.Emitters().MarkTruthValue();
        left = right;
    } else if (right.location == kLocConstant) {
        // Both operands are constants already reduced to 0 or 1, so the operator is applied to
        // them directly.
        ApplyBinaryOperator(links_.operators, text, left, right);
    } else if (leftDecides) {
        // The right operand's code is gone, so the decided 0 or 1 is all that gets loaded.
        links_.mover.LoadPrimary(left);
        ForgetConditionFlags();
    } else {
        transfers.EmitTruthTest(right);
        left = right;
    }
}

// ---- equality, relational, shift, additive, multiplicative ----

void ExpressionCompiler::CompileRightOperand(const char* operatorText, LevelCompiler level, object& left,
                                             AST* node) {
    OperandMover& mover = links_.mover;
    const LedgerLive keep(mover.Ledger(), left);
    // While the right operand is compiled, the left one may have to give up its register;
    // registering it lets it be spilled and later found again by TakePendingPrimary.
    mover.SetPendingPrimary(left, false);
    object right{};
    (this->*level)(right, node);
    mover.TakePendingPrimary(left);
    ApplyBinaryOperator(links_.operators, operatorText, left, right);
    // AtSingleOperator looks at the very next character, so the loop in
    // CompileSingleCharacterLevel depends on the blanks being gone.
    SkipBlanks();
}

void ExpressionCompiler::CompileEqualityLevel(object& operand, AST* node) {
    node = Descend(node, [](int type) { return type == EQUAL || type == NOTEQUAL; }, true);
    CompileRelationalLevel(operand, node);
    for (;;) {
        SkipBlanks();
        const char* text = links_.util.MatchKeyword("==") ? "==" : links_.util.MatchKeyword("!=") ? "!=" : nullptr;
        if (!text) return;
        AST* rightNode = NodeRight(node);
        node = NodeUp(node);
        CompileRightOperand(text, &ExpressionCompiler::CompileRelationalLevel, operand, rightNode);
    }
}

void ExpressionCompiler::CompileRelationalLevel(object& operand, AST* node) {
    node = Descend(node,
                   [](int type) {
                       return type == LESSTHAN || type == LESSTHANOREQUALTO || type == GREATERTHAN ||
                              type == GREATERTHANOREQUALTO;
                   },
                   true);
    CompileShiftLevel(operand, node);
    for (;;) {
        SkipBlanks();
        const unsigned char c = Peek();
        // A doubled character here belongs to something like "<<=", which the shift level left for
        // the assignment level.
        if ((c != '<' && c != '>') || Peek(1) == c) return;
        const char* text = nullptr;
        // The longer operators are tried first; otherwise "<=" would match "<" and leave a stray
        // "=" in front of the right operand.
        for (const char* candidate : {"<=", ">=", "<", ">"})
            if (links_.util.MatchKeyword(candidate)) {
                text = candidate;
                break;
            }
        if (!text) return;
        AST* rightNode = NodeRight(node);
        node = NodeUp(node);
        CompileRightOperand(text, &ExpressionCompiler::CompileShiftLevel, operand, rightNode);
    }
}

bool ExpressionCompiler::AtSingleOperator(const char* characters, bool checkCompound) const {
    const unsigned char c = Peek();
    // The test for 0 keeps the end of the text from matching, since strchr also finds the
    // terminator.
    if (c == 0 || !std::strchr(characters, c)) return false;
    return !(checkCompound && PeekAssignmentOperator());
}

void ExpressionCompiler::CompileShiftLevel(object& operand, AST* node) {
    node = Descend(node, [](int type) { return type == SHIFTLEFT || type == SHIFTRIGHT; }, false);
    CompileAdditiveLevel(operand, node);
    SkipBlanks();
    // Ends the level at "<<=" or ">>=" before MatchKeyword could take their first two characters
    // as a shift. A single "<" gets past this test but matches neither operator below.
    if (!AtSingleOperator("<>", true)) return;
    for (;;) {
        const char* text = links_.util.MatchKeyword("<<") ? "<<" : links_.util.MatchKeyword(">>") ? ">>" : nullptr;
        if (!text) return;
        AST* rightNode = NodeRight(node);
        node = NodeUp(node);
        CompileRightOperand(text, &ExpressionCompiler::CompileAdditiveLevel, operand, rightNode);
    }
}

// A level whose operators are single characters ("+-", "*/%"): the operands
// come from the next level, and a compound assignment ends the level.
void ExpressionCompiler::CompileSingleCharacterLevel(object& operand, AST* node, const char* operators,
                                                     bool (*isLevelNode)(int), LevelCompiler next) {
    node = Descend(node, isLevelNode, false);
    (this->*next)(operand, node);
    SkipBlanks();
    // The compound check is made once, ahead of the loop, so that in a += b the "+" stays with its
    // "=" for the assignment level.
    if (!AtSingleOperator(operators, true)) return;
    while (AtSingleOperator(operators, false)) {
        // The operator is copied out before it is consumed, because the right operand moves the
        // cursor on.
        const char text[2] = {static_cast<char>(Peek()), 0};
        Consume();
        AST* rightNode = NodeRight(node);
        node = NodeUp(node);
        CompileRightOperand(text, next, operand, rightNode);
    }
}

// Operands come from the multiplicative level, so in a - b * c the product is compiled as the
// right operand before the subtraction is applied.
void ExpressionCompiler::CompileAdditiveLevel(object& operand, AST* node) {
    CompileSingleCharacterLevel(operand, node, "+-", [](int type) { return type == PLUS || type == MINUS; },
                                &ExpressionCompiler::CompileMultiplicativeLevel);
}

void ExpressionCompiler::CompileMultiplicativeLevel(object& operand, AST* node) {
    CompileSingleCharacterLevel(operand, node, "*/%",
                                [](int type) { return type == STAR || type == DIVIDE || type == MOD; },
                                &ExpressionCompiler::CompileUnaryExpression);
}

// ---- the primary level ----

void ExpressionCompiler::CompilePrimaryExpression(object& operand, bool parenthesis, AST* node) {
    // A node that is more than a single token passes its parent's flag on and is entered, so that
    // the nested compile starts at its first child.
    if (node && !IsLeafPrimaryNode(NodeType(node))) {
        SetNodeFlag(node, ParentFlag(node));
        node = NodeDown(node);
    }
    SkipBlanks();
    if (parenthesis || Peek() == '(') {
        // With parenthesis set, the caller has already consumed the "(" and only the ")" remains
        // to be read here.
        if (!parenthesis) Consume();
        CompileCommaExpression(operand, 1, node);
        SkipBlanks();
        if (Peek() == ')')
            Consume();
        else
            links_.util.ReportExpectedCharacter(')');
    } else if (const char* builtin = nullptr; const int code = MatchBuiltinFunction(builtin)) {
        // The postfix level compiles the call.
        operand = object{};
        // The operand carries just the function's code and name. Built-in names are matched before
        // ordinary identifiers, so a symbol of the same name is not looked up.
        operand.builtinCode = static_cast<uint32_t>(code);
        operand.name = builtin;
    } else {
        char name[kNameBufferSize];
        if (ReadIdentifier(links_.cursor, name, true)) {
            CompileName(operand, name);
        } else if (!links_.literals.ParseConstant(operand) && !links_.literals.ParseStringConstant(operand)) {
            // Text that is neither a name nor a literal becomes the int constant 0, which lets the
            // levels above go on after the report.
            ReportCodeError(links_.reporter, kMsgBadExpression);
            MakeObject::SetConstant(operand, kTypeInt, 0);
            links_.util.SkipIdentifier();
        }
    }
    links_.blocks.InLiteral = 0;
}

void ExpressionCompiler::MakeErrorConstant(object& operand, MessageId message, const char* name) {
    if (name)
        ReportCodeError(links_.reporter, message, name);
    else
        ReportCodeError(links_.reporter, message);
    // An unsigned 0 stands in for the operand that could not be compiled, so the callers get a
    // complete object and need no error path of their own.
    MakeObject::SetConstant(operand, kTypeUnsigned, 0);
}

void ExpressionCompiler::CompileName(object& operand, const char* name) {
    SymbolTables& symbols = links_.symbols;
    // The local table is searched first, so a local name hides a global one. AutoReferenced goes
    // from 0 to 1 at the first automatic variable; a value it already has is kept.
    symbol* found = symbols.LookupSymbol(name, false, symbols.local);
    if (found) {
        if (state_.AutoReferenced == 0 && found->kind == kKindAuto) state_.AutoReferenced = 1;
    } else {
        found = symbols.LookupSymbol(name, false, symbols.global);
    }
    if (!found) {
        SkipBlanks();
        // Without a "(" after it, an unknown name is an error. With one, it is declared below and
        // compiled like a name that was found.
        if (Peek() != '(') {
            MakeErrorConstant(operand, kMsgUndefinedName, name);
            return;
        }
        // A call of an undeclared name declares a global function returning int.
        found = symbols.DeclareSymbol(name, kLevelFunction, kTypeInt, 0, kKindStatic, nullptr, 0);
        if (!found) {
            MakeErrorConstant(operand, kMsgUndefinedName, name);
            return;
        }
    }
    CompileFoundName(operand, *found);
}

void ExpressionCompiler::CompileFoundName(object& operand, symbol& found) {
    // Marked before the kind is examined, so enumerators and names that end in an error count as
    // referenced too.
    found.flags |= kSymReferenced;
    uint8_t location = 0;
    int32_t value = 0;
    switch (found.kind) {
        case kKindStatic:
        case kKindExtern:
            // The symbol kind is used as the location unchanged, which relies on the two sets of
            // numbers agreeing for static and extern.
            location = static_cast<uint8_t>(found.kind);
            break;
        case kKindAuto:
            if (links_.context.SegmentMode()) {
                MakeErrorConstant(operand, kMsgAutoInSegment);
                return;
            }
            location = kLocFrame;
            value = found.value;
            // Reported, but the operand is still set up as an ordinary frame variable.
            if (links_.context.InSliceBody()) ReportCodeError(links_.reporter, kMsgAutoInSlice);
            break;
        case kKindLocalStatic:
        case kKindRegister:
        case kKindRegister + 1:
            location = kLocStaticLocal;
            break;
        case kKindLocalEnumConst:
        case kKindGlobalEnumConst:
            MakeObject::SetConstant(operand, kTypeInt, found.value);
            return;
        default:
            MakeErrorConstant(operand, kMsgNotAValue);
            return;
    }
    // Plain objects and pointers are lvalues; arrays and functions are not. The value given to
    // Init is the symbol's own for an automatic variable and 0 for the other locations.
    const uint32_t outer = OutermostLevel(found.chain);
    operand.Init(location, found.type, found.chain, &found, value, found.valueCount ? found.Values() : nullptr,
                 outer == kLevelNone || outer == kLevelPointer, false);
    // Kept apart from the lvalue mark: a name without this flag can still be read, and
    // CompileAssignment reports an attempt to store to it.
    operand.assignable = (found.flags & kSymAssignable) != 0;
}
