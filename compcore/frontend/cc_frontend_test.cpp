#include "cc_frontend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compcore/frontend/preprocess_run.h"
#include "library_fixture.h"
#include "number_evaluator.h"
#include "temp_folder.h"
#include "xerr.h"
#include "recording_message_boxes.h"

namespace {

using Lines = std::vector<std::string>;

TEST(FrontEnd, ANulByteIsABlankWithAnErrorWhereItStood) {
    FrontEndRun run;
    std::string text = std::string("#define X") + '\0' + "1\n" + "int a = X;\n" + "int b" + '\0' + "c;\n";
    EXPECT_EQ(run.Preprocess(text), (Lines{"2:1 int a = 1;", "3:1 int b c;"}));
    const std::string nul = "2172: The character NUL (0) is not allowed in source text; it is read as a blank.";
    EXPECT_EQ(run.Messages(), (Lines{"main.c 1:10 " + nul, "main.c 3:6 " + nul}));
}

// Line numbers live in 16 bits: the first line beyond them ends the
// compilation with one error, and no line gets a wrong number.
TEST(FrontEnd, AFileLongerThanTheLineNumbersCanCountStopsWithOneError) {
    FrontEndRun run;
    std::string source;
    for (int line = 1; line <= kLastCountableLine + 2; ++line) source += line >= kLastCountableLine ? "__LINE__\n" : "\n";
    EXPECT_EQ(run.Preprocess(source), (Lines{"32767:1 32767"}));
    EXPECT_EQ(run.Messages(), (Lines{"main.c 32767:1 2173: Line 32768 cannot be counted: a source file may have at "
                                     "most 32767 lines. The compilation stops here."}));
}

// The stand-in for the pending unresolved names keeps each name once, and the
// names of a module already linked leave it: each body is read once.
TEST(FrontEnd, EachNeededModuleBodyIsReadOnce) {
    TempFolder program;
    CopyLibrarySet(program);
    FrontEndRun run(program.Path());
    for (const char* name : {"serAopen", "serAputc", "serAopen", "serBopen"}) run.Need(name);
    Lines lines = run.Preprocess("#use \"Serial.lib\"\nint main() { return 0; }\n");
    auto count = [&](const std::string& text) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.size() > text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0;
        });
    };
    EXPECT_EQ(count(" void serAopen(long baud)"), 1);
    EXPECT_EQ(count(" int serAputc(int c)"), 1) << "linked with serAopen";
    EXPECT_EQ(count(" void serBopen(long baud)"), 1);
    EXPECT_TRUE(run.Messages().empty()) << run.Messages()[0];
}

// A library with broken module markers, or longer than the line numbers
// count, stops the read of the directory; its message stays listed with the
// library and the line (the same text as for a program file that long).
TEST(FrontEnd, ALibraryMarkerFaultIsListedWithTheLibraryAndItsLine) {
    struct Case {
        std::string library;
        std::string expected;
    };
    const Case cases[] = {
        {"/*** BeginHeader w */\nint w;\n", "bad.lib 1:1 2124: The file ends inside a module header."},
        {"int v;\n/*** EndHeader */\n", "bad.lib 2:1 2123: EndHeader without a BeginHeader."},
        {"/*** BeginHeader a */\n/*** BeginHeader b */\n", "bad.lib 2:1 2122: BeginHeader inside an open module header."},
        {"/*** BeginHeader w */\nint w;\n/*** EndHeader */\n" + std::string(kLastCountableLine, '\n'),
         "bad.lib 32767:1 2173: Line 32768 cannot be counted: a source file may have at most 32767 lines. The "
         "compilation stops here."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        TempFolder program;
        program.AddFile("lib.dir", "bad\n");
        program.AddFile("bad.lib", c.library);
        FrontEndSettings settings;
        vl::RecordingMessageBoxes boxes;
        PreprocessOnlyFrontEnd run(settings, NumberEvaluator::Factory(), boxes);
        EXPECT_THROW(run.frontEnd.ReadLibraryDirectory(program.Path()), xErr);
        EXPECT_EQ(FrontEndRun::MessagesOf(run.frontEnd.diagnostics), Lines{c.expected});
    }
}

}  // namespace
