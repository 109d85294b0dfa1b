// What follows an operand: a call (handed to the call compiler in
// cc_call.cpp), the compiler's own built-ins, subscripts (bounds-checked when
// the program asks for it), member access through a structure or a pointer to
// one, a function named without a call, and a cofunction's instance number.
#include <cstdio>
#include <cstring>

#include "cc_assigntypes.h"
#include "cc_block.h"
#include "cc_codegen.h"
#include "cc_emit.h"
#include "cc_expr.h"
#include "cc_literal.h"
#include "cc_operandmoves.h"
#include "cc_parseutil.h"
#include "cc_stab.h"
#include "cc_textexpr.h"
#include "message_ids.h"

namespace {

using namespace exprtok;

struct BuiltinName {
    const char* name;
    int code;
    bool tarvexOnly;
};
constexpr BuiltinName kBuiltinNames[] = {
    {"CofuncMaxInstance", kBuiltinCofuncMaxInstance, false},
    {"BIT", kBuiltinBit, false},
    {"bit", kBuiltinBit, false},
    {"SET", kBuiltinSet, false},
    {"set", kBuiltinSet, false},
    {"RES", kBuiltinRes, false},
    {"res", kBuiltinRes, false},
    {"ipset", kBuiltinIpset, true},
    {"ipres", kBuiltinIpres, true},
};

// A function designator's address is one object: a one-entry dimension list.
constexpr int16_t kDesignatorDimensions[] = {1};

bool IsPostfixNode(int type) {
    return type == DOT || type == POINTERTO || type == LSQUAREBRACKET || type == LPARENTHESIS;
}

bool IsStructMember(const symbol& member) { return member.type >= kTypeFirstTag && member.chain == 0; }

uint8_t MemoryClassBits(const symbol& s) { return static_cast<uint8_t>((s.flags & kSymAccessClassMask) >> 2); }

// Holds the scanners to the current line while it lives.
class OneLineScope {
public:
    explicit OneLineScope(ScanState& scan) : scan_(scan), saved_(scan.DirectiveExprMode) {
        scan.DirectiveExprMode = 1;
    }
    ~OneLineScope() { scan_.DirectiveExprMode = saved_; }
    OneLineScope(const OneLineScope&) = delete;
    OneLineScope& operator=(const OneLineScope&) = delete;

private:
    ScanState& scan_;
    int16_t saved_;
};

}  // namespace

void ExpressionCompiler::CompilePostfixExpression(object& operand, bool parenthesis, AST* node) {
    while (node && IsPostfixNode(NodeType(node))) {
        SetNodeFlag(node, 0);
        node = NodeDown(node);
    }
    CompilePrimaryExpression(operand, parenthesis, node);
    // The bytes of a returned structure still on the stack, while the
    // suffixes reach into one of its arrays.
    int returnedRoom = 0;
    for (;;) {
        SkipBlanks();
        if (operand.builtinCode) {
            if (CompileBuiltinCall(operand)) continue;
            SkipBlanks();
        }
        if (OutermostLevel(operand.typeChain) == kLevelFunction && operand.cofunctionField != 0)
            CompileCofunctionIndex(operand);
        const unsigned char c = Peek();
        if (c == '(') {
            Consume();
            CompileCallSuffix(operand);
        } else if (OutermostLevel(operand.typeChain) == kLevelFunction) {
            CompileFunctionDesignator(operand);
            ReadFromReturnedRoom(operand, returnedRoom);
            return;
        } else if (c == '[') {
            Consume();
            CompileIndex(operand);
        } else if (c == '.') {
            Consume();
            returnedRoom += CompileMemberAccess(operand);
        } else if (c == '-' && Peek(1) == '>') {
            links_.util.MatchKeyword("->");
            CompilePointerMember(operand);
        } else {
            ReadFromReturnedRoom(operand, returnedRoom);
            return;
        }
    }
}

// An indexed cofunction: the index code lies out of line, jumped over here
// and entered and left through the two numbered labels that the call uses.
void ExpressionCompiler::CompileCofunctionIndex(object& operand) {
    if (Peek() != '[') {
        if (operand.cofunctionField != 1) ReportCodeError(links_.reporter, kMsgIndexedWithoutIndex);
        return;
    }
    Consume();
    if (operand.cofunctionField == 1) ReportCodeError(links_.reporter, kMsgSingleInstanceIndexed);
    // The index code runs where the call keeps the index, with the stack as
    // deep as here: a pending value goes to the stack now, not inside it.
    links_.mover.SpillPendingPrimary();
    CodeWriter& writer = links_.mover.Writer();
    const std::string skip = links_.util.MakeUniqueLabel("__VL_GEN_LAB");
    writer.Line("jp %s", skip.c_str());
    const unsigned number = ++links_.calls.cofunctions.IndexedCallNumber;
    char label[24];
    std::snprintf(label, sizeof label, "cofif_%04x_1", number);
    writer.DefineLabelHere(label);

    object index{};
    CompileCommaExpression(index, 0, nullptr);
    links_.operators.converter.ConvertOperand(index, kTypeInt, false, 3);
    links_.mover.LoadPrimary(index);
    SkipBlanks();
    if (Peek() == ']')
        Consume();
    else
        links_.util.ReportExpectedCharacter(']');
    writer.Line("jp cofif_%04x_2", number);
    writer.DefineLabelHere(skip);
    SkipBlanks();
}

// "(" consumed. Answers false when the operand could not be called.
bool ExpressionCompiler::CompileCallSuffix(object& operand) {
    if (OutermostLevel(operand.typeChain) == kLevelPointer && SecondLevel(operand.typeChain) == kLevelFunction) {
        links_.mover.LoadPrimary(operand);
        DereferenceOperand(operand);
    } else if (OutermostLevel(operand.typeChain) == kLevelArray && SecondLevel(operand.typeChain) == kLevelFunction) {
        // A function's address as a constant (its name cast to a pointer to
        // a function) names the function itself, as "*" would make it.
        DereferenceOperand(operand);
    }
    if (OutermostLevel(operand.typeChain) != kLevelFunction) {
        ReportCodeError(links_.reporter, kMsgNotAFunction);
        ReverseFunctionArguments(calls_.Reversal()).PassOver();
        operand = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocPrimary, false);
        return false;
    }
    calls_.CompileFunctionCall(operand);
    operand.assignmentFollows = 1;
    const bool structResult = operand.type >= kTypeFirstTag && SecondLevel(operand.typeChain) == kLevelNone;
    operand.location = structResult ? kLocStack : kLocPrimary;
    operand.lvalue = false;
    operand.typeChain >>= 4;
    // The result is a value of its own: it no longer names the function
    // (which would make it a function operand, refused in a pointer
    // difference) nor the function's dimensions.
    operand.sym = nullptr;
    operand.dimensions = nullptr;
    links_.mover.Ledger().Produced(operand, "a call's result");
    return true;
}

void ExpressionCompiler::CompileFunctionDesignator(object& operand) {
    operand.typeChain = operand.typeChain << 4 | kLevelArray;
    if (symbol* function = operand.sym) {
        if (links_.mover.Links().switches.NoBouncers()) {
            function->moreFlags |= kSymViaRootStub;
        } else if ((function->address & 0xFFFF) >= links_.mover.Links().emission.XmemWindowStart()) {
            ReportCodeError(links_.reporter, kMsgFunctionInXmem, function->name);
        }
    }
    operand.dimensions = kDesignatorDimensions;
}

// "[" consumed.
void ExpressionCompiler::CompileIndex(object& operand) {
    OperandMover& mover = links_.mover;
    const uint32_t top = OutermostLevel(operand.typeChain);
    if (top != kLevelArray && top != kLevelPointer) {
        const char* name = mover.Queries().OperandName(operand);
        ReportCodeError(links_.reporter, kMsgNotIndexable, name ? name : "unknown", FormatTypeText(operand).c_str());
    }
    int dimension = 0;
    if (top == kLevelArray) {
        if (operand.dimensions)
            dimension = operand.dimensions[0];
        else if (operand.IsStringLiteral())
            dimension = static_cast<int>(links_.literals.StringText().size()) + 1;
    }
    const LedgerLive keep(mover.Ledger(), operand);
    mover.SetPendingPrimary(operand, false);
    object index{};
    CompileCommaExpression(index, 0, nullptr);
    if (dimension != 0) {
        if (index.location == kLocConstant) {
            links_.operators.converter.ConvertOperand(index, kTypeInt, false, 3);
            if (static_cast<int16_t>(index.value) >= dimension) ReportCodeError(links_.reporter, kMsgIndexOutOfRange);
        } else {
            CheckIndexAtRunTime(index, dimension);
        }
    }
    mover.TakePendingPrimary(operand);
    ApplyBinaryOperator(links_.operators, "+", operand, index);
    if (OutermostLevel(operand.typeChain) == kLevelPointer && (operand.location != kLocPrimary || operand.lvalue))
        mover.LoadPrimary(operand);
    DereferenceOperand(operand);
    if (dimension != 0) operand.reservedWord = 1;  // the address lies inside a known array
    SkipBlanks();
    if (Peek() == ']')
        Consume();
    else
        links_.util.ReportExpectedCharacter(']');
}

// In a function compiled with debug code and index checks: abound_e is
// called when the index, taken unsigned, is the dimension or more.
void ExpressionCompiler::CheckIndexAtRunTime(object& index, int dimension) {
    const uint8_t attributes = links_.trial.parse.FunctionAttributes.first;
    if (!(attributes & kCodeDebug) || !(attributes & kCodeIndexCheck)) return;
    OperandMover& mover = links_.mover;
    InstructionEmitters& emitters = mover.Emitters();
    const bool word = !index.HasDeclaratorLevel() && (index.type == kTypeInt || index.type == kTypeUnsigned);
    if (word) {
        LoadIntoDe(mover, index);
    } else {
        mover.LoadPrimary(index);
        links_.operators.converter.ConvertOperand(index, kTypeInt, false, 3);
        // The exchange writes DE, which may still hold the left operand of
        // the expression the element stands in (the low word of a long).
        PrimaryRegister de;
        de.AddRegister(Reg::DE);
        mover.SpillPendingPrimaryFrom(de, index);
        emitters.EmitExDeHl();
    }
    mover.LoadHlConstant(static_cast<int16_t>(-dimension));
    emitters.EmitAddHlDe();
    emitters.EmitExDeHl();
    if (mover.Links().switches.TargetIsTarvex()) {
        CodeWriter& writer = mover.Writer();
        const std::string inBounds = links_.util.MakeUniqueLabel("__VL_GEN_LAB");
        writer.Line("jr nc, %s", inBounds.c_str());
        mover.CallRuntimeRoutine("abound_e");
        writer.DefineLabelHere(inBounds);
    } else {
        links_.transfers.EmitConditionalCall("abound_e", 3);
    }
    index = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocPrimary, false);
    mover.Ledger().Adopt(index);
}

symbol* ExpressionCompiler::ReadMember(const object& operand) {
    char name[kNameBufferSize];
    if (!ReadIdentifier(links_.cursor, name, true)) {
        ReportCodeError(links_.reporter, kMsgBadMember);
        links_.util.SkipIdentifier();
        return nullptr;
    }
    SymbolTables& symbols = links_.symbols;
    symbols.AppendNameSuffix(name, operand.type);
    symbol* member = symbols.LookupSymbol(name, true, symbols.local);
    if (!member) member = symbols.LookupSymbol(name, true, symbols.global);
    if (!member || (member->kind != kKindLocalMember && member->kind != kKindGlobalMember)) {
        ReportCodeError(links_.reporter, kMsgBadMember);
        return nullptr;
    }
    return member;
}

// "." consumed. Answers the bytes of a returned structure left on the stack
// for the member's elements.
int ExpressionCompiler::CompileMemberAccess(object& operand) {
    if (!IsStructValue(operand)) {
        ReportCodeError(links_.reporter, kMsgBadMember);
        links_.util.SkipIdentifier();
        return 0;
    }
    const symbol* member = ReadMember(operand);
    if (!member) return 0;
    if (operand.lvalue && operand.location == kLocPrimary) {
        AddMemberOffsetAtRunTime(operand, *member);
    } else if (operand.lvalue) {
        operand.value += member->value;
    } else if (operand.location == kLocStack) {
        return PopStackedMember(operand, *member);
    } else {
        ReportCodeError(links_.reporter, kMsgBadMember);
        return 0;
    }
    MemberTail(operand, *member);
    return 0;
}

// "->" consumed.
void ExpressionCompiler::CompilePointerMember(object& operand) {
    const uint32_t top = OutermostLevel(operand.typeChain);
    if (top != kLevelPointer && top != kLevelArray) {
        ReportCodeError(links_.reporter, kMsgBadMember);
        links_.util.SkipIdentifier();
        return;
    }
    const symbol* member = ReadMember(operand);
    if (!member) return;
    links_.mover.LoadPrimary(operand);
    if (operand.location == kLocPrimary && (operand.lvalue || OutermostLevel(operand.typeChain) == kLevelPointer))
        AddMemberOffsetAtRunTime(operand, *member);
    else
        operand.value += member->value;
    operand.assignable = true;
    MemberTail(operand, *member);
}

// The address in the primary register steps to the member.
void ExpressionCompiler::AddMemberOffsetAtRunTime(object& operand, const symbol& member) {
    const int32_t type = operand.type;
    operand.type = kTypeChar;
    operand.typeChain = kLevelPointer;
    operand.lvalue = false;
    object offset = MakeObject::FromShort(member.value);
    ApplyBinaryOperator(links_.operators, "+", operand, offset);
    operand.type = type;
    operand.typeChain = 0;
}

// A structure value on the stack gives up one member: the stack pointer
// moves up to the member, the member is popped into the primary register and
// the rest of the structure is removed. A member smaller than a word is
// popped as a word, so the rest is counted from the end of what was popped.
// An array member is known by its address: the structure stays on the stack
// until its element has been read (answered: the bytes left there).
int ExpressionCompiler::PopStackedMember(object& operand, const symbol& member) {
    if (IsStructMember(member)) {
        ReportCodeError(links_.reporter, kMsgBadMember);
        return 0;
    }
    OperandMover& mover = links_.mover;
    const int size = mover.Queries().TypeSize(operand.type);
    if (OutermostLevel(member.chain) == kLevelArray) {
        mover.LoadHlConstant(static_cast<int16_t>(member.value));
        mover.Emitters().EmitAddHlSp();
        operand.location = kLocPrimary;
        MemberTail(operand, member);
        return size;
    }
    int16_t& runningOffset = links_.trial.codegen.RunningStackOffset;
    const int16_t offsetBefore = runningOffset;
    const int memberSize = member.chain != 0 ? 2 : mover.Queries().TypeSize(member.type);
    const int popped = memberSize < 2 ? 2 : memberSize;

    mover.Emitters().AdjustStackPointer(member.value, true);
    object value = MakeObject::FromTypeAndLocation(member.type, member.chain, kLocStack, false);
    PopIntoPrimary(mover, value);
    mover.Emitters().AdjustStackPointer(size - member.value - popped, true);
    runningOffset = static_cast<int16_t>(offsetBefore + size);

    value.location = kLocPrimary;
    value.lvalue = false;
    value.dimensions = member.valueCount ? member.Values() : nullptr;
    value.accessClass = MemoryClassBits(member);
    operand = value;
    return 0;
}

// The suffixes reached an element inside a returned structure: its value is
// read before the structure leaves the stack. An array or a structure has
// no value to read, and its address would outlive the bytes it names.
void ExpressionCompiler::ReadFromReturnedRoom(object& operand, int room) {
    if (room == 0) return;
    if (IsStructValue(operand) || OutermostLevel(operand.typeChain) == kLevelArray)
        ReportCodeError(links_.reporter, kMsgReturnedAggregateWhole);
    else
        links_.mover.LoadPrimary(operand);
    links_.mover.DiscardStackBytes(room);
}

void ExpressionCompiler::MemberTail(object& operand, const symbol& member) {
    operand.type = member.type;
    operand.typeChain = member.chain;
    operand.dimensions = member.valueCount ? member.Values() : nullptr;
    operand.accessClass = MemoryClassBits(member);
    operand.lvalue = true;
    operand.lvalueAtCreation = 1;
}

void ExpressionCompiler::DereferenceOperand(object& operand) {
    const uint32_t top = OutermostLevel(operand.typeChain);
    if (top != kLevelArray && top != kLevelPointer) ReportCodeError(links_.reporter, kMsgNotAPointer);
    if (top != kLevelPointer && !operand.dimensions) {
        operand.typeChain >>= 4;
        operand.lvalue = true;
        return;
    }
    if (top == kLevelArray) ++operand.dimensions;
    if (operand.location == kLocConstant) links_.mover.LoadPrimary(operand);
    operand.typeChain >>= 4;
    if (OutermostLevel(operand.typeChain) != kLevelArray) operand.lvalue = true;
}

int ExpressionCompiler::SizeOfOperand(const object& operand) {
    uint32_t chain = operand.typeChain;
    const int16_t* dimensions = operand.dimensions;
    const uint32_t top = OutermostLevel(chain);
    if (top == kLevelArray) {
        if (dimensions) ++dimensions;
    } else if (top != kLevelPointer) {
        return 0;
    }
    uint16_t product = 1;
    for (chain >>= 4; OutermostLevel(chain) != kLevelNone; chain >>= 4) {
        if (OutermostLevel(chain) != kLevelArray) return static_cast<uint16_t>(product * 2);
        if (dimensions)
            product = static_cast<uint16_t>(product * *dimensions++);
        else if (operand.IsStringLiteral())
            product = static_cast<uint16_t>(product * (links_.literals.StringText().size() + 1));
        else
            ReportCodeError(links_.reporter, kMsgDimensionMissing);
    }
    return static_cast<uint16_t>(product * links_.mover.Queries().TypeSize(operand.type));
}

const char* ExpressionCompiler::ScanIncDecOperator() {
    SkipBlanks();
    const unsigned char c = Peek();
    if ((c != '+' && c != '-') || Peek(1) != c) return nullptr;
    Consume();
    Consume();
    return c == '+' ? "+" : "-";
}

void ExpressionCompiler::ApplyIntConstant(const char* operatorText, object& operand, int16_t value) {
    object constant = MakeObject::FromShort(value);
    ApplyBinaryOperator(links_.operators, operatorText, operand, constant);
}

void ExpressionCompiler::ApplyCharConstant(const char* operatorText, object& operand, uint8_t value) {
    object constant = MakeObject::FromChar(value);
    ApplyBinaryOperator(links_.operators, operatorText, operand, constant);
}

// ---- built-in functions ----

// The name as a whole word at the cursor, while no local of that name exists
// and the global of that name is a function declared and not yet placed.
bool ExpressionCompiler::MatchBuiltinName(const char* name) {
    ScanState& scan = links_.scan;
    char* start = scan.ScanCursor;
    const int16_t column = scan.ScanColumn;
    if (!start || *start != name[0] || !links_.util.MatchKeyword(name)) return false;
    SymbolTables& symbols = links_.symbols;
    if (!symbols.LookupSymbol(name, false, symbols.local)) {
        const symbol* global = symbols.LookupSymbol(name, false, symbols.global);
        if (global && OutermostLevel(global->chain) == kLevelFunction && global->address == 0) return true;
    }
    scan.ScanCursor = start;
    scan.ScanColumn = column;
    return false;
}

int ExpressionCompiler::MatchBuiltinFunction(const char*& name) {
    SkipBlanks();
    const bool tarvex = links_.mover.Links().switches.TargetIsTarvex();
    for (const BuiltinName& builtin : kBuiltinNames) {
        if (builtin.tarvexOnly && !tarvex) continue;
        if (MatchBuiltinName(builtin.name)) {
            name = builtin.name;
            return builtin.code;
        }
    }
    return 0;
}

int ExpressionCompiler::CompileBuiltinCall(object& operand) {
    const int code = static_cast<int>(operand.builtinCode);
    const char* name = operand.name;
    operand.builtinCode = 0;
    operand.name = nullptr;
    SkipBlanks();
    if (code == kBuiltinCofuncMaxInstance) {
        CompileCofuncMaxInstance(operand);
        return 1;
    }
    if (Peek() != '(') {
        // Without its argument list the name is the function's.
        if (name) CompileName(operand, name);
        return 0;
    }
    int32_t type = kTypeVoid;
    switch (code) {
        case kBuiltinBit:
            type = kTypeUnsigned;
            [[fallthrough]];
        case kBuiltinSet:
        case kBuiltinRes:
            CompileCheckedBitBuiltin(code);
            break;
        case kBuiltinIpset: {
            int16_t level = 0;
            {
                OneLineScope lineOnly(links_.scan);
                level = EvaluateConstantExpression();
            }
            links_.mover.Emitters().EmitIpset(level);
            break;
        }
        case kBuiltinIpres:
            Consume();
            SkipBlanks();
            if (Peek() == ')')
                Consume();
            else
                links_.util.ReportExpectedCharacter(')');
            links_.mover.Emitters().EmitIpres();
            break;
        default:
            break;
    }
    operand = MakeObject::FromTypeAndLocation(type, 0, kLocPrimary, false);
    links_.mover.Ledger().Produced(operand, "a bit built-in's result");
    return 1;
}

void ExpressionCompiler::CompileCofuncMaxInstance(object& operand) {
    ParseUtilities& util = links_.util;
    if (Peek() == '(')
        Consume();
    else
        util.ReportExpectedCharacter('(');
    char name[kNameBufferSize];
    const bool named = ReadIdentifier(links_.cursor, name, true);
    const symbol* function = named ? links_.symbols.LookupSymbol(name, false, links_.symbols.global) : nullptr;
    if (function && CofunctionInstanceCount(*function) != 0) {
        MakeObject::SetConstant(operand, kTypeInt, CofunctionInstanceCount(*function));
    } else {
        ReportCodeError(links_.reporter, kMsgNoCofunctionName);
        if (!named) util.SkipIdentifier();
        operand = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocPrimary, false);
    }
    SkipBlanks();
    if (Peek() == ')')
        Consume();
    else
        util.ReportExpectedCharacter(')');
}

// BIT, SET and RES: the arguments are first compiled for their types and
// checked against the declared function of the lower-case name, as a code
// trial taken back whole; then code generation compiles the operation inline
// from the same text, read again from where the list began.
int ExpressionCompiler::CompileCheckedBitBuiltin(int code) {
    static constexpr const char* kCheckedFunctions[] = {"bit", "set", "res"};
    static constexpr int kOperations[] = {0, 2, 1};  // test, set, clear
    const int which = code - kBuiltinBit;
    ReadingRecall& reading = links_.calls.reading;
    const ReadingState start = reading.Capture();
    {
        CodeTrial trial(links_.trial);
        Consume();  // "("
        CallState& calls = links_.calls.state;
        const uint16_t savedCount = calls.ArgumentCount;
        {
            ReverseFunctionArguments reversal(calls_.Reversal());
            if (reversal.Made()) {
                object function = MakeObject::FromTypeAndLocation(kTypeInt, kLevelFunction, kLocStatic, false);
                function.sym = links_.symbols.LookupSymbol(kCheckedFunctions[which], false, links_.symbols.global);
                object last{};
                calls_.CompileArgumentList(function, 0, last, false);
            }
        }
        calls.ArgumentCount = savedCount;
        if (CodeAddress() != trial.Mark()) ReportCodeError(links_.reporter, kMsgBuiltinArgumentCode);
        trial.Drop();
    }
    reading.Restore(start);
    CompileMemoryBitBuiltin(links_.mover, links_.scan, links_.blocks, links_.operators, kOperations[which]);
    return 1;
}
