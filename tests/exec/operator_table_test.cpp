// The operator table (operator_table.h): each pair of operand types gives a
// generated program, which runs on the Z180 model as written (an IX frame)
// and with a frame larger than IX's displacement reaches, and on the Tarvex
// model with an IX frame and with a frame reached from SP. Every case must
// give the dialect's value; a failure names the case.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "exec_harness.h"
#include "operator_table.h"

namespace optable {

// The pair of types names a case of the runs.
void PrintTo(const TypeGroup& group, std::ostream* out) { *out << group.Name(); }

}  // namespace optable

namespace {

using optable::Constant;
using optable::DialectCompoundResult;
using optable::DialectResult;
using optable::DialectValue;
using optable::Operator;
using optable::RunTimeValue;
using optable::Type;

// ---- the reference's rules where the dialect is not standard C ----

struct ReferenceCase {
    const char* what;
    Operator op;
    DialectValue left, right;
    int code;
    uint32_t bits;
};

TEST(OperatorTableReference, FollowsTheDialectWhereItDiffersFromStandardC) {
    const ReferenceCase cases[] = {
        {"an int value becomes an unsigned long without its sign", Operator::Add, RunTimeValue(Type::Int, -1),
         RunTimeValue(Type::UnsignedLong, 0), 5, 0x0000FFFF},
        {"an int constant becomes an unsigned long with its sign", Operator::Add, Constant(Type::Int, -1),
         RunTimeValue(Type::UnsignedLong, 0), 5, 0xFFFFFFFF},
        {"an int value becomes a long with its sign", Operator::Add, RunTimeValue(Type::Int, -1),
         RunTimeValue(Type::Long, 0), 4, 0xFFFFFFFF},
        {"an int shifted by an unsigned shifts in zeros", Operator::ShiftRight, RunTimeValue(Type::Int, -16),
         RunTimeValue(Type::Unsigned, 2), 3, 0x3FFC},
        {"an int shifted by a long is shifted as a long", Operator::ShiftLeft, RunTimeValue(Type::Int, 0x4000),
         RunTimeValue(Type::Long, 2), 4, 0x10000},
        {"char is unsigned", Operator::Less, RunTimeValue(Type::Char, 200), RunTimeValue(Type::Int, 100), 2, 0},
        {"a char sum stays char", Operator::Add, RunTimeValue(Type::Char, 200), RunTimeValue(Type::Char, 100), 1, 44},
        {"a char product is an int", Operator::Multiply, RunTimeValue(Type::Char, 200),
         RunTimeValue(Type::Char, 100), 2, 20000},
        {"two char constants add up to a char of 32 bits", Operator::Add, Constant(Type::Char, 200),
         Constant(Type::Char, 100), 1, 300},
        {"two char constants multiply to an int", Operator::Multiply, Constant(Type::Char, 200),
         Constant(Type::Char, 100), 2, 20000},
        {"an int constant taken as unsigned keeps its sign bits in a fold", Operator::ShiftRight,
         Constant(Type::Int, -16), Constant(Type::Unsigned, 2), 3, 0x3FFFFFFC},
        {"int constants fold without narrowing", Operator::Greater, Constant(Type::Int, 30000),
         Constant(Type::Int, -30000), 2, 1},
        {"a long truth value is tested on all its bits", Operator::LogicalAnd, RunTimeValue(Type::Long, 0x10000),
         RunTimeValue(Type::Char, 1), 2, 1},
    };
    for (const ReferenceCase& c : cases) {
        const DialectValue result = DialectResult(c.op, c.left, c.right);
        EXPECT_EQ(result.code, c.code) << c.what;
        EXPECT_EQ(result.bits, c.bits) << c.what;
    }
    // A compound assignment stores the result in the left operand's type.
    const DialectValue stored = DialectCompoundResult(Operator::Divide, Type::Int, RunTimeValue(Type::Int, -1000),
                                                      RunTimeValue(Type::UnsignedLong, 7));
    EXPECT_EQ(stored.code, 2);
    EXPECT_EQ(stored.bits, (64536u / 7) & 0xFFFF);
}

// ---- the runs ----

enum class TableRun { Z180IxFrame, Z180LargeFrame, TarvexIxFrame, TarvexSpFrame };

ExecCpu CpuOf(TableRun variant) {
    return variant == TableRun::Z180IxFrame || variant == TableRun::Z180LargeFrame ? ExecCpu::Z180 : ExecCpu::Tarvex;
}

ExecFrame FrameOf(TableRun variant) {
    switch (variant) {
        case TableRun::Z180LargeFrame: return ExecFrame::Large;
        case TableRun::TarvexSpFrame: return ExecFrame::StackPointer;
        default: return ExecFrame::AsWritten;
    }
}

const char* RunName(TableRun variant) {
    switch (variant) {
        case TableRun::Z180IxFrame: return "Z180IxFrame";
        case TableRun::Z180LargeFrame: return "Z180LargeFrame";
        case TableRun::TarvexIxFrame: return "TarvexIxFrame";
        default: return "TarvexSpFrame";
    }
}

// Each run keeps the text it compiled under the build folder, to be read or
// compiled by hand when a case fails.
void Keep(const optable::OperatorTableProgram& program, TableRun variant, const std::string& text) {
    const std::filesystem::path folder = std::filesystem::path(VLW_BINARY_DIR) / "operator_table";
    std::filesystem::create_directories(folder);
    const std::string stem = std::filesystem::path(program.fileName).stem().string();
    std::ofstream(folder / (stem + "_" + RunName(variant) + ".c"), std::ios::binary) << text;
}

// Diagnostics on a case's line name the case; the trivial precision
// warning of a narrowing compound assignment is the dialect's own.
std::vector<std::string> UnexpectedDiagnostics(const optable::OperatorTableProgram& program, const std::string& text) {
    std::vector<std::string> found;
    std::istringstream lines(text);
    const std::string prefix = program.fileName + ":";
    for (std::string line; std::getline(lines, line);) {
        if (line.find("warning") == std::string::npos && line.find("error") == std::string::npos) continue;
        const auto at = line.find(prefix);
        const int lineNumber = at == std::string::npos ? 0 : std::atoi(line.c_str() + at + prefix.size());
        const optable::TableCase* tableCase = program.CaseOnLine(lineNumber);
        if (tableCase && tableCase->compound && line.find(": 807:") != std::string::npos) continue;
        found.push_back(line + (tableCase ? "\n    case: " + program.Describe(*tableCase) : std::string()));
    }
    return found;
}

// Where each case's code begins.
struct CaseStarts {
    std::set<uint32_t> addresses;
    std::map<uint32_t, int> caseAt;
};

CaseStarts CaseStartsOf(const optable::OperatorTableProgram& program, const CompiledProgram& compiled) {
    // The first statement of each line of the program's own file.
    std::map<int, StatementAddress> firstOnLine;
    for (const StatementAddress& statement : compiled.statements) {
        if (statement.file != compiled.name) continue;
        const auto [found, added] = firstOnLine.emplace(statement.line, statement);
        if (!added && statement.column < found->second.column) found->second = statement;
    }
    CaseStarts starts;
    for (std::size_t index = 0; index < program.cases.size(); ++index) {
        const auto statement = firstOnLine.find(program.cases[index].line);
        if (statement == firstOnLine.end()) continue;
        starts.addresses.insert(statement->second.address);
        starts.caseAt[statement->second.address] = static_cast<int>(index);
    }
    return starts;
}

bool SameFunction(const optable::TableCase& a, const optable::TableCase& b) {
    return a.op == b.op && a.compound == b.compound;
}

// Every case of a function begins with the stack pointer where the one
// before began: a case that leaves it moved is named (its values may still
// be right, its frame reached through IX). Answers the last case started.
int CheckStackAtEachCase(const optable::OperatorTableProgram& program, const CaseStarts& starts, const ExecRun& run) {
    int previous = -1;
    uint16_t previousSp = 0;
    for (const auto& [address, sp] : run.watchedStack) {
        const int current = starts.caseAt.at(address);
        if (current == previous) continue;  // an interrupt returned to the case's start
        if (previous >= 0 && SameFunction(program.cases[previous], program.cases[current]) && sp != previousSp)
            ADD_FAILURE() << program.Describe(program.cases[previous]) << " leaves the stack pointer moved by "
                          << static_cast<int16_t>(previousSp - sp) << " bytes";
        previous = current;
        previousSp = sp;
    }
    return previous;
}

// Each failed check sends its slot, then the low and the high word of the
// value it found.
void ReportFailedSlots(const optable::OperatorTableProgram& program, const ExecRun& run) {
    ASSERT_EQ(run.records.size() % 3, 0u) << run.Describe();
    for (std::size_t at = 0; at < run.records.size(); at += 3) {
        const std::size_t slotNumber = run.records[at];
        ASSERT_LT(slotNumber, program.slots.size()) << run.Describe();
        const optable::TableSlot& slot = program.slots[slotNumber];
        const uint32_t bits = static_cast<uint32_t>(run.records[at + 1] | run.records[at + 2] << 16);
        ADD_FAILURE() << program.Describe(program.cases[slot.caseIndex])
                      << (slot.object.empty() ? std::string() : ": " + slot.object + " afterwards") << " is "
                      << optable::ValueText({slot.expected.code, bits, false}) << ", expected "
                      << optable::ValueText(slot.expected);
    }
}

class OperatorTable : public testing::TestWithParam<optable::TypeGroup> {
protected:
    void RunOn(TableRun variant) {
        const optable::OperatorTableProgram program = optable::GenerateOperatorTable(GetParam());
        std::map<std::string, int> leftOut;
        for (const auto& [tableCase, reason] : program.leftOut) ++leftOut[reason];
        for (const auto& [reason, count] : leftOut) std::cout << count << " cases left out: " << reason << "\n";
        ExecHarness harness(CpuOf(variant));
        const std::string text = ExecFrameVariant(program.text, FrameOf(variant));
        Keep(program, variant, text);
        const CompiledProgram compiled = harness.CompileText(program.fileName, text);
        for (const std::string& diagnostic : UnexpectedDiagnostics(program, compiled.diagnostics))
            ADD_FAILURE() << diagnostic;
        const CaseStarts starts = CaseStartsOf(program, compiled);
        const ExecRun run = harness.Run(compiled, ExecHarness::kDefaultStepLimit, starts.addresses);
        const int lastStarted = CheckStackAtEachCase(program, starts, run);
        EXPECT_TRUE(run.Passed()) << run.Describe() << (lastStarted >= 0 ? "\n  the last case started: " : "")
                                  << (lastStarted >= 0 ? program.Describe(program.cases[lastStarted]) : "");
        ReportFailedSlots(program, run);
    }

};

// A suite for each processor and frame and each left operand type: where
// one test entry runs a whole suite (the sanitizer builds), they run side by
// side.
class OperatorTableZ180IxFrame : public OperatorTable {};
class OperatorTableZ180LargeFrame : public OperatorTable {};
class OperatorTableTarvexIxFrame : public OperatorTable {};
class OperatorTableTarvexSpFrame : public OperatorTable {};

TEST_P(OperatorTableZ180IxFrame, EveryCaseGivesTheDialectsValue) { RunOn(TableRun::Z180IxFrame); }
TEST_P(OperatorTableZ180LargeFrame, EveryCaseGivesTheDialectsValue) { RunOn(TableRun::Z180LargeFrame); }
TEST_P(OperatorTableTarvexIxFrame, EveryCaseGivesTheDialectsValue) { RunOn(TableRun::TarvexIxFrame); }
TEST_P(OperatorTableTarvexSpFrame, EveryCaseGivesTheDialectsValue) { RunOn(TableRun::TarvexSpFrame); }

std::string GroupName(const testing::TestParamInfo<optable::TypeGroup>& info) { return info.param.Name(); }

// The six pairs with one type on the left.
auto LeftType(Type left) {
    std::vector<optable::TypeGroup> groups;
    for (Type right : optable::AllTypes()) groups.push_back({left, right});
    return testing::ValuesIn(groups);
}

#define OPERATOR_TABLE_BY_LEFT_TYPE(Fixture)                                                  \
    INSTANTIATE_TEST_SUITE_P(CharLeft, Fixture, LeftType(Type::Char), GroupName);             \
    INSTANTIATE_TEST_SUITE_P(UcharLeft, Fixture, LeftType(Type::UnsignedChar), GroupName);    \
    INSTANTIATE_TEST_SUITE_P(IntLeft, Fixture, LeftType(Type::Int), GroupName);               \
    INSTANTIATE_TEST_SUITE_P(UintLeft, Fixture, LeftType(Type::Unsigned), GroupName);         \
    INSTANTIATE_TEST_SUITE_P(LongLeft, Fixture, LeftType(Type::Long), GroupName);             \
    INSTANTIATE_TEST_SUITE_P(UlongLeft, Fixture, LeftType(Type::UnsignedLong), GroupName)

OPERATOR_TABLE_BY_LEFT_TYPE(OperatorTableZ180IxFrame);
OPERATOR_TABLE_BY_LEFT_TYPE(OperatorTableZ180LargeFrame);
OPERATOR_TABLE_BY_LEFT_TYPE(OperatorTableTarvexIxFrame);
OPERATOR_TABLE_BY_LEFT_TYPE(OperatorTableTarvexSpFrame);

}  // namespace
