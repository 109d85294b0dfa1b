/*
 * Checks the order in which LineSources hands out text: prologue, program, #use headers, then the
 * library bodies that pending names need, with the positions and errors that go with them. A
 * fixture's FrontEnd supplies the program, settings, libraries and pending names, and records what
 * is reported. GetNextLine delivers a #use line as plain text, so headers follow only where a
 * helper passes the name to UseLibrary. The early fixtures call the sources directly and see the
 * end as a null line; the linking fixtures at the end read through the active-line layer and see
 * it as EndOfInput. Bodies behind a program need ContinueAfterProgram first.
 */
#include "cc_in.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "enciphered_library.h"
#include "cc_crypt.h"
#include "cc_textview.h"
#include "front_end_fixture.h"
#include "temp_folder.h"
#include "xerr.h"
#include "recording_message_boxes.h"

namespace {

using Lines = std::vector<std::string>;

// The test framework builds a new fixture for each test, so stream positions, the #use stack and
// recorded messages do not carry over from one test to the next.
class LineSourcesTest : public ::testing::Test {
protected:
    // Reads every line, handling "#use NAME" lines as the directive would
    // and, unless told to stop there, going on after the program's end as
    // the top level does.
    Lines ReadWithUses(std::size_t limit = 100, bool pastTheProgram = true) {
        // Null has two meanings here: the program has ended but its library bodies still wait, or
        // nothing is left. ContinueAfterProgram tells them apart by returning true once for a
        // program, so the loop ends at the second null.
        Lines out;
        while (out.size() < limit) {
            const char* line = fe.sources.GetNextLine();
            if (!line && pastTheProgram && fe.sources.ContinueAfterProgram()) continue;
            if (!line) break;
            out.push_back(line);
            if (std::strncmp(line, "#use ", 5) == 0) {
                // UseLibrary upper-cases its argument in place, so it gets a copy and the line
                // kept in the result stays as it was delivered.
                std::string name = line + 5;
                fe.sources.UseLibrary(name.data());
            }
        }
        return out;
    }

    // The text has to be set before the input begins. The position 1, 1 matters only in watch
    // mode, where it is the execution point.
    void StartProgram(const std::string& text) {
        fe.services.SetProgram(text);
        fe.sources.BeginSourceInput(1, 1);
    }

    FrontEnd fe;
};

// After each call SourceLineCounter holds the 0-based number of the line just delivered. The first
// four lines are the prologue, so the comparison starts at the fifth, where the program counts
// from 0 again. The last line has no line feed and is delivered all the same.
TEST_F(LineSourcesTest, ProgramStartsWithItsPrologueThenItsLinesWithoutCarriageReturns) {
    StartProgram("int a;\r\nint b;\n\nlast");
    std::vector<int> counters;
    Lines lines;
    while (const char* line = fe.sources.GetNextLine()) {
        lines.push_back(line);
        counters.push_back(fe.sources.SourceLineCounter);
    }
    EXPECT_EQ(lines, (Lines{"", "", "#use default.h", "", "int a;", "int b;", "", "last"}));
    EXPECT_EQ((std::vector<int>(counters.begin() + 4, counters.end())), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(fe.diagnostics.GetDiagnosticFileName(), "/SRC/MAIN.C");
    EXPECT_EQ(fe.diagnostics.list.mainProgramFlag, 1);
}

TEST_F(LineSourcesTest, TheDefaultLibrarySettingNamesThePrologueUse) {
    fe.settings.DefaultH = "board.h";
    StartProgram("x");
    EXPECT_EQ(fe.AllLines(), (Lines{"", "", "#use board.h", "", "x"}));
}

// A BIOS also gets four prologue lines, but macros take the place of the default library's #use.
// Output flag 0x20, an image that goes to the board, turns ROM from 1 to 0.
TEST_F(LineSourcesTest, BiosStartsWithRomVersionAndProductMacros) {
    struct Case {
        uint8_t outputFlags;
        const char* romLine;
    } cases[] = {{0, "#define ROM 1"}, {kOutputToTarget, "#define ROM 0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.romLine);
        fe.services.compilingBios = true;
        fe.services.outputFlags = c.outputFlags;
        // Both cases run on the same sources, so the second one also shows that BeginSourceInput
        // starts the prologue over after a finished compilation.
        StartProgram("biosmain();\n");
        EXPECT_EQ(fe.AllLines(),
                  (Lines{c.romLine, "#define CC_VER 0x721", "", "#define __Velmora__ 0x721", "biosmain();"}));
    }
}

// Only program lines count towards progress: the four prologue lines show nothing, and 25 lines
// give messages at the 0-based numbers 0, 10 and 20.
TEST_F(LineSourcesTest, ProgressIsShownEveryTenthProgramLine) {
    std::string program;
    for (int i = 0; i < 25; ++i) program += "line\n";
    StartProgram(program);
    EXPECT_EQ(fe.AllLines().size(), 4u + 25u);
    EXPECT_EQ(fe.recorder.progress, (Lines{"Compiling line 0", "Compiling line 10", "Compiling line 20"}));
}

TEST_F(LineSourcesTest, MemoryLinesAreDeliveredUntilTheirEnd) {
    fe.sources.MemoryLines = {"dkDoWatchExpression(x);"};
    fe.sources.SelectMemoryLines();
    EXPECT_EQ(fe.AllLines(), (Lines{"dkDoWatchExpression(x);"}));
    // With an empty vector the first request already finds the end, so selecting memory lines does
    // not need a line to be there.
    fe.sources.MemoryLines.clear();
    fe.sources.SelectMemoryLines();
    EXPECT_EQ(fe.sources.GetNextLine(), nullptr);
}

TEST_F(LineSourcesTest, WatchCompileStartsAtTheExecutionPointInTheEditor) {
    fe.services.editor.lines = {"int a;", "x = y + z;", "a = 1;"};
    fe.diagnostics.WatchExpressionMode = 1;
    fe.reporter.WatchCompileMode = 1;
    fe.sources.BeginSourceInput(2, 5);
    EXPECT_EQ(fe.AllLines(), (Lines{"y + z;", "a = 1;"}));
    EXPECT_TRUE(fe.services.functionStepCleared);
    EXPECT_EQ(fe.recorder.events.front(), "begin /SRC/WATCHED.C 1:4");
}

// The 250-character buffer keeps 249 characters and the terminator. The error points at column
// 250, the first one dropped, and the rest of the line must not turn up as a line of its own: four
// prologue lines and two program lines make six.
TEST_F(LineSourcesTest, LongLineIsCutWithAnErrorAndItsRestIsDropped) {
    StartProgram(std::string(300, 'x') + "\r\nnext\n");
    Lines lines = fe.AllLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[4], std::string(249, 'x'));
    EXPECT_EQ(lines[5], "next");
    EXPECT_EQ(fe.Listed(), (Lines{"1:250 MAIN.C: error 2140: Line longer than 249 characters: the rest of the line is "
                                  "ignored."}));
}

// The carriage return is the 250th character before the line feed, yet it is not part of the text.
// Counting it would report a line that fits as too long.
TEST_F(LineSourcesTest, LineOfExactlyTheBufferWithCarriageReturnIsNotCut) {
    StartProgram(std::string(249, 'y') + "\r\n");
    EXPECT_EQ(fe.AllLines().back(), std::string(249, 'y'));
    EXPECT_TRUE(fe.Listed().empty());
}

// Hands its text out a few characters at a time, as a file's buffer does at
// the edges of its blocks.
class ChunkedBuffer : public std::streambuf {
public:
    // The chunk must be at least 1: with 0, underflow would set an empty get area and still
    // announce a character.
    ChunkedBuffer(std::string text, std::size_t chunk) : text_(std::move(text)), chunk_(chunk) {}

protected:
    // The get area moves along the text itself instead of being refilled, so every block starts at
    // a different address.
    int_type underflow() override {
        if (given_ == text_.size()) return traits_type::eof();
        const std::size_t n = std::min(chunk_, text_.size() - given_);
        char* first = text_.data() + given_;
        setg(first, first, first + n);
        given_ += n;
        // The conversion goes through unsigned char, which keeps a 0xff byte in the text from
        // being taken for the end of the stream.
        return traits_type::to_int_type(*first);
    }

private:
    std::string text_;
    std::size_t chunk_;
    std::size_t given_ = 0;
};

TEST_F(LineSourcesTest, LinesReadTheSameWhereverTheStreamsBlocksEnd) {
    // A buffer of 6 keeps 5 characters.
    const std::string text = std::string("ab\r\ncdefghijk\r\n12345\r\n123456\r\nx\0y\0\n\r\n\r\rz\nlast", 45);
    // What one ReadCutLine call must give: the text kept, whether anything was dropped, and the
    // 1-based columns where a NUL became a blank.
    struct Line {
        std::string text;
        bool cut;
        std::vector<uint16_t> nulColumns;
    };
    // "12345" fills the buffer exactly and is not cut, while "123456" loses its last character and
    // is. Of several carriage returns only the one right before the line feed goes, so "\r\rz"
    // keeps both of its own.
    const std::vector<Line> expected = {{"ab", false, {}},     {"cdefg", true, {}},   {"12345", false, {}},
                                        {"12345", true, {}},   {"x y ", false, {2, 4}}, {"", false, {}},
                                        {"\r\rz", false, {}}, {"last", false, {}}};
    // Chunks of 1 put every carriage return and its line feed in different blocks; 100 holds the
    // whole 45-character text in one.
    for (std::size_t chunk : {1u, 2u, 3u, 5u, 7u, 100u}) {
        ChunkedBuffer chars(text, chunk);
        std::istream in(&chars);
        for (const Line& line : expected) {
            char buffer[6];
            bool cut = false;
            // ReadCutLine adds to this list and does not empty it. That happens when GetNextLine
            // asks for a line, a step this test bypasses.
            fe.sources.NulColumns.clear();
            EXPECT_EQ(fe.sources.ReadCutLine(in, buffer, sizeof buffer, cut), line.text.size());
            EXPECT_EQ(buffer, line.text) << "chunk " << chunk;
            EXPECT_EQ(cut, line.cut) << line.text << ", chunk " << chunk;
            EXPECT_EQ(fe.sources.NulColumns, line.nulColumns) << line.text << ", chunk " << chunk;
        }
        // The last line had no line end: the stream ends as get() leaves it.
        EXPECT_TRUE(in.eof() && in.fail() && !in.bad()) << "chunk " << chunk;
        // The buffer and the flag start with wrong values, which shows that ReadCutLine sets both
        // even on a stream that has already ended.
        char buffer[6] = "-";
        bool cut = true;
        fe.sources.ReadCutLine(in, buffer, sizeof buffer, cut);
        EXPECT_STREQ(buffer, "");
        EXPECT_FALSE(cut);
    }
}

// The line end and a NUL are found at every offset within a block read eight
// bytes at a time, among bytes one bit away from either (0x01, 0x0b, 0x08,
// 0x80, 0x8a, 0xff); the length given back is the text's.
TEST_F(LineSourcesTest, LineEndsAndNulBytesAreFoundAtEveryOffsetAmongNearbyBytes) {
    // The literal is split after \xff because a hex escape takes in all the hex digits that
    // follow, and the letters a to f are hex digits.
    const std::string filler = "\x01\x0b\x08\x80\x8a\xff" "abcdefghijklmnopqrstuvwxyz";
    // Offsets 0 to 19 cover each place in two eight-byte blocks and run into a third.
    for (std::size_t at = 0; at < 20; ++at) {
        const std::string before = filler.substr(0, at);
        // The first line ends at offset `at`; the second has its NUL there and nine more
        // characters. With `at` 3 the lengths are 3 and 13, and the NUL is reported in column 4.
        // The longest line has 29 characters, so the buffer of 64 never cuts one.
        std::string text = before + '\n' + before + std::string(1, '\0') + filler.substr(0, 9) + "\r\n";
        std::istringstream in(text);
        char buffer[64];
        bool cut = true;
        fe.sources.NulColumns.clear();
        EXPECT_EQ(fe.sources.ReadCutLine(in, buffer, sizeof buffer, cut), at) << at;
        EXPECT_EQ(std::string(buffer), before);
        EXPECT_TRUE(fe.sources.NulColumns.empty());
        EXPECT_EQ(fe.sources.ReadCutLine(in, buffer, sizeof buffer, cut), at + 10) << at;
        EXPECT_EQ(std::string(buffer), before + ' ' + filler.substr(0, 9)) << at;
        EXPECT_EQ(fe.sources.NulColumns, std::vector<uint16_t>{static_cast<uint16_t>(at + 1)}) << at;
        EXPECT_FALSE(cut);
    }
}

// A stream buffer that, as a file's does, hands the text out through one block
// it fills again and again, and tells the true offset of its next character.
class RefilledBlock : public std::streambuf {
public:
    RefilledBlock(std::string text, std::size_t chunk) : text_(std::move(text)), block_(chunk) {}

protected:
    // Every refill sets the same start pointer, so the distance from the start of the get area is
    // the text offset only during the first block. Code that counts offsets from the pointers has
    // to notice this.
    int_type underflow() override {
        if (taken_ == text_.size()) return traits_type::eof();
        const std::size_t n = std::min(block_.size(), text_.size() - taken_);
        std::copy_n(text_.data() + taken_, n, block_.data());
        taken_ += n;
        setg(block_.data(), block_.data(), block_.data() + n);
        return traits_type::to_int_type(block_[0]);
    }
    // Answers only the question where the next character is; real seeks fail.
    pos_type seekoff(off_type offset, std::ios::seekdir way, std::ios::openmode) override {
        if (offset != 0 || way != std::ios::cur) return pos_type(off_type(-1));
        // Characters taken from the text minus those not yet read. With blocks of 3, after the
        // second refill and one character read, 6 - 2 gives 4.
        return pos_type(static_cast<off_type>(taken_) - (egptr() - gptr()));
    }

private:
    std::string text_;
    std::vector<char> block_;
    std::size_t taken_ = 0;
};

// Where each program line begins, as its stream tells it: read through, read
// again from an earlier line after a seek, from a new text, and from a buffer
// whose block starts at the same place whatever part of the text it holds.
TEST_F(LineSourcesTest, ProgramLineOffsetIsWhereTheStreamPutsTheLine) {
    const std::string text = "ab\r\n\ncdef\nlast";
    const std::vector<int32_t> starts = {0, 4, 5, 10};
    constexpr std::size_t kPrologue = 4;
    // Reads up to `count` more lines and notes the offset of each, stopping early if the input
    // ends. It is also used with the result ignored, to get past the prologue, whose lines do not
    // come from the program's stream.
    auto offsetsOfNext = [&](std::size_t count) {
        std::vector<int32_t> offsets;
        while (offsets.size() < count && fe.sources.GetNextLine()) offsets.push_back(fe.sources.ProgramLineOffset);
        return offsets;
    };

    StartProgram(text);
    offsetsOfNext(kPrologue);
    EXPECT_EQ(offsetsOfNext(4), starts);

    StartProgram(text);
    offsetsOfNext(kPrologue);
    EXPECT_EQ(offsetsOfNext(2), (std::vector<int32_t>{0, 4}));
    // After two lines the stream stands at 5. The seek takes it back to 4 without telling the
    // sources, so the second line must come again with offset 4 and not with one carried on from
    // the earlier reading.
    fe.services.program.seekg(starts[1]);
    EXPECT_EQ(offsetsOfNext(3), (std::vector<int32_t>{4, 5, 10}));

    // Another text with different line lengths: offsets remembered from the previous one would
    // give other numbers than 0, 2, 5, 6.
    StartProgram("x\nyz\n\nw");
    offsetsOfNext(kPrologue);
    EXPECT_EQ(offsetsOfNext(4), (std::vector<int32_t>{0, 2, 5, 6}));

    for (std::size_t chunk : {1u, 3u, 100u}) {
        RefilledBlock chars(text, chunk);
        StartProgram(text);
        std::istream& in = fe.services.program;
        std::streambuf* own = in.rdbuf(&chars);
        offsetsOfNext(kPrologue);
        EXPECT_EQ(offsetsOfNext(4), starts) << "chunk " << chunk;
        // The local buffer dies at the end of this pass, so the stream must have its own buffer
        // back before then.
        in.rdbuf(own);
    }

    // A view of the text counts like a string buffer, seeks included.
    TextViewBuffer view;
    view.View(text);
    StartProgram(text);
    std::istream& in = fe.services.program;
    std::streambuf* own = in.rdbuf(&view);
    offsetsOfNext(kPrologue);
    EXPECT_EQ(offsetsOfNext(2), (std::vector<int32_t>{0, 4}));
    // The stream already stands at 5 after two lines, so this seek changes no position; the
    // offsets after it must still be right.
    in.seekg(starts[2]);
    EXPECT_EQ(offsetsOfNext(2), (std::vector<int32_t>{5, 10}));
    in.rdbuf(own);
}

// The prologue names default.h, so that library has to exist or each program would begin with
// error 2002. It has no modules and adds no lines. math.lib has two modules, which lets a test
// show that only the needed body is read.
class UseTest : public LineSourcesTest {
protected:
    MModEntry* sin = nullptr;
    UseTest() {
        fe.AddLibrary("/lib/default.h");
        MLibEntry& math = fe.AddLibrary("/lib/math.lib");
        sin = &fe.AddModule(math, {"sin"}, {"/* sin */", "float sin(float);"}, {"float sin(float x) {", "}"});
        fe.AddModule(math, {"cos"}, {"float cos(float);"}, {"float cos(float x) {", "}"});
    }
};

TEST_F(UseTest, UseReadsTheLibraryHeadersThenTheProgramGoesOn) {
    StartProgram("#use lib\\math.lib\nmain();\n");
    Lines lines = ReadWithUses();
    EXPECT_EQ(lines, (Lines{"", "", "#use default.h", "", "#use lib\\math.lib", "/* sin */", "float sin(float);",
                            "float cos(float);", "main();"}));
    EXPECT_TRUE(fe.Listed().empty());
    EXPECT_EQ(fe.diagnostics.GetDiagnosticFileName(), "/SRC/MAIN.C");
}

// Case, folder and extension do not matter in the match: both lines name the same library, and the
// second delivers no headers.
TEST_F(UseTest, NamesMatchTheLibraryByBaseNameOnceACompilation) {
    StartProgram("#use MATH\n#use lib/math.lib\nmain();\n");
    Lines lines = ReadWithUses();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "float cos(float);"), 1);
    EXPECT_EQ(lines.back(), "main();");
}

// A drive letter is refused even though math.lib itself exists. A failed #use leaves the state as
// it was, so reading would go on in the program.
TEST_F(UseTest, UnknownOrDriveLetterNamesGiveError2002WithTheUpperCasedName) {
    for (std::string name : {"nope.lib", "c:\\lib\\math.lib"}) {
        fe.sources.UseLibrary(name.data());
        EXPECT_EQ(fe.sources.LineSourceState, kReadingProgram);
    }
    EXPECT_EQ(fe.Listed(), (Lines{"1:1 ERROR: error 2002: No library named NOPE.LIB in the library directory.",
                                  "1:1 ERROR: error 2002: No library named C:\\LIB\\MATH.LIB in the library "
                                  "directory."}));
}

// Each #use pushes an entry holding the position and file to go back to. The inner library ends in
// the middle of the outer module's header, which resumes with its next line before the outer
// library's second module follows. The first five lines, the prologue and the #use itself, are
// left out of the comparison.
TEST_F(UseTest, UseInsideAHeaderResumesTheOuterHeaderWhenItEnds) {
    MLibEntry& outer = fe.AddLibrary("/lib/outer.lib");
    fe.AddModule(outer, {"o1"}, {"outer 1", "#use math.lib", "outer 2"}, {});
    fe.AddModule(outer, {"o2"}, {"outer 3"}, {});
    StartProgram("#use outer.lib\nmain();\n");
    Lines lines = ReadWithUses();
    EXPECT_EQ(Lines(lines.begin() + 5, lines.end()),
              (Lines{"outer 1", "#use math.lib", "/* sin */", "float sin(float);", "float cos(float);", "outer 2",
                     "outer 3", "main();"}));
    EXPECT_EQ(fe.sources.UseStackTop, nullptr);
    EXPECT_EQ(fe.sources.CurrentSourceFile.name, "/SRC/MAIN.C");
    EXPECT_EQ(fe.sources.CurrentSourceFile.mainProgram, 1);
}

// The program's end is an end of its own: whatever reads on past the last
// program line finds no more lines, and the bodies follow only once the top
// level continues; the modules are chosen then.
TEST_F(UseTest, NeededModuleBodyFollowsTheProgramOnceItIsContinued) {
    StartProgram("#use math.lib\nmain();\n");
    EXPECT_EQ(ReadWithUses(100, false).back(), "main();");
    // The state has already moved on to the bodies although none has begun, so the state alone
    // does not tell whether the program has been continued.
    EXPECT_EQ(fe.sources.LineSourceState, kReadingLibraryBodies);
    EXPECT_EQ(fe.sources.GetNextLine(), nullptr);
    EXPECT_FALSE(fe.sources.LinkLibrariesAgain());

    // The names become pending only after the program's end, which shows that modules are chosen
    // on continuing. No library here defines printf, so that name is passed over and cos is found.
    fe.linking.pending = {"printf", "cos"};
    ASSERT_TRUE(fe.sources.ContinueAfterProgram());
    EXPECT_FALSE(fe.sources.ContinueAfterProgram());
    EXPECT_EQ(ReadWithUses(), (Lines{"float cos(float x) {", "}"}));
    EXPECT_EQ(fe.recorder.progress.back(), "Linking cos from /LIB/MATH.LIB");
}

// A block the program leaves open is its own: it is reported in the
// program's file before any library body is read.
TEST_F(UseTest, BlocksTheProgramLeftOpenAreReportedInItsFile) {
    StartProgram("#use math.lib\nmain() {\n");
    ReadWithUses(100, false);
    fe.blocks.TrackBlock(kBlockBrace, 2, 8);
    fe.linking.pending = {"cos"};
    ASSERT_TRUE(fe.sources.ContinueAfterProgram());
    EXPECT_EQ(fe.Listed(), (Lines{"2:8 MAIN.C: error 2087: '{' is never closed."}));
}

TEST_F(UseTest, NeededModulesStopAtTheFirstError) {
    StartProgram("#use math.lib\n");
    fe.linking.pending = {"sin"};
    // Six lines are the prologue, the #use and the first header line, which leaves two header
    // lines of math.lib unread.
    ReadWithUses(6);  // up to the headers
    fe.diagnostics.AddError(1, 1, "an error");
    EXPECT_EQ(ReadWithUses().size(), 2u);  // the last headers, and no body
    // The error is checked before a name is taken, so the pending name is still in the list.
    EXPECT_EQ(fe.linking.pending.size(), 1u);
}

TEST_F(UseTest, ModuleNeededAgainAfterItWasLinkedIsReportedAndReadOnceMore) {
    StartProgram("#use math.lib\n");
    ReadWithUses();
    // The flag is set by hand, as if the body had been read before. The name still yields its
    // module, along with the error.
    sin->flags |= MModEntry::kLinked;
    fe.linking.pending = {"sin"};
    fe.linkSource.UseIndex(fe.libraryIndexes.ModuleIndex.get());
    EXPECT_NE(fe.linkSource.NextNeededModule(), nullptr);
    EXPECT_EQ(fe.Listed().back(),
              "1:1 MAIN.C: error 521: Library module for sin in /LIB/MATH.LIB is needed again after it was linked.");
}

TEST_F(LineSourcesTest, EncryptedLibraryModulesAreLinkedWithoutShowingTheirName) {
    TempFolder folder;
    std::string plain = folder.AddFile("lib/secret.c", "/*** BeginHeader hidden */\r\n/*** EndHeader */\r\n");
    WriteEncipheredCopy(plain, fe.settings.LibraryKey, "lib", "enciphered");
    MLibEntry& secret = fe.AddLibrary(folder.Path() + "lib/secret.lib");
    MModEntry& module = fe.AddModule(secret, {"hidden"}, {}, {"body"});
    // No #use is read in this test, so the library is entered into the module index directly;
    // without that the name would find no module.
    secret.Register(*fe.libraryIndexes.ModuleIndex, false);
    fe.linking.pending = {"hidden"};
    fe.linkSource.UseIndex(fe.libraryIndexes.ModuleIndex.get());
    EXPECT_EQ(fe.linkSource.NextNeededModule(), &module);
    // The two blanks in a row are where the module name would stand; the library's path is still
    // shown.
    EXPECT_EQ(fe.recorder.progress.back(), "Linking  from " + std::string(secret.path.Text()));
}

class EarlyLinkingTest : public UseTest {
protected:
    // Reads active lines as the top level does until the directive, then
    // rewinds the program to that line as the top level does and links.
    void RunUntilFlushlib() {
        // An ASSERT leaves the helper at once, so a program without the directive fails here and
        // does not loop forever.
        for (;;) {
            fe.layer.ReadActiveLine();
            std::string line = fe.reader.LogicalLine.Data();
            if (line.rfind("#use ", 0) == 0) fe.sources.UseLibrary(line.substr(5).data());
            if (line == "#flushlib") break;
            ASSERT_FALSE(fe.scan.EndOfInput);
        }
        // The rewind has to come before the link: linking saves the position it will resume from,
        // and this makes it the directive's own line, which is then read a second time.
        ASSERT_TRUE(fe.sources.RewindToLastProgramLine());
        fe.sources.LinkPendingLibraries(true);
    }
    std::string Current() const { return fe.reader.LogicalLine.Data(); }
};

// With no name pending there is no body to wait for, so one call starts and ends the link. The
// directive is the current line again, still numbered 2, and the code attributes are back at 0x30.
TEST_F(EarlyLinkingTest, NoNeededModuleFinishesInTheSameCallAndTheProgramResumes) {
    StartProgram("#use math.lib\n#flushlib\nb();\n");
    fe.services.codeAttributes = 0x30;
    RunUntilFlushlib();
    EXPECT_EQ(fe.sources.LineSourceState, kReadingProgram);
    EXPECT_EQ(Current(), "#flushlib");
    EXPECT_EQ(fe.scan.CurrentLine(), 2);
    fe.layer.ReadActiveLine();
    EXPECT_EQ(Current(), "b();");
    EXPECT_EQ(fe.scan.CurrentLine(), 3);
    EXPECT_EQ(fe.services.codeAttributes, 0x30u);
}

TEST_F(EarlyLinkingTest, NeededBodiesCompileWithoutStepCodeThenTheProgramResumes) {
    std::string program = "#use math.lib\n#flushlib\n";
    for (int i = 0; i < 12; ++i) program += "b();\n";
    StartProgram(program);
    fe.linking.pending = {"sin"};
    fe.services.codeAttributes = 0x30;
    RunUntilFlushlib();
    EXPECT_EQ(fe.sources.LineSourceState, kLinkingEarly);
    EXPECT_EQ(Current(), "float sin(float x) {");
    // The step attribute is off while library code compiles: 0x30 has lost its 0x10 bit. The old
    // value is put back whole when the link finishes.
    EXPECT_EQ(fe.services.codeAttributes, 0x20u);
    std::size_t progressShown = fe.recorder.progress.size();
    // The first read gives the closing brace, and the second finds the bodies used up. That sets
    // EndOfInput although the program still has lines.
    fe.layer.ReadActiveLine();
    fe.layer.ReadActiveLine();
    EXPECT_TRUE(fe.scan.EndOfInput);
    EXPECT_EQ(fe.recorder.progress.size(), progressShown);
    // This second call finishes the link: it restores the position, file and attributes and clears
    // EndOfInput, and the directive is read again.
    fe.sources.LinkPendingLibraries(false);
    EXPECT_EQ(Current(), "#flushlib");
    EXPECT_EQ(fe.services.codeAttributes, 0x30u);
    EXPECT_FALSE(fe.scan.EndOfInput);
    EXPECT_EQ(fe.sources.CurrentSourceFile.name, "/SRC/MAIN.C");
}

}  // namespace

namespace {

class LinkingAgainTest : public UseTest {
protected:
    // Reads active lines as the top level does until the line sources end
    // or the line `until` is read; the lines read.
    Lines ReadOn(const std::string& until = {}) {
        Lines read;
        // The count bounds the loop in case the end is never reported.
        for (int i = 0; i < 100 && !fe.scan.EndOfInput; ++i) {
            fe.layer.ReadActiveLine();
            std::string line = fe.reader.LogicalLine.Data();
            if (line.rfind("#use ", 0) == 0) fe.sources.UseLibrary(line.substr(5).data());
            // The read that meets the end brings no line, so what is in LogicalLine then must not
            // be counted as read.
            if (!fe.scan.EndOfInput) read.push_back(line);
            if (!until.empty() && line == until) break;
        }
        return read;
    }
    std::string Current() const { return fe.reader.LogicalLine.Data(); }
};

// Names referenced once the source and its library bodies have ended (the
// calls the function chains make) have their bodies read then; with none
// referenced, or before the end, nothing moves.
TEST_F(LinkingAgainTest, BodiesNeededAfterTheEndAreReadThenTheSourceEndsAgain) {
    StartProgram("#use math.lib\nb();\n");
    ReadOn("b();");
    EXPECT_FALSE(fe.sources.LinkLibrariesAgain());  // still reading the program
    EXPECT_EQ(fe.sources.LineSourceState, kReadingProgram);
    // This ends at the program's end, not after the bodies: the layer reports EndOfInput there
    // too, and ContinueAfterProgram is still needed.
    ReadOn();
    ASSERT_TRUE(fe.scan.EndOfInput);
    EXPECT_FALSE(fe.sources.LinkLibrariesAgain());  // the program's bodies have not begun
    ASSERT_TRUE(fe.sources.ContinueAfterProgram());
    EXPECT_EQ(ReadOn(), Lines{});
    ASSERT_TRUE(fe.scan.EndOfInput);
    EXPECT_FALSE(fe.sources.LinkLibrariesAgain());
    EXPECT_TRUE(fe.scan.EndOfInput);

    fe.linking.pending = {"sin"};
    ASSERT_TRUE(fe.sources.LinkLibrariesAgain());
    EXPECT_FALSE(fe.scan.EndOfInput);
    // LinkLibrariesAgain has already read the first line of the body, so the ReadOn that follows
    // returns only the closing brace.
    EXPECT_EQ(Current(), "float sin(float x) {");
    EXPECT_EQ(ReadOn(), Lines{"}"});
    EXPECT_TRUE(fe.scan.EndOfInput);
    EXPECT_TRUE(fe.linking.pending.empty());
}

}  // namespace
