// Random programs: from a seed, a self-checking C program of random
// expressions over unsigned char, int, unsigned, long and unsigned long.
// Operands come in every form (a constant, a global, locals near the frame
// base and beyond IX's displacement, a parameter, *p, p->m, s.m, a[k], a[i],
// a call returning each type, ++ and -- before and after, = and the ten
// compound assignments used as values, ?:, casts, unary - ~ !), nested one to
// five deep, and truth values turn up in every context (a ?: condition, the
// operands and results of && and ||, a shift count, a call argument, a
// comparison converted to long).
//
// Each expected value comes from the evaluator here, which knows the values
// every object holds and applies the dialect's rules in C++ with fixed-width
// types (the binary operators through optable::DialectResult, the operator
// table's reference). A program never reads and modifies one object in one
// expression, never modifies one twice, keeps divisors and shift counts in
// range and overflows a signed type only through a conversion.
//
// Each expression is one line of the program: its value and every object it
// writes (or, where && || ?: pass over the write, leaves alone) are checked,
// and a failed check sends its number and the value found. An expression can
// also be written alone, as a small program with the values it reads set up
// first, and made smaller step by step while it still fails.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "operator_table.h"

namespace randprog {

struct Shape;     // the declarations every program of a seed shares
struct LoneData;  // an expression alone, with the values it starts from

// One expression statement of a program.
struct ProgramCase {
    std::string expression;  // the expression's C text
    std::string statement;   // the whole line: the statement and its checks
    int line = 0;            // its first line in the program
    int lastLine = 0;        // and its last: a long statement is written on several
    int depth = 0;           // how deeply its operators nest
    bool condition = false;  // tested as an if condition rather than stored
};

// A check of a case: its value ("" for the object) or an object it writes.
struct ProgramCheck {
    int caseIndex = 0;
    std::string object;
    optable::DialectValue expected;
};

// A case written as a program of its own: the declarations of the whole
// program, the values the expression reads set first, the expression and
// its checks.
class LoneCase {
public:
    std::string ProgramText() const;
    std::string Expression() const;
    // The expected values, as "ri == 0x0058 (88); gc1 == 0x2C (44)".
    std::string Expectations() const;
    int Size() const;  // the number of operators and operands
    // The case as a line of ProgramText(), and its checks by number.
    ProgramCase Case() const;
    std::vector<ProgramCheck> Checks() const;
    // Smaller variants of the expression: an operator replaced by one of
    // its operands, a part replaced by a global or a constant holding its
    // value, an operand form replaced by a plain global. Each is a valid
    // case of its own, its values computed afresh.
    std::vector<LoneCase> Simpler() const;

private:
    friend class ProgramWriter;
    friend struct LoneData;
    friend std::optional<LoneCase> LoneCaseOf(const std::string&, const std::map<std::string, int64_t>&, bool,
                                              std::string*);
    std::shared_ptr<const LoneData> data_;
};

struct RandomProgram {
    uint64_t seed = 0;
    std::string fileName;  // "random_7.c"
    std::string text;
    std::vector<ProgramCase> cases;
    std::vector<ProgramCheck> checks;  // by check number, as the program reports them
    std::vector<LoneCase> alone;       // by case
    // What the expressions contain: the operand forms and types met on each
    // side of each binary operator ("left a[i] of <<", "right long of &&"),
    // the contexts truth values were met in ("truth value as a shift
    // count"), the unary operators, casts, calls and assignments.
    std::vector<std::string> covered;

    // "random_7.c:41 (depth 3): ri = (gi0 + *qi) << (nc1 < 4)".
    std::string Describe(int caseIndex) const;
    // The case on a line of the program, or -1.
    int CaseOnLine(int line) const;
};

// The program of a seed with the given number of expressions.
RandomProgram GenerateRandomProgram(uint64_t seed, int expressions);

// A case written by hand over the objects and functions of the random
// programs (gi0, nl1, fu0, vg, *pgi, psl->mi, gs.mu, gai[2], lag[idn], fni(x),
// f2l(a, b)), with the values of the objects it reads (any other holds 0),
// checked as a value or as an if condition: the evaluator gives its expected
// values, and it can be run and made smaller like a generated one. Nothing
// when the text is no such expression or its behaviour is undefined;
// `problem` then says why.
std::optional<LoneCase> LoneCaseOf(const std::string& expression, const std::map<std::string, int64_t>& values,
                                   bool condition, std::string* problem = nullptr);

// Every entry RandomProgram::covered can hold.
std::vector<std::string> AllCoverageEntries();

}  // namespace randprog
