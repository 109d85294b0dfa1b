#include "operator_table.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

namespace optable {

namespace {

// ---- the dialect's arithmetic ----
//
// Where the dialect differs from standard C, the reference follows the
// dialect:
// - char is unsigned (and `unsigned char` is the same type);
// - the result type of a binary operator is the larger of the two type
//   codes (char 1, int 2, unsigned 3, long 4, unsigned long 5), also for the
//   shifts: an int shifted by a long is shifted as a long, an int shifted
//   by an unsigned shifts in zeros. A char result of + and - stays char;
//   every other operator computes a char result as an int, folded or not;
// - two constants fold in 32 bits, with the operands' 32-bit values as the
//   constant conversions leave them (no narrowing to 16 bits, an int
//   constant taken as unsigned keeps its sign bits), and the folded
//   constant keeps the result type (a char sum keeps all its bits); a store
//   narrows it;
// - an int value converted to an unsigned long is zero-extended, while an
//   int constant is sign-extended.

int Width(int code) {
    switch (code) {
        case 1: return 8;
        case 2: case 3: return 16;
        default: return 32;
    }
}

uint32_t Mask(int code) { return Width(code) == 32 ? 0xFFFFFFFFu : (1u << Width(code)) - 1; }

bool IsSignedCode(int code) { return code == 2 || code == 4; }

int64_t SignExtend(uint32_t bits, int width) {
    if (width == 32) return static_cast<int32_t>(bits);
    const uint32_t sign = 1u << (width - 1);
    bits &= (sign << 1) - 1;
    return (bits & sign) ? static_cast<int64_t>(bits) - (static_cast<int64_t>(sign) << 1) : bits;
}

uint32_t SignExtend16(uint32_t bits) { return static_cast<uint32_t>(SignExtend(bits & 0xFFFF, 16)); }

// A constant's 32-bit value converted to another type code, as the
// compiler's constant conversions keep it.
uint32_t ConvertConstant(const DialectValue& value, int to) {
    const uint32_t v = value.bits;
    switch (value.code) {
        // A char constant keeps its value when it stays a char (a sum of
        // two char constants may exceed a byte); any other type takes its
        // low byte.
        case 1: return to == 1 ? v : v & 0xFF;
        case 2: return (to == 4 || to == 5) ? SignExtend16(v) : v;
        case 3:
            if (to == 2) return SignExtend16(v);
            return (to == 4 || to == 5) ? (v & 0xFFFF) : v;
        default:
            switch (to) {
                case 1: return v & 0xFF;
                case 2: return SignExtend16(v);
                case 3: return v & 0xFFFF;
                default: return v;
            }
    }
}

// A value computed at run time converted to another type code: narrowing
// keeps the low bits, widening extends the sign only of an int becoming a
// long.
uint32_t ConvertRunTime(const DialectValue& value, int to) {
    const uint32_t bits = value.bits & Mask(value.code);
    if (Width(to) <= Width(value.code)) return bits & Mask(to);
    if (value.code == 2 && to == 4) return SignExtend16(bits);
    return bits;
}

uint32_t ConvertOperand(const DialectValue& value, int to) {
    return value.constant ? ConvertConstant(value, to) : ConvertRunTime(value, to);
}

bool IsComparison(Operator op) {
    return op == Operator::Equal || op == Operator::NotEqual || op == Operator::Less ||
           op == Operator::LessOrEqual || op == Operator::Greater || op == Operator::GreaterOrEqual;
}

bool IsLogical(Operator op) { return op == Operator::LogicalAnd || op == Operator::LogicalOr; }

// A constant folded beyond its type is true or false as the value of its type.
bool Truth(const DialectValue& value) { return (value.bits & Mask(value.code)) != 0; }

bool Compare(Operator op, int64_t a, int64_t b) {
    switch (op) {
        case Operator::Equal: return a == b;
        case Operator::NotEqual: return a != b;
        case Operator::Less: return a < b;
        case Operator::LessOrEqual: return a <= b;
        case Operator::Greater: return a > b;
        default: return a >= b;
    }
}

// The operation on two operands already converted to the type code, in
// the given width (32 for a fold).
uint32_t Compute(Operator op, uint32_t a, uint32_t b, bool isSigned, int width) {
    const uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    const int64_t sa = isSigned ? SignExtend(a, width) : (a & mask);
    const int64_t sb = isSigned ? SignExtend(b, width) : (b & mask);
    switch (op) {
        case Operator::Add: return (a + b) & mask;
        case Operator::Subtract: return (a - b) & mask;
        case Operator::Multiply: return static_cast<uint32_t>(static_cast<uint64_t>(a) * b) & mask;
        case Operator::Divide: return static_cast<uint32_t>(sa / sb) & mask;
        case Operator::Remainder: return static_cast<uint32_t>(sa % sb) & mask;
        case Operator::ShiftLeft: return static_cast<uint32_t>(static_cast<uint64_t>(a) << (b & 31)) & mask;
        case Operator::ShiftRight: return static_cast<uint32_t>(sa >> (b & 31)) & mask;
        case Operator::BitAnd: return a & b & mask;
        case Operator::BitOr: return (a | b) & mask;
        case Operator::BitXor: return (a ^ b) & mask;
        default: return Compare(op, sa, sb) ? 1 : 0;
    }
}

DialectValue Fold(Operator op, const DialectValue& left, const DialectValue& right) {
    int code = std::max(left.code, right.code);
    if (code == 1 && op != Operator::Add && op != Operator::Subtract) code = 2;
    const uint32_t a = ConvertConstant(left, code);
    const uint32_t b = ConvertConstant(right, code);
    const uint32_t bits = Compute(op, a, b, IsSignedCode(code), 32);
    return {IsComparison(op) ? 2 : code, bits, true};
}

// ---- operand values ----

enum class ValueClass { Arithmetic, Comparison, Shift, Logic };

ValueClass ClassOf(Operator op) {
    if (IsComparison(op)) return ValueClass::Comparison;
    if (IsLogical(op)) return ValueClass::Logic;
    if (op == Operator::ShiftLeft || op == Operator::ShiftRight) return ValueClass::Shift;
    return ValueClass::Arithmetic;
}

int FormIndex(Form form) { return static_cast<int>(form); }

// A nonzero value for the truth tests whose low byte (or low word) is 0
// where the type has more, so that a test of the wrong part shows.
int64_t TruthValue(Type type, int f) {
    switch (type) {
        case Type::Char: case Type::UnsignedChar: return 0x40 + f;
        case Type::Int: case Type::Unsigned: return static_cast<int64_t>(f + 1) << 8;
        case Type::Long: return static_cast<int64_t>(f + 1) << 16;
        default: return static_cast<int64_t>(f + 1) << 20;
    }
}

// Each operand form holds a value of its own on each side, so that an
// operand read from the wrong place or taken from the other side shows.
// The values suit the operator: divisors are never 0, shift counts are
// 1 to 14, comparisons meet equal values where the forms are the same, and
// the truth tests meet zero operands.
int64_t OperandValue(Operator op, Type type, bool left, Form form) {
    const int f = FormIndex(form);
    const ValueClass valueClass = ClassOf(op);
    if (valueClass == ValueClass::Comparison) {
        switch (type) {
            case Type::Char: case Type::UnsignedChar: return 120 + 9 * f;
            case Type::Int: return (f - 7) * 2345;
            case Type::Unsigned: return 30000 + (f - 7) * 997;
            case Type::Long: return (f - 7) * 567891L;
            default: return 2147483648LL + (f - 7) * 99991LL;
        }
    }
    if (valueClass == ValueClass::Shift && !left) return 1 + f;
    if (valueClass == ValueClass::Logic) {
        // An increment's value is never 0: a char incremented to 0 would wrap.
        const bool zero = form != Form::Increment &&
                          (left ? f % 2 == (op == Operator::LogicalAnd ? 0 : 1) : f % 3 == 1);
        return zero ? 0 : TruthValue(type, f);
    }
    switch (type) {
        case Type::Char: case Type::UnsignedChar: return left ? 150 + 7 * f : 3 + 11 * f;
        case Type::Int:
            return left ? (f % 2 ? 1 : -1) * (1000 + 1237 * f) : (f % 3 == 1 ? -1 : 1) * (3 + 523 * f);
        case Type::Unsigned: return left ? 33000 + 2111 * f : 5 + 997 * f;
        case Type::Long:
            return left ? (f % 2 ? -1 : 1) * (70000L + 1234567L * f) : (f % 3 == 2 ? -1 : 1) * (3L + 98765L * f);
        default: return left ? 2500000000LL + 123456789LL * f : 7 + 1234567LL * f;
    }
}

// ---- program text ----

std::string CType(Type type) {
    switch (type) {
        case Type::Char: return "char";
        case Type::UnsignedChar: return "unsigned char";
        case Type::Int: return "int";
        case Type::Unsigned: return "unsigned";
        case Type::Long: return "long";
        default: return "unsigned long";
    }
}

// A constant of the type with the value, as the dialect reads it.
std::string Literal(Type type, int64_t value) {
    const uint64_t magnitude = value < 0 ? static_cast<uint64_t>(-value) : static_cast<uint64_t>(value);
    const std::string sign = value < 0 ? "-" : "";
    switch (type) {
        case Type::Char:
        case Type::UnsignedChar: {
            char text[8];
            std::snprintf(text, sizeof text, "'\\x%02X'", static_cast<unsigned>(value & 0xFF));
            return text;
        }
        case Type::Int: return sign + std::to_string(magnitude);
        case Type::Unsigned: return std::to_string(value & 0xFFFF) + "U";
        case Type::Long: return sign + std::to_string(magnitude) + "L";
        default: return std::to_string(value & 0xFFFFFFFF) + "UL";
    }
}

// A check's constant of a slot's type code, from the expected bits.
std::string CheckLiteral(const DialectValue& value) {
    const uint32_t bits = value.bits & Mask(value.code);
    switch (value.code) {
        case 1: return Literal(Type::Char, bits);
        case 2: return Literal(Type::Int, SignExtend(bits, 16));
        case 3: return Literal(Type::Unsigned, bits);
        case 4: return Literal(Type::Long, SignExtend(bits, 32));
        default: return Literal(Type::UnsignedLong, bits);
    }
}

const char* SlotArray(int code) {
    switch (code) {
        case 1: return "rc";
        case 2: return "ri";
        case 3: return "ru";
        case 4: return "rl";
        default: return "rg";
    }
}

const char* SlotReport(int code) {
    switch (code) {
        case 1: return "badc";
        case 2: return "badi";
        case 3: return "badu";
        case 4: return "badl";
        default: return "badg";
    }
}

// The names of each side's objects end in L or R.
std::string FormText(Form form, Type type, char side) {
    const std::string s(1, side);
    switch (form) {
        case Form::Constant: return "";  // the caller writes the literal
        case Form::Global: return "g" + s;
        case Form::NearLocal: return "n" + s;
        case Form::FarLocal: return "f" + s;
        case Form::Parameter: return "p" + s;
        case Form::Pointer: return "*pt" + s;
        case Form::ArrowMember: return "sp" + s + "->m";
        case Form::Element: return "ar" + s + "[i]";
        case Form::DotMember: return "s" + s + ".m";
        case Form::Call: return "echo" + s + "(gc" + s + ")";
        case Form::Nested: return "(xa" + s + " + xb" + s + ")";
        case Form::Assignment: return "(as" + s + " = ga" + s + ")";
        case Form::Increment: return "++ic" + s;
        case Form::Identity: return "(ai" + s + "[i] + " + Literal(type, 0) + ")";
    }
    return "";
}

// The object a form reads, for the stores that give it its value.
std::string FormObject(Form form, char side) {
    const std::string s(1, side);
    switch (form) {
        case Form::Global: return "g" + s;
        case Form::NearLocal: return "n" + s;
        case Form::FarLocal: return "f" + s;
        case Form::Parameter: return "p" + s;
        case Form::Pointer: return "gp" + s;
        case Form::ArrowMember: return "gs" + s + ".m";
        case Form::Element: return "ar" + s + "[2]";
        case Form::DotMember: return "s" + s + ".m";
        case Form::Call: return "gc" + s;
        case Form::Assignment: return "ga" + s;
        case Form::Increment: return "ic" + s;
        case Form::Identity: return "ai" + s + "[2]";
        default: return "";
    }
}

struct Side {
    Type type;
    char name;  // 'L' or 'R'
    bool left;
};

std::string OperandText(Operator op, const Side& side, Form form) {
    if (form == Form::Constant) return Literal(side.type, OperandValue(op, side.type, side.left, form));
    return FormText(form, side.type, side.name);
}

DialectValue OperandDialectValue(Operator op, const Side& side, Form form) {
    const int64_t value = OperandValue(op, side.type, side.left, form);
    return form == Form::Constant ? Constant(side.type, value) : RunTimeValue(side.type, value);
}

// The stores that give a side's objects their values for the operator.
std::string InitialValues(Operator op, const Side& side) {
    std::string text;
    for (Form form : AllForms()) {
        const int64_t value = OperandValue(op, side.type, side.left, form);
        const std::string name(1, side.name);
        switch (form) {
            case Form::Constant: case Form::Parameter: case Form::Increment: break;
            case Form::Nested: {
                // The sum never wraps a char: its parts stay within the type.
                const bool isChar = side.type == Type::Char || side.type == Type::UnsignedChar;
                const int64_t small = isChar ? std::min<int64_t>(3, value) : 3;
                text += "\txa" + name + " = " + Literal(side.type, value - small) + "; xb" + name + " = " +
                        Literal(side.type, small) + ";\n";
                break;
            }
            default: text += "\t" + FormObject(form, side.name) + " = " + Literal(side.type, value) + ";\n";
        }
    }
    return text;
}

class ProgramWriter {
public:
    explicit ProgramWriter(const TypeGroup& group)
        : group_(group), left_{group.left, 'L', true}, right_{group.right, 'R', false} {
        program_.fileName = "optable_" + group.Name() + ".c";
    }

    OperatorTableProgram Write() {
        for (Operator op : AllOperators()) {
            Function(op, false);
            if (HasCompoundForm(op)) Function(op, true);
        }
        Header();
        for (const auto& [line, caseIndex] : body_) {
            if (caseIndex >= 0) program_.cases[caseIndex].line = line_ + 1;
            Line(line);
        }
        Line("main()");
        Line("{");
        for (const std::string& call : calls_) Line("\t" + call);
        Line("}");
        program_.text = text_.str();
        return std::move(program_);
    }

private:
    void Line(const std::string& line) {
        text_ << line << '\n';
        ++line_;
    }

    void Header() {
        const std::string l = CType(group_.left), r = CType(group_.right);
        Line("/* The operator table for " + l + " on the left and " + r + " on the right, generated by");
        Line(" * tests/exec/operator_table.cpp: each line of the functions below is one case,");
        Line(" * checked against the dialect's value. A failed check sends its slot's");
        Line(" * number and the value found. */");
        std::map<std::string, int> leftOut;
        for (const auto& [tableCase, reason] : program_.leftOut) ++leftOut[reason];
        for (const auto& [reason, count] : leftOut)
            Line("/* " + std::to_string(count) + " cases left out: " + reason + " */");
        Line("#use \"Exec.lib\"");
        Line("#useix");
        Line("");
        Line("struct sl { int k; " + l + " m; };");
        Line("struct sr { int k; " + r + " m; };");
        Line(l + " gL, gpL, gcL, xaL, xbL, gaL;");
        Line(r + " gR, gpR, gcR, xaR, xbR, gaR;");
        Line("struct sl gsL;");
        Line("struct sr gsR;");
        Line(l + " arL[4], aiL[4];");
        Line(r + " arR[4], aiR[4];");
        const int slots = std::max(maxSlots_, 1);
        Line("char rc[" + std::to_string(slots) + "];");
        Line("int ri[" + std::to_string(slots) + "];");
        Line("unsigned ru[" + std::to_string(slots) + "];");
        Line("long rl[" + std::to_string(slots) + "];");
        Line("unsigned long rg[" + std::to_string(slots) + "];");
        Line("int slotBase;");
        Line("");
        Line("void report(int k, unsigned long got)");
        Line("{");
        Line("\texec_record(slotBase + k);");
        Line("\texec_record((int)got);");
        Line("\texec_record((int)(got >> 16));");
        Line("}");
        for (int code = 1; code <= 5; ++code) {
            Line(std::string("void ") + SlotReport(code) + "(int k)");
            Line("{");
            Line(std::string("\treport(k, ") + SlotArray(code) + "[k]);");
            Line("}");
        }
        Line(l + " echoL(" + l + " v)");
        Line("{");
        Line("\treturn v;");
        Line("}");
        Line(r + " echoR(" + r + " v)");
        Line("{");
        Line("\treturn v;");
        Line("}");
    }

    void Body(const std::string& line, int caseIndex = -1) { body_.emplace_back(line, caseIndex); }

    void Function(Operator op, bool compound) {
        const std::string name = std::string(compound ? "set_" : "op_") + OperatorName(op);
        const std::string l = CType(group_.left), r = CType(group_.right);
        Body("");
        Body("xmem void " + name + "(" + l + " pL, " + r + " pR)");
        Body("{");
        Body("\t" + l + " nL;");
        Body("\t" + r + " nR;");
        Body("\tint i;");
        Body("\t" + l + " *ptL;");
        Body("\t" + r + " *ptR;");
        Body("\tstruct sl *spL;");
        Body("\tstruct sr *spR;");
        Body("\tstruct sl sL;");
        Body("\tstruct sr sR;");
        Body("\t" + l + " asL, icL;");
        Body("\t" + r + " asR, icR;");
        Body("\tchar pad[200];");
        Body("\t" + l + " fL;");
        Body("\t" + r + " fR;");
        Body("\tslotBase = " + std::to_string(program_.slots.size()) + ";");
        Body("\tpad[0] = 0; i = 2; ptL = &gpL; ptR = &gpR; spL = &gsL; spR = &gsR;");
        std::istringstream inits(InitialValues(op, left_) + InitialValues(op, right_));
        for (std::string line; std::getline(inits, line);) Body(line);
        const int firstSlot = static_cast<int>(program_.slots.size());
        for (Form leftForm : AllForms()) {
            if (compound && !IsAssignable(leftForm)) continue;
            for (Form rightForm : AllForms()) AddCase(op, compound, leftForm, rightForm, firstSlot);
        }
        maxSlots_ = std::max(maxSlots_, static_cast<int>(program_.slots.size()) - firstSlot);
        Body("}");
        calls_.push_back(name + "(" + Parameter(op, left_) + ", " + Parameter(op, right_) + ");");
    }

    static std::string OperatorName(Operator op) {
        static const char* names[] = {"add", "sub", "mul", "div", "mod", "shl", "shr", "and", "or", "xor",
                                      "eq",  "ne",  "lt",  "le",  "gt",  "ge",  "land", "lor"};
        return names[static_cast<int>(op)];
    }

    // The object an assignment or an increment operand writes.
    static std::string WrittenObject(Form form, const Side& side) {
        return (form == Form::Assignment ? "as" : "ic") + std::string(1, side.name);
    }

    std::string Parameter(Operator op, const Side& side) const {
        return Literal(side.type, OperandValue(op, side.type, side.left, Form::Parameter));
    }

    void AddCase(Operator op, bool compound, Form leftForm, Form rightForm, int firstSlot) {
        TableCase tableCase{op, compound, leftForm, rightForm, group_, "", 0};
        const std::string leftText = FormText(leftForm, group_.left, 'L');
        const std::string rightText = OperandText(op, right_, rightForm);
        tableCase.expression = compound ? "(" + leftText + " " + OperatorText(op) + "= " + rightText + ")"
                                        : OperandText(op, left_, leftForm) + " " + OperatorText(op) + " " + rightText;
        if (auto reason = KnownFailure(tableCase)) {
            program_.leftOut.emplace_back(tableCase, *reason);
            return;
        }
        const DialectValue leftValue = OperandDialectValue(op, left_, leftForm);
        const DialectValue rightValue = OperandDialectValue(op, right_, rightForm);
        // The right operand of && and || is not evaluated when the left one
        // decides.
        const bool rightEvaluated = !IsLogical(op) || Truth(leftValue) == (op == Operator::LogicalAnd);
        std::string line = "\t";
        // An increment's object starts one below the value it gives; so does
        // an assignment's where the assignment may be passed over.
        for (const auto& [form, side] : {std::pair{leftForm, left_}, std::pair{rightForm, right_}}) {
            if (form != Form::Increment && !(form == Form::Assignment && IsLogical(op))) continue;
            const int64_t value = OperandValue(op, side.type, side.left, form);
            line += WrittenObject(form, side) + " = " + Literal(side.type, value - 1) + "; ";
        }
        if (compound)
            line += FormObject(leftForm, 'L') + " = " +
                    Literal(group_.left, OperandValue(op, group_.left, true, leftForm)) + "; ";
        const int caseIndex = static_cast<int>(program_.cases.size());
        const DialectValue expected = compound ? DialectCompoundResult(op, group_.left, leftValue, rightValue)
                                               : DialectResult(op, leftValue, rightValue);
        line += Slot(caseIndex, "", expected, tableCase.expression, firstSlot);
        if (compound) line += " " + Slot(caseIndex, leftText, expected, leftText, firstSlot);
        // An assignment or an increment operand leaves its value in its
        // object, or the value before when it is passed over.
        for (const auto& [form, side] : {std::pair{leftForm, left_}, std::pair{rightForm, right_}}) {
            if (form != Form::Assignment && form != Form::Increment) continue;
            const int64_t value = OperandValue(op, side.type, side.left, form);
            const bool evaluated = side.left || rightEvaluated;
            const std::string object = WrittenObject(form, side);
            const DialectValue held = RunTimeValue(side.type, evaluated ? value : value - 1);
            line += " " + Slot(caseIndex, object, held, object, firstSlot);
        }
        program_.cases.push_back(tableCase);
        Body(line, caseIndex);
    }

    // "ri[17] = EXPR; if (ri[17] != K) badi(17);"
    std::string Slot(int caseIndex, const std::string& object, const DialectValue& expected,
                     const std::string& expression, int firstSlot) {
        const int k = static_cast<int>(program_.slots.size()) - firstSlot;
        program_.slots.push_back({caseIndex, object, expected});
        const std::string slot = std::string(SlotArray(expected.code)) + "[" + std::to_string(k) + "]";
        return slot + " = " + expression + "; if (" + slot + " != " + CheckLiteral(expected) + ") " +
               SlotReport(expected.code) + "(" + std::to_string(k) + ");";
    }

    TypeGroup group_;
    Side left_, right_;
    OperatorTableProgram program_;
    std::ostringstream text_;
    int line_ = 0;
    int maxSlots_ = 0;
    // The functions' lines, written after the header; a case's line knows its case.
    std::vector<std::pair<std::string, int>> body_;
    std::vector<std::string> calls_;
};

}  // namespace

const std::vector<Type>& AllTypes() {
    static const std::vector<Type> types = {Type::Char, Type::UnsignedChar, Type::Int,
                                            Type::Unsigned, Type::Long, Type::UnsignedLong};
    return types;
}

const std::vector<Form>& AllForms() {
    static const std::vector<Form> forms = {
        Form::Constant, Form::Global,  Form::NearLocal, Form::FarLocal, Form::Parameter,
        Form::Pointer,  Form::ArrowMember, Form::Element, Form::DotMember, Form::Call,
        Form::Nested,   Form::Assignment,  Form::Increment, Form::Identity};
    return forms;
}

const std::vector<Operator>& AllOperators() {
    static const std::vector<Operator> ops = {
        Operator::Add,    Operator::Subtract,  Operator::Multiply,    Operator::Divide,    Operator::Remainder,
        Operator::ShiftLeft, Operator::ShiftRight, Operator::BitAnd,  Operator::BitOr,     Operator::BitXor,
        Operator::Equal,  Operator::NotEqual,  Operator::Less,        Operator::LessOrEqual, Operator::Greater,
        Operator::GreaterOrEqual, Operator::LogicalAnd, Operator::LogicalOr};
    return ops;
}

bool IsAssignable(Form form) {
    switch (form) {
        case Form::Global: case Form::NearLocal: case Form::FarLocal: case Form::Parameter:
        case Form::Pointer: case Form::ArrowMember: case Form::Element: case Form::DotMember:
            return true;
        default: return false;
    }
}

bool HasCompoundForm(Operator op) { return !IsComparison(op) && !IsLogical(op); }

std::string TypeName(Type type) { return type == Type::Unsigned ? "unsigned int" : CType(type); }

std::string FormName(Form form) {
    switch (form) {
        case Form::Constant: return "constant";
        case Form::Global: return "global";
        case Form::NearLocal: return "near local";
        case Form::FarLocal: return "far local";
        case Form::Parameter: return "parameter";
        case Form::Pointer: return "*p";
        case Form::ArrowMember: return "p->m";
        case Form::Element: return "a[i]";
        case Form::DotMember: return "s.m";
        case Form::Call: return "call";
        case Form::Nested: return "nested";
        case Form::Assignment: return "assignment";
        case Form::Increment: return "increment";
        case Form::Identity: return "identity";
    }
    return "";
}

std::string OperatorText(Operator op) {
    static const char* texts[] = {"+",  "-",  "*", "/",  "%", "<<", ">>", "&",  "|", "^",
                                  "==", "!=", "<", "<=", ">", ">=", "&&", "||"};
    return texts[static_cast<int>(op)];
}

int TypeCode(Type type) {
    switch (type) {
        case Type::Char: case Type::UnsignedChar: return 1;
        case Type::Int: return 2;
        case Type::Unsigned: return 3;
        case Type::Long: return 4;
        default: return 5;
    }
}

DialectValue Constant(Type type, int64_t value) {
    // A char constant holds 0 to 255; the others keep 32 bits (a negative
    // constant is the negation of its magnitude, in 32 bits).
    const int code = TypeCode(type);
    const uint32_t bits = code == 1 ? static_cast<uint32_t>(value & 0xFF) : static_cast<uint32_t>(value);
    return {code, bits, true};
}

DialectValue RunTimeValue(Type type, int64_t value) {
    const int code = TypeCode(type);
    return {code, static_cast<uint32_t>(value) & Mask(code), false};
}

DialectValue DialectResult(Operator op, const DialectValue& left, const DialectValue& right) {
    if (IsLogical(op)) {
        const bool truth = op == Operator::LogicalAnd ? Truth(left) && Truth(right) : Truth(left) || Truth(right);
        return {2, truth ? 1u : 0u, left.constant && right.constant};
    }
    if (left.constant && right.constant) return Fold(op, left, right);
    int code = std::max(left.code, right.code);
    if (code == 1 && op != Operator::Add && op != Operator::Subtract) code = 2;
    const uint32_t bits =
        Compute(op, ConvertOperand(left, code), ConvertOperand(right, code), IsSignedCode(code), Width(code));
    return {IsComparison(op) ? 2 : code, bits, false};
}

DialectValue DialectConvert(const DialectValue& value, int code) {
    return {code, ConvertOperand(value, code), value.constant};
}

DialectValue DialectCompoundResult(Operator op, Type leftType, const DialectValue& left, const DialectValue& right) {
    const DialectValue result = DialectResult(op, left, right);
    const int code = TypeCode(leftType);
    return {code, ConvertOperand(result, code) & Mask(code), false};
}

std::string TypeGroup::Name() const {
    auto word = [](Type type) -> std::string {
        switch (type) {
            case Type::Char: return "char";
            case Type::UnsignedChar: return "uchar";
            case Type::Int: return "int";
            case Type::Unsigned: return "uint";
            case Type::Long: return "long";
            default: return "ulong";
        }
    };
    return word(left) + "_" + word(right);
}

std::string OperatorTableProgram::Describe(const TableCase& tableCase) const {
    std::string text = TypeName(tableCase.types.left) + " " + OperatorText(tableCase.op) +
                       (tableCase.compound ? "= " : " ") + TypeName(tableCase.types.right) + ", " +
                       FormName(tableCase.left) + " with " + FormName(tableCase.right) + ": " + tableCase.expression;
    if (tableCase.line) text += " (" + fileName + ":" + std::to_string(tableCase.line) + ")";
    return text;
}

const TableCase* OperatorTableProgram::CaseOnLine(int line) const {
    for (const TableCase& tableCase : cases)
        if (tableCase.line == line) return &tableCase;
    return nullptr;
}

OperatorTableProgram GenerateOperatorTable(const TypeGroup& group) { return ProgramWriter(group).Write(); }

// No case fails today. A fault found and not yet mended has its cases
// listed here with the reason, and they are left out until the mend lands.
std::optional<std::string> KnownFailure(const TableCase&) { return std::nullopt; }

std::string ValueText(const DialectValue& value) {
    const uint32_t bits = value.bits & Mask(value.code);
    char text[48];
    const int64_t shown = IsSignedCode(value.code) ? SignExtend(bits, Width(value.code)) : bits;
    std::snprintf(text, sizeof text, "0x%0*X (%lld)", Width(value.code) / 4, bits, static_cast<long long>(shown));
    return text;
}

}  // namespace optable
