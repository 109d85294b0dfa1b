// Where vlwcc's messages land: each program is compiled through vlwcc on the
// processors it applies to, and its diagnostics are checked for their place:
// the file, the line and the column they name.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "text_pattern.h"

namespace {

// The 1-based line of the first line of a file that holds the text.
int LineHolding(const std::string& path, const std::string& text) {
    std::istringstream lines(ReadWholeFile(path));
    int number = 1;
    for (std::string line; std::getline(lines, line); ++number)
        if (line.find(text) != std::string::npos) return number;
    ADD_FAILURE() << "no line of " << path << " holds " << text;
    return 0;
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
