/*
 * Compiles a program in a mode's variant, runs it on a processor model and turns the outcome into
 * a Failure that names the first wrong expression. RunProgram does the work: it traces compiler
 * errors to cases by line, failed checks by the number the program sends, and an early end by the
 * last case start reached. Whole programs and lone cases both go through it, and Reduce repeats it
 * on ever simpler variants of one case. The mode only changes the text there, so the caller must
 * pass a harness made for CpuOf(mode).
 */
#include "random_program_runner.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

namespace randprog {

namespace {

// Both IX-frame modes take the default and compile the text as written; they differ only in the
// processor.
ExecFrame FrameOf(Mode mode) {
    switch (mode) {
        case Mode::Z180LargeFrame: return ExecFrame::Large;
        case Mode::TarvexSpFrame: return ExecFrame::StackPointer;
        default: return ExecFrame::AsWritten;
    }
}

// "error random_7.c:41:12: 6940: Internal error ..." : the line and the
// message number of each error on the program's own file.
struct CompileError {
    int line = 0;
    std::string number;
    std::string text;
};

// Keeps the order of the diagnostics, which decides the case RunProgram names first. Lines without
// the prefix, such as messages on other files, are dropped.
std::vector<CompileError> ErrorsOf(const std::string& diagnostics, const std::string& fileName) {
    std::vector<CompileError> errors;
    std::istringstream lines(diagnostics);
    const std::string prefix = "error " + fileName + ":";
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find(prefix);
        if (at == std::string::npos) continue;
        CompileError error;
        error.text = line;
        // atoi stops at the colon, so "41:12: 6940: ..." gives 41.
        error.line = std::atoi(line.c_str() + at + prefix.size());
        // The message number follows the line and column.
        std::size_t colon = line.find(':', at + prefix.size());
        // The first colon found ends the line and this one ends the column; the number is what
        // stands between it and the next colon. When either is missing the number stays empty and
        // the error is still kept.
        colon = colon == std::string::npos ? colon : line.find(':', colon + 1);
        if (colon != std::string::npos) {
            std::size_t from = line.find_first_not_of(' ', colon + 1);
            std::size_t to = line.find(':', from);
            if (from != std::string::npos && to != std::string::npos) error.number = line.substr(from, to - from);
        }
        errors.push_back(error);
    }
    return errors;
}

// Where each case's code begins, to name the last one started when a run
// ends early.
std::map<uint32_t, int> CaseStarts(const std::vector<ProgramCase>& cases, const CompiledProgram& compiled) {
    // A line holds a case's statement and its checks, so several statements can share it; the one
    // with the lowest column is where the case begins.
    std::map<int, StatementAddress> firstOnLine;
    for (const StatementAddress& statement : compiled.statements) {
        if (statement.file != compiled.name) continue;
        const auto [found, added] = firstOnLine.emplace(statement.line, statement);
        if (!added && statement.column < found->second.column) found->second = statement;
    }
    std::map<uint32_t, int> starts;
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const auto statement = firstOnLine.find(cases[index].line);
        // A case with no statement on its first line gets no entry, so an early end inside it is
        // put down to the last case before it that has one.
        if (statement != firstOnLine.end()) starts[statement->second.address] = static_cast<int>(index);
    }
    return starts;
}

std::string CheckName(const ProgramCheck& check, const ProgramCase& c) {
    if (!check.object.empty()) return check.object + " afterwards";
    return c.condition ? "the branch taken (1 true, 2 false)" : "the value";
}

}  // namespace

const std::vector<Mode>& AllModes() {
    static const std::vector<Mode> modes = {Mode::Z180IxFrame, Mode::Z180LargeFrame, Mode::TarvexIxFrame,
                                            Mode::TarvexSpFrame};
    return modes;
}

const char* ModeName(Mode mode) {
    switch (mode) {
        case Mode::Z180IxFrame: return "Z180IxFrame";
        case Mode::Z180LargeFrame: return "Z180LargeFrame";
        case Mode::TarvexIxFrame: return "TarvexIxFrame";
        default: return "TarvexSpFrame";
    }
}

ExecCpu CpuOf(Mode mode) {
    return mode == Mode::Z180IxFrame || mode == Mode::Z180LargeFrame ? ExecCpu::Z180 : ExecCpu::Tarvex;
}

std::string ModeText(Mode mode, const std::string& text) { return ExecFrameVariant(text, FrameOf(mode)); }

std::string Failure::KindName() const {
    switch (kind) {
        case Kind::None: return "passed";
        case Kind::WrongValue: return "wrong value";
        case Kind::Refused: return "refused";
        default: return "run ended";
    }
}

Failure RunProgram(ExecHarness& harness, Mode mode, const std::string& fileName, const std::string& text,
                   const std::vector<ProgramCase>& cases, const std::vector<ProgramCheck>& checks) {
    Failure failure;
    const auto caseOnLine = [&](int line) {
        for (std::size_t k = 0; k < cases.size(); ++k)
            if (cases[k].line <= line && line <= cases[k].lastLine) return static_cast<int>(k);
        return -1;
    };
    const CompiledProgram compiled = harness.CompileText(fileName, ModeText(mode, text));
    if (!compiled.compiled) {
        failure.kind = Failure::Kind::Refused;
        const std::vector<CompileError> errors = ErrorsOf(compiled.diagnostics, fileName);
        failure.detail = compiled.diagnostics;
        // The first error on a case's line names the case.
        for (const CompileError& error : errors) {
            const int index = caseOnLine(error.line);
            if (index < 0) continue;
            if (failure.caseIndex < 0) {
                failure.caseIndex = index;
                failure.message = error.number;
                failure.detail = error.text;
            }
            const bool seen = std::any_of(failure.all.begin(), failure.all.end(),
                                          [&](const Failure::Wrong& w) { return w.caseIndex == index; });
            if (!seen) failure.all.push_back({index, error.number, error.text});
        }
        // With no error on a case's line, the first error on the file still supplies the message
        // number, which SameKindAs needs to tell refusals apart; caseIndex stays -1 and the list
        // of wrong expressions stays empty.
        if (failure.caseIndex < 0 && !errors.empty()) {
            failure.message = errors.front().number;
            failure.detail = errors.front().text;
        }
        return failure;
    }
    const std::map<uint32_t, int> starts = CaseStarts(cases, compiled);
    std::set<uint32_t> watched;
    for (const auto& [address, index] : starts) watched.insert(address);
    const ExecRun run = harness.Run(compiled, ExecHarness::kDefaultStepLimit, watched);
    // A failed check sends its number, then the low and the high word of the
    // value it found; the first one names the first wrong expression.
    if (run.records.size() >= 3) {
        // Failed checks take precedence over how the run ended, because they name an expression.
        failure.kind = Failure::Kind::WrongValue;
        // Steps through whole groups of three and ignores an incomplete one at the end. Records 5,
        // 0x0058, 0x0001 mean that check 5 found 0x00010058.
        for (std::size_t at = 0; at + 2 < run.records.size(); at += 3) {
            const std::size_t number = run.records[at];
            if (number >= checks.size()) {
                failure.all.push_back(
                    {-1, "", "a check numbered " + std::to_string(number) + " failed, which the program does not have"});
                // After an unknown number the grouping can't be relied on, so the remaining
                // records are not read.
                break;
            }
            const ProgramCheck& check = checks[number];
            const uint32_t bits = static_cast<uint32_t>(run.records[at + 1] | run.records[at + 2] << 16);
            // The bits found are shown in the type of the expected value, so that the two read
            // alike.
            const std::string detail = CheckName(check, cases[check.caseIndex]) + " is " +
                                       optable::ValueText({check.expected.code, bits, false}) + ", expected " +
                                       optable::ValueText(check.expected);
            // Only the first failed check of each case is listed.
            const bool seen = std::any_of(failure.all.begin(), failure.all.end(),
                                          [&](const Failure::Wrong& w) { return w.caseIndex == check.caseIndex; });
            if (!seen) failure.all.push_back({check.caseIndex, "", detail});
        }
        // The list can't be empty here: at least one group was read, and the first one always adds
        // an entry.
        failure.caseIndex = failure.all.front().caseIndex;
        failure.detail = failure.all.front().detail;
        if (!run.Passed()) failure.detail += "; then " + run.Describe();
        return failure;
    }
    if (!run.Passed()) {
        failure.kind = Failure::Kind::RunEnded;
        failure.detail = run.Describe();
        // The lookup can't miss as long as the harness reports only addresses from the watched
        // set, which holds exactly the keys of starts. If the run ended before any case began,
        // caseIndex stays -1.
        if (!run.watchedStack.empty()) failure.caseIndex = starts.at(run.watchedStack.back().first);
        failure.all.push_back({failure.caseIndex, "", failure.detail});
    }
    return failure;
}

Failure RunRandomProgram(ExecHarness& harness, Mode mode, const RandomProgram& program) {
    return RunProgram(harness, mode, program.fileName, program.text, program.cases, program.checks);
}

Failure RunLoneCase(ExecHarness& harness, Mode mode, const LoneCase& lone) {
    // The list holds a single case, so a failure here has caseIndex 0 or -1, whatever index the
    // case had in its own program.
    return RunProgram(harness, mode, "alone.c", lone.ProgramText(), {lone.Case()}, lone.Checks());
}

// Greedy: takes the first variant that fails the same way and starts again from its own variants,
// until none does or the tries run out. The result is the case itself when no variant qualifies.
LoneCase Reduce(ExecHarness& harness, Mode mode, const LoneCase& lone, const Failure& failure, int tries) {
    LoneCase current = lone;
    bool smaller = true;
    while (smaller && tries > 0) {
        smaller = false;
        for (const LoneCase& candidate : current.Simpler()) {
            // Variants passed over for their size use up a try as well. Variants of equal size are
            // accepted, so the size alone need not shrink and this count is what guarantees an
            // end.
            if (tries-- <= 0) break;
            if (candidate.Size() > current.Size()) continue;
            const Failure result = RunLoneCase(harness, mode, candidate);
            // Without the comparison, a case refused with 6940 could shrink into one refused for
            // another reason. Wrong values carry no message number, so any wrong value matches
            // another.
            if (result.Failed() && result.SameKindAs(failure)) {
                current = candidate;
                smaller = true;
                // The remaining variants were made from the previous case, so the list has to be
                // built afresh.
                break;
            }
        }
    }
    return current;
}

}  // namespace randprog
