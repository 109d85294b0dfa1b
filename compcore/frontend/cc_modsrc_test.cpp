#include "cc_modsrc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "enciphered_library.h"
#include "cc_block.h"
#include "cc_report.h"
#include "cc_scan.h"
#include "front_end_fixture.h"
#include "library_fixture.h"
#include "text_pattern.h"
#include "recording_message_boxes.h"

namespace {

// The fixup table's pending names: a stack of names, and the names that
// compiled lines have defined so far (those leave the list when it is pruned).
class ScriptedPendingGlobals : public ModuleLinkServices {
public:
    void PruneResolvedGlobals() override {
        std::erase_if(pending, [this](const std::string& name) { return defined.count(name) != 0; });
    }
    bool PopPendingGlobal(std::string& name) override {
        if (pending.empty()) return false;
        name = pending.back();
        pending.pop_back();
        return true;
    }
    void Need(std::initializer_list<const char*> names) { pending.insert(pending.begin(), names.begin(), names.end()); }

    std::vector<std::string> pending;  // the last is popped first
    std::set<std::string> defined;
};

// One delivered line, with the file and 0-based line the line sources gave it.
struct Delivered {
    std::string text;
    std::string file;
    int line;
};

// The compiler's line sources over a program directory of libraries, with
// the library module sources attached. Compile() plays the part of the
// directive layer: it follows #use lines and marks the functions that
// delivered lines define.
class ModuleSources : public ::testing::Test {
protected:
    explicit ModuleSources(bool withLibrarySet = true) {
        if (withLibrarySet) CopyLibrarySet(directory);
    }

    std::string At(const std::string& relative) const { return directory.Path() + relative; }

    void ReadDirectory() {
        rig.host.directoryFile = At("Lib.dir");
        indexes.CreateLibraryIndexes();
        ASSERT_EQ(indexes.ReadLibraryDirectory(directory.Path()), 0);
    }

    std::vector<Delivered> Compile(const std::string& program) {
        indexes.ResetLibraryUseFlags();
        pending.defined.clear();
        lines.SetCurrentSourceFile("", 0);
        services.SetProgram(program);
        std::vector<Delivered> delivered;
        lines.BeginSourceInput(1, 1);
        // The program's end comes first; the bodies follow once it is continued.
        do {
            while (const char* line = lines.GetNextLine()) {
                delivered.push_back({line, lines.CurrentSourceFile.name, lines.SourceLineCounter});
                FollowLine(line);
            }
        } while (lines.ContinueAfterProgram());
        lines.EndSourceInput();
        return delivered;
    }

    void FollowLine(const std::string& line) {
        static const text_pattern::Pattern use(R"re(#use\s+"?([^"]+)"?\s*)re");
        static const text_pattern::Pattern definition(R"(^[A-Za-z_][\w ]*\b([A-Za-z_]\w*)\([^;]*$)");
        text_pattern::Captures match;
        if (use.Matches(line, &match)) {
            std::string name = match[1];
            lines.UseLibrary(name.data());
        } else if (definition.Matches(line, &match)) {
            pending.defined.insert(match[1]);
        }
    }

    // Replaces a library by an enciphered copy of itself.
    void Encipher(const std::string& relative) {
        const std::string plain = std::filesystem::path(At(relative)).replace_extension(".src").string();
        std::filesystem::rename(At(relative), plain);
        WriteEncipheredCopy(plain, settings.LibraryKey, std::filesystem::path(relative).extension().string(), "enciphered");
        std::filesystem::remove(plain);
        ASSERT_TRUE(isEncryptedFile(At(relative).c_str()));
    }

    // Lines of a library are told under its name as it is on disk.
    std::string LibraryPath(const std::string& relative) const { return At(relative); }

    // The lines of a plain library of the test set, from one 0-based line up
    // to (without) another.
    static std::vector<std::string> FileLines(const std::string& relative, int first, int end) {
        std::istringstream in(ReadWholeFile((TestDataDirectory() / "libs" / relative).string()));
        std::vector<std::string> result;
        std::string line;
        for (int number = 0; std::getline(in, line); ++number) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (number >= first && number < end) result.push_back(line);
        }
        return result;
    }

    static std::string ReadWholeFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The delivered lines read from one file, in order.
    static std::vector<std::string> LinesOf(const std::vector<Delivered>& delivered, const std::string& file) {
        std::vector<std::string> result;
        for (const Delivered& d : delivered)
            if (d.file == file) result.push_back(d.text);
        return result;
    }

    TempFolder directory;
    LibraryTestRig rig;
    FrontEndSettings& settings = rig.settings;
    Diagnostics& diagnostics = rig.diagnostics;
    CompileStatus& status = rig.status;
    std::vector<std::string>& progress = rig.progress.texts;
    LibraryIndexes indexes{rig.links};
    ScanState scan;
    MessageReporter reporter{diagnostics, scan};
    BlockBalance blocks{diagnostics, reporter};
    fake::Recorder recorder;
    fake::Services services{recorder};
    ScriptedPendingGlobals pending;
    LibraryModuleSources modules{settings, services, pending, diagnostics, reporter, status};
    fake::NoReadingLayer noLayer;
    LineSources lines{diagnostics, status, settings, reporter, blocks, scan, services, indexes, modules, noLayer};
};

// ---- the test library set: #use headers and needed bodies ----

class TestLibrarySet : public ModuleSources {
protected:
    void SetUp() override {
        ModuleSources::SetUp();
        ReadDirectory();
    }

    // Default.h and Math.LIB of tests/data/libs: the header lines each #use
    // brings, and the body of Math's first module (abs, labs).
    void ExpectHeadersAndAbsBody(const std::vector<Delivered>& delivered) {
        const std::string defaultH = LibraryPath("lib/Default.h");
        const std::string math = LibraryPath("lib/Math.LIB");
        // Default.h: its nameless module's header (with the nested #use),
        // then the header of exit and _exit.
        std::vector<std::string> expected = FileLines("lib/Default.h", 6, 9);
        for (const std::string& line : FileLines("lib/Default.h", 12, 14)) expected.push_back(line);
        EXPECT_EQ(LinesOf(delivered, defaultH), expected);

        // Math.LIB: both headers, then the body of abs and labs only.
        expected = FileLines("lib/Math.LIB", 5, 7);
        for (const std::string& line : FileLines("lib/Math.LIB", 39, 42)) expected.push_back(line);
        const std::vector<std::string> absBody = FileLines("lib/Math.LIB", 7, 37);
        expected.insert(expected.end(), absBody.begin(), absBody.end());
        EXPECT_EQ(LinesOf(delivered, math), expected);

        // Each line carries its 0-based line number in the library.
        for (const Delivered& d : delivered) {
            if (d.file != math) continue;
            ASSERT_EQ(FileLines("lib/Math.LIB", d.line, d.line + 1), std::vector<std::string>{d.text});
        }

        // The Math headers come right after the nested #use line, the bodies
        // after the program.
        ASSERT_GE(delivered.size(), absBody.size() + 2);
        EXPECT_EQ(delivered[delivered.size() - absBody.size() - 1].text, "main() { abs(-1); }");
        EXPECT_EQ(delivered[delivered.size() - absBody.size()].text, "/*** EndHeader */");
    }
};

TEST_F(TestLibrarySet, UseBringsHeadersAndANeededNameItsModuleBody) {
    pending.Need({"abs"});
    const std::vector<Delivered> delivered = Compile("main() { abs(-1); }\n");
    ExpectHeadersAndAbsBody(delivered);
    EXPECT_EQ(delivered[2].text, "#use default.h");
    EXPECT_EQ(diagnostics.list.entryCount, 0);
    EXPECT_NE(std::find(progress.begin(), progress.end(),
                        "Linking abs from " + UpperCased(LibraryPath("lib/Math.LIB"))),
              progress.end());
}

TEST_F(TestLibrarySet, EncryptedLibraryDeliversTheSameLines) {
    Encipher("lib/Math.LIB");
    indexes.DirectoryFileTime = 0;
    ReadDirectory();

    pending.Need({"abs"});
    ExpectHeadersAndAbsBody(Compile("main() { abs(-1); }\n"));
    EXPECT_NE(std::find(progress.begin(), progress.end(),
                        "Linking  from " + UpperCased(LibraryPath("lib/Math.LIB"))),
              progress.end())
        << "an encrypted library's status names no function";
}

// ---- module spans of a small library ----

// A library with a nameless module and a module whose last line has no line
// end; the 0-based line numbers are in the comments.
const char kSpansLibrary[] =
    "/*** BeginHeader */\n"                   // 0
    "#define SPANS 1\n"                       // 1
    "/*** EndHeader */\n"                     // 2
    "/*** BeginHeader first, second,\n"       // 3
    "                 third */\n"             // 4
    "int first(void);\r\n"                    // 5
    "int second(void);\r\n"                   // 6
    "/*** EndHeader */\r\n"                   // 7
    "int first(void)\r\n"                     // 8
    "{ return 1; }\r\n"                       // 9
    "int second(void)\n"                      // 10
    "{ return 2; }";                          // 11

const std::string kLongText(300, 'x');

class SmallLibraries : public ModuleSources {
protected:
    SmallLibraries() : ModuleSources(false) {}

    void SetUp() override {
        ModuleSources::SetUp();
        directory.AddFile("Lib.dir", "lib/Default.h\nlib/Spans.lib\nlib/Long.lib\n");
        directory.AddFile("lib/Default.h", "/*** BeginHeader */\n/*** EndHeader */\n");
        directory.AddFile("lib/Spans.lib", kSpansLibrary);
        directory.AddFile("lib/Long.lib",
                        "/*** BeginHeader longline */\n"
                        "int longline(void);\n"
                        "/*** EndHeader */\n"
                        "char* longline(void)\n"
                        "{ return \"" + kLongText + "\"; }\n"
                        "}\n");
    }

    // Each round of a test reads the library plain first, then encrypted.
    void StartRound(bool encrypted, const std::string& relative) {
        if (encrypted) Encipher(relative);
        diagnostics.ClearDiagnostics();
        ReadDirectory();
    }

    MLibEntry* Library(const std::string& relative) {
        MLibEntry* found = nullptr;
        indexes.ModuleIndex->libraries.ForEachElement([&](MLibEntry* library) {
            if (library->diskPath == LibraryPath(relative)) found = library;
        });
        return found;
    }

    // Compiles a program that names a library with #use.
    std::vector<std::string> LibraryLinesOf(const std::string& relative) {
        return LinesOf(Compile("#use " + relative + "\nmain() {}\n"), LibraryPath(relative));
    }
};

// The second round replaces the library by its encrypted copy under the same
// name: the shared reader must not go on reading it as plain text.
TEST_F(SmallLibraries, HeaderSourceGivesEachModulesHeaderLines) {
    for (bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        StartRound(encrypted, "lib/Spans.lib");
        OneLbHdrThread headers(ModuleSourceContext{.lineSources = lines, .services = services,
                                                   .readers = modules.readers});
        headers.SetLibrary(Library("lib/Spans.lib"));
        std::vector<std::string> texts;
        std::vector<int16_t> results;
        std::vector<int16_t> numbers;
        char line[250];
        while (int16_t result = headers.GetLine(line, sizeof line)) {
            texts.push_back(line);
            results.push_back(result);
            numbers.push_back(headers.lineCounter);  // header lines are numbered after the read
        }
        EXPECT_EQ(texts, (std::vector<std::string>{"#define SPANS 1", "int first(void);", "int second(void);"}));
        EXPECT_EQ(results, (std::vector<int16_t>{1, 2, 1}));
        EXPECT_EQ(numbers, (std::vector<int16_t>{1, 5, 6}));
        EXPECT_FALSE(headers.HasMoreLines());
    }
}

TEST_F(SmallLibraries, NeededNameBringsItsBodyAfterTheProgram) {
    for (bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        StartRound(encrypted, "lib/Spans.lib");
        pending.Need({"second"});
        const std::vector<Delivered> delivered = Compile("#use Spans.lib\nmain() {}\n");
        const std::vector<std::string> expected = {"#define SPANS 1",   "int first(void);", "int second(void);",
                                                   "/*** EndHeader */", "int first(void)",  "{ return 1; }",
                                                   "int second(void)",  "{ return 2; }"};
        EXPECT_EQ(LinesOf(delivered, LibraryPath("lib/Spans.lib")), expected);
        EXPECT_EQ(delivered.back().line, 11);
        EXPECT_EQ(delivered[delivered.size() - 6].text, "main() {}");
        EXPECT_EQ(diagnostics.list.entryCount, 0);

        // The body span is recorded in the line table from its first line.
        const std::vector<std::string>& events = recorder.events;
        EXPECT_NE(std::find(events.begin(), events.end(), "begin " + LibraryPath("lib/Spans.lib") + " 7:0"),
                  events.end());
        EXPECT_EQ(events.back().rfind("end ", 0), 0u) << "the last span is closed";
    }
}

TEST_F(SmallLibraries, NoBodyIsLinkedOnceAnErrorIsListed) {
    ReadDirectory();
    diagnostics.AddError(1, 1, "%s", "an earlier error");
    pending.Need({"first"});
    const std::vector<std::string> texts = LibraryLinesOf("lib/Spans.lib");
    EXPECT_EQ(texts, (std::vector<std::string>{"#define SPANS 1", "int first(void);", "int second(void);"}));
}

TEST_F(SmallLibraries, ModuleNeededAgainIsReportedAndReadOnceMore) {
    ReadDirectory();
    pending.Need({"third", "first"});  // first is taken first; the body does not define third
    const std::vector<std::string> texts = LibraryLinesOf("lib/Spans.lib");
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "int first(void)"), 2);
    EXPECT_EQ(diagnostics.list.entryCount, 1);
    ASSERT_TRUE(diagnostics.list.head);
    EXPECT_NE(diagnostics.list.head->message.find("521:"), std::string::npos);
    EXPECT_NE(diagnostics.list.head->message.find("third"), std::string::npos);
    EXPECT_TRUE(pending.pending.empty() || pending.pending == std::vector<std::string>{"first"});
}

// The module sources keep a library's bytes while a compilation reads module
// after module. A library rewritten in place between two compilations, of
// the same size and with its time put back, is read anew by the next one.
TEST_F(SmallLibraries, ALibraryRewrittenBetweenCompilationsIsReadAnew) {
    const std::string path = At("lib/Spans.lib");
    std::string changed = kSpansLibrary;
    changed.replace(changed.find("return 2"), 8, "return 7");
    for (const char* text : {kSpansLibrary, changed.c_str(), kSpansLibrary}) {
        SCOPED_TRACE(text == changed.c_str() ? "changed" : "as first written");
        const auto time = std::filesystem::last_write_time(path);
        {
            std::ofstream rewrite(path, std::ios::binary | std::ios::in | std::ios::out);
            rewrite << text;
        }
        std::filesystem::last_write_time(path, time);
        ReadDirectory();
        pending.Need({"second"});
        const std::vector<std::string> texts = LibraryLinesOf("lib/Spans.lib");
        const std::string body = text == changed.c_str() ? "{ return 7; }" : "{ return 2; }";
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), body);
    }
}

TEST_F(SmallLibraries, OverlongLineIsReportedAndNotSplit) {
    for (bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        StartRound(encrypted, "lib/Long.lib");
        pending.Need({"longline"});
        const std::vector<std::string> texts = LibraryLinesOf("lib/Long.lib");
        const std::string cut = ("{ return \"" + kLongText).substr(0, LineSources::kLineBufferSize - 1);
        EXPECT_EQ(texts, (std::vector<std::string>{"int longline(void);", "/*** EndHeader */",
                                                   "char* longline(void)", cut, "}"}));
        ASSERT_EQ(diagnostics.list.entryCount, 1);
        EXPECT_EQ(diagnostics.list.head->line, 5);
        EXPECT_NE(diagnostics.list.head->message.find("2140:"), std::string::npos);
    }
}

}  // namespace
