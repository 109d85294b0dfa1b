/*
 * Builds random C expressions, computes what each must give in the dialect, and writes programs
 * that compare the compiled code's results with those values. Shape fixes the objects and helper
 * functions; a state vector, indexed like Shape::cells, holds their contents as bit patterns.
 * ExpressionMaker grows trees of Node that Evaluator accepts under the current state, and
 * LoneData::Statement prints a tree with its checks and yields the state that the next expression
 * starts from. ProgramWriter chains such statements into functions. A LoneCase replays one
 * expression by itself and offers simpler ones, and Parser reads expressions written by hand into
 * the same trees.
 */
#include "random_program.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace randprog {

using optable::DialectValue;
using optable::Operator;

namespace {

// ---- numbers of the dialect's types (type codes 1 char to 5 unsigned long) ----

int Width(int code) { return code == 1 ? 8 : code <= 3 ? 16 : 32; }
// The 32-bit types need an arm of their own, since shifting a 32-bit 1 by 32 is undefined. The
// other types give 0xFF for code 1 and 0xFFFF for codes 2 and 3.
uint32_t Mask(int code) { return Width(code) == 32 ? 0xFFFFFFFFu : (1u << Width(code)) - 1; }
// Code 1 counts as unsigned, so '\xFF' stands for 255 and not for -1, also where a program writes
// plain "char".
bool IsSignedCode(int code) { return code == 2 || code == 4; }

// Reads the low bits as a two's complement number. With 0xFFFE and width 16 the sign bit 0x8000 is
// set, so 65534 - 65536 gives -2. Bits above the width are cut off first, which lets callers pass
// values that were folded in 32 bits.
int64_t SignExtend(uint32_t bits, int width) {
    if (width == 32) return static_cast<int32_t>(bits);
    const uint32_t sign = 1u << (width - 1);
    bits &= (sign << 1) - 1;
    return (bits & sign) ? static_cast<int64_t>(bits) - (static_cast<int64_t>(sign) << 1) : bits;
}

// The number a value of its type stands for.
int64_t NumberOf(int code, uint32_t bits) {
    return IsSignedCode(code) ? SignExtend(bits, Width(code)) : static_cast<int64_t>(bits & Mask(code));
}

// A run-time value is cut to its type's width here, and code further down relies on that when it
// compares bits with a limit such as 0x8000.
DialectValue RunTime(int code, uint32_t bits) { return {code, bits & Mask(code), false}; }
// In contrast to RunTime, the 32 bits are kept: -1 as an int constant is 0xFFFFFFFF, while the
// same number at run time is 0xFFFF.
DialectValue ConstantOf(int code, int64_t number) { return {code, static_cast<uint32_t>(number), true}; }

// A constant whose 32 bits are the plain value of its type. The compiler
// folds constants in 32 bits, so a char sum or an unsigned sum may exceed its
// type ('\xFF' + '\x01' is 0x100); arithmetic goes on with the 32 bits.
bool IsCanonical(const DialectValue& v) {
    // RunTime has already cut such a value to its type, so just constants can lie beyond it.
    if (!v.constant) return true;
    switch (v.code) {
        case 1: return v.bits <= 0xFF;
        // The upper half must repeat the sign bit: 0xFFFF8000 is the int -32768 and passes, while
        // 0x00008000 is 32768, which an int cannot hold.
        case 2: return v.bits == static_cast<uint32_t>(SignExtend(v.bits, 16));
        case 3: return v.bits <= 0xFFFF;
        default: return true;
    }
}

// A value loaded into registers: a constant becomes a value of its type.
DialectValue Loaded(const DialectValue& v) { return RunTime(v.code, v.bits); }

// A value's truth is that of the value of its type: a constant folded beyond
// its type is tested as it is loaded, wherever the test stands (&&, ||, !,
// an if or a ?: condition).
bool IsTrue(const DialectValue& v) { return (v.bits & Mask(v.code)) != 0; }

bool IsComparison(Operator op) {
    return op == Operator::Equal || op == Operator::NotEqual || op == Operator::Less ||
           op == Operator::LessOrEqual || op == Operator::Greater || op == Operator::GreaterOrEqual;
}
bool IsLogical(Operator op) { return op == Operator::LogicalAnd || op == Operator::LogicalOr; }
bool IsShift(Operator op) { return op == Operator::ShiftLeft || op == Operator::ShiftRight; }

// The type code an operator works in: the larger of the operands' codes; a
// char stays char only for + and -.
int WorkingCode(Operator op, int left, int right) {
    const int code = std::max(left, right);
    // Two chars multiplied work in int (2), two chars added stay char (1), an int with an unsigned
    // works in unsigned (3), and an unsigned with a long in long (4). The order of the codes
    // carries this rule, so renumbering them would change the arithmetic.
    return code == 1 && op != Operator::Add && op != Operator::Subtract ? 2 : code;
}

const char* TypeText(int code) {
    // Codes start at 1; the empty entry at 0 keeps the index equal to the code. The index is not
    // checked, so a code must lie between 1 and 5.
    static const char* names[] = {"", "unsigned char", "int", "unsigned", "long", "unsigned long"};
    return names[code];
}

const char* Suffix(int code) {
    // These letters are the joint between declarations, cells and statements: code 3 gives gu0,
    // gau, gs.mu, pgu, vu, outu and fnu. A changed letter must also be changed in the members of
    // struct rs.
    static const char* letters[] = {"", "c", "i", "u", "l", "g"};
    return letters[code];
}

// A value of a type code for messages: "0x0058 (88)".
std::string ValueText(int code, uint32_t bits) {
    return optable::ValueText({code, bits & Mask(code), false});
}

// ---- random numbers: the same program for a seed on every host ----

class Rng {
public:
    // The standard fixes the number sequence of mt19937_64 but not that of the library's
    // distributions, which is why the methods below take remainders of the raw numbers. Adding,
    // removing or reordering a draw anywhere changes the programs that come from a given seed.
    explicit Rng(uint64_t seed) : engine_(seed * 0x9E3779B97F4A7C15ull + 12345) {}
    // Gives 0 to n - 1. n must be positive, since a remainder by zero is undefined.
    int Pick(int n) { return static_cast<int>(engine_() % static_cast<uint64_t>(n)); }
    bool Chance(int percent) { return Pick(100) < percent; }
    uint32_t Bits() { return static_cast<uint32_t>(engine_()); }
    // The list must not be empty, because Pick(0) has no result; callers that filter their choices
    // test for that first. The result refers into the list and lives no longer than it.
    template <class T>
    const T& OneOf(const std::vector<T>& items) { return items[Pick(static_cast<int>(items.size()))]; }

private:
    std::mt19937_64 engine_;
};

// A value of a type: often one at an edge (0, 1, -1, the limits, a single
// bit above a byte or a word, so that a test of the wrong part shows),
// otherwise any.
int64_t InterestingNumber(Rng& rng, int code) {
    static const std::vector<int64_t> chars = {0, 1, 2, 3, 0x7F, 0x80, 0xFE, 0xFF, 0x10, 0x40};
    static const std::vector<int64_t> ints = {0, 1, -1, 2, 3, -2, 0x7FFF, -0x8000, 0x100, 0xFF, 0x80, -0x100, 7, 1000, -1000};
    static const std::vector<int64_t> unsigneds = {0, 1, 2, 3, 0xFFFF, 0x8000, 0x7FFF, 0x100, 0xFF, 0xFFFE, 40000};
    // The smallest long is written as a negative number minus 1 because 0x80000000 is an unsigned
    // constant in C++, and its negation would stay positive.
    static const std::vector<int64_t> longs = {0, 1, -1, 2, 3, 0x10000, 0x7FFFFFFF, -0x7FFFFFFF - 1, 0xFFFF, 0x8000,
                                               -0x10000, 0x1000000, 100000, -100000, 0x12345678};
    static const std::vector<int64_t> unsignedLongs = {0, 1, 2, 3, 0xFFFFFFFF, 0x80000000, 0x10000, 0xFFFF, 0x8000,
                                                       0xFFFF0000, 100000, 0x1000000};
    // Of ten draws, five take a number from the lists, three a small one and two arbitrary bits.
    const int choice = rng.Pick(10);
    if (choice < 5) {
        switch (code) {
            case 1: return rng.OneOf(chars);
            case 2: return rng.OneOf(ints);
            case 3: return rng.OneOf(unsigneds);
            case 4: return rng.OneOf(longs);
            default: return rng.OneOf(unsignedLongs);
        }
    }
    if (choice < 8) {  // small
        // Pick(201) - 100 spans -100 to 100. The unsigned types take the magnitude, so -37 becomes
        // 37 instead of a number near the type's upper limit.
        const int64_t small = rng.Pick(201) - 100;
        return code == 2 || code == 4 ? small : (small < 0 ? -small : small);
    }
    return NumberOf(code, rng.Bits());
}

// ---- the objects a program declares ----

enum class Form {
    // Coverage counts operands by these forms. They are finer than the node kinds below: the nine
    // from Global to VarIndex are reads that differ in how the object is reached.
    Constant, Global, NearLocal, FarLocal, Parameter, Pointer, Arrow, Dot, ConstIndex, VarIndex,
    Call, PreIncrement, PostIncrement, PreDecrement, PostDecrement, Assignment, Compound,
    Conditional, Cast, Negate, Complement, Not, Operator,
};

// Cover and AllCoverageEntries both build their entries from these texts, so a text can be changed
// here without the two drifting apart.
const char* FormName(Form form) {
    switch (form) {
        case Form::Constant: return "constant";
        case Form::Global: return "global";
        case Form::NearLocal: return "near local";
        case Form::FarLocal: return "far local";
        case Form::Parameter: return "parameter";
        case Form::Pointer: return "*p";
        case Form::Arrow: return "p->m";
        case Form::Dot: return "s.m";
        case Form::ConstIndex: return "a[k]";
        case Form::VarIndex: return "a[i]";
        case Form::Call: return "call";
        case Form::PreIncrement: return "++x";
        case Form::PostIncrement: return "x++";
        case Form::PreDecrement: return "--x";
        case Form::PostDecrement: return "x--";
        case Form::Assignment: return "assignment";
        case Form::Compound: return "compound assignment";
        case Form::Conditional: return "?:";
        case Form::Cast: return "cast";
        case Form::Negate: return "-x";
        case Form::Complement: return "~x";
        case Form::Not: return "!x";
        case Form::Operator: return "nested operator";
    }
    return "";
}

const std::vector<Form>& AllForms() {
    // A form added to the enumeration must be added here as well, or the list of coverage entries
    // will not ask for it.
    static const std::vector<Form> forms = {
        Form::Constant, Form::Global, Form::NearLocal, Form::FarLocal, Form::Parameter, Form::Pointer,
        Form::Arrow, Form::Dot, Form::ConstIndex, Form::VarIndex, Form::Call, Form::PreIncrement,
        Form::PostIncrement, Form::PreDecrement, Form::PostDecrement, Form::Assignment, Form::Compound,
        Form::Conditional, Form::Cast, Form::Negate, Form::Complement, Form::Not, Form::Operator};
    return forms;
}

// The forms that name an object.
const std::vector<Form>& ObjectForms() {
    // Source and Target draw from this list, so each form listed here needs at least one Access
    // per type code in Shape, or draws of it end without an object.
    static const std::vector<Form> forms = {Form::Global, Form::NearLocal, Form::FarLocal, Form::Parameter,
                                            Form::Pointer, Form::Arrow, Form::Dot, Form::ConstIndex,
                                            Form::VarIndex};
    return forms;
}

// The scope decides where an object gets its first value: globals in main, locals at the head of
// the test function, and parameters through the call.
enum class Scope { Global, Local, Parameter };

// An object of a program: a scalar, an array element or a structure member.
struct Cell {
    std::string name;  // how a statement names it directly: "gi0", "gai[2]", "ls.mi"
    int code = 2;
    Scope scope = Scope::Global;
    bool writable = true;  // the array indices are only read
};

// A way to name an object in an expression.
struct Access {
    Form form = Form::Global;
    std::string text;  // "*pgi", "psl->mu", "lal[idn]"
    int cell = -1;     // the object, or for a[i] the array's first element
    int index = -1;    // for a[i]: the index object
};

// A function the expressions call: its result and parameter type codes and
// what it computes.
struct Helper {
    std::string name;
    int result = 2;
    // The evaluator converts each argument to the code at the same position, and the generator and
    // the parser take the number of arguments from this list.
    std::vector<int> params;
    std::vector<std::string> lines;  // its definition
    // Must compute exactly what the text in lines returns. The evaluator calls this function while
    // the compiled program runs the text, so a difference between them would show up as a failed
    // check of correct code.
    std::function<DialectValue(const std::vector<DialectValue>&)> body;
};

}  // namespace

// The declarations every program shares: the objects and how to name them,
// the functions the expressions call.
struct Shape {
    // A cell's index is its identity: state vectors, Access::cell, recorded writes and the index
    // members below all use it. The list must therefore not be reordered once the accesses are
    // built.
    std::vector<Cell> cells;
    // Holds six lists, of which the one at 0 stays empty, so that a type code can be used as the
    // index directly.
    std::vector<std::vector<Access>> accesses;  // by type code
    std::vector<Helper> helpers;
    // The cells of idg, idn and idf, whose values choose the element in the a[i] forms.
    int indexGlobal = -1, indexNear = -1, indexFar = -1;

    Shape();
    // Returns the new cell's index, which the constructor stores in the accesses that name the
    // cell.
    int Add(const std::string& name, int code, Scope scope, bool writable = true) {
        cells.push_back({name, code, scope, writable});
        return static_cast<int>(cells.size()) - 1;
    }
    int CellOf(const Access& access, const std::vector<uint32_t>& state) const {
        // The four elements of an array are neighbours in cells, so the index object's value is
        // added to the first element's number: gai[idn] with idn holding 2 is the cell of gai[2].
        // This stays within the array because the index objects hold 0 to 3 and no expression
        // writes them.
        return access.form == Form::VarIndex ? access.cell + static_cast<int>(state[access.index]) : access.cell;
    }
    std::vector<std::string> GlobalDeclarations() const;
    std::vector<std::string> LocalDeclarations() const;
    std::string Parameters() const;
};

namespace {

// The constant comes in twice, as the text the program compiles and as the value k the evaluator
// uses, and the two must agree. For the char function, whose constant 0x5A is an int, the xor
// works in int and its result is converted back: 0x0F gives 0x55.
Helper XorHelper(int code, const std::string& constant, const DialectValue& k) {
    const std::string type = TypeText(code);
    Helper helper{std::string("fn") + Suffix(code), code, {code}, {}, nullptr};
    helper.lines = {type + " " + helper.name + "(" + type + " x)", "{", "\treturn x ^ " + constant + ";", "}"};
    // The captures are copies, because the function object outlives this call inside the helper.
    helper.body = [code, k](const std::vector<DialectValue>& args) {
        return optable::DialectConvert(optable::DialectResult(Operator::BitXor, args[0], k), code);
    };
    return helper;
}

// A function of two parameters of different types: the arguments are
// converted to them, and the result, of a third type, to the return type.
Helper PairHelper(int code, int first, int second, bool secondFirst) {
    // secondFirst swaps the operands in the text and in the body alike. The operand order thereby
    // varies from helper to helper while the value stays that of an xor.
    Helper helper{std::string("f2") + Suffix(code), code, {first, second}, {}, nullptr};
    helper.lines = {std::string(TypeText(code)) + " " + helper.name + "(" + TypeText(first) + " a, " +
                        TypeText(second) + " b)",
                    "{", secondFirst ? "\treturn b ^ a;" : "\treturn a ^ b;", "}"};
    helper.body = [code, secondFirst](const std::vector<DialectValue>& args) {
        const DialectValue x = secondFirst ? args[1] : args[0];
        const DialectValue y = secondFirst ? args[0] : args[1];
        return optable::DialectConvert(optable::DialectResult(Operator::BitXor, x, y), code);
    };
    return helper;
}

}  // namespace

// Different texts may name one cell: *pgi is gai[3], psg->mi is gs.mi, and gai[idg] is whichever
// element idg selects. Whether two parts of an expression collide is therefore decided by cell
// numbers, never by texts.
Shape::Shape() : accesses(6) {
    for (int code = 1; code <= 5; ++code) {
        const std::string s = Suffix(code);
        std::vector<Access>& list = accesses[code];
        for (int k = 0; k < 3; ++k) list.push_back({Form::Global, "g" + s + std::to_string(k), Add("g" + s + std::to_string(k), code, Scope::Global)});
        // The loop after this adds the other three elements at once. Nothing may be added in
        // between, since globalArray + k is taken as element k below and in CellOf.
        const int globalArray = Add("ga" + s + "[0]", code, Scope::Global);
        for (int k = 1; k < 4; ++k) Add("ga" + s + "[" + std::to_string(k) + "]", code, Scope::Global);
        const int globalMember = Add("gs.m" + s, code, Scope::Global);
        for (int k = 0; k < 2; ++k) list.push_back({Form::NearLocal, "n" + s + std::to_string(k), Add("n" + s + std::to_string(k), code, Scope::Local)});
        const int localMember = Add("ls.m" + s, code, Scope::Local);
        for (int k = 0; k < 2; ++k) list.push_back({Form::FarLocal, "f" + s + std::to_string(k), Add("f" + s + std::to_string(k), code, Scope::Local)});
        const int localArray = Add("la" + s + "[0]", code, Scope::Local);
        for (int k = 1; k < 4; ++k) Add("la" + s + "[" + std::to_string(k) + "]", code, Scope::Local);
        list.push_back({Form::Parameter, "v" + s, Add("v" + s, code, Scope::Parameter)});
        // The global pointers stand for element 3 and the local ones for element 0. PointerSetUp
        // writes the matching assignments, and both places must change together.
        list.push_back({Form::Pointer, "*pg" + s, globalArray + 3});
        list.push_back({Form::Pointer, "*pl" + s, localArray});
        list.push_back({Form::Arrow, "psg->m" + s, globalMember});
        list.push_back({Form::Arrow, "psl->m" + s, localMember});
        list.push_back({Form::Dot, "gs.m" + s, globalMember});
        list.push_back({Form::Dot, "ls.m" + s, localMember});
        for (int k = 0; k < 4; ++k) {
            list.push_back({Form::ConstIndex, "ga" + s + "[" + std::to_string(k) + "]", globalArray + k});
            list.push_back({Form::ConstIndex, "la" + s + "[" + std::to_string(k) + "]", localArray + k});
        }
    }
    // The last argument makes the index objects read-only for the generator, so that they keep
    // their 0 to 3. Their types differ on purpose of the forms: char, int and unsigned, one
    // global, one near local and one far local.
    indexGlobal = Add("idg", 1, Scope::Global, false);
    indexNear = Add("idn", 2, Scope::Local, false);
    indexFar = Add("idf", 3, Scope::Local, false);
    // A second pass is needed because the index cells exist only now. It finds the arrays again by
    // the name of their first element.
    for (int code = 1; code <= 5; ++code) {
        const std::string s = Suffix(code);
        const int globalArray = std::find_if(cells.begin(), cells.end(), [&](const Cell& c) { return c.name == "ga" + s + "[0]"; }) - cells.begin();
        const int localArray = std::find_if(cells.begin(), cells.end(), [&](const Cell& c) { return c.name == "la" + s + "[0]"; }) - cells.begin();
        accesses[code].push_back({Form::VarIndex, "ga" + s + "[idg]", globalArray, indexGlobal});
        accesses[code].push_back({Form::VarIndex, "ga" + s + "[idn]", globalArray, indexNear});
        accesses[code].push_back({Form::VarIndex, "la" + s + "[idn]", localArray, indexNear});
        accesses[code].push_back({Form::VarIndex, "la" + s + "[idf]", localArray, indexFar});
    }
    // The five functions of one parameter xor it with a constant, a property SmallCall relies on
    // to steer their result. The five after them take two parameters whose types differ.
    helpers.push_back(XorHelper(1, "0x5A", ConstantOf(2, 0x5A)));
    helpers.push_back(XorHelper(2, "0x1234", ConstantOf(2, 0x1234)));
    helpers.push_back(XorHelper(3, "0xA5C3", ConstantOf(3, 0xA5C3)));
    helpers.push_back(XorHelper(4, "0x12345678L", ConstantOf(4, 0x12345678)));
    helpers.push_back(XorHelper(5, "0x87654321UL", ConstantOf(5, 0x87654321u)));
    helpers.push_back(PairHelper(1, 2, 1, false));
    helpers.push_back(PairHelper(2, 1, 4, true));
    helpers.push_back(PairHelper(3, 4, 3, false));
    helpers.push_back(PairHelper(4, 2, 5, true));
    helpers.push_back(PairHelper(5, 3, 2, false));
}

std::vector<std::string> Shape::GlobalDeclarations() const {
    // The members are named m plus the type's letter, as the cells gs.mi or ls.mi expect. k
    // belongs to no cell; it keeps the checked members away from offset 0.
    std::vector<std::string> lines = {"struct rs { int k; char mc; int mi; unsigned mu; long ml; unsigned long mg; };"};
    for (int code = 1; code <= 5; ++code) {
        const std::string s = Suffix(code), type = TypeText(code);
        // gc1 is declared with plain char and the other two with unsigned char, yet the three
        // share code 1: both spellings must behave as unsigned for the checks to hold.
        if (code == 1)
            lines.push_back("unsigned char gc0, gc2;\nchar gc1;");
        else
            lines.push_back(type + " g" + s + "0, g" + s + "1, g" + s + "2;");
        lines.push_back(type + " ga" + s + "[4];");
        lines.push_back(type + " *pg" + s + ";");
        // One result object per type, so that storing an expression's value involves no
        // conversion. These objects are no cells, and no expression reads or writes them.
        lines.push_back(type + " out" + s + ";");
    }
    lines.push_back("struct rs gs;");
    lines.push_back("struct rs *psg;");
    lines.push_back("unsigned char idg;");
    lines.push_back("int outt;");
    return lines;
}

std::vector<std::string> Shape::LocalDeclarations() const {
    std::vector<std::string> lines;
    for (int code = 1; code <= 5; ++code) {
        const std::string s = Suffix(code);
        // An entry holding two declarations brings the second line's tab itself, since
        // FunctionHead puts a tab before the entry's beginning only.
        lines.push_back(code == 1 ? "unsigned char nc0;\n\tchar nc1;"
                                  : std::string(TypeText(code)) + " n" + s + "0, n" + s + "1;");
        lines.push_back(std::string(TypeText(code)) + " *pl" + s + ";");
    }
    lines.push_back("struct rs ls;");
    lines.push_back("struct rs *psl;");
    lines.push_back("int idn;");
    // The 200 bytes separate the near locals declared above from the far ones below. An index
    // register's displacement reaches just -128 to 127 bytes, so the compiler has to address the
    // two groups differently.
    lines.push_back("char pad[200];");
    for (int code = 1; code <= 5; ++code) {
        const std::string s = Suffix(code), type = TypeText(code);
        lines.push_back(code == 1 ? "char fc0;\n\tunsigned char fc1;" : type + " f" + s + "0, f" + s + "1;");
        lines.push_back(type + " la" + s + "[4];");
    }
    lines.push_back("unsigned idf;");
    return lines;
}

std::string Shape::Parameters() const {
    std::string text;
    // The order by type code must match that of ParameterValues, which writes the arguments of the
    // call.
    for (int code = 1; code <= 5; ++code)
        text += std::string(code > 1 ? ", " : "") + TypeText(code) + " v" + Suffix(code);
    return text;
}

namespace {

// ---- expressions ----

enum class Kind { Constant, Read, Call, IncDec, Assign, Compound, Conditional, Cast, Unary, Binary };

// Nodes are shared and constant once built. That lets a changed copy of a tree keep the untouched
// subtrees of the original.
struct Node;
using NodePtr = std::shared_ptr<const Node>;

// The kind decides which fields count; the others keep their defaults. The kids stand in source
// order: left and right of a binary operator, condition and the two arms of ?:, the arguments of a
// call. An assignment has just its right side there, since its target is in access.
struct Node {
    Kind kind = Kind::Constant;
    DialectValue constant;   // Constant: a plain value of its type
    Access access;           // Read, IncDec, Assign, Compound: the object
    bool increment = false;  // IncDec
    bool prefix = false;
    int helper = 0;          // Call
    Operator op = Operator::Add;  // Binary, Compound
    char unary = '-';        // Unary: - ~ !
    int castCode = 2;        // Cast
    bool plainChar = false;  // Cast to char written "char"
    std::vector<NodePtr> kids;
};

bool IsTruthNode(const Node& n) {
    return (n.kind == Kind::Binary && (IsComparison(n.op) || IsLogical(n.op))) ||
           (n.kind == Kind::Unary && n.unary == '!');
}

// Maps a node to the form that coverage names. A read reports the form of its object, while a
// write reports the kind of writing and leaves the object's form to the caller.
Form FormOf(const Node& n) {
    switch (n.kind) {
        case Kind::Constant: return Form::Constant;
        case Kind::Read: return n.access.form;
        case Kind::Call: return Form::Call;
        case Kind::IncDec:
            return n.increment ? (n.prefix ? Form::PreIncrement : Form::PostIncrement)
                               : (n.prefix ? Form::PreDecrement : Form::PostDecrement);
        case Kind::Assign: return Form::Assignment;
        case Kind::Compound: return Form::Compound;
        case Kind::Conditional: return Form::Conditional;
        case Kind::Cast: return Form::Cast;
        case Kind::Unary: return n.unary == '-' ? Form::Negate : n.unary == '~' ? Form::Complement : Form::Not;
        case Kind::Binary: return Form::Operator;
    }
    return Form::Constant;
}

int DepthOf(const Node& n) {
    // Leaves count 0 and each operator one more than its deepest part: (a + b) * c has depth 2,
    // and fnc(x++) has depth 1.
    int depth = 0;
    for (const NodePtr& kid : n.kids) depth = std::max(depth, DepthOf(*kid));
    // An object stepped by ++ or -- is an operand, as a plain one is.
    return n.kind == Kind::Constant || n.kind == Kind::Read || n.kind == Kind::IncDec ? 0 : depth + 1;
}

int SizeOf(const Node& n) {
    int size = 1;
    for (const NodePtr& kid : n.kids) size += SizeOf(*kid);
    return size;
}

// ---- the evaluator: the dialect's value of an expression ----

struct Outcome {
    DialectValue value;
    // Holds the first reason met. Once it is set, the value is not to be relied on, since some
    // operations return before computing one.
    std::string invalid;  // why the expression may not be used; empty when it may
    std::vector<std::pair<int, uint32_t>> writes;  // objects written when it runs, with their new values
};

// Every part is evaluated against the state from before the expression, and writes are collected
// instead of applied. That is right only while no object is both read and written in one
// expression, which ObjectsApart tests and the generator keeps to. The evaluator holds references,
// so the shape and the state must outlive it.
class Evaluator {
public:
    Evaluator(const Shape& shape, const std::vector<uint32_t>& state) : shape_(shape), state_(state) {}

    Outcome Evaluate(const Node& n) {
        Outcome out;
        switch (n.kind) {
            case Kind::Constant: out.value = n.constant; break;
            case Kind::Read: {
                // For a[i] the element is found through the index object's value in the state.
                const int cell = shape_.CellOf(n.access, state_);
                out.value = RunTime(shape_.cells[cell].code, state_[cell]);
                break;
            }
            case Kind::Call: Call(n, out); break;
            case Kind::IncDec: IncDec(n, out); break;
            case Kind::Assign: Assign(n, out); break;
            case Kind::Compound: Compound(n, out); break;
            case Kind::Conditional: Conditional(n, out); break;
            case Kind::Cast: {
                Outcome operand = Take(*n.kids[0], out);
                Runs(operand, out);
                out.value = optable::DialectConvert(operand.value, n.castCode);
                break;
            }
            case Kind::Unary: Unary(n, out); break;
            case Kind::Binary: Binary(n, out); break;
        }
        return out;
    }

private:
    // Evaluates a part, taking over its validity; its writes are the
    // caller's to take when the part runs.
    Outcome Take(const Node& n, Outcome& into) {
        Outcome part = Evaluate(n);
        // A part's fault counts even if the part would not run: 0 && x / 0 is refused, although
        // the division is never reached at run time.
        if (into.invalid.empty() && !part.invalid.empty()) into.invalid = part.invalid;
        return part;
    }
    // Called for the parts that really execute, in their order. Leaving a call out is how an
    // untaken arm or a skipped right side keeps its writes from counting.
    static void Runs(const Outcome& part, Outcome& into) {
        into.writes.insert(into.writes.end(), part.writes.begin(), part.writes.end());
    }
    static void Invalid(Outcome& out, const std::string& why) {
        if (out.invalid.empty()) out.invalid = why;
    }

    static bool Truth(const DialectValue& v) { return IsTrue(v); }

    void Call(const Node& n, Outcome& out) {
        const Helper& helper = shape_.helpers[n.helper];
        std::vector<DialectValue> args;
        for (std::size_t k = 0; k < n.kids.size(); ++k) {
            Outcome arg = Take(*n.kids[k], out);
            Runs(arg, out);
            // An argument reaches the function as a run-time value of the parameter's type, even
            // if a constant was written; the body must not treat it as one to be folded.
            args.push_back(Loaded(optable::DialectConvert(arg.value, helper.params[k])));
        }
        // The result of a call is never a constant either, so an operator around it is not folded.
        out.value = Loaded(helper.body(args));
    }

    // Signed overflow of the operation in its working type, the divisors and
    // the shift counts: what C leaves undefined is never generated.
    static void CheckOperation(Operator op, const DialectValue& left, const DialectValue& right, Outcome& out) {
        // These operators give 0 or 1 and cannot overflow.
        if (IsLogical(op) || IsComparison(op)) return;
        const int code = WorkingCode(op, left.code, right.code);
        const bool fold = left.constant && right.constant;
        // Two constants are folded in 32 bits and judged by that width: 30000 + 30000 of int
        // constants is 60000 and passes, while the same sum of two int objects is refused because
        // it does not fit 16 bits.
        const int width = fold ? 32 : Width(code);
        const uint32_t a = optable::DialectConvert(left, code).bits;
        const uint32_t b = optable::DialectConvert(right, code).bits;
        const auto number = [&](uint32_t bits) {
            return IsSignedCode(code) ? SignExtend(bits, width)
                                      : static_cast<int64_t>(bits & (width == 32 ? 0xFFFFFFFFu : Mask(code)));
        };
        const int64_t x = number(a), y = number(b);
        if (op == Operator::Divide || op == Operator::Remainder) {
            // A zero divisor, also one whose loaded bits are zero.
            if (y == 0 || (b & Mask(code)) == 0 || right.bits == 0) return Invalid(out, "a zero divisor");
            // Negating the smallest number has no result in the type: -32768 / -1 would be 32768
            // in 16 bits. The remainder is refused along with the quotient.
            if (IsSignedCode(code) && y == -1 && x == -(int64_t{1} << (width - 1)))
                return Invalid(out, "the smallest number divided by -1");
            return;
        }
        if (IsShift(op)) {
            // The limit is the width of the working type, also for constants folded in 32 bits: an
            // int constant may be shifted by at most 15. Since shifts work at least in int, a char
            // is held to the same limit of 15.
            if (y < 0 || y >= Width(code) || (b & Mask(code)) != static_cast<uint64_t>(y))
                return Invalid(out, "a shift count out of range");
            if (op == Operator::ShiftLeft && IsSignedCode(code)) {
                // The product is formed in 64 bits, where it cannot overflow. For a 16-bit int 1
                // << 14 is 16384 and passes; 1 << 15 reaches the sign bit and is refused, as is
                // shifting a negative number to the left.
                const int64_t shifted = x * (int64_t{1} << y);
                if (x < 0 || shifted >= (int64_t{1} << (width - 1))) Invalid(out, "a signed shift that overflows");
            }
            return;
        }
        // Unsigned arithmetic wraps by definition, so it needs no check.
        if (!IsSignedCode(code)) return;
        // The exact result is worked out in 64 bits and then compared with the range of the type;
        // even the product of two 32-bit numbers, at most 2 to the power 62, fits.
        int64_t exact = 0;
        switch (op) {
            case Operator::Add: exact = x + y; break;
            case Operator::Subtract: exact = x - y; break;
            case Operator::Multiply: exact = x * y; break;
            default: return;
        }
        const int64_t limit = int64_t{1} << (width - 1);
        if (exact < -limit || exact >= limit) Invalid(out, "a signed overflow");
    }

    // The compiler's identities for one constant operand: x * 0, 0 * x, 0 / x,
    // 0 % x and x % 1 become the constant 0; x + 0, x - 0, x * 1 and x / 1
    // give x converted (a value). The constant is 0 or 1 in its own type (a
    // constant folded beyond it is looked at as it is loaded).
    static bool Identity(Operator op, const DialectValue& left, const DialectValue& right, Outcome& out) {
        // With two constants the operation is folded, and with none there is no identity; just the
        // mixed case goes on.
        if (left.constant == right.constant) return false;
        const DialectValue& constant = left.constant ? left : right;
        // The constant is judged as it is loaded: the char sum '\xFF' + '\x01' has the bits 0x100
        // and counts as 0 here.
        const uint32_t low = constant.bits & Mask(constant.code);
        const int code = WorkingCode(op, left.code, right.code);
        const bool zero = low == 0;
        switch (op) {
            case Operator::Multiply:
                // The comma operator stores the value and then makes the function return true. The
                // result is a constant, so an operator around it may fold further. Writes in the
                // operand that drops out still count, because Binary took them over before the
                // call.
                if (zero) return out.value = ConstantOf(code, 0), true;
                return false;
            case Operator::Divide:
            case Operator::Remainder:
                // 0 / x and 0 % x become 0 without looking at x. CheckOperation has refused a zero
                // x before this point.
                if (left.constant && zero) return out.value = ConstantOf(code, 0), true;
                if (op == Operator::Remainder && right.constant && low == 1)
                    return out.value = ConstantOf(code, 0), true;
                return false;
            // x + 0, x - 0, x * 1 and x / 1 need no case of their own; they go on to DialectResult
            // like other operations.
            default: return false;
        }
    }

    void Binary(const Node& n, Outcome& out) {
        Outcome left = Take(*n.kids[0], out);
        // The right side is evaluated even where && or || will skip it, as its validity and its
        // value are needed for the checks.
        Outcome right = Take(*n.kids[1], out);
        Runs(left, out);
        if (IsLogical(n.op)) {
            // A true left side settles ||, and a false one settles &&. With a true, a || x++
            // leaves x as it was, so the writes of the right side are not taken over.
            const bool decided = Truth(left.value) == (n.op == Operator::LogicalOr);
            if (!decided) Runs(right, out);
            out.value = optable::DialectResult(n.op, left.value, right.value);
            return;
        }
        Runs(right, out);
        CheckOperation(n.op, left.value, right.value, out);
        // Must come before the value is computed, or a zero divisor would reach DialectResult.
        if (!out.invalid.empty()) return;
        if (Identity(n.op, left.value, right.value, out)) return;
        out.value = optable::DialectResult(n.op, left.value, right.value);
    }

    void Unary(const Node& n, Outcome& out) {
        Outcome operand = Take(*n.kids[0], out);
        Runs(operand, out);
        const DialectValue v = operand.value;
        if (n.unary == '!') {
            // The result is an int whatever the operand's type, and it is a constant exactly when
            // the operand is one.
            out.value = {2, Truth(v) ? 0u : 1u, v.constant};
            return;
        }
        // Folding can leave the range of the type: the negation of '\x01' becomes 0xFFFFFFFF while
        // the type stays char, a constant that IsCanonical rejects.
        if (v.constant) {
            // Folded on all 32 bits, the type kept.
            if (n.unary == '-' && IsSignedCode(v.code) && v.bits == 0x80000000u) Invalid(out, "a signed overflow");
            out.value = {v.code, n.unary == '-' ? 0u - v.bits : ~v.bits, true};
            return;
        }
        // The comparison with the sign bit alone works because run-time bits are cut to their
        // type. It catches 0x8000 in an int, whose negation 32768 does not fit.
        if (n.unary == '-' && IsSignedCode(v.code) && v.bits == (1u << (Width(v.code) - 1)))
            Invalid(out, "a signed overflow");
        // A char is widened, negated or complemented, and made a char again.
        out.value = RunTime(v.code, n.unary == '-' ? 0u - v.bits : ~v.bits);
    }

    void IncDec(const Node& n, Outcome& out) {
        const int cell = shape_.CellOf(n.access, state_);
        const int code = shape_.cells[cell].code;
        const DialectValue old = RunTime(code, state_[cell]);
        // The step has the object's own type for a char, so 0xFF stepped up wraps to 0 in char
        // arithmetic. For the wider types an int 1 leaves the working type that of the object.
        const DialectValue one = code == 1 ? ConstantOf(1, 1) : ConstantOf(2, 1);
        const Operator op = n.increment ? Operator::Add : Operator::Subtract;
        // Stepping an int that holds 32767 up is a signed overflow and makes the expression
        // unusable.
        CheckOperation(op, old, one, out);
        const DialectValue updated = optable::DialectConvert(Loaded(optable::DialectResult(op, old, one)), code);
        out.writes.emplace_back(cell, updated.bits);
        // The postfix forms give the value from before the step; the write recorded above is the
        // same for both.
        out.value = n.prefix ? updated : old;
    }

    void Assign(const Node& n, Outcome& out) {
        const int cell = shape_.CellOf(n.access, state_);
        const int code = shape_.cells[cell].code;
        Outcome right = Take(*n.kids[0], out);
        Runs(right, out);
        // A constant right side is converted as a constant (an int constant
        // becomes a long type with its sign), as the statement stores it.
        const DialectValue stored = Loaded(optable::DialectConvert(right.value, code));
        // The writes of the right side were added before this one, matching the order in which the
        // code must compute and store.
        out.writes.emplace_back(cell, stored.bits);
        out.value = stored;
    }

    void Compound(const Node& n, Outcome& out) {
        const int cell = shape_.CellOf(n.access, state_);
        const int code = shape_.cells[cell].code;
        // The old value comes from the state before the statement. The right side cannot have
        // changed it, since an object may not be written twice.
        const DialectValue old = RunTime(code, state_[cell]);
        Outcome right = Take(*n.kids[0], out);
        Runs(right, out);
        CheckOperation(n.op, old, right.value, out);
        if (!out.invalid.empty()) return;
        // The operation works in the larger of both types and is converted back for the store. A
        // char holding 200 plus the int 100 gives 300 in int, which is in range, and 44 is stored.
        const DialectValue stored =
            optable::DialectConvert(Loaded(optable::DialectResult(n.op, old, right.value)), code);
        out.writes.emplace_back(cell, stored.bits);
        out.value = stored;
    }

    // The condition is loaded and tested; the arm taken is converted to the
    // merged type, a constant arm as a constant (an int constant becomes an
    // unsigned long with its sign).
    void Conditional(const Node& n, Outcome& out) {
        Outcome condition = Take(*n.kids[0], out);
        Outcome yes = Take(*n.kids[1], out);
        Outcome no = Take(*n.kids[2], out);
        Runs(condition, out);
        // The result takes the larger type of both arms, also of the one not taken: a true
        // condition with an int arm beside a long one yields a long.
        const int code = std::max(yes.value.code, no.value.code);
        const bool truth = Truth(condition.value);
        // Both arms were evaluated for their type and validity, but the writes of the taken one
        // alone count.
        const Outcome& taken = truth ? yes : no;
        Runs(taken, out);
        out.value = Loaded(optable::DialectConvert(taken.value, code));
    }

    const Shape& shape_;
    const std::vector<uint32_t>& state_;
};

// ---- expression text ----

enum Precedence { kAssign = 2, kOr = 4, kAnd = 5, kBitOr = 6, kBitXor = 7, kBitAnd = 8, kEquality = 9,
                  // A larger number binds tighter, and the values serve just for comparison. The
                  // gaps have no effect.
                  kRelation = 10, kShift = 11, kAdditive = 12, kMultiplicative = 13, kUnary = 15, kPrimary = 16 };

int PrecedenceOf(Operator op) {
    switch (op) {
        case Operator::Multiply: case Operator::Divide: case Operator::Remainder: return kMultiplicative;
        case Operator::Add: case Operator::Subtract: return kAdditive;
        case Operator::ShiftLeft: case Operator::ShiftRight: return kShift;
        case Operator::Less: case Operator::LessOrEqual: case Operator::Greater: case Operator::GreaterOrEqual:
            return kRelation;
        case Operator::Equal: case Operator::NotEqual: return kEquality;
        case Operator::BitAnd: return kBitAnd;
        case Operator::BitXor: return kBitXor;
        case Operator::BitOr: return kBitOr;
        case Operator::LogicalAnd: return kAnd;
        default: return kOr;
    }
}

// A constant as the program writes it: a char as '\xNN', the others with
// their suffix; a negative one in parentheses.
std::string Literal(int code, uint32_t bits) {
    const int64_t number = NumberOf(code, bits);
    switch (code) {
        case 1: {
            char text[16];
            // Two hexadecimal digits keep a char constant free of blanks and quotes, which matters
            // to Wrapped, where lines are broken at blanks.
            std::snprintf(text, sizeof text, "'\\x%02X'", static_cast<unsigned>(bits & 0xFF));
            return text;
        }
        case 2:
            // 32768 is already a long constant in the dialect, so a minus before it would give a
            // long. The difference of two int constants keeps the type int.
            if (number == -32768) return "(-32767 - 1)";
            // The parentheses allow a negative literal to stand as a primary expression and
            // prevent a minus in front of it from joining its own to "--".
            return number < 0 ? "(-" + std::to_string(-number) + ")" : std::to_string(number);
        case 3: return std::to_string(number) + "U";
        case 4:
            // As for int: 2147483648L would be an unsigned long constant.
            if (number == -2147483648LL) return "(-2147483647L - 1L)";
            return number < 0 ? "(-" + std::to_string(-number) + "L)" : std::to_string(number) + "L";
        default: return std::to_string(number) + "UL";
    }
}

// The precedence belongs to the outermost operator of the text, so that the surrounding operator
// can decide about parentheses without looking into the text.
struct Printed {
    std::string text;
    int precedence;
};

Printed Print(const Shape& shape, const Node& n);

// least is the weakest binding that can stand at this place without parentheses. Print and this
// function call each other down the tree.
std::string Operand(const Shape& shape, const Node& n, int least) {
    const Printed p = Print(shape, n);
    return p.precedence < least ? "(" + p.text + ")" : p.text;
}

Printed Print(const Shape& shape, const Node& n) {
    switch (n.kind) {
        case Kind::Constant: return {Literal(n.constant.code, n.constant.bits), kPrimary};
        // A pointer access is written *p, which binds as a unary operator; the other forms are
        // primary expressions.
        case Kind::Read: return {n.access.text, n.access.form == Form::Pointer ? kUnary : kPrimary};
        case Kind::Call: {
            std::string text = shape.helpers[n.helper].name + "(";
            for (std::size_t k = 0; k < n.kids.size(); ++k) text += (k ? ", " : "") + Print(shape, *n.kids[k]).text;
            return {text + ")", kPrimary};
        }
        case Kind::IncDec: {
            const std::string op = n.increment ? "++" : "--";
            if (n.prefix) return {op + n.access.text, kUnary};
            // Without the parentheses *pgi++ would step the pointer and not the object it points
            // to.
            return {(n.access.form == Form::Pointer ? "(" + n.access.text + ")" : n.access.text) + op, kPrimary};
        }
        // Assignments and ?: carry their own parentheses and so count as primary. That spares
        // their parents from having to consider operators that bind so weakly.
        case Kind::Assign: return {"(" + n.access.text + " = " + Print(shape, *n.kids[0]).text + ")", kPrimary};
        case Kind::Compound:
            return {"(" + n.access.text + " " + optable::OperatorText(n.op) + "= " + Print(shape, *n.kids[0]).text + ")",
                    kPrimary};
        case Kind::Conditional:
            return {"(" + Operand(shape, *n.kids[0], kOr) + " ? " + Print(shape, *n.kids[1]).text + " : " +
                        Print(shape, *n.kids[2]).text + ")",
                    kPrimary};
        case Kind::Cast: {
            const std::string type = n.castCode == 1 && n.plainChar ? "char" : TypeText(n.castCode);
            return {"(" + type + ")" + Operand(shape, *n.kids[0], kUnary), kUnary};
        }
        case Kind::Unary: {
            std::string operand = Operand(shape, *n.kids[0], kUnary);
            // A minus directly before "-x" or "--x" would be read as a different token, so an
            // operand beginning with a sign is enclosed.
            if (operand[0] == '-' || operand[0] == '+') operand = "(" + operand + ")";
            return {std::string(1, n.unary) + operand, kUnary};
        }
        case Kind::Binary: {
            const int p = PrecedenceOf(n.op);
            // The left side may have the same precedence, the right side must bind tighter. a - b
            // - c prints without parentheses for (a - b) - c, while a - (b - c) keeps them.
            return {Operand(shape, *n.kids[0], p) + " " + optable::OperatorText(n.op) + " " +
                        Operand(shape, *n.kids[1], p + 1),
                    p};
        }
    }
    return {"", kPrimary};
}

// The objects an expression reads and writes, wherever they stand.
void Objects(const Shape& shape, const Node& n, const std::vector<uint32_t>& state, std::vector<int>& reads,
             std::vector<int>& writes) {
    // A read through a[i] reports the element but not the index object; whoever needs the index
    // set must add it. Targets of ++, -- and compound assignments appear among the writes alone,
    // though their old value is used, or each of them would collide with itself.
    if (n.kind == Kind::Read) reads.push_back(shape.CellOf(n.access, state));
    if (n.kind == Kind::IncDec || n.kind == Kind::Assign || n.kind == Kind::Compound)
        writes.push_back(shape.CellOf(n.access, state));
    for (const NodePtr& kid : n.kids) Objects(shape, *kid, state, reads, writes);
}

// Whether no object is read and written, or written twice.
bool ObjectsApart(const Shape& shape, const Node& n, const std::vector<uint32_t>& state) {
    std::vector<int> reads, writes;
    Objects(shape, n, state, reads, writes);
    std::set<int> written(writes.begin(), writes.end());
    // The set drops duplicates, so a difference in size means that two places write the same
    // object, for example gai[3] and *pgi.
    if (written.size() != writes.size()) return false;
    return std::none_of(reads.begin(), reads.end(), [&](int cell) { return written.count(cell) > 0; });
}

// The longest expression text: the compiler reads at most 299 characters of
// an argument list and keeps a statement's tokens in a buffer of 2000.
constexpr std::size_t kMaxExpressionText = 700;
// Stays well below the 299 characters the compiler accepts. ArgumentsFit adds two characters per
// argument for the comma and the blank.
constexpr std::size_t kMaxArgumentText = 240;

// The recursion measures the list of each nested call separately, and an inner call counts in full
// in the lists around it.
bool ArgumentsFit(const Shape& shape, const Node& n) {
    if (n.kind == Kind::Call) {
        std::size_t length = 0;
        for (const NodePtr& kid : n.kids) length += Print(shape, *kid).text.size() + 2;
        if (length > kMaxArgumentText) return false;
    }
    return std::all_of(n.kids.begin(), n.kids.end(), [&](const NodePtr& kid) { return ArgumentsFit(shape, *kid); });
}

// ---- the generator ----

class ExpressionMaker {
public:
    // Making an expression is a walk down with a depth left to spend. Composite picks an operator,
    // its maker asks Part for operands, and Leaf ends a branch. Objects get reserved in reads_ and
    // writes_ as they are chosen, and the state must not change while an expression is being made.
    ExpressionMaker(const Shape& shape, Rng& rng, const std::vector<uint32_t>& state)
        : shape_(shape), rng_(rng), state_(state) {}

    // An expression whose operators nest exactly `depth` deep.
    NodePtr Make(int depth) {
        // An attempt starts with no object reserved. After 50 failures a leaf comes back, and
        // inner attempts may end in leaves too, so the depth reached has to be asked of DepthOf.
        for (int attempt = 0; attempt < 50; ++attempt) {
            reads_.clear();
            writes_.clear();
            NodePtr n = Composite(depth);
            if (Valid(*n) && Print(shape_, *n).text.size() <= kMaxExpressionText) return n;
        }
        return Leaf();
    }

private:
    bool Valid(const Node& n) {
        // A subtree can be judged on its own because each part is evaluated against the same
        // state, wherever it will stand.
        Evaluator evaluator(shape_, state_);
        return evaluator.Evaluate(n).invalid.empty() && ArgumentsFit(shape_, n);
    }

    // Tries a maker a few times, each time from the same objects in use;
    // a leaf when none gives a valid expression.
    NodePtr Attempt(const std::function<NodePtr()>& make) {
        // A failed attempt has reserved objects that its discarded tree no longer uses. Restoring
        // these copies frees them; otherwise the choices would shrink with every failure.
        const std::set<int> reads = reads_, writes = writes_;
        for (int attempt = 0; attempt < 8; ++attempt) {
            NodePtr n = make();
            // A maker returns null when it found no object to write, which counts as a failed
            // attempt.
            if (n && Valid(*n)) return n;
            reads_ = reads;
            writes_ = writes;
        }
        return Leaf();
    }

    NodePtr Any(int depth) {
        // Parts that need not carry the depth end in a leaf in at least 30 of 100 cases, which
        // keeps expressions from growing into full trees.
        if (depth <= 0 || rng_.Chance(30)) return Leaf();
        return Composite(1 + rng_.Pick(depth));
    }

    // A part of a parent of the given depth: the forced one nests one less,
    // the others at most one less.
    NodePtr Part(int depth, bool forced) { return forced ? Composite(depth - 1) : Any(depth - 1); }

    NodePtr Composite(int depth) {
        if (depth <= 0) return Leaf();
        // Pairs of a kind number, used in the switch below, and its weight. They sum to 96. A roll
        // of 35 passes the first weight, leaving 5, and falls within the second one's 12, so it
        // makes a comparison; arithmetic comes up in 30 of 96 rolls.
        static const std::vector<std::pair<int, int>> weights = {
            {0, 30}, {1, 12}, {2, 8}, {3, 8}, {4, 8}, {5, 8}, {6, 8}, {7, 6}, {8, 8}};
        int total = 0;
        for (const auto& [kind, weight] : weights) total += weight;
        int roll = rng_.Pick(total);
        int chosen = 0;
        for (const auto& [kind, weight] : weights) {
            if (roll < weight) {
                chosen = kind;
                break;
            }
            roll -= weight;
        }
        switch (chosen) {
            case 0: return Attempt([&] { return Arithmetic(depth); });
            case 1: return Attempt([&] { return Comparison(depth); });
            case 2: return Attempt([&] { return Logical(depth); });
            case 3: return Attempt([&] { return Conditional(depth); });
            case 4: return Attempt([&] { return Cast(depth); });
            case 5: return Attempt([&] { return Unary(depth); });
            case 6: return Attempt([&] { return Call(depth); });
            case 7: return Attempt([&] { return Assign(depth); });
            default: return Attempt([&] { return Compound(depth); });
        }
    }

    // A truth value: a comparison, && or ||, or !.
    NodePtr Truth(int depth) {
        // The smallest truth value is already one operator deep.
        if (depth <= 0) depth = 1;
        const int choice = rng_.Pick(10);
        // Six in ten are comparisons, two are && or ||, and two are a negation.
        if (choice < 6) return Attempt([&] { return Comparison(depth); });
        if (choice < 8) return Attempt([&] { return Logical(depth); });
        return Attempt([&] {
            auto n = std::make_shared<Node>();
            n->kind = Kind::Unary;
            n->unary = '!';
            n->kids = {Part(depth, true)};
            return NodePtr(n);
        });
    }

    NodePtr Binary(Operator op, NodePtr left, NodePtr right) {
        auto n = std::make_shared<Node>();
        n->kind = Kind::Binary;
        n->op = op;
        n->kids = {std::move(left), std::move(right)};
        return n;
    }

    NodePtr Arithmetic(int depth) {
        static const std::vector<Operator> ops = {Operator::Add,      Operator::Subtract,   Operator::Multiply,
                                                  Operator::Divide,   Operator::Remainder,  Operator::ShiftLeft,
                                                  Operator::ShiftRight, Operator::BitAnd,   Operator::BitOr,
                                                  Operator::BitXor};
        const Operator op = rng_.OneOf(ops);
        // One side has to carry the nesting so that the requested depth is reached; the other may
        // be shallower.
        const bool leftForced = rng_.Chance(50);
        NodePtr left = Part(depth, leftForced);
        NodePtr right;
        if (IsShift(op)) {
            right = ShiftCount(depth, !leftForced);
        } else if ((op == Operator::Divide || op == Operator::Remainder) && depth >= 2 && rng_.Chance(15)) {
            right = Truth(depth - 1);  // 0 half the time, when the attempt is made again
        } else {
            right = Part(depth, !leftForced);
        }
        return Binary(op, std::move(left), std::move(right));
    }

    // A shift count: often a truth value or a small constant, so that it
    // lies in range.
    NodePtr ShiftCount(int depth, bool forced) {
        // forced means that the count has to carry the nesting. Constants and plain objects are
        // leaves, so they are taken only without it. If no suitable object is free, control goes
        // on to the later choices and at last to an arbitrary part, whose value the validity check
        // may then refuse.
        const int choice = rng_.Pick(10);
        if (choice < 3 && depth >= 2) return Truth(depth - 1);
        // 0 to 15 is in range for each type a shift can work in, as the narrowest is 16 bits wide.
        if (choice < 5 && !forced) return Constant(1 + rng_.Pick(4), rng_.Pick(16));
        if (choice < 7 && !forced) {
            if (NodePtr small = SmallObject(rng_.Chance(50))) return small;
        }
        // Both makers give an operator over a leaf, which is one level deep and fits exactly under
        // a shift of depth 2.
        if (choice < 8 && depth == 2) {
            if (NodePtr small = rng_.Chance(50) ? NegatedSmallObject() : SmallCall()) return small;
        }
        return Part(depth, forced);
    }

    // A call of a one-parameter function whose argument makes its result a
    // small number.
    NodePtr SmallCall() {
        std::vector<int> helpers;
        for (std::size_t k = 0; k < shape_.helpers.size(); ++k)
            if (shape_.helpers[k].params.size() == 1) helpers.push_back(static_cast<int>(k));
        const int helper = rng_.OneOf(helpers);
        const int param = shape_.helpers[helper].params[0];
        // The functions give their argument xor a constant of their own.
        const uint32_t key = shape_.helpers[helper].body({RunTime(param, 0)}).bits;
        auto n = std::make_shared<Node>();
        n->kind = Kind::Call;
        n->helper = helper;
        n->kids = {Constant(param, NumberOf(param, (key ^ static_cast<uint32_t>(1 + rng_.Pick(14))) & Mask(param)))};
        return n;
    }

    // - or ~ of an object whose negation or complement is a small number.
    NodePtr NegatedSmallObject() {
        const char op = rng_.Chance(50) ? '-' : '~';
        std::vector<Access> choices;
        // Begins at int; chars are left out.
        for (int code = 2; code <= 5; ++code)
            for (const Access& a : shape_.accesses[code]) {
                const int cell = shape_.CellOf(a, state_);
                // The result is looked at in the width of the object: an int holding 0xFFFB
                // negates to 5 and is a candidate for '-'.
                const uint32_t result = (op == '-' ? 0u - state_[cell] : ~state_[cell]) & Mask(code);
                if (!writes_.count(cell) && result >= 1 && result <= 14) choices.push_back(a);
            }
        if (choices.empty()) return nullptr;
        auto read = std::make_shared<Node>();
        read->kind = Kind::Read;
        read->access = rng_.OneOf(choices);
        // The object has to be reserved by hand here because the node is not made through Source.
        reads_.insert(shape_.CellOf(read->access, state_));
        auto n = std::make_shared<Node>();
        n->kind = Kind::Unary;
        n->unary = op;
        n->kids = {read};
        return n;
    }

    // An object holding a small number, read or (as an operator) stepped.
    NodePtr SmallObject(bool step) {
        std::vector<Access> choices;
        for (int code = 1; code <= 5; ++code)
            for (const Access& a : shape_.accesses[code]) {
                const int cell = shape_.CellOf(a, state_);
                // A step writes its object, so nothing else may read or write it; a plain read
                // just has to avoid written ones.
                const bool free = step ? !reads_.count(cell) && !writes_.count(cell) : !writes_.count(cell);
                // 1 to 14 leaves room for a step in both directions: 0 to 15 are still valid
                // counts for a 16-bit shift.
                if (free && state_[cell] >= 1 && state_[cell] <= 14) choices.push_back(a);
            }
        if (choices.empty()) return nullptr;
        auto n = std::make_shared<Node>();
        n->access = rng_.OneOf(choices);
        if (step) {
            n->kind = Kind::IncDec;
            n->increment = rng_.Chance(50);
            n->prefix = rng_.Chance(50);
            writes_.insert(shape_.CellOf(n->access, state_));
        } else {
            n->kind = Kind::Read;
            reads_.insert(shape_.CellOf(n->access, state_));
        }
        return n;
    }

    NodePtr Comparison(int depth) {
        static const std::vector<Operator> ops = {Operator::Equal, Operator::NotEqual, Operator::Less,
                                                  Operator::LessOrEqual, Operator::Greater, Operator::GreaterOrEqual};
        const bool leftForced = rng_.Chance(50);
        NodePtr left = Part(depth, leftForced);
        NodePtr right = Part(depth, !leftForced);
        return Binary(rng_.OneOf(ops), std::move(left), std::move(right));
    }

    NodePtr Logical(int depth) {
        const Operator op = rng_.Chance(50) ? Operator::LogicalAnd : Operator::LogicalOr;
        const bool leftForced = rng_.Chance(50);
        // The depth test leaves room for the truth value, which takes at least one level of its
        // own below this operator.
        NodePtr left = rng_.Chance(30) && depth >= 2 ? Truth(depth - 1) : Part(depth, leftForced);
        NodePtr right = rng_.Chance(30) && depth >= 2 ? Truth(depth - 1) : Part(depth, !leftForced);
        return Binary(op, std::move(left), std::move(right));
    }

    NodePtr Conditional(int depth) {
        auto n = std::make_shared<Node>();
        n->kind = Kind::Conditional;
        const int forced = rng_.Pick(3);
        // One of the three parts is drawn to carry the depth. A condition that is not the drawn
        // one is a truth value half the time.
        NodePtr condition = forced == 0 || !rng_.Chance(50) ? Part(depth, forced == 0) : Truth(depth - 1);
        // Elements of a braced list are evaluated from left to right, so the arms draw their
        // random numbers in a fixed order.
        n->kids = {std::move(condition), Part(depth, forced == 1), Part(depth, forced == 2)};
        return n;
    }

    NodePtr Cast(int depth) {
        auto n = std::make_shared<Node>();
        n->kind = Kind::Cast;
        n->castCode = 1 + rng_.Pick(5);
        n->plainChar = rng_.Chance(50);
        // A truth value converted to a long, or to another type.
        const bool truth = depth >= 2 && rng_.Chance(n->castCode >= 4 ? 40 : 20);
        // A truth value under a cast to long is drawn twice as often as under the other casts, 40
        // to 20 in 100.
        n->kids = {truth ? Truth(depth - 1) : Part(depth, true)};
        return n;
    }

    NodePtr Unary(int depth) {
        auto n = std::make_shared<Node>();
        n->kind = Kind::Unary;
        n->unary = "-~!"[rng_.Pick(3)];
        n->kids = {Part(depth, true)};
        return n;
    }

    NodePtr Call(int depth) {
        auto n = std::make_shared<Node>();
        n->kind = Kind::Call;
        n->helper = rng_.Pick(static_cast<int>(shape_.helpers.size()));
        const std::size_t count = shape_.helpers[n->helper].params.size();
        // One argument, drawn here, has to carry the nesting; a truth value may take its place.
        const std::size_t forced = rng_.Pick(static_cast<int>(count));
        for (std::size_t k = 0; k < count; ++k) {
            // A truth value as an argument.
            if (depth >= 2 && rng_.Chance(20))
                n->kids.push_back(Truth(depth - 1));
            else
                n->kids.push_back(Part(depth, k == forced));
        }
        return n;
    }

    NodePtr Assign(int depth) {
        auto n = std::make_shared<Node>();
        n->kind = Kind::Assign;
        // The target is reserved before the right side is made. In that order the right side
        // avoids the object by itself, whereas a target chosen afterwards would have fewer objects
        // left.
        if (!Target(1 + rng_.Pick(5), n->access)) return nullptr;
        n->kids = {Part(depth, true)};
        return n;
    }

    NodePtr Compound(int depth) {
        static const std::vector<Operator> ops = {Operator::Add,      Operator::Subtract,   Operator::Multiply,
                                                  Operator::Divide,   Operator::Remainder,  Operator::ShiftLeft,
                                                  Operator::ShiftRight, Operator::BitAnd,   Operator::BitOr,
                                                  Operator::BitXor};
        auto n = std::make_shared<Node>();
        n->kind = Kind::Compound;
        n->op = rng_.OneOf(ops);
        if (!Target(1 + rng_.Pick(5), n->access)) return nullptr;
        // The right side is the single part of this node, so it has to carry the depth, also as a
        // shift count.
        n->kids = {IsShift(n->op) ? ShiftCount(depth, true) : Part(depth, true)};
        return n;
    }

    NodePtr IncDec() {
        auto n = std::make_shared<Node>();
        n->kind = Kind::IncDec;
        n->increment = rng_.Chance(50);
        n->prefix = rng_.Chance(50);
        // Null tells Leaf that no object was free, and it goes on to a plain read.
        if (!Target(1 + rng_.Pick(5), n->access)) return nullptr;
        return n;
    }

    NodePtr Constant(int code, int64_t number) {
        auto n = std::make_shared<Node>();
        n->kind = Kind::Constant;
        // The detour through NumberOf gives the constant the plain form of its type: 0xFFFF as an
        // int becomes -1 with all 32 bits set.
        n->constant = ConstantOf(code, NumberOf(code, static_cast<uint32_t>(number)));
        return n;
    }

    // A sum of two char or two unsigned constants that folds beyond its type,
    // most often to a value whose low bits are 0 or 1 ('\xFF' + '\x01',
    // 65535U + 2U): tested for truth, or the 0 or 1 of an identity, it is the
    // value of its type.
    NodePtr ConstantBeyondItsType() {
        const int code = rng_.Chance(50) ? 1 : 3;
        const uint32_t size = Mask(code) + 1;
        // low is what remains of the sum in its type: 0 or 1 in three of four cases, otherwise 2
        // to size - 2. The upper end leaves at least one choice for the left addend below.
        const uint32_t low = rng_.Chance(75) ? static_cast<uint32_t>(rng_.Pick(2)) : 2 + rng_.Bits() % (size - 3);
        // Both addends lie in the type: the left one above the low bits.
        const uint32_t left = low + 1 + rng_.Bits() % (size - low - 1);
        return Binary(Operator::Add, Constant(code, left), Constant(code, size + low - left));
    }

    NodePtr Leaf() {
        const int code = 1 + rng_.Pick(5);
        // A quarter of the leaves are constants, and 8 in 100 of these are sums beyond their type.
        // Such a sum is an operator node, so it adds a level of depth although it is made as a
        // leaf.
        if (rng_.Chance(25)) return rng_.Chance(8) ? ConstantBeyondItsType() : Constant(code, InterestingNumber(rng_, code));
        if (rng_.Chance(12)) {
            if (NodePtr step = IncDec()) return step;
        }
        Access access;
        // All objects of the drawn form may be taken by writes; a constant then fills the place,
        // so a leaf can be made in this case too.
        if (!Source(code, access)) return Constant(code, InterestingNumber(rng_, code));
        auto n = std::make_shared<Node>();
        n->kind = Kind::Read;
        n->access = access;
        return n;
    }

    // An object to read: any that the expression does not write.
    bool Source(int code, Access& access) {
        // The form is drawn before the object. A type has a single parameter but eight elements
        // with a constant index, and drawing among the accesses directly would make the rare forms
        // rarer still.
        const Form form = rng_.OneOf(ObjectForms());
        std::vector<Access> choices;
        for (const Access& a : shape_.accesses[code])
            if (a.form == form && !writes_.count(shape_.CellOf(a, state_))) choices.push_back(a);
        if (choices.empty()) return false;
        access = rng_.OneOf(choices);
        // Recorded so that Target will not choose the object as one to write later.
        reads_.insert(shape_.CellOf(access, state_));
        return true;
    }

    // An object to write: one the expression neither reads nor writes
    // elsewhere.
    bool Target(int code, Access& access) {
        const Form form = rng_.OneOf(ObjectForms());
        std::vector<Access> choices;
        for (const Access& a : shape_.accesses[code]) {
            const int cell = shape_.CellOf(a, state_);
            // The index objects are excluded as not writable: a changed index could point beyond
            // its array and would move the elements that other parts name.
            if (a.form == form && shape_.cells[cell].writable && !reads_.count(cell) && !writes_.count(cell))
                choices.push_back(a);
        }
        if (choices.empty()) return false;
        access = rng_.OneOf(choices);
        writes_.insert(shape_.CellOf(access, state_));
        return true;
    }

    const Shape& shape_;
    Rng& rng_;
    const std::vector<uint32_t>& state_;
    // Numbers of the cells reserved by the expression so far. The two sets never share a cell as
    // long as objects are chosen through Source, Target and the small-object makers.
    std::set<int> reads_, writes_;
};

// ---- coverage ----

// The type code of an expression's value, which its values never change.
int TypeCodeOf(const Shape& shape, const Node& n) {
    switch (n.kind) {
        case Kind::Constant: return n.constant.code;
        case Kind::Read: case Kind::IncDec: case Kind::Assign: case Kind::Compound:
            // For a[i] this is the first element of the array, which has the type of the others,
            // so no state is needed.
            return shape.cells[n.access.cell].code;
        case Kind::Call: return shape.helpers[n.helper].result;
        case Kind::Conditional: return std::max(TypeCodeOf(shape, *n.kids[1]), TypeCodeOf(shape, *n.kids[2]));
        case Kind::Cast: return n.castCode;
        case Kind::Unary: return n.unary == '!' ? 2 : TypeCodeOf(shape, *n.kids[0]);
        case Kind::Binary:
            if (IsLogical(n.op) || IsComparison(n.op)) return 2;
            // Repeats the rule the evaluator applies to the operands' codes, so the answer is the
            // same without computing a value.
            return WorkingCode(n.op, TypeCodeOf(shape, *n.kids[0]), TypeCodeOf(shape, *n.kids[1]));
    }
    return 2;
}

// Collects the situations that occur in a tree, as texts that must be spelled as in
// AllCoverageEntries. parent is null for the root; a truth value there is an if condition or a
// stored result, and the writer of the program records the first of these itself.
void Cover(const Shape& shape, const Node& n, const Node* parent, std::set<std::string>& seen) {
    if (n.kind == Kind::Binary) {
        const std::string op = optable::OperatorText(n.op);
        for (int side = 0; side < 2; ++side) {
            const Node& kid = *n.kids[side];
            const std::string where = side == 0 ? "left " : "right ";
            seen.insert(where + FormName(FormOf(kid)) + " of " + op);
            seen.insert(where + std::string(TypeText(TypeCodeOf(shape, kid))) + " of " + op);
        }
    }
    if (IsTruthNode(n) && parent) {
        // Comparing addresses tells which child this node is; the arms of a ?: do not count.
        if (parent->kind == Kind::Conditional && parent->kids[0].get() == &n) seen.insert("truth value as a ?: condition");
        if (parent->kind == Kind::Binary && parent->op == Operator::LogicalAnd) seen.insert("truth value as an && operand");
        if (parent->kind == Kind::Binary && parent->op == Operator::LogicalOr) seen.insert("truth value as an || operand");
        if (parent->kind == Kind::Binary && IsShift(parent->op) && parent->kids[1].get() == &n)
            seen.insert("truth value as a shift count");
        // The single child of a compound assignment is its right side, here the shift count.
        if (parent->kind == Kind::Compound && IsShift(parent->op)) seen.insert("truth value as a shift count");
        if (parent->kind == Kind::Call) seen.insert("truth value as a call argument");
        if (parent->kind == Kind::Cast && parent->castCode >= 4) seen.insert("truth value converted to long");
    }
    if (n.kind == Kind::Binary && IsLogical(n.op) && parent &&
        !(parent->kind == Kind::Binary && IsLogical(parent->op)))
        seen.insert(std::string(optable::OperatorText(n.op)) + " result as an operand");
    switch (n.kind) {
        case Kind::Cast: seen.insert(std::string("cast to ") + std::string(TypeText(n.castCode))); break;
        case Kind::Call: seen.insert("call of " + shape.helpers[n.helper].name); break;
        case Kind::Compound:
            seen.insert("compound " + optable::OperatorText(n.op) + "=");
            seen.insert(std::string(FormName(FormOf(n))) + " of " + FormName(n.access.form));
            break;
        case Kind::Read: seen.insert(std::string("read of ") + FormName(n.access.form)); break;
        case Kind::Assign:
        case Kind::IncDec:
            seen.insert(std::string(FormName(FormOf(n))) + " of " + FormName(n.access.form));
            break;
        case Kind::Unary: seen.insert(std::string("unary ") + n.unary); break;
        default: break;
    }
    for (const NodePtr& kid : n.kids) Cover(shape, *kid, &n, seen);
}

// A constant folded beyond its type ('\xFF' + '\x01') where its truth is
// tested, or where it is the 0 or the 1 of an identity: the places where its
// 32 bits and the value of its type differ.
void CoverConstantsBeyondTheirType(const Shape& shape, const std::vector<uint32_t>& state, const Node& n,
                                   bool condition, std::set<std::string>& seen) {
    // Yields what is left of a constant in its type's width, or nothing for run-time values and
    // for constants that fit their type. 0 and 1 are the answers of interest below.
    const auto beyond = [&](const Node& kid) -> std::optional<uint32_t> {
        const DialectValue v = Evaluator(shape, state).Evaluate(kid).value;
        if (!v.constant || IsCanonical(v)) return std::nullopt;
        return v.bits & Mask(v.code);
    };
    const bool logical = n.kind == Kind::Binary && IsLogical(n.op);
    // In && and || both operands are tested, while in ! and ?: it is the first child alone; the
    // loop below makes this distinction.
    const bool tested = logical || (n.kind == Kind::Unary && n.unary == '!') || n.kind == Kind::Conditional;
    // False in its type, true in 32 bits.
    const auto falseInItsType = [&](const Node& kid) { return beyond(kid) == std::optional<uint32_t>(0); };
    if (condition && falseInItsType(n)) seen.insert("constant beyond its type tested for truth");
    for (std::size_t k = 0; k < n.kids.size(); ++k) {
        if (tested && (logical || k == 0) && falseInItsType(*n.kids[k]))
            seen.insert("constant beyond its type tested for truth");
    }
    if (n.kind == Kind::Binary && !logical && !IsComparison(n.op) && !IsShift(n.op) && n.kids.size() == 2) {
        const bool multiplicative = n.op == Operator::Multiply || n.op == Operator::Divide || n.op == Operator::Remainder;
        for (int side = 0; side < 2; ++side) {
            // x + 0, 0 + x and x - 0.
            const bool additive = n.op == Operator::Add || (n.op == Operator::Subtract && side == 1);
            const std::optional<uint32_t> low = beyond(*n.kids[side]);
            // Beside a value computed at run time: two constants fold.
            const bool besideValue = !Evaluator(shape, state).Evaluate(*n.kids[1 - side]).value.constant;
            // x * ('\xFF' + '\x02') is an example: the sum is 0x101, and its low part 1 makes it
            // the 1 of an identity.
            if (low && besideValue && ((*low == 0 && (additive || multiplicative)) || (*low == 1 && multiplicative)))
                seen.insert("constant beyond its type as an identity's 0 or 1");
        }
    }
    // The children pass false because just the root of a tree can be an if condition itself.
    for (const NodePtr& kid : n.kids) CoverConstantsBeyondTheirType(shape, state, *kid, false, seen);
}

}  // namespace

// ---- a case alone ----

struct LoneData {
    // Shared with the other cases of the same program, since building a Shape again for each would
    // give equal tables.
    std::shared_ptr<const Shape> shape;
    NodePtr tree;
    std::vector<uint32_t> state;  // every object's value before the expression
    // When set, the expression is written as the condition of an if, and the branch taken is
    // checked in place of its value.
    bool condition = false;
    bool xmem = false;
    std::string name;  // the program's file name

    std::string Expression() const { return Print(*shape, *tree).text; }
    // The statement and its checks, numbered from `firstCheck`.
    std::string Statement(int firstCheck, std::vector<ProgramCheck>& checks, int caseIndex,
                          std::vector<uint32_t>* after = nullptr) const;
    // The program of this expression alone; `lines` takes the statement's
    // first and last line.
    std::string Text(int* lines = nullptr) const;
    std::vector<ProgramCheck> Checks() const {
        std::vector<ProgramCheck> checks;
        // Runs the statement writer just for the checks it appends and drops the text.
        Statement(0, checks, 0);
        return checks;
    }
};

namespace {

// The compiler reads at most 249 characters of a line: a longer statement
// goes on over further lines, broken at the blanks between its tokens.
std::string Wrapped(const std::string& text) {
    // Stays below the limit with room for the tabs. Lines are split at blanks alone, and no token
    // printed by Print contains one, so the meaning does not change.
    constexpr std::size_t kWidth = 150;
    std::string out, line;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        if (!line.empty() && line.size() + 1 + word.size() > kWidth) {
            out += line + "\n";
            // A continued line starts with two tabs; the first line gets its single tab below.
            line = "\t\t";
        } else if (!line.empty() && line != "\t\t") {
            line += " ";
        }
        if (line.empty()) line = "\t";
        line += word;
    }
    return out + line;
}

int LineCount(const std::string& text) { return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// The object a check reads by name: an element read through an index is
// checked as the element.
std::string CheckLine(int number, const std::string& object, int code, uint32_t bits) {
    // The expected value is written as a literal of the object's type, so the comparison adds no
    // conversion to a wider type.
    return "if (" + object + " != " + Literal(code, bits & Mask(code)) + ") fail(" + std::to_string(number) + ", " +
           object + ");";
}

}  // namespace

// Appends one check for the value or the branch, then one per object the expression may write.
// Numbers count up from firstCheck in step with the entries, so firstCheck must be the length of
// the list in the final program for a reported number to find its check.
std::string LoneData::Statement(int firstCheck, std::vector<ProgramCheck>& checks, int caseIndex,
                                std::vector<uint32_t>* after) const {
    Evaluator evaluator(*shape, state);
    const Outcome outcome = evaluator.Evaluate(*tree);
    const std::string expression = Expression();
    std::string line;
    int number = firstCheck;
    if (condition) {
        const bool truth = IsTrue(outcome.value);
        line += Wrapped("if (" + expression + ") outt = 1; else outt = 2;") + "\n\t";
        // Both branches store something other than 0, and the object tested has no part in the
        // expression.
        const uint32_t expected = truth ? 1 : 2;
        line += CheckLine(number++, "outt", 2, expected);
        checks.push_back({caseIndex, "", {2, expected, false}});
    } else {
        const int code = outcome.value.code;
        const std::string result = std::string("out") + Suffix(code);
        line += Wrapped(result + " = " + expression + ";") + "\n\t";
        line += CheckLine(number++, result, code, outcome.value.bits);
        checks.push_back({caseIndex, "", {code, outcome.value.bits & Mask(code), false}});
    }
    std::vector<uint32_t> final = state;
    // The writes are applied to the state from before the expression; the last one to a cell would
    // win.
    for (const auto& [cell, bits] : outcome.writes) final[cell] = bits;
    std::vector<int> reads, writes;
    Objects(*shape, *tree, state, reads, writes);
    // Written objects are taken from the tree, not from the outcome. An object in an arm that does
    // not run is checked too, against its old value, and this shows that the arm was really
    // skipped.
    for (int cell : writes) {
        const Cell& c = shape->cells[cell];
        // The cell's direct name is used: a store through *pgi is checked by reading gai[3], so a
        // wrong address cannot hide itself.
        line += "\n\t" + CheckLine(number++, c.name, c.code, final[cell]);
        checks.push_back({caseIndex, c.name, {c.code, final[cell] & Mask(c.code), false}});
    }
    // Lets the writer of a whole program carry the objects' values on to its next statement.
    if (after) *after = final;
    return line;
}

namespace {

// The statements that give objects their values.
std::string Stores(const Shape& shape, const std::vector<uint32_t>& state, const std::vector<int>& cells) {
    std::string text;
    for (int cell : cells) {
        const Cell& c = shape.cells[cell];
        // The direct name is used here as well, so setting a value does not depend on the
        // pointers.
        text += "\t" + c.name + " = " + Literal(c.code, state[cell]) + ";\n";
    }
    return text;
}

std::string PointerSetUp(bool local) {
    std::string text = "\t";
    for (int code = 1; code <= 5; ++code) {
        const std::string s = Suffix(code);
        // These targets are the ones Shape() assumes: element 0 for the local pointers, element 3
        // for the global ones.
        text += local ? "pl" + s + " = &la" + s + "[0]; " : "pg" + s + " = &ga" + s + "[3]; ";
    }
    // Global pointers are set once in main, local ones again in each function, since they do not
    // outlive a call.
    text += local ? "psl = &ls; pad[0] = 0;\n" : "psg = &gs;\n";
    return text;
}

std::string ParameterValues(const Shape& shape, const std::vector<uint32_t>& state) {
    std::string text;
    for (int code = 1; code <= 5; ++code) {
        const auto cell = std::find_if(shape.cells.begin(), shape.cells.end(),
                                       [&](const Cell& c) { return c.name == std::string("v") + Suffix(code); }) -
                          shape.cells.begin();
        // Follows the order of Shape::Parameters; literals are written, so the call itself depends
        // on no object.
        text += std::string(code > 1 ? ", " : "") + Literal(code, state[cell]);
    }
    return text;
}

// Counts lines while writing, so that each case can state where it stands and a message's line can
// be traced back to it.
class TextWriter {
public:
    void Line(const std::string& text) {
        std::istringstream lines(text);
        // Text with several lines is counted line by line. A newline at its end adds no blank
        // line, because getline gives nothing after it.
        for (std::string line; std::getline(lines, line);) {
            out_ << line << '\n';
            ++line_;
        }
        // An empty text yields no line above, so the blank line is written here.
        if (text.empty()) {
            out_ << '\n';
            ++line_;
        }
    }
    int NextLine() const { return line_ + 1; }
    std::string Text() const { return out_.str(); }

private:
    std::ostringstream out_;
    int line_ = 0;
};

void Preamble(TextWriter& out, const Shape& shape, const std::string& comment) {
    out.Line("/* " + comment + " */");
    out.Line("#use \"Exec.lib\"");
    out.Line("#useix");
    out.Line("");
    for (const std::string& line : shape.GlobalDeclarations()) out.Line(line);
    out.Line("");
    // The generated function reports a failure as three records: the check's number, then the low
    // and the high 16 bits of the value found. Readers of the records must take them in threes.
    out.Line("void fail(int k, unsigned long got)");
    out.Line("{");
    out.Line("\texec_record(k);");
    out.Line("\texec_record((int)got);");
    out.Line("\texec_record((int)(got >> 16));");
    out.Line("}");
    for (const Helper& helper : shape.helpers)
        for (const std::string& line : helper.lines) out.Line(line);
}

// Leaves the function open after the pointers are set; the caller writes the statements and the
// closing brace.
void FunctionHead(TextWriter& out, const Shape& shape, const std::string& name, bool xmem) {
    out.Line("");
    out.Line(std::string(xmem ? "xmem " : "") + "void " + name + "(" + shape.Parameters() + ")");
    out.Line("{");
    for (const std::string& line : shape.LocalDeclarations()) out.Line("\t" + line);
    // The pointers come before anything else because the statements that follow may go through
    // them.
    out.Line(PointerSetUp(true));
}

std::vector<int> CellsOfScope(const Shape& shape, Scope scope) {
    std::vector<int> cells;
    for (std::size_t k = 0; k < shape.cells.size(); ++k)
        if (shape.cells[k].scope == scope) cells.push_back(static_cast<int>(k));
    return cells;
}

}  // namespace

std::string LoneData::Text(int* lines) const {
    TextWriter out;
    Preamble(out, *shape, "One expression of " + name + ", alone, with the values it reads set first.");
    FunctionHead(out, *shape, "t0", xmem);
    std::vector<int> reads, writes;
    Objects(*shape, *tree, state, reads, writes);
    std::vector<int> used(reads);
    used.insert(used.end(), writes.begin(), writes.end());
    // Objects does not report index objects, so they are added whether or not the expression uses
    // them; an a[i] with an unset index would read an arbitrary address.
    for (int index : {shape->indexNear, shape->indexFar, shape->indexGlobal}) used.push_back(index);
    // Sorted and made unique so that each object is set once, in the fixed order of the cells.
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    std::vector<int> locals, globals;
    // Parameters go into neither list: their values arrive with the call in main.
    for (int cell : used) {
        if (shape->cells[cell].scope == Scope::Local) locals.push_back(cell);
        if (shape->cells[cell].scope == Scope::Global) globals.push_back(cell);
    }
    out.Line(Stores(*shape, state, locals));
    std::vector<ProgramCheck> checks;
    // NextLine is asked just before and just after the statement, which gives its first and last
    // line even when it was wrapped.
    if (lines) lines[0] = out.NextLine();
    out.Line(Statement(0, checks, 0));
    if (lines) lines[1] = out.NextLine() - 1;
    out.Line("}");
    out.Line("");
    out.Line("main()");
    out.Line("{");
    out.Line(PointerSetUp(false));
    // The globals are set before the call, the locals inside the function, and together they
    // rebuild the state the expression had in its program.
    out.Line(Stores(*shape, state, globals));
    out.Line("\tt0(" + ParameterValues(*shape, state) + ");");
    out.Line("}");
    return out.Text();
}

std::string LoneCase::ProgramText() const { return data_->Text(); }
std::string LoneCase::Expression() const { return data_->Expression(); }
int LoneCase::Size() const { return SizeOf(*data_->tree); }
std::vector<ProgramCheck> LoneCase::Checks() const { return data_->Checks(); }

ProgramCase LoneCase::Case() const {
    ProgramCase c;
    c.expression = data_->Expression();
    c.depth = DepthOf(*data_->tree);
    c.condition = data_->condition;
    int lines[2] = {0, 0};
    // The program is written just to learn the statement's line numbers; its text is dropped.
    data_->Text(lines);
    c.line = lines[0];
    c.lastLine = lines[1];
    std::vector<ProgramCheck> checks;
    c.statement = data_->Statement(0, checks, 0);
    return c;
}

std::string LoneCase::Expectations() const {
    std::string text;
    for (const ProgramCheck& check : data_->Checks()) {
        if (!text.empty()) text += "; ";
        // An empty object name marks the check of the value or the branch, which is the first one
        // of a statement.
        const std::string object =
            check.object.empty() ? (data_->condition ? std::string("the condition's branch (1 true, 2 false)")
                                                     : std::string("value"))
                                 : check.object;
        text += object + " == " + ValueText(check.expected.code, check.expected.bits);
    }
    return text;
}

namespace {

// The tree with the node at `path` (child indices from the root) replaced.
NodePtr Replace(const NodePtr& root, const std::vector<int>& path, std::size_t at, const NodePtr& with) {
    if (at == path.size()) return with;
    // Just the nodes on the way to the replaced one are copied; their other children stay shared
    // with the original tree, which is not changed.
    auto copy = std::make_shared<Node>(*root);
    copy->kids[path[at]] = Replace(root->kids[path[at]], path, at + 1, with);
    return copy;
}

void Paths(const Node& n, std::vector<int>& path, std::vector<std::vector<int>>& out) {
    // A node is listed before its children, so the root comes first with an empty path. Bigger
    // parts are thus tried before the parts inside them.
    out.push_back(path);
    for (std::size_t k = 0; k < n.kids.size(); ++k) {
        path.push_back(static_cast<int>(k));
        Paths(*n.kids[k], path, out);
        path.pop_back();
    }
}

const Node& At(const Node& root, const std::vector<int>& path) {
    const Node* n = &root;
    for (int k : path) n = n->kids[k].get();
    return *n;
}

}  // namespace

// Offers each variant that is one replacement away from this case. It does not judge whether a
// variant still shows a fault; the caller can run the candidates and go on from one of them.
std::vector<LoneCase> LoneCase::Simpler() const {
    const LoneData& d = *data_;
    const Shape& shape = *d.shape;
    std::vector<std::vector<int>> paths;
    std::vector<int> path;
    Paths(*d.tree, path, paths);
    std::vector<LoneCase> found;
    const auto add = [&](const NodePtr& tree, const std::vector<uint32_t>& state) {
        Evaluator evaluator(shape, state);
        // A replacement can break a rule that the original kept: x / (y + 1) turned into x / y is
        // refused when y holds 0. Such variants are dropped without notice.
        if (!evaluator.Evaluate(*tree).invalid.empty() || !ObjectsApart(shape, *tree, state)) return;
        // Starting from a copy keeps the condition flag, the extended-memory flag and the name of
        // the original case.
        auto data = std::make_shared<LoneData>(d);
        data->tree = tree;
        data->state = state;
        LoneCase lone;
        lone.data_ = data;
        found.push_back(lone);
    };
    // The globals the expression does not use, to stand for a part.
    std::vector<int> reads, writes;
    Objects(shape, *d.tree, d.state, reads, writes);
    std::set<int> used(reads.begin(), reads.end());
    used.insert(writes.begin(), writes.end());
    for (const std::vector<int>& at : paths) {
        const Node& n = At(*d.tree, at);
        // An operator replaced by one of its operands.
        for (const NodePtr& kid : n.kids) add(Replace(d.tree, at, 0, kid), d.state);
        Evaluator evaluator(shape, d.state);
        const Outcome part = evaluator.Evaluate(n);
        // A part replaced by a constant of its value.
        if (n.kind != Kind::Constant && IsCanonical(part.value)) {
            auto constant = std::make_shared<Node>();
            constant->kind = Kind::Constant;
            constant->constant = ConstantOf(part.value.code, NumberOf(part.value.code, part.value.bits));
            add(Replace(d.tree, at, 0, constant), d.state);
        }
        // A part replaced by a global holding its value (a value computed at
        // run time stays one).
        if (!part.value.constant && !(n.kind == Kind::Read && n.access.form == Form::Global)) {
            for (const Access& access : shape.accesses[part.value.code]) {
                // A global the expression uses elsewhere cannot take a new value without changing
                // that other place.
                if (access.form != Form::Global || used.count(access.cell)) continue;
                auto read = std::make_shared<Node>();
                read->kind = Kind::Read;
                read->access = access;
                std::vector<uint32_t> state = d.state;
                // The variant gets a state of its own, in which the free global holds the part's
                // value.
                state[access.cell] = part.value.bits & Mask(part.value.code);
                add(Replace(d.tree, at, 0, read), state);
                // One free global is enough for this part.
                break;
            }
        }
        // An object written through another form written as a plain global.
        if ((n.kind == Kind::Assign || n.kind == Kind::Compound || n.kind == Kind::IncDec) &&
            n.access.form != Form::Global) {
            const int cell = shape.CellOf(n.access, d.state);
            for (const Access& access : shape.accesses[shape.cells[cell].code]) {
                if (access.form != Form::Global || used.count(access.cell)) continue;
                // The copy keeps the operator and the right side, and changes the target alone.
                auto copy = std::make_shared<Node>(n);
                copy->access = access;
                std::vector<uint32_t> state = d.state;
                // The new target starts with the old one's contents, so ++ and the compound forms
                // compute the same result as before.
                state[access.cell] = d.state[cell];
                add(Replace(d.tree, at, 0, copy), state);
                break;
            }
        }
    }
    return found;
}

// ---- cases written by hand ----

namespace {

// Thrown from anywhere in the parser and caught in LoneCaseOf, which hands the reason to its
// caller.
struct ParseError {
    std::string why;
};

// A recursive descent over C's expression grammar, for the objects and
// functions of the random programs.
class Parser {
public:
    // Reads the first token at once. From then on token_ holds the first token not yet used, and
    // an empty one means the end of the text. The text is kept by reference and must outlive the
    // parser.
    Parser(const Shape& shape, const std::string& text) : shape_(shape), text_(text) { Next(); }

    NodePtr Parse() {
        NodePtr n = Assignment();
        // Text left over after a complete expression is an error, such as the b in "a b".
        if (!token_.empty()) throw ParseError{"unexpected '" + token_ + "'"};
        return n;
    }

private:
    void Next() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
        token_.clear();
        if (at_ >= text_.size()) return;
        const char c = text_[at_];
        const auto word = [&](const auto& inWord) {
            const std::size_t from = at_;
            while (at_ < text_.size() && inWord(text_[at_])) ++at_;
            token_ = text_.substr(from, at_ - from);
        };
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_')
            return word([](char x) { return std::isalnum(static_cast<unsigned char>(x)) || x == '_'; });
        // Digits and letters are taken together, which makes 0x1F and 5UL one token each; Number
        // sorts out prefix and suffix.
        if (std::isdigit(static_cast<unsigned char>(c)))
            return word([](char x) { return std::isalnum(static_cast<unsigned char>(x)) != 0; });
        if (c == '\'') {
            // The search begins behind the first character of the constant, so there is always at
            // least one between the quotes.
            const std::size_t close = text_.find('\'', at_ + 2);
            if (close == std::string::npos) throw ParseError{"a character constant without its end"};
            token_ = text_.substr(at_, close + 1 - at_);
            at_ = close + 1;
            return;
        }
        // Longer operators must stand before their beginnings: with "<<" first, "<<=" would be
        // split into two tokens.
        for (const char* op : {"<<=", ">>=", "->", "++", "--", "<<", ">>", "<=", ">=", "==", "!=", "&&", "||", "+=",
                               "-=", "*=", "/=", "%=", "&=", "|=", "^="}) {
            if (text_.compare(at_, std::strlen(op), op) == 0) {
                token_ = op;
                at_ += token_.size();
                return;
            }
        }
        token_ = std::string(1, c);
        ++at_;
    }

    bool Accept(const std::string& t) {
        if (token_ != t) return false;
        Next();
        return true;
    }
    void Expect(const std::string& t) {
        if (!Accept(t)) throw ParseError{"expected '" + t + "' at '" + token_ + "'"};
    }

    static std::optional<Operator> CompoundOperator(const std::string& t) {
        // The four comparisons end in = too but assign nothing. From "<<=" the rest "<<" is looked
        // up among the operators.
        if (t.size() < 2 || t.back() != '=' || t == "==" || t == "!=" || t == "<=" || t == ">=") return std::nullopt;
        const std::string op = t.substr(0, t.size() - 1);
        for (Operator candidate : optable::AllOperators())
            if (optable::OperatorText(candidate) == op && optable::HasCompoundForm(candidate)) return candidate;
        return std::nullopt;
    }

    // A target is first parsed as a read, and its access is then moved to the writing node. The
    // read node is dropped, so the object does not count as read as well.
    const Access& ObjectOf(const NodePtr& n) {
        if (n->kind != Kind::Read) throw ParseError{"only an object can be assigned or incremented"};
        return n->access;
    }

    NodePtr Assignment() {
        // Whether this is a target shows only at the next token, so the left side is parsed as an
        // ordinary expression first.
        NodePtr left = Conditional();
        if (token_ == "=" || CompoundOperator(token_)) {
            auto n = std::make_shared<Node>();
            n->access = ObjectOf(left);
            if (token_ == "=") {
                n->kind = Kind::Assign;
            } else {
                n->kind = Kind::Compound;
                n->op = *CompoundOperator(token_);
            }
            Next();
            // The recursion makes assignments group from the right: a = b = c assigns b = c to a.
            n->kids = {Assignment()};
            return n;
        }
        return left;
    }

    NodePtr Conditional() {
        NodePtr condition = Binary(0);
        if (!Accept("?")) return condition;
        auto n = std::make_shared<Node>();
        n->kind = Kind::Conditional;
        NodePtr yes = Assignment();
        Expect(":");
        // The last arm calls this method again, so chained conditionals group from the right; the
        // middle arm may hold an assignment, as in C.
        n->kids = {condition, yes, Conditional()};
        return n;
    }

    NodePtr Binary(std::size_t level) {
        // From the weakest to the strongest binding. A level reads its operands from the next one,
        // and the last level hands over to Unary.
        static const std::vector<std::vector<std::string>> levels = {
            {"||"}, {"&&"}, {"|"}, {"^"}, {"&"}, {"==", "!="}, {"<", "<=", ">", ">="}, {"<<", ">>"}, {"+", "-"},
            {"*", "/", "%"}};
        if (level == levels.size()) return Unary();
        NodePtr left = Binary(level + 1);
        for (;;) {
            const auto& ops = levels[level];
            if (std::find(ops.begin(), ops.end(), token_) == ops.end()) return left;
            Operator op = Operator::Add;
            for (Operator candidate : optable::AllOperators())
                if (optable::OperatorText(candidate) == token_) op = candidate;
            Next();
            auto n = std::make_shared<Node>();
            n->kind = Kind::Binary;
            n->op = op;
            n->kids = {left, Binary(level + 1)};
            // The result becomes the left operand of the next round, so that a - b - c is read as
            // (a - b) - c.
            left = n;
        }
    }

    // A type name after "(", or nothing (the parenthesis then opens an
    // expression).
    std::optional<std::pair<int, bool>> TypeName() {
        static const std::set<std::string> words = {"char", "unsigned", "int", "long"};
        // Nothing has been consumed at this point, so the caller can go on and read a
        // parenthesised expression.
        if (!words.count(token_)) return std::nullopt;
        std::set<std::string> seen;
        while (words.count(token_)) {
            seen.insert(token_);
            Next();
        }
        Expect(")");
        // The words may come in any order. The second member records that plain "char" was
        // written, which keeps the cast's spelling in the printed program.
        if (seen.count("char")) return std::pair{1, !seen.count("unsigned")};
        if (seen.count("long")) return std::pair{seen.count("unsigned") ? 5 : 4, false};
        return std::pair{seen.count("unsigned") ? 3 : 2, false};
    }

    NodePtr Unary() {
        if (token_ == "++" || token_ == "--") {
            const bool increment = token_ == "++";
            Next();
            auto n = std::make_shared<Node>();
            n->kind = Kind::IncDec;
            n->increment = increment;
            n->prefix = true;
            // The recursion parses the operand, and its access is copied before the temporary node
            // goes away at the end of the statement.
            n->access = ObjectOf(Unary());
            return n;
        }
        if (token_ == "-" || token_ == "~" || token_ == "!") {
            auto n = std::make_shared<Node>();
            n->kind = Kind::Unary;
            n->unary = token_[0];
            Next();
            n->kids = {Unary()};
            return n;
        }
        if (token_ == "*") {
            Next();
            // "*" is accepted directly before a pointer's name alone. No postfix step is read
            // here, so *pgi++, which would step the pointer, ends as an unexpected token; (*pgi)++
            // takes the way through the parenthesis.
            return Object("*" + token_, true);
        }
        if (token_ == "(") {
            Next();
            if (const auto type = TypeName()) {
                auto n = std::make_shared<Node>();
                n->kind = Kind::Cast;
                n->castCode = type->first;
                n->plainChar = type->second;
                n->kids = {Unary()};
                return n;
            }
            NodePtr inner = Assignment();
            Expect(")");
            return Postfix(inner);
        }
        return Postfix(Primary());
    }

    NodePtr Postfix(NodePtr n) {
        // A single step is read. prefix keeps its default false, which marks the postfix form.
        if (token_ != "++" && token_ != "--") return n;
        auto step = std::make_shared<Node>();
        step->kind = Kind::IncDec;
        step->increment = token_ == "++";
        step->access = ObjectOf(n);
        Next();
        return step;
    }

    NodePtr Object(const std::string& text, bool pointer) {
        // The name is put together from tokens, so blanks in the input do not matter. It must then
        // equal the text of an Access: gai[2] and gai[idn] are found, while gai[1+1] is refused.
        std::string name = text;
        Next();
        while (!pointer && (token_ == "[" || token_ == "." || token_ == "->")) {
            if (token_ == "[") {
                Next();
                name += "[" + token_ + "]";
                Next();
                Expect("]");
            } else {
                name += token_;
                Next();
                name += token_;
                Next();
            }
        }
        for (int code = 1; code <= 5; ++code)
            for (const Access& access : shape_.accesses[code])
                if (access.text == name) {
                    auto n = std::make_shared<Node>();
                    n->kind = Kind::Read;
                    n->access = access;
                    return n;
                }
        throw ParseError{"no object is written '" + name + "'"};
    }

    NodePtr Primary() {
        if (token_.empty()) throw ParseError{"the expression ends early"};
        if (std::isdigit(static_cast<unsigned char>(token_[0]))) return Number();
        if (token_[0] == '\'') return Character();
        // Helper names are tried before objects, since both begin with a word.
        for (std::size_t k = 0; k < shape_.helpers.size(); ++k) {
            if (shape_.helpers[k].name != token_) continue;
            Next();
            Expect("(");
            auto n = std::make_shared<Node>();
            n->kind = Kind::Call;
            n->helper = static_cast<int>(k);
            // Exactly as many arguments are read as the function has parameters; a missing or an
            // extra one fails at the comma or the closing parenthesis.
            for (std::size_t arg = 0; arg < shape_.helpers[k].params.size(); ++arg) {
                if (arg) Expect(",");
                n->kids.push_back(Assignment());
            }
            Expect(")");
            return n;
        }
        return Object(token_, false);
    }

    // The dialect's types of integer constants: without a suffix an int up
    // to 0x7FFF, a hexadecimal or octal unsigned up to 0xFFFF, a long up to
    // 0x7FFFFFFF, else an unsigned long.
    NodePtr Number() {
        std::string digits = token_;
        Next();
        bool isUnsigned = false, isLong = false;
        // Suffix letters may come in either order and case. Neither U nor L is a hexadecimal
        // digit, so no digit can be taken off by mistake.
        while (!digits.empty() && (std::toupper(digits.back()) == 'U' || std::toupper(digits.back()) == 'L')) {
            (std::toupper(digits.back()) == 'U' ? isUnsigned : isLong) = true;
            digits.pop_back();
        }
        // Covers hexadecimal and octal numbers, which may be unsigned where a decimal one becomes
        // long.
        const bool based = digits.size() > 1 && digits[0] == '0';
        uint64_t value = 0;
        try {
            // Base 0 lets the library choose the base from the prefix, as C does: 0x for
            // hexadecimal and a leading 0 for octal.
            value = std::stoull(digits, nullptr, 0);
        } catch (const std::exception&) {
            throw ParseError{"a bad number '" + digits + "'"};
        }
        // The notation matters for the same number: 40000 becomes a long (4), and 0x9C40 an
        // unsigned (3).
        int code;
        if (isLong) code = isUnsigned || value >= 0x80000000u ? 5 : 4;
        else if (isUnsigned) code = value > 0xFFFF ? 5 : 3;
        else if (value <= 0x7FFF) code = 2;
        else if (based && value <= 0xFFFF) code = 3;
        else code = value <= 0x7FFFFFFF ? 4 : 5;
        auto n = std::make_shared<Node>();
        n->kind = Kind::Constant;
        n->constant = {code, static_cast<uint32_t>(value), true};
        return n;
    }

    NodePtr Character() {
        // Cuts off the quotes. Either one character or a hexadecimal escape must remain; other
        // escapes, such as a newline's, are refused.
        const std::string body = token_.substr(1, token_.size() - 2);
        Next();
        uint32_t value;
        if (body.size() > 2 && body[0] == '\\' && (body[1] == 'x' || body[1] == 'X'))
            value = static_cast<uint32_t>(std::stoul(body.substr(2), nullptr, 16));
        else if (body.size() == 1)
            value = static_cast<unsigned char>(body[0]);
        else
            throw ParseError{"a character constant other than 'c' or '\\xNN'"};
        auto n = std::make_shared<Node>();
        n->kind = Kind::Constant;
        n->constant = {1, value & 0xFF, true};
        return n;
    }

    const Shape& shape_;
    const std::string& text_;
    std::size_t at_ = 0;
    std::string token_;
};

}  // namespace

// Objects not listed in values hold 0, the index objects included. On failure the result is empty
// and the reason goes to problem, unless that is null.
std::optional<LoneCase> LoneCaseOf(const std::string& expression, const std::map<std::string, int64_t>& values,
                                   bool condition, std::string* problem) {
    auto data = std::make_shared<LoneData>();
    auto shape = std::make_shared<Shape>();
    data->shape = shape;
    data->state.assign(shape->cells.size(), 0);
    data->condition = condition;
    data->name = "an expression written by hand";
    const auto refuse = [&](const std::string& why) {
        if (problem) *problem = why;
        return std::nullopt;
    };
    for (const auto& [objectName, value] : values) {
        // A lambda cannot capture a structured binding in C++17, so the name gets a reference of
        // its own for the search below.
        const std::string& name = objectName;
        const auto cell = std::find_if(shape->cells.begin(), shape->cells.end(),
                                       [&](const Cell& c) { return c.name == name; });
        if (cell == shape->cells.end()) return refuse("no object is named '" + name + "'");
        // The arrays have four elements, and an index beyond them would make CellOf name a cell of
        // another object.
        if (!cell->writable && (value < 0 || value > 3)) return refuse("an index holds 0 to 3");
        // A negative number becomes the bit pattern of its type: -1 for an int is stored as
        // 0xFFFF.
        data->state[cell - shape->cells.begin()] = static_cast<uint32_t>(value) & Mask(cell->code);
    }
    try {
        data->tree = Parser(*shape, expression).Parse();
    } catch (const ParseError& error) {
        return refuse(error.why);
    }
    Evaluator evaluator(*shape, data->state);
    const std::string invalid = evaluator.Evaluate(*data->tree).invalid;
    if (!invalid.empty()) return refuse(invalid);
    // The generator avoids such collisions while choosing objects, but text written by hand can
    // contain them, and the evaluator's result would then depend on an order C leaves open.
    if (!ObjectsApart(*shape, *data->tree, data->state)) return refuse("an object is read and written, or written twice");
    LoneCase lone;
    lone.data_ = data;
    return lone;
}

// ---- the whole program ----

class ProgramWriter {
public:
    // The seed fixes both the initial values and the expressions, as one generator serves the two.
    ProgramWriter(uint64_t seed, int expressions)
        : seed_(seed), expressions_(expressions), rng_(seed), shape_(std::make_shared<Shape>()) {}

    RandomProgram Write() {
        RandomProgram program;
        program.seed = seed_;
        program.fileName = "random_" + std::to_string(seed_) + ".c";
        // This vector follows the program as it would run: statement after statement, function
        // after function. The globals carry on from one function into the next, so main must call
        // the functions in the order in which they are made here.
        std::vector<uint32_t> state(shape_->cells.size(), 0);
        for (int cell : CellsOfScope(*shape_, Scope::Global)) state[cell] = InitialValue(cell);

        TextWriter out;
        Preamble(out, *shape_,
                 "Random expressions of seed " + std::to_string(seed_) +
                     ", generated by tests/exec/random_program.cpp: each line of the functions t0, t1 ... is one "
                     "expression with its checks; a failed check sends its number and the value found.");
        std::set<std::string> covered;
        std::vector<std::string> calls;
        // Rounds up: 25 expressions at 10 a function give 34 / 10 = 3 functions, the last one with
        // five.
        const int functions = (expressions_ + kPerFunction - 1) / kPerFunction;
        int made = 0;
        for (int f = 0; f < functions; ++f) {
            const bool xmem = rng_.Chance(50);
            const std::string name = "t" + std::to_string(f);
            FunctionHead(out, *shape_, name, xmem);
            std::vector<int> locals = CellsOfScope(*shape_, Scope::Local);
            // Locals and parameters start afresh in each function, in the model as in the compiled
            // program.
            for (int cell : locals) state[cell] = InitialValue(cell);
            for (int cell : CellsOfScope(*shape_, Scope::Parameter)) state[cell] = InitialValue(cell);
            // The calls are kept for main, which is written last. Their arguments must be taken
            // now, since later statements may change the parameters in the state.
            calls.push_back("\t" + name + "(" + ParameterValues(*shape_, state) + ");");
            out.Line(Stores(*shape_, state, locals));
            for (int k = 0; k < kPerFunction && made < expressions_; ++k, ++made) {
                auto data = std::make_shared<LoneData>();
                data->shape = shape_;
                // A copy from before the expression; the case needs it later to run alone.
                data->state = state;
                data->condition = rng_.Chance(15);
                data->xmem = xmem;
                data->name = program.fileName;
                const int depth = 1 + rng_.Pick(5);
                ExpressionMaker maker(*shape_, rng_, state);
                data->tree = maker.Make(depth);
                // Conditions that are not truth values are turned back into stored results half
                // the time, which raises the share of comparisons and logical operators among the
                // if conditions.
                if (data->condition && !IsTruthNode(*data->tree) && rng_.Chance(50)) data->condition = false;
                if (data->condition && IsTruthNode(*data->tree)) covered.insert("truth value as an if condition");
                Cover(*shape_, *data->tree, nullptr, covered);
                // Must run before the state moves on, because the constants are judged with the
                // values the expression itself saw.
                CoverConstantsBeyondTheirType(*shape_, state, *data->tree, data->condition, covered);
                covered.insert("depth " + std::to_string(DepthOf(*data->tree)));
                const int caseIndex = static_cast<int>(program.cases.size());
                std::vector<uint32_t> after;
                const std::string line =
                    data->Statement(static_cast<int>(program.checks.size()), program.checks, caseIndex, &after);
                // The line numbers are asked for before the statement is written, while NextLine
                // still points to its first line.
                program.cases.push_back({data->Expression(), line, out.NextLine(), out.NextLine() + LineCount(line) - 1,
                                         DepthOf(*data->tree), data->condition});
                out.Line(line);
                // The next expression starts from what this one leaves behind. An error in one
                // statement can therefore cause failures in later ones that read the same objects.
                state = after;
                LoneCase lone;
                lone.data_ = data;
                program.alone.push_back(lone);
            }
            out.Line("}");
        }
        out.Line("");
        out.Line("main()");
        out.Line("{");
        out.Line(PointerSetUp(false));
        // The recorded first values are written here, since the state holds by now what the
        // globals contain after the last function.
        out.Line(Stores(*shape_, globalsAtStart_, CellsOfScope(*shape_, Scope::Global)));
        for (const std::string& call : calls) out.Line(call);
        out.Line("}");
        program.text = out.Text();
        program.covered.assign(covered.begin(), covered.end());
        return program;
    }

private:
    static constexpr int kPerFunction = 10;

    uint32_t InitialValue(int cell) {
        const Cell& c = shape_->cells[cell];
        uint32_t value = c.writable ? static_cast<uint32_t>(InterestingNumber(rng_, c.code)) & Mask(c.code)
                                    : static_cast<uint32_t>(rng_.Pick(4));
        if (c.scope == Scope::Global) {
            // Filled on the first call for a global. Full size keeps it indexed by cell number
            // like a state, so Stores can use it unchanged.
            if (globalsAtStart_.empty()) globalsAtStart_.assign(shape_->cells.size(), 0);
            globalsAtStart_[cell] = value;
        }
        return value;
    }

    uint64_t seed_;
    int expressions_;
    Rng rng_;
    std::shared_ptr<Shape> shape_;
    std::vector<uint32_t> globalsAtStart_;
};

RandomProgram GenerateRandomProgram(uint64_t seed, int expressions) {
    return ProgramWriter(seed, expressions).Write();
}

// The index must be that of an existing case, such as one from CaseOnLine or from a check; it is
// not tested.
std::string RandomProgram::Describe(int caseIndex) const {
    const ProgramCase& c = cases[caseIndex];
    return fileName + ":" + std::to_string(c.line) + " (depth " + std::to_string(c.depth) + "): " +
           (c.condition ? "if (" + c.expression + ")" : c.expression);
}

int RandomProgram::CaseOnLine(int line) const {
    // A wrapped statement covers several lines, and both ends count. Declarations, the helper
    // functions and main belong to no case and give -1.
    for (std::size_t k = 0; k < cases.size(); ++k)
        if (cases[k].line <= line && line <= cases[k].lastLine) return static_cast<int>(k);
    return -1;
}

// Lists what a sufficient number of programs should cover. An entry must match the text that
// Cover, CoverConstantsBeyondTheirType or the program writer inserts, letter for letter; a
// difference would leave it uncovered for good.
std::vector<std::string> AllCoverageEntries() {
    std::vector<std::string> entries;
    for (Operator op : optable::AllOperators())
        for (const char* side : {"left ", "right "})
            for (Form form : AllForms()) entries.push_back(side + std::string(FormName(form)) + " of " + optable::OperatorText(op));
    for (const char* context :
         {"truth value as a ?: condition", "truth value as an && operand", "truth value as an || operand",
          "truth value as a shift count", "truth value as a call argument", "truth value converted to long",
          "truth value as an if condition", "&& result as an operand", "|| result as an operand",
          "constant beyond its type tested for truth", "constant beyond its type as an identity's 0 or 1"})
        entries.push_back(context);
    for (int code = 1; code <= 5; ++code) entries.push_back(std::string("cast to ") + std::string(TypeText(code)));
    // Built for the names of the helper functions alone, so a new helper enters the list by
    // itself.
    Shape shape;
    for (const Helper& helper : shape.helpers) entries.push_back("call of " + helper.name);
    for (Operator op : optable::AllOperators())
        if (optable::HasCompoundForm(op)) entries.push_back("compound " + optable::OperatorText(op) + "=");
    for (Operator op : optable::AllOperators())
        for (const char* side : {"left ", "right "})
            for (int code = 1; code <= 5; ++code)
                entries.push_back(side + std::string(TypeText(code)) + " of " + optable::OperatorText(op));
    for (Form form : ObjectForms()) {
        entries.push_back(std::string("read of ") + FormName(form));
        for (Form write : {Form::Assignment, Form::Compound, Form::PreIncrement, Form::PostIncrement,
                           Form::PreDecrement, Form::PostDecrement})
            entries.push_back(std::string(FormName(write)) + " of " + FormName(form));
    }
    for (char unary : {'-', '~', '!'}) entries.push_back(std::string("unary ") + unary);
    // The depths the program writer asks for. Leaves of depth 0 can occur but are not listed.
    for (int depth = 1; depth <= 5; ++depth) entries.push_back("depth " + std::to_string(depth));
    return entries;
}

}  // namespace randprog
