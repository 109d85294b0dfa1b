#include "cc_frontend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cc_parsedirect.h"
#include "library_fixture.h"
#include "number_evaluator.h"
#include "temp_folder.h"
#include "xerr.h"

namespace {

using Lines = std::vector<std::string>;

// A preprocess-only run over files of a temporary folder, as the test driver
// makes one: the parser's lines and the listed diagnostics, each with its place.
class FrontEndRun {
public:
    // Reads the library directory of the program directory (none when empty).
    explicit FrontEndRun(const std::string& programDirectory = "") {
        if (!programDirectory.empty()) run_.frontEnd.ReadLibraryDirectory(programDirectory);
    }

    void Need(const std::string& name) { run_.neighbours.Need(name); }

    // "line:column text" of every parser line of the source.
    Lines Preprocess(const std::string& source) {
        CompilerFrontEnd& frontEnd = run_.frontEnd;
        EXPECT_TRUE(run_.neighbours.OpenProgram(folder_.AddFile("main.c", source)));
        frontEnd.BeginCompilation(false);
        Lines lines;
        try {
            while (frontEnd.NextParserLine())
                if (std::string text = TextAtCursor(); !text.empty())
                    lines.push_back(std::to_string(frontEnd.scan.CurrentLine()) + ":" +
                                    std::to_string(frontEnd.scan.CurrentColumn()) + " " + text);
        } catch (const xCCErrOvflo&) {
        }
        frontEnd.EndCompilation();
        return lines;
    }

    // "file line:column text" of every listed diagnostic.
    Lines Messages() const { return MessagesOf(run_.frontEnd.diagnostics); }

    static Lines MessagesOf(const Diagnostics& diagnostics) {
        Lines messages;
        for (const sError* e = diagnostics.list.head.get(); e; e = e->next.get()) {
            std::string file = e->file.substr(e->file.find_last_of('/') + 1);
            std::string text = e->message.substr(e->message.find_first_of("0123456789"));
            messages.push_back(file + " " + std::to_string(e->line) + ":" + std::to_string(e->column) + " " + text);
        }
        return messages;
    }

    FrontEndSettings settings;
    vl::RecordingMessageBoxes boxes;
    PreprocessOnlyFrontEnd run_{settings, NumberEvaluator::Factory(), boxes, nullptr, nullptr, MakeTextDirectives};

private:
    // The text at the cursor without expansion marks; the cursor moves to its
    // first character, so that the position is that character's.
    std::string TextAtCursor() {
        ScanState& scan = run_.frontEnd.scan;
        auto isMark = [](const char* p) {
            return p[0] == kMarkBytes[0] && p[1] == kMarkBytes[1] && p[2] == kMarkBytes[2] && p[3];
        };
        char* first = scan.ScanCursor;
        while (isMark(first)) first += 4;
        scan.MoveCursor(first);
        std::string text;
        for (const char* p = first; *p;) {
            if (isMark(p))
                p += 4;
            else
                text.push_back(*p++);
        }
        return text;
    }

    TempFolder folder_;
};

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

TEST(FrontEnd, UseWithoutANameSaysSoAtItsLine) {
    FrontEndRun run;
    EXPECT_EQ(run.Preprocess("int a;\n#use\n#use   \"\"\nint b;\n"), (Lines{"1:1 int a;", "4:1 int b;"}));
    const std::string missing = "2171: #use needs the name of a library.";
    EXPECT_EQ(run.Messages(), (Lines{"main.c 2:5 " + missing, "main.c 3:5 " + missing}));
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
