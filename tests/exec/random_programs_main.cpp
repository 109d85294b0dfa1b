// random_programs: generates the random programs of a range of seeds and
// runs each on the Z180 and Tarvex models in every frame, several at once.
//
//   random_programs [--seeds 1-2000[,2500,...]] [--exprs 40] [--modes all|Z180IxFrame,...]
//                   [--jobs 8] [--out DIR] [--reduce] [--known PATTERN] [--all] [--tries 150]
//   random_programs --expr 'EXPRESSION' [--set gc0=200,gl1=-5] [--condition] [--modes ...] [--out DIR] [--reduce]
//   random_programs --program FILE.c [--modes ...]
//
// A failing program names its first wrong expression and the mode; the
// program (as compiled in that mode) and that expression alone are written to
// DIR, with --reduce also the smallest variant of it that still fails the
// same way, which then runs in every mode (--known PATTERN: not a failure
// whose message matches, a family already known). With --all every wrong expression
// of a program is looked at, not only the first. DIR/failures.tsv lists the
// wrong expressions, one a line with the modes it failed in; the summary
// gives the programs, expressions and failures of each mode. The exit status
// is 1 when a program failed, 2 for a wrong command.
//
// With --expr, an expression written by hand over the random programs'
// objects and functions (random_program.h, LoneCaseOf) runs alone in each
// mode, with the values --set gives (the other objects hold 0): the program
// and its expected values are written, and each mode's result. With
// --program, a program written before (a reduced one, say) runs in each mode.
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "random_program_runner.h"

namespace {

namespace fs = std::filesystem;
using randprog::Failure;
using randprog::Mode;

// Tabs and line ends out of a field of the failure list.
std::string Field(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return text;
}

struct Options {
    std::vector<uint64_t> seeds;
    int expressions = 40;
    std::vector<Mode> modes = randprog::AllModes();
    int jobs = 4;
    std::string out = "random_programs";
    bool reduce = false;
    bool all = false;
    std::string known;  // --known: failures whose detail matches are not reduced
    int tries = 150;
    std::string program;     // --program
    std::string expression;  // --expr
    std::map<std::string, int64_t> values;
    bool condition = false;
};

bool ParseValues(const std::string& text, std::map<std::string, int64_t>& values) {
    std::istringstream parts(text);
    for (std::string part; std::getline(parts, part, ',');) {
        const auto equals = part.find('=');
        if (equals == std::string::npos) return false;
        try {
            values[part.substr(0, equals)] = std::stoll(part.substr(equals + 1), nullptr, 0);
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;
}

// A program written before (one this runner wrote, as it was compiled:
// its #useix line is taken out or a large frame added for the modes that
// need them), in each mode: whether it passes.
int RunFile(const Options& options) {
    std::ifstream in(options.program, std::ios::binary);
    if (!in) {
        std::cerr << "random_programs: cannot read " << options.program << "\n";
        return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    bool failed = false;
    for (Mode mode : options.modes) {
        ExecHarness harness(randprog::CpuOf(mode));
        const Failure failure = randprog::RunProgram(harness, mode, fs::path(options.program).filename().string(),
                                                     text.str(), {}, {});
        std::cout << randprog::ModeName(mode) << ": " << failure.KindName()
                  << (failure.message.empty() ? "" : " " + failure.message)
                  << (failure.kind == Failure::Kind::WrongValue ? "" : failure.Failed() ? ": " + Field(failure.detail) : "")
                  << "\n";
        failed = failed || failure.Failed();
    }
    return failed ? 1 : 0;
}

// One expression written by hand, alone in each mode.
int RunExpression(const Options& options) {
    std::string problem;
    const auto lone = randprog::LoneCaseOf(options.expression, options.values, options.condition, &problem);
    if (!lone) {
        std::cerr << "random_programs: " << problem << "\n";
        return 2;
    }
    fs::create_directories(options.out);
    const fs::path path = fs::path(options.out) / "expression.c";
    std::ofstream(path) << lone->ProgramText();
    std::cout << lone->Expression() << "\nexpected: " << lone->Expectations() << "\nprogram: " << path.string()
              << "\n";
    bool failed = false;
    for (Mode mode : options.modes) {
        ExecHarness harness(randprog::CpuOf(mode));
        const Failure failure = randprog::RunLoneCase(harness, mode, *lone);
        std::cout << randprog::ModeName(mode) << ": " << failure.KindName()
                  << (failure.message.empty() ? "" : " " + failure.message)
                  << (failure.Failed() ? ": " + failure.detail : "") << "\n";
        if (failure.Failed() && options.reduce) {
            const randprog::LoneCase small = randprog::Reduce(harness, mode, *lone, failure, options.tries);
            std::cout << "  reduced: " << small.Expression() << " (" << small.Expectations()
                      << "; got: " << randprog::RunLoneCase(harness, mode, small).detail << ")\n";
            std::ofstream(fs::path(options.out) / (std::string("expression_") + randprog::ModeName(mode) +
                                                   "_reduced.c"))
                << small.ProgramText();
        }
        failed = failed || failure.Failed();
    }
    return failed ? 1 : 0;
}

bool ParseSeeds(const std::string& text, std::vector<uint64_t>& seeds) {
    std::istringstream parts(text);
    for (std::string part; std::getline(parts, part, ',');) {
        const auto dash = part.find('-');
        try {
            const uint64_t first = std::stoull(part.substr(0, dash));
            const uint64_t last = dash == std::string::npos ? first : std::stoull(part.substr(dash + 1));
            if (last < first) return false;
            for (uint64_t seed = first; seed <= last; ++seed) seeds.push_back(seed);
        } catch (const std::exception&) {
            return false;
        }
    }
    return !seeds.empty();
}

bool ParseModes(const std::string& text, std::vector<Mode>& modes) {
    if (text == "all") {
        modes = randprog::AllModes();
        return true;
    }
    modes.clear();
    std::istringstream parts(text);
    for (std::string part; std::getline(parts, part, ',');) {
        bool found = false;
        for (Mode mode : randprog::AllModes())
            if (part == randprog::ModeName(mode)) modes.push_back(mode), found = true;
        if (!found) return false;
    }
    return !modes.empty();
}

int Usage(const std::string& problem) {
    std::cerr << "random_programs: " << problem << "\n"
              << "usage: random_programs [--seeds 1-2000[,N...]] [--exprs 40] [--modes all|Z180IxFrame,"
                 "Z180LargeFrame,TarvexIxFrame,TarvexSpFrame] [--jobs N] [--out DIR] [--reduce] [--known PATTERN] [--all] [--tries N]\n"
                 "       random_programs --expr EXPRESSION [--set NAME=VALUE,...] [--condition] [--modes ...] "
                 "[--out DIR] [--reduce]\n"
                 "       random_programs --program FILE.c [--modes ...]\n";
    return 2;
}

struct Totals {
    long programs = 0, expressions = 0, failed = 0, wrong = 0, refused = 0, ended = 0;
};

class Run {
public:
    explicit Run(const Options& options) : options_(options) {}

    int Go() {
        fs::create_directories(options_.out);
        list_.open(fs::path(options_.out) / "failures.tsv");
        list_ << "seed\tline\tmodes\tkind\tmessage\texpression\tdetail\talone\treduced\treduced result\t"
                 "reduced fails in\n";
        std::vector<std::thread> workers;
        for (int k = 0; k < options_.jobs; ++k) workers.emplace_back([this] { Work(); });
        for (std::thread& worker : workers) worker.join();
        bool failed = false;
        std::cout << "\nmode            programs  expressions  failed  wrong value  refused  run ended\n";
        for (Mode mode : options_.modes) {
            const Totals& t = totals_[mode];
            char line[160];
            std::snprintf(line, sizeof line, "%-15s %8ld %12ld %7ld %12ld %8ld %10ld\n", randprog::ModeName(mode),
                          t.programs, t.expressions, t.failed, t.wrong, t.refused, t.ended);
            std::cout << line;
            failed = failed || t.failed > 0;
        }
        std::cout << "failures listed in " << (fs::path(options_.out) / "failures.tsv").string() << "\n";
        return failed ? 1 : 0;
    }

private:
    void Work() {
        for (std::size_t next = next_++; next < options_.seeds.size(); next = next_++) {
            const uint64_t seed = options_.seeds[next];
            const randprog::RandomProgram program = randprog::GenerateRandomProgram(seed, options_.expressions);
            std::vector<std::pair<Mode, Failure>> results;
            for (Mode mode : options_.modes) {
                ExecHarness harness(randprog::CpuOf(mode));
                results.emplace_back(mode, randprog::RunRandomProgram(harness, mode, program));
                Count(program, mode, results.back().second);
            }
            Examine(program, results);
        }
    }

    void Count(const randprog::RandomProgram& program, Mode mode, const Failure& failure) {
        std::lock_guard<std::mutex> lock(mutex_);
        Totals& t = totals_[mode];
        ++t.programs;
        t.expressions += static_cast<long>(program.cases.size());
        if (!failure.Failed()) return;
        ++t.failed;
        if (failure.kind == Failure::Kind::WrongValue) ++t.wrong;
        if (failure.kind == Failure::Kind::Refused) ++t.refused;
        if (failure.kind == Failure::Kind::RunEnded) ++t.ended;
        const std::string where =
            failure.caseIndex >= 0 ? program.Describe(failure.caseIndex) : program.fileName + " (no expression named)";
        std::cout << "seed " << program.seed << " " << randprog::ModeName(mode) << ": " << failure.KindName()
                  << (failure.message.empty() ? "" : " " + failure.message) << ": " << where << ": "
                  << Field(failure.detail) << std::endl;
        std::ofstream(fs::path(options_.out) / ("random_" + std::to_string(program.seed) + "_" +
                                               randprog::ModeName(mode) + ".c"))
            << randprog::ModeText(mode, program.text);
    }

    // Each wrong expression of a program (the first of each mode, or with
    // --all every one), once for all the modes it failed in: written alone,
    // run alone in the first of them, made smaller with --reduce, and the
    // smaller one run in the others.
    void Examine(const randprog::RandomProgram& program, const std::vector<std::pair<Mode, Failure>>& results) {
        struct Seen {
            std::vector<Mode> modes;
            Failure::Kind kind;
            Failure::Wrong wrong;
        };
        std::vector<int> order;
        std::map<int, Seen> cases;
        for (const auto& [mode, failure] : results) {
            for (const Failure::Wrong& wrong : failure.all) {
                if (wrong.caseIndex < 0) continue;
                auto [found, added] = cases.emplace(wrong.caseIndex, Seen{{}, failure.kind, wrong});
                if (added) order.push_back(wrong.caseIndex);
                found->second.modes.push_back(mode);
                if (!options_.all) break;
            }
        }
        for (int caseIndex : order) {
            const Seen& seen = cases[caseIndex];
            const Mode first = seen.modes.front();
            Failure expected;
            expected.kind = seen.kind;
            expected.message = seen.wrong.message;
            const randprog::LoneCase& lone = program.alone[caseIndex];
            const std::string stem = "random_" + std::to_string(program.seed) + "_line" +
                                     std::to_string(program.cases[caseIndex].line);
            std::ofstream(fs::path(options_.out) / (stem + "_alone.c")) << lone.ProgramText();
            ExecHarness harness(randprog::CpuOf(first));
            const Failure single = randprog::RunLoneCase(harness, first, lone);
            const std::string alone = single.Failed() ? (single.SameKindAs(expected) ? "fails alike" : "fails otherwise")
                                                      : "passes";
            std::string reduced = "-", reducedResult = "-", reducedModes = "-";
            const bool known = !options_.known.empty() && std::regex_search(seen.wrong.detail, std::regex(options_.known));
            if (options_.reduce && !known && single.SameKindAs(expected)) {
                const randprog::LoneCase small = randprog::Reduce(harness, first, lone, single, options_.tries);
                std::ofstream(fs::path(options_.out) / (stem + "_reduced.c")) << small.ProgramText();
                reduced = small.Expression();
                reducedResult = small.Expectations() + "; got in " + randprog::ModeName(first) + ": " +
                                randprog::RunLoneCase(harness, first, small).detail;
                reducedModes.clear();
                for (Mode mode : options_.modes) {
                    ExecHarness other(randprog::CpuOf(mode));
                    if (randprog::RunLoneCase(other, mode, small).Failed())
                        reducedModes += (reducedModes.empty() ? "" : ",") + std::string(randprog::ModeName(mode));
                }
            }
            std::string modes;
            for (Mode mode : seen.modes) modes += (modes.empty() ? "" : ",") + std::string(randprog::ModeName(mode));
            std::lock_guard<std::mutex> lock(mutex_);
            std::cout << "  " << program.Describe(caseIndex) << " (" << modes << "): alone " << alone
                      << (reduced == "-" ? "" : "; reduced: " + reduced + " (" + reducedResult + ")") << std::endl;
            list_ << program.seed << '\t' << program.cases[caseIndex].line << '\t' << modes << '\t'
                  << Failure{seen.kind, -1, "", "", {}}.KindName() << '\t'
                  << (seen.wrong.message.empty() ? "-" : seen.wrong.message) << '\t'
                  << Field(program.cases[caseIndex].expression) << '\t' << Field(seen.wrong.detail) << '\t' << alone
                  << '\t' << Field(reduced) << '\t' << Field(reducedResult) << '\t' << reducedModes << '\n';
            list_.flush();
        }
    }

    const Options& options_;
    std::atomic<std::size_t> next_{0};
    std::mutex mutex_;
    std::map<Mode, Totals> totals_;
    std::ofstream list_;
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    ParseSeeds("1-20", options.seeds);
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        const bool hasValue = k + 1 < argc;
        try {
            if (arg == "--seeds" && hasValue) {
                options.seeds.clear();
                if (!ParseSeeds(argv[++k], options.seeds)) return Usage("bad seeds: " + std::string(argv[k]));
            } else if (arg == "--exprs" && hasValue) {
                options.expressions = std::stoi(argv[++k]);
                if (options.expressions < 1) return Usage("--exprs needs a positive number");
            } else if (arg == "--modes" && hasValue) {
                if (!ParseModes(argv[++k], options.modes)) return Usage("bad modes: " + std::string(argv[k]));
            } else if (arg == "--jobs" && hasValue) {
                options.jobs = std::stoi(argv[++k]);
                if (options.jobs < 1) return Usage("--jobs needs a positive number");
            } else if (arg == "--tries" && hasValue) {
                options.tries = std::stoi(argv[++k]);
            } else if (arg == "--out" && hasValue) {
                options.out = argv[++k];
            } else if (arg == "--program" && hasValue) {
                options.program = argv[++k];
            } else if (arg == "--expr" && hasValue) {
                options.expression = argv[++k];
            } else if (arg == "--set" && hasValue) {
                if (!ParseValues(argv[++k], options.values)) return Usage("bad values: " + std::string(argv[k]));
            } else if (arg == "--condition") {
                options.condition = true;
            } else if (arg == "--known" && hasValue) {
                options.known = argv[++k];
                try {
                    std::regex check(options.known);
                } catch (const std::regex_error&) {
                    return Usage("bad pattern after --known");
                }
            } else if (arg == "--all") {
                options.all = true;
            } else if (arg == "--reduce") {
                options.reduce = true;
            } else {
                return Usage("unknown argument: " + arg);
            }
        } catch (const std::exception&) {
            return Usage("bad number after " + arg);
        }
    }
    if (!options.program.empty()) return RunFile(options);
    if (!options.expression.empty()) return RunExpression(options);
    return Run(options).Go();
}
