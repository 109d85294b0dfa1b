// Compiles through vlwcc whose outputs depend on how the top level reads the
// program: the line numbers that follow the directives linking library
// bodies mid-program, and code put where the BIOS declared no region.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e_support.h"
#include "text_pattern.h"

namespace fs = std::filesystem;

namespace {

// The line number the map file gives a function, or 0.
int MapLine(const std::string& map, const std::string& function) {
    std::istringstream lines(map);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string address, size, name, file;
        int number = 0;
        if (fields >> address >> size >> name >> file >> number && name == function) return number;
    }
    return 0;
}

// The statement positions ("@[line,column]") the line table gives the file.
std::set<std::pair<int, int>> StatementPositions(const std::string& breakpoints, const std::string& file) {
    const text_pattern::Pattern record(R"(^(.*)\(\[\d+,\d+\],\[\d+,\d+\]@\[(\d+),(\d+)\]\))");
    std::set<std::pair<int, int>> positions;
    std::istringstream lines(breakpoints);
    for (std::string line; std::getline(lines, line);) {
        text_pattern::Captures m;
        if (record.Finds(line, &m) && fs::path(m[1]).filename() == file)
            positions.emplace(std::stoi(m[2]), std::stoi(m[3]));
    }
    return positions;
}

struct EarlyLinkCase {
    const char* first;   // the directive on line 4
    const char* second;  // on line 10: a directive or nothing
    bool lineTable;      // f and main keep their debug code (no "#precompile" before them)
    const char* cpu;
};

void PrintTo(const EarlyLinkCase& c, std::ostream* out) {
    *out << "'" << c.first << "' then '" << c.second << "' on " << c.cpu;
}

class LinesAfterEarlyLink : public testing::TestWithParam<EarlyLinkCase> {};

// Line 3 makes a library body needed, so the first directive compiles it in
// the middle of the program. Every later line keeps its number: in the
// diagnostics, the map file and the line table.
TEST_P(LinesAfterEarlyLink, KeepTheirNumbers) {
    const EarlyLinkCase& c = GetParam();
    const std::string program = std::string("#useix\n#use \"Serial.lib\"\nvoid early() { serAputc(1); }\n") +
                                c.first + "\nint a;\n\nvoid f() {\na = 1; a = 2;\n}\n" + c.second +
                                "\nvoid main() {\nf(); a = 3;\n}\n";
    InstallCopy install;
    install.AddWorkFile("lines.c", program);
    install.AddWorkFile("wrong.c", program + "int b = nosuch;\n");

    const ToolRun wrong = RunVlwcc(install, {"--cpu", c.cpu, "--out", "wrongout", "wrong.c"});
    bool reported = false;
    for (const std::string& line : DiagnosticLines(wrong.err))
        if (line.find("nosuch") != std::string::npos) {
            EXPECT_NE(line.find("wrong.c:14:"), std::string::npos) << line;
            reported = true;
        }
    EXPECT_TRUE(reported) << wrong.err;

    const ToolRun run = RunVlwcc(install, {"--cpu", c.cpu, "--out", "out", "lines.c"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string out = install.WorkDirectory() + "out/lines";
    const std::string map = ReadWholeFile(out + ".map");
    EXPECT_EQ(MapLine(map, "early"), 3) << map;
    EXPECT_EQ(MapLine(map, "f"), 7) << map;
    EXPECT_EQ(MapLine(map, "main"), 11) << map;
    if (!c.lineTable) return;
    const std::set<std::pair<int, int>> statements = StatementPositions(ReadWholeFile(out + ".brk"), "lines.c");
    for (const std::pair<int, int>& expected : {std::pair(8, 1), std::pair(8, 8), std::pair(12, 1), std::pair(12, 6)})
        EXPECT_EQ(statements.count(expected), 1u) << expected.first << "," << expected.second;
}

const EarlyLinkCase kEarlyLinkCases[] = {
    {"#flushlib", "", true, "tarvex"},
    {"#flushlib", "", true, "z180"},
    {"#flushlib", "#flushlib", true, "tarvex"},
    {"#flushlib", "#flushlib", true, "z180"},
    {"#precompile early", "", false, "tarvex"},
    {"#precompile early", "", false, "z180"},
    {"#flushlib", "#precompile early, f", false, "tarvex"},
    {"#flushlib", "#precompile early, f", false, "z180"},
};

std::string EarlyLinkName(const testing::TestParamInfo<EarlyLinkCase>& info) {
    std::string name = std::to_string(info.index) + "_" + info.param.cpu;
    return name;
}

INSTANTIATE_TEST_SUITE_P(Directives, LinesAfterEarlyLink, testing::ValuesIn(kEarlyLinkCases), EarlyLinkName);

// The fixture BIOS without its extended-memory code region.
std::string BiosWithoutXmemRegion(const InstallCopy& install) {
    std::istringstream lines(ReadWholeFile(install.ProgramDirectory() + "bios/TarvexBios.c"));
    std::string text;
    bool dropped = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("#xcodorg", 0) == 0) {
            dropped = true;
            continue;
        }
        text += line + "\n";
    }
    return dropped ? text : std::string();
}

// On the Tarvex the program's xmem code would go where no region lies (over
// the BIOS's own code): message 2120 alone (with no region there is none to
// be full), and no image. The Z180 places its
// extended-memory code in a region of its own making and compiles it.
TEST(CodeWithoutRegion, IsAnErrorOfTheProgramCompile) {
    for (const char* cpu : {"tarvex", "z180"}) {
        InstallCopy install;
        const std::string bios = BiosWithoutXmemRegion(install);
        ASSERT_FALSE(bios.empty()) << "the fixture BIOS no longer declares an xmem code region";
        install.AddWorkFile("noxmem.c", bios);
        install.AddWorkFile("p.c", "int g;\nxmem void fx() { g = 1; }\nroot void main() { fx(); }\n");
        const ToolRun run = RunVlwcc(install, {"--cpu", cpu, "--bios", "noxmem.c", "--out", "out", "p.c"});
        EXPECT_NE(run.out.find("bios: result 0"), std::string::npos) << cpu << "\n" << run.out << run.err;
        const bool tarvex = std::string(cpu) == "tarvex";
        EXPECT_EQ(run.status != 0, tarvex) << cpu << "\n" << run.out << run.err;
        EXPECT_EQ(run.err.find("2120") != std::string::npos, tarvex) << cpu << "\n" << run.err;
        EXPECT_EQ(DiagnosticLines(run.err).size(), tarvex ? 1u : 0u) << cpu << "\n" << run.err;
        EXPECT_EQ(fs::exists(install.WorkDirectory() + "out/p.BDL"), !tarvex) << cpu;
    }
}

}  // namespace
