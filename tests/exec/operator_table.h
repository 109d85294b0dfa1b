// The operator table: self-checking C programs, generated here, that apply
// every binary operator (the arithmetic and bitwise ones, the shifts, the
// comparisons, && and ||, and the compound assignments) to operands of
// every form (a constant, a global, locals near the frame base and beyond
// IX's displacement, a parameter, *p, p->m, a[i], s.m, a call, a nested
// expression, an assignment and an increment used as values, an identity
// that folds) on either side, for each pair of the types char, unsigned
// char, int, unsigned int, long and unsigned long. One program serves one
// pair of types (the left operand's and the right operand's); each case is
// one line of it with its own result slot, checked against the value the
// dialect gives, which DialectReference computes here in C++ (never from
// what the compiler emits). A failing check sends its slot's number and
// the value it found, so that the test names the case.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace optable {

enum class Type { Char, UnsignedChar, Int, Unsigned, Long, UnsignedLong };

enum class Form {
    Constant,
    Global,
    NearLocal,
    FarLocal,  // beyond the reach of IX's displacement
    Parameter,
    Pointer,       // *p
    ArrowMember,   // p->m
    Element,       // a[i]
    DotMember,     // s.m
    Call,
    Nested,        // (x + y)
    Assignment,    // (t = x)
    Increment,     // ++t
    Identity,      // (a[i] + 0): a constant that folds away
};

enum class Operator {
    Add, Subtract, Multiply, Divide, Remainder, ShiftLeft, ShiftRight, BitAnd, BitOr, BitXor,
    Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual, LogicalAnd, LogicalOr,
};

const std::vector<Type>& AllTypes();
const std::vector<Form>& AllForms();
const std::vector<Operator>& AllOperators();
// The forms that can be assigned to: the left side of a compound assignment.
bool IsAssignable(Form form);
// Whether the operator has a compound assignment (+=, <<= ...).
bool HasCompoundForm(Operator op);

std::string TypeName(Type type);     // "unsigned char"
std::string FormName(Form form);     // "far local"
std::string OperatorText(Operator op);  // "<<"

// The dialect's value of an operand or a result: its type code (1 char,
// 2 int, 3 unsigned, 4 long, 5 unsigned long) and its bits. A constant
// keeps all 32 bits of its value, as the compiler's constant folding does;
// a value computed at run time only has the bits of its width.
struct DialectValue {
    int code = 2;
    uint32_t bits = 0;
    bool constant = false;
};

int TypeCode(Type type);
DialectValue Constant(Type type, int64_t value);
DialectValue RunTimeValue(Type type, int64_t value);

// What the dialect gives for `left op right`, and for `left op= right`
// (the value stored into the left operand, of its type). Where the
// dialect's rules differ from standard C, the rules are the dialect's:
// see the .cpp file.
DialectValue DialectResult(Operator op, const DialectValue& left, const DialectValue& right);
// A value converted to another type code, as a cast, an assignment or an
// argument converts it: a constant by the compiler's constant conversions
// (it stays a constant), a value computed at run time by the register ones.
DialectValue DialectConvert(const DialectValue& value, int code);
DialectValue DialectCompoundResult(Operator op, Type leftType, const DialectValue& left, const DialectValue& right);

// One program's pair of operand types.
struct TypeGroup {
    Type left;
    Type right;
    std::string Name() const;  // "int_long"
};

// One case: an operator between two operand forms, or a compound
// assignment into the left form.
struct TableCase {
    Operator op;
    bool compound = false;
    Form left;
    Form right;
    TypeGroup types;
    std::string expression;  // the case's C text
    int line = 0;            // its line in the program
};

// A result slot: a case's value, or what an object holds after the case:
// the left operand of a compound assignment, the object an assignment or an
// increment operand writes.
struct TableSlot {
    int caseIndex = 0;
    std::string object;  // empty for the case's value
    DialectValue expected;
};

struct OperatorTableProgram {
    std::string fileName;  // "optable_int_long.c"
    std::string text;
    std::vector<TableCase> cases;
    std::vector<TableSlot> slots;  // by slot number, as the program reports them
    // Cases left out, each with its reason (known faults being mended).
    std::vector<std::pair<TableCase, std::string>> leftOut;

    // "int * long: global * *p (line 123)".
    std::string Describe(const TableCase& tableCase) const;
    // The case on a line of the program, if any.
    const TableCase* CaseOnLine(int line) const;
};

OperatorTableProgram GenerateOperatorTable(const TypeGroup& group);

// Cases that fail today through a fault being mended elsewhere: the reason,
// or nothing. The generator leaves them out.
std::optional<std::string> KnownFailure(const TableCase& tableCase);

// The text of a value of a type code for messages: "0x1388 (5000)".
std::string ValueText(const DialectValue& value);

}  // namespace optable
