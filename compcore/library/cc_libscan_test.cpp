/*
 * Feeds the scanner texts held in memory, and a few files, and compares the entries it fills with
 * the expected names, lines and byte offsets. Most tests go through Scan, which runs
 * ScanLibraryLines over a string, and then read the result with Entries and Names. Offsets are
 * looked up in the text with OffsetOf instead of being counted by hand. The rig's recorders show
 * whether anything was reported, and the error tests read the fatal reports from them. The last
 * tests call ScanLibrary itself, which also covers opening the file, its time and the choice of
 * reader.
 */
#include "cc_libscan.h"

#include <gtest/gtest.h>

#include <sstream>

#include "enciphered_library.h"
#include "cc_report.h"
#include "temp_folder.h"

#include "library_fixture.h"
#include "recording_message_boxes.h"

namespace {

constexpr const char kLibraryPath[] = "/TEST/T.LIB";

struct Scanned {
    // Declared first because both entries are constructed from its links, and members are
    // initialized in the order of declaration.
    LibraryTestRig rig;
    MLibEntry modules{kLibraryPath, rig.links};
    MLibEntry descriptions{kLibraryPath, rig.links};
};

std::unique_ptr<Scanned> Scan(const std::string& text) {
    // Kept on the heap so that the entries keep their addresses when the result is returned: each
    // module points back to its MLibEntry.
    auto result = std::make_unique<Scanned>();
    std::istringstream in(text);
    StreamLineReader reader(in);
    ScanLibraryLines(reader, kLibraryPath, result->modules, result->descriptions, result->rig.links);
    return result;
}

std::vector<const MModEntry*> Entries(const MLibEntry& library) {
    std::vector<const MModEntry*> entries;
    library.modules.ForEachElement([&](const MModEntry* entry) { entries.push_back(entry); });
    return entries;
}

std::vector<std::string> Names(const MModEntry& entry) {
    std::vector<std::string> names;
    entry.names.ForEachElement([&](const MVString* name) { names.push_back(name->Text()); });
    return names;
}

// Finds the first occurrence only, so the text asked for must not appear earlier in the library. A
// text that is missing fails the test but does not stop it.
int32_t OffsetOf(const std::string& text, const std::string& line) {
    auto at = text.find(line);
    EXPECT_NE(at, std::string::npos) << line;
    return static_cast<int32_t>(at);
}

TEST(LibraryScan, ModuleSpansAndLinesOfAMixedCaseModule) {
    const std::string text =
        "/* a library */\n"
        "/*** BeginHeader a, b */\n"
        "int a;\n"
        "int b;\n"
        "/*** endHEADER */\n"
        "int a = 1;\n"
        "int b = 2;\n";
    auto scanned = Scan(text);
    auto modules = Entries(scanned->modules);
    ASSERT_EQ(modules.size(), 1u);
    const MModEntry& m = *modules[0];
    EXPECT_EQ(Names(m), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(m.headerLine, 1);
    // The first two lines take 16 and 25 bytes, so the header text starts at 41; its two
    // declarations of 7 bytes each put the end marker at 55.
    EXPECT_EQ(m.headerStart, OffsetOf(text, "int a;"));
    EXPECT_EQ(m.headerEnd, OffsetOf(text, "/*** endHEADER"));
    EXPECT_EQ(m.bodyStart, m.headerEnd);
    EXPECT_EQ(m.bodyLine, 4);
    EXPECT_EQ(m.bodyEnd, static_cast<int32_t>(text.size()));
    EXPECT_EQ(m.library, &scanned->modules);
    EXPECT_TRUE(Entries(scanned->descriptions).empty());
    // The last two checks make sure that a well-formed library is scanned without a status text or
    // a message box.
    EXPECT_TRUE(scanned->rig.progress.texts.empty());
    EXPECT_TRUE(scanned->rig.boxes.shown.empty());
}

TEST(LibraryScan, BodyEndsWhereTheNextModuleBegins) {
    const std::string text =
        "/*** BeginHeader f */\nint f();\n/*** EndHeader */\nint f() { return 1; }\n"
        "/*** BeginHeader g */\nint g();\n/*** EndHeader */\nint g() { return 2; }";
    auto scanned = Scan(text);
    auto modules = Entries(scanned->modules);
    ASSERT_EQ(modules.size(), 2u);
    EXPECT_EQ(modules[0]->bodyEnd, OffsetOf(text, "/*** BeginHeader g"));
    EXPECT_EQ(modules[1]->headerLine, 4);
    EXPECT_EQ(modules[1]->bodyLine, 6);
    // A reader that added a line feed the file does not have would put this one byte past the
    // text.
    EXPECT_EQ(modules[1]->bodyEnd, static_cast<int32_t>(text.size()));  // no final line end
}

TEST(LibraryScan, HeaderNameLists) {
    const std::string forty(40, 'n');
    struct Case {
        std::string header;
        std::vector<std::string> names;
        int headerLine;
    } cases[] = {
        {"/*** BeginHeader a,\n   b,\tc */\n", {"a", "b", "c"}, 1},
        {"/*** BeginHeader a; b\n c */\n", {"a", "c"}, 1},
        {"/*** BeginHeader " + forty + " */\n", {std::string(32, 'n')}, 0},
        {"/*** BeginHeader */\n", {}, 0},
        {"/*** BEGINHEADER x * y, port.read */\n", {"x", "y", "port.read"}, 0},
        {"/*** BeginHeader a,\n\n\n b */\n", {"a", "b"}, 3},
    };
    for (const Case& c : cases) {
        auto scanned = Scan(c.header + "int x;\n/*** EndHeader */\n");
        auto modules = Entries(scanned->modules);
        ASSERT_EQ(modules.size(), 1u) << c.header;
        EXPECT_EQ(Names(*modules[0]), c.names) << c.header;
        EXPECT_EQ(modules[0]->headerLine, c.headerLine) << c.header;
        // The declaration and the end marker follow the list's last line, hence the distance of
        // two.
        EXPECT_EQ(modules[0]->bodyLine, c.headerLine + 2) << c.header;
    }
}

TEST(LibraryScan, DescriptionsTakeTheirNameFromTheFirstNonEmptyLine) {
    // With "\r\n" an empty line still holds a carriage return, so it has to be recognized by its
    // first character and not by its length.
    for (const std::string end : {"\n", "\r\n"}) {
        const std::string text =
            "/* START FUNCTION DESCRIPTION ****" + end + end +
            "first_fn   <T.LIB>" + end + "Text." + end + "END DESCRIPTION ****/" + end +
            "/* START FUNCTION DESCRIPTION ****" + end + "second_fn" + end + "END ****/" + end +
            "/*** BeginHeader z */" + end + "/*** EndHeader */" + end;
        auto scanned = Scan(text);
        auto descriptions = Entries(scanned->descriptions);
        ASSERT_EQ(descriptions.size(), 2u);
        // The name stops at the first blank, which leaves out the library name behind it.
        EXPECT_EQ(Names(*descriptions[0]), std::vector<std::string>{"first_fn"});
        EXPECT_EQ(Names(*descriptions[1]), std::vector<std::string>{"second_fn"});
        // Searching for the line end together with the name finds the start of the empty line,
        // which belongs to the text although the name is taken from the line after it.
        EXPECT_EQ(descriptions[0]->bodyStart, OffsetOf(text, end + "first_fn"));
        // The text includes the whole closing line, so it ends where the next marker begins.
        EXPECT_EQ(descriptions[0]->bodyEnd, OffsetOf(text, "/* START FUNCTION DESCRIPTION ****" + end + "second"));
        EXPECT_EQ(descriptions[1]->bodyStart, OffsetOf(text, "second_fn"));
        EXPECT_EQ(descriptions[1]->bodyEnd, OffsetOf(text, "/*** BeginHeader z"));
        // The scan sets only the offsets of a description; its line fields stay zero.
        EXPECT_EQ(descriptions[0]->headerLine, 0);
        EXPECT_EQ(descriptions[0]->bodyLine, 0);
        // Every line read counts, also the empty one after the first marker.
        auto modules = Entries(scanned->modules);
        ASSERT_EQ(modules.size(), 1u);
        EXPECT_EQ(modules[0]->headerLine, 8);
        EXPECT_EQ(modules[0]->bodyLine, 9);
    }
}

// A '*' or '/' that is the second byte of a double-byte character neither
// ends a name nor closes a comment.
TEST(LibraryScan, ADoubleByteCharacterIsSteppedOverWhole) {
    auto scanned = std::make_unique<Scanned>();
    // Only this byte is made a lead byte, so each star right after it in the text is the second
    // half of a character.
    scanned->rig.classes[0x81] = kClassLeadByte;
    const std::string text =
        "/*** BeginHeader k\x81*x, y */\n"
        "/*** EndHeader \x81*/\n"
        "/*** BeginHeader inside_the_comment */\n"
        "int k;\n";
    std::istringstream in(text);
    StreamLineReader reader(in);
    ScanLibraryLines(reader, kLibraryPath, scanned->modules, scanned->descriptions, scanned->rig.links);
    auto modules = Entries(scanned->modules);
    // The star behind the second 0x81 does not close the end marker's comment, so the scan reads
    // on to the next line and finds the close there. That line's own marker is therefore part of a
    // comment and opens no second module.
    ASSERT_EQ(modules.size(), 1u);
    EXPECT_EQ(Names(*modules[0]), (std::vector<std::string>{"k\x81*x", "y"}));
    EXPECT_EQ(modules[0]->bodyEnd, static_cast<int32_t>(text.size()));
}

TEST(LibraryScan, ADescriptionNameIsCutToItsCapacity) {
    auto scanned = Scan("/* START FUNCTION DESCRIPTION\n" + std::string(60, 'd') + " */\n");
    auto descriptions = Entries(scanned->descriptions);
    ASSERT_EQ(descriptions.size(), 1u);
    // The search for the comment's end starts at the cut, passes the nine letters left over and
    // finds the close on the same line.
    EXPECT_EQ(Names(*descriptions[0]), std::vector<std::string>{std::string(51, 'd')});
}

TEST(LibraryScan, ALongLineIsOneLine) {
    const std::string text = "/* " + std::string(1500, 'x') + " */\n/*** BeginHeader f */\nint f();\n/*** EndHeader */\n";
    auto scanned = Scan(text);
    auto modules = Entries(scanned->modules);
    ASSERT_EQ(modules.size(), 1u);
    // The 1500 letters must count as one line; if they were read in pieces, the marker would get a
    // higher number.
    EXPECT_EQ(modules[0]->headerLine, 1);
    EXPECT_EQ(modules[0]->headerStart, OffsetOf(text, "int f();"));
    EXPECT_EQ(modules[0]->bodyLine, 3);
}

TEST(LibraryScan, ALibraryWithoutMarkersHasNoEntries) {
    auto scanned = Scan("int plain(void)\n{\n\treturn 0;\n}\n");
    EXPECT_TRUE(Entries(scanned->modules).empty());
    EXPECT_TRUE(Entries(scanned->descriptions).empty());
}

TEST(LibraryScan, NestingErrorsAreFatalAtTheirLines) {
    struct Case {
        std::string text;
        int number;
        int line;  // 1-based
    } cases[] = {
        {"/*** BeginHeader a */\nint a;\n/*** BeginHeader b */\n", kMsgBeginHeaderInHeader, 3},
        {"int a;\n\n/*** EndHeader */\n", kMsgEndHeaderWithoutHeader, 3},
        {"/*** BeginHeader a */\n/*** EndHeader */\n/*** BeginHeader b,\n c */\nint b;\nint c;\n",
         kMsgEndOfFileInHeader, 4},
    };
    for (const Case& c : cases) {
        auto scanned = std::make_unique<Scanned>();
        std::istringstream in(c.text);
        StreamLineReader reader(in);
        EXPECT_THROW(ScanLibraryLines(reader, kLibraryPath, scanned->modules, scanned->descriptions, scanned->rig.links),
                     xCCErrOvflo);
        ASSERT_EQ(scanned->rig.host.fatal.size(), 1u) << c.text;
        const FatalReport& report = scanned->rig.host.fatal[0];
        EXPECT_EQ(scanned->rig.diagnostics.GetDiagnosticFileName(), kLibraryPath);
        EXPECT_EQ(report.line, c.line) << c.text;
        EXPECT_EQ(report.column, 0);
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // text begins with the message number.
        EXPECT_EQ(report.text.rfind(std::to_string(c.number) + ": ", 0), 0u) << report.text;
    }
}

// Module lines are kept in 16 bits: a library may have 32767 lines; the
// first line past them, wherever the scan reads it, stops the scan as a
// program file that long stops the compilation.
TEST(LibraryScan, ALibraryLongerThanTheLineNumbersCountStops) {
    const std::string moduleA = "/*** BeginHeader a */\nint a;\n/*** EndHeader */\n";
    const std::string blanks(kLastCountableLine - 5, '\n');  // lines 4 to 32765
    {
        auto scanned = Scan(moduleA + blanks + "/*** BeginHeader z */\n/*** EndHeader */\n");
        const auto entries = Entries(scanned->modules);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[1]->headerLine, kLastCountableLine - 2);
        EXPECT_EQ(entries[1]->bodyLine, kLastCountableLine - 1);
        EXPECT_TRUE(scanned->rig.host.fatal.empty());
    }
    // Each text passes the limit in a different place: the main loop, the reading of a name list
    // and the search for a description's name. In all three the line before, number 32767, is
    // still accepted.
    const std::string tooLong[] = {
        moduleA + blanks + "\n\n\n",                            // a blank line 32768
        moduleA + blanks + "\n/*** BeginHeader b,\n c */\n",    // a name list going on at line 32768
        moduleA + blanks + "\n/* START FUNCTION DESCRIPTION\n\nname\n*/\n",  // a description
    };
    for (const std::string& text : tooLong) {
        auto scanned = std::make_unique<Scanned>();
        std::istringstream in(text);
        StreamLineReader reader(in);
        EXPECT_THROW(ScanLibraryLines(reader, kLibraryPath, scanned->modules, scanned->descriptions, scanned->rig.links),
                     xCCErrOvflo);
        ASSERT_EQ(scanned->rig.host.fatal.size(), 1u);
        const FatalReport& report = scanned->rig.host.fatal[0];
        EXPECT_EQ(scanned->rig.diagnostics.GetDiagnosticFileName(), kLibraryPath);
        // The report stands at the last line that can be counted, while its text names the one
        // after it.
        EXPECT_EQ(report.line, kLastCountableLine);
        EXPECT_EQ(report.text, "2173: Line 32768 cannot be counted: a source file may have at most 32767 lines. "
                               "The compilation stops here.");
    }
}

// The fatal report may come back without throwing (after an earlier fatal
// stop); the scan ends all the same.
class SilentFatalHost : public RecordingLibraryHost {
public:
    // Records the report and returns, so that only the scan's own throw can end it.
    void ReportFatalErrorAt(int line, int column, const char* text) override { fatal.push_back({line, column, text}); }
};

TEST(LibraryScan, TheScanStopsAlsoWhenTheFatalReportIsSilent) {
    LibraryTestRig rig;
    SilentFatalHost host;
    LibraryLinks links{.status = rig.status, .diagnostics = rig.diagnostics, .host = host, .classes = rig.classes};
    MLibEntry modules(kLibraryPath, links), descriptions(kLibraryPath, links);
    std::istringstream in("/*** EndHeader */\n/*** EndHeader */\n");
    StreamLineReader reader(in);
    EXPECT_THROW(ScanLibraryLines(reader, kLibraryPath, modules, descriptions, links), xCCErrOvflo);
    // The second end marker would bring a second report if the scan went on after the first.
    EXPECT_EQ(host.fatal.size(), 1u);
}

TEST(LibraryScan, ScansALibraryFileWithCrLfLines) {
    LibraryTestRig rig;
    std::string path = (TestDataDirectory() / "libs/lib/SERIAL.lib").string();
    MLibEntry modules(path, rig.links), descriptions(path, rig.links);
    ScanLibrary(path.c_str(), modules, descriptions, rig.links);
    auto found = Entries(modules);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(Names(*found[0]), (std::vector<std::string>{"serAopen", "serAputc", "serAgetc"}));
    EXPECT_EQ(found[0]->headerLine, 4);
    EXPECT_EQ(found[0]->bodyLine, 8);
    EXPECT_EQ(Names(*found[1]), std::vector<std::string>{"serBopen"});
    EXPECT_EQ(found[1]->headerLine, 36);
    auto described = Entries(descriptions);
    ASSERT_EQ(described.size(), 1u);
    EXPECT_EQ(Names(*described[0]), std::vector<std::string>{"serAopen"});
    EXPECT_EQ(modules.fileTime, FileTime(path));
    // Both entries get the one time that ScanLibrary read, so they cannot differ.
    EXPECT_EQ(descriptions.fileTime, modules.fileTime);
}

TEST(LibraryScan, ALibraryThatCannotBeOpenedIsReportedAndEmpty) {
    LibraryTestRig rig;
    MLibEntry modules("/NO/SUCH/LIBRARY.LIB", rig.links), descriptions("/NO/SUCH/LIBRARY.LIB", rig.links);
    // Returns normally after the message: unlike a nesting error, a library that cannot be opened
    // does not throw.
    ScanLibrary("/NO/SUCH/LIBRARY.LIB", modules, descriptions, rig.links);
    EXPECT_TRUE(Entries(modules).empty());
    EXPECT_EQ(rig.BoxTexts(), std::vector<std::string>{MessageText(kMsgCannotOpenLibrary, "/NO/SUCH/LIBRARY.LIB")});
}

// An encrypted library scans to the same modules and descriptions as its
// plain text, at offsets moved by its readable header and cipher block.
TEST(LibraryScan, EncryptedLibraryScansLikeItsPlainText) {
    TempFolder folder;
    const std::string plainPath = (TestDataDirectory() / "libs/lib/Math.LIB").string();
    const std::string copy = folder.AddFile("Math.src", ReadWholeFile(plainPath));
    LibraryTestRig rig;
    WriteEncipheredCopy(copy, rig.links.libraryKey, "lib", "Math");
    const std::string encryptedPath = folder.Path() + "Math.lib";
    // Without this a file taken for plain text would go through the plain reader, and the
    // deciphering one would not be tested.
    ASSERT_TRUE(isEncryptedFile(encryptedPath.c_str()));
    // Everything the encrypted file has beyond the plain text counts as standing before it, so one
    // number moves every offset.
    const int32_t shift = static_cast<int32_t>(ReadWholeFile(encryptedPath).size() - ReadWholeFile(copy).size());

    Scanned plain;
    Scanned encrypted;
    ScanLibrary(plainPath.c_str(), plain.modules, plain.descriptions, plain.rig.links);
    ScanLibrary(encryptedPath.c_str(), encrypted.modules, encrypted.descriptions, encrypted.rig.links);
    for (auto [plainEntry, encryptedEntry] : {std::pair{&plain.modules, &encrypted.modules},
                                              std::pair{&plain.descriptions, &encrypted.descriptions}}) {
        auto expected = Entries(*plainEntry);
        auto scanned = Entries(*encryptedEntry);
        ASSERT_EQ(scanned.size(), expected.size());
        // Two empty lists would be equal in size and skip the loop, so nothing would have been
        // compared.
        ASSERT_FALSE(scanned.empty());
        for (std::size_t i = 0; i < scanned.size(); ++i) {
            EXPECT_EQ(Names(*scanned[i]), Names(*expected[i]));
            EXPECT_EQ(scanned[i]->headerLine, expected[i]->headerLine);
            EXPECT_EQ(scanned[i]->bodyLine, expected[i]->bodyLine);
            EXPECT_EQ(scanned[i]->bodyStart, expected[i]->bodyStart + shift);
            EXPECT_EQ(scanned[i]->bodyEnd, expected[i]->bodyEnd + shift);
            // Descriptions leave headerStart at zero, which is no offset and must not be shifted.
            // A module's is greater than zero because its marker line comes first.
            if (expected[i]->headerStart) {
                EXPECT_EQ(scanned[i]->headerStart, expected[i]->headerStart + shift);
            }
        }
    }
}

}  // namespace
