// Where vlwcc's messages land: each program is compiled through vlwcc on the
// processors it applies to, and its diagnostics are compared whole as
// "file:line:column: number", so that a message at the wrong place, in the
// wrong file, or one too many shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "text_pattern.h"

namespace {

// Each diagnostic of vlwcc's standard error as "file:line:column: number".
std::vector<std::string> Placed(const std::string& err) {
    const text_pattern::Pattern diagnostic(R"(^(?:error|serious warning|trivial warning|warning) (\S+:\d+:\d+: \d+):)");
    std::vector<std::string> placed;
    for (const std::string& line : DiagnosticLines(err)) {
        text_pattern::Captures m;
        if (diagnostic.Finds(line, &m)) placed.push_back(m[1]);
    }
    return placed;
}

// The 1-based line of the first line of a file that holds the text.
int LineHolding(const std::string& path, const std::string& text) {
    std::istringstream lines(ReadWholeFile(path));
    int number = 1;
    for (std::string line; std::getline(lines, line); ++number)
        if (line.find(text) != std::string::npos) return number;
    ADD_FAILURE() << "no line of " << path << " holds " << text;
    return 0;
}

struct PlacedCase {
    const char* name;
    const char* file;
    std::string text;
    std::vector<std::string> cpus;
    std::vector<std::string> expected;
};

void PrintTo(const PlacedCase& c, std::ostream* out) { *out << c.name; }

std::string PlacedName(const testing::TestParamInfo<PlacedCase>& info) { return info.param.name; }

const PlacedCase kPlacedCases[] = {
    // An origin directive without a region name: at the end of the
    // directive's own line (the Z180 has no origin directives).
    {"OriginWithoutName", "o2119.c", "int g;\n#xcodorg\nvoid main() { g = 1; }\n", {"tarvex"}, {"o2119.c:2:9: 2119"}},
    // A stray word on the program's last line is the program's: the library
    // compiled after the program is not read as its continuation.
    {"StrayLastWord",
     "stray.c",
     "int g;\nvoid main() { g = 1; }\nfoo\n",
     {"tarvex", "z180"},
     {"stray.c:3:4: 517", "stray.c:3:4: 408"}},
    // A function whose brace the program never closes: reported where it
    // opened, and nothing in the library bodies.
    {"BraceOpenAtTheEnd", "open.c", "int g;\nvoid main() {\n g = 1;\n", {"tarvex", "z180"}, {"open.c:2:13: 2087"}},
};

class MessagePlace : public testing::TestWithParam<PlacedCase> {};

TEST_P(MessagePlace, IsTheProgramsOwn) {
    const PlacedCase& c = GetParam();
    for (const std::string& cpu : c.cpus) {
        SCOPED_TRACE(cpu);
        InstallCopy install;
        install.AddWorkFile(c.file, c.text);
        const ToolRun run = RunVlwcc(install, {"--cpu", cpu, "--out", "out", c.file});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(Placed(run.err), c.expected) << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, MessagePlace, testing::ValuesIn(kPlacedCases), PlacedName);

// The 1000-entry limit ends the compile; the brace left open is still told,
// under the program's file name at the brace.
TEST(MessagePlaceAtTheLimit, TheOpenBraceIsFiledUnderTheProgram) {
    std::string text = "int g;\nvoid main() {\n";
    for (int i = 0; i < 1100; ++i) text += "  g = ;\n";
    InstallCopy install;
    install.AddWorkFile("many.c", text);
    const ToolRun run = RunVlwcc(install, {"--out", "out", "many.c"});
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> placed = Placed(run.err);
    EXPECT_EQ(std::count(placed.begin(), placed.end(), "many.c:2:13: 2087"), 1) << run.err;
    for (const std::string& line : DiagnosticLines(run.err))
        EXPECT_TRUE(line.rfind("error many.c:", 0) == 0) << line;
}

struct HiddenNameCase {
    const char* name;
    const char* program;
    const char* library;  // as found in the install copy's lib/
    const char* header;   // the text of the module's header line
    const char* hidden;
    int line;  // where the program defines it
};

// A program that defines a name a library module declares is warned (3033)
// at the definition, with the library's file and the header's line; the
// library's own modules, and main, are not.
TEST(HiddenLibraryName, IsWarnedWithTheLibraryAndItsHeaderLine) {
    const HiddenNameCase cases[] = {
        {"a routine default.h declares",
         "char *p;\nvoid WrPortI(int a, char *b, int c) { p = b; }\nmain() { WrPortI(1, p, 2); }\n", "default.h",
         "BeginHeader WrPortI", "WrPortI", 3},
        {"a label of a library named by #use", "#use \"Routines.lib\"\nint g;\nvoid xnop() { g = 1; }\nmain() { xnop(); }\n",
         "Routines.lib", "BeginHeader xnop", "xnop", 4},
    };
    for (const HiddenNameCase& c : cases) {
        for (const char* cpu : {"tarvex", "z180"}) {
            SCOPED_TRACE(std::string(c.name) + " on " + cpu);
            InstallCopy install;
            install.AddWorkFile("p.c", std::string("#useix\n") + c.program);
            const ToolRun run = RunVlwcc(install, {"--cpu", cpu, "--out", "out", "p.c"});
            const std::vector<std::string> lines = DiagnosticLines(run.err);
            ASSERT_EQ(lines.size(), 1u) << run.err;
            const int header = LineHolding(install.ProgramDirectory() + "lib/" + c.library, c.header);
            EXPECT_TRUE(text_pattern::Finds(lines[0], "^serious warning p\\.c:" + std::to_string(c.line) + ":\\d+: 3033: "))
                << lines[0];
            EXPECT_NE(lines[0].find(c.hidden), std::string::npos) << lines[0];
            EXPECT_NE(lines[0].find("line " + std::to_string(header) + " of " + c.library), std::string::npos)
                << lines[0];
            // A serious warning leaves the program's files written.
            EXPECT_EQ(run.status, 0) << run.err;
        }
    }
}

}  // namespace
