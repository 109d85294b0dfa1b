#include "buffile.h"
#include "textbuf_probe.h"
#include "recovery.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>

#include "message_ids.h"
#include "msgbox.h"
#include "small_disk.h"
#include "temp_folder.h"
#include "xerr.h"
#include "recording_message_boxes.h"
#include "xerr_probe.h"

namespace fs = std::filesystem;

namespace {

// Copies the whole buffer out as strings. Every LockLine is paired with an UnlockLine before the
// next line is taken, and the text is copied while the line is still locked; false says that the
// line was not changed.
std::vector<std::string> Lines(cBufLine& buffer) {
    std::vector<std::string> lines;
    for (int i = 0; i < buffer.LinesUsed(); ++i) {
        lines.push_back(buffer.LockLine(i));
        buffer.UnlockLine(i, false);
    }
    return lines;
}

// A disk whose single operations can be made to fail.
class FaultyDisk : public SourceDisk {
public:
    int OpenForReading(const std::string& path) override {
        return failOpen ? -1 : SourceDisk::OpenForReading(path);
    }
    uint64_t FreeSpace(const std::string& directory) override {
        // The optional keeps "no override" apart from an override of 0, which the interface uses
        // for an unknown amount.
        return freeSpace ? *freeSpace : SourceDisk::FreeSpace(directory);
    }
    bool failOpen = false;
    std::optional<uint64_t> freeSpace;
};

// Notes the calls in order, with their paths where there is one, so that a test can compare the
// whole sequence and catch a missing, repeated or misplaced call.
class RecordingDebugInfo final : public DebugInfoStore {
public:
    std::unique_ptr<DebugInfo> Create() override { return std::make_unique<DebugInfo>(); }
    void Load(const std::string& path, DebugInfo&) override { events.push_back("load " + path); }
    void Save(const std::string& path, const DebugInfo&) override { events.push_back("save " + path); }
    void Assign(DebugInfo&, const DebugInfo&) override { events.push_back("assign"); }
    std::vector<std::string> events;
};

// Counts the two calls separately, so a load that shows the cursor without restoring it is
// noticed.
class CountingCursor final : public WaitCursor {
public:
    void Show() override { ++shown; }
    void Restore() override { ++restored; }
    int shown = 0, restored = 0;
};

// The list holds references to the members above it, so it has to stay the last member: it is then
// made after them and destroyed before them. Buffers are locals of the test bodies and so are gone
// before the list is.
struct BufFileTest : ::testing::Test {
    BufFileTest() {
        // mkdtemp replaces the six X's in place, which is why the pattern is a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/editcore_filesXXXXXX";
        dir = mkdtemp(pattern);
    }
    ~BufFileTest() override { fs::remove_all(dir); }
    std::string At(const std::string& name) const { return (dir / name).string(); }
    std::vector<std::string> DirectoryEntries() const {
        std::vector<std::string> names;
        for (auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
        // directory_iterator gives the names in no fixed order; sorting makes them comparable with
        // a literal list.
        std::sort(names.begin(), names.end());
        return names;
    }

    vl::RecordingMessageBoxes boxes;
    fs::path dir;
    uAlloc alloc;
    NoBufferNotices notices;
    RecordingDebugInfo debugInfo;
    FaultyDisk disk;
    CountingCursor cursor;
    cBufferList list{alloc, notices, debugInfo, boxes, &disk, &cursor};
};

// Shows that loading and saving are inverse because line ends are separators: "a\nb\n" gives the
// three lines "a", "b" and "", and joining these with LF restores the last line end. The
// exceptions are a NUL, which comes back as a blank, and a lone CR, which comes back as LF.
TEST_F(BufFileTest, FilesLoadAndSaveBackByteForByte) {
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> lines;
        std::string saved;  // what saving writes back
    };
    // The NUL case gives its length, 4, since a string built from the bare literal would stop at
    // the NUL. The 512 case is the longest line that must pass without a box.
    const std::vector<Case> cases = {
        {"empty", "", {""}, ""},
        {"CR LF", "a\r\nb\r\n", {"a", "b", ""}, "a\r\nb\r\n"},
        {"LF", "a\nb\n", {"a", "b", ""}, "a\nb\n"},
        {"no last line end", "a\nb", {"a", "b"}, "a\nb"},
        {"a NUL", std::string("a\0b\n", 4), {"a b", ""}, "a b\n"},
        {"a lone CR", "a\rb", {"a", "b"}, "a\nb"},
        {"exactly 512", std::string(512, 'w') + "\nx", {std::string(512, 'w'), "x"}, std::string(512, 'w') + "\nx"},
    };
    for (const Case& c : cases) {
        WriteWholeFile(At("case.c"), c.content);
        {
            // The inner scope destroys the buffer before the file is read back and before the next
            // case writes other content to the same path.
            cBufFile buffer(list, At("case.c").c_str(), false);
            EXPECT_EQ(Lines(buffer), c.lines) << c.name;
            EXPECT_FALSE(buffer.IsModified()) << c.name;
            // Loading must leave no undo step, or the user could undo the opening of the file; -1
            // is the answer when there is nothing to undo.
            EXPECT_EQ(buffer.Undo(), -1) << c.name;
            ASSERT_TRUE(buffer.SaveToFile(At("case.c").c_str(), true)) << c.name;
        }
        EXPECT_EQ(ReadWholeFile(At("case.c")), c.saved) << c.name;
        EXPECT_TRUE(boxes.shown.empty()) << c.name;
    }
}

TEST_F(BufFileTest, ALongLineWarnsOnceAndGoesOnTheNextLine) {
    WriteWholeFile(At("long.c"), std::string(600, 'L'));
    cBufFile buffer(list, At("long.c").c_str(), false);
    // 600 characters are split as 512 + 88; nothing is dropped.
    EXPECT_EQ(Lines(buffer), (std::vector<std::string>{std::string(512, 'L'), std::string(88, 'L')}));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].text.find("Line 1 "), std::string::npos);
    EXPECT_NE(boxes.shown[0].text.find("512"), std::string::npos);
    EXPECT_EQ(boxes.shown[0].caption, "Long Line");
    EXPECT_EQ(boxes.shown[0].kind, vl::BoxKind::Warning);
    EXPECT_EQ(cursor.shown, 1);
    EXPECT_EQ(cursor.restored, 1);

    boxes.shown.clear();
    // The 1100 M's split as 512 + 512 + 76 and the 513 N's as 512 + 1. A line counts once however
    // many pieces it makes, so the box speaks of 2 lines, not of 3 extra pieces.
    WriteWholeFile(At("longer.c"), "a\n" + std::string(1100, 'M') + "\nz\n" + std::string(513, 'N'));
    cBufFile longer(list, At("longer.c").c_str(), false);
    EXPECT_EQ(Lines(longer), (std::vector<std::string>{"a", std::string(512, 'M'), std::string(512, 'M'),
                                                       std::string(76, 'M'), "z", std::string(512, 'N'), "N"}));
    // Several long lines: one box with their count and the first of them.
    ASSERT_EQ(boxes.shown.size(), 1u);
    // rfind with start position 0 can match only at the beginning, so this tests for a prefix and
    // leaves the rest of the text free.
    EXPECT_EQ(boxes.shown[0].text.rfind("2 lines are longer than 512 characters, the first of them line 2;", 0), 0u)
        << boxes.shown[0].text;
    EXPECT_EQ(boxes.shown[0].caption, "Long Line");
}

TEST_F(BufFileTest, AFileBeyondTheLineLimitIsNotSavedOverItself) {
    std::string content;
    // 10050 numbered lines plus the empty one after the last line end are more than the 10000 a
    // buffer holds, so the load is cut after "l9999".
    for (int i = 0; i < 10050; ++i) content += "l" + std::to_string(i) + "\n";
    WriteWholeFile(At("big.c"), content);
    cBufFile buffer(list, At("big.c").c_str(), false);
    EXPECT_EQ(buffer.LinesUsed(), cBufLine::kMaxLines);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "");

    // Saving here would cut the user's file down to the loaded part, so it is refused and the file
    // must keep its full content.
    EXPECT_FALSE(buffer.SaveToFile(At("big.c").c_str(), true));
    EXPECT_EQ(buffer.LastSaveFailure(), SaveFailure::Incomplete);
    EXPECT_EQ(ReadWholeFile(At("big.c")), content);

    ASSERT_TRUE(buffer.SaveToFile(At("part.c").c_str(), true));
    // The expected text ends just before the line end that precedes "l10000": the last line held
    // is "l9999", and nothing follows the last line.
    EXPECT_EQ(ReadWholeFile(At("part.c")), content.substr(0, content.find("l10000") - 1));
    // Adopting part.c ends the incomplete state, because that file holds exactly the buffer's
    // lines; saving over it again loses nothing.
    EXPECT_TRUE(buffer.SaveToFile(At("part.c").c_str(), true)) << "the buffer now holds its whole file";
}

TEST_F(BufFileTest, AnUntitledBufferSavedTakesThePathAndLfLineEnds) {
    list.SetUntitledFileName("Nameless");
    cBufFile buffer(list, nullptr, true);
    EXPECT_EQ(buffer.GetPath(), "Nameless");
    buffer.SetLine(0, "x", false);
    buffer.OpenLines(1, 1);
    buffer.SetLine(1, "y", false);
    EXPECT_TRUE(buffer.IsModified());
    ASSERT_TRUE(buffer.SaveToFile(At("new.c").c_str(), true));
    EXPECT_EQ(ReadWholeFile(At("new.c")), "x\ny");
    EXPECT_FALSE(buffer.IsUntitled());
    EXPECT_EQ(buffer.GetPath(), At("new.c"));
    EXPECT_FALSE(buffer.IsModified());
}

TEST_F(BufFileTest, SavingWithoutAdoptLeavesTheBufferAsItWas) {
    WriteWholeFile(At("main.c"), "int x;\n");
    cBufFile buffer(list, At("main.c").c_str(), false);
    // The marker and the BeginChange and EndChange pair make the edit a step that Undo can take
    // back, which the last check of this test depends on.
    buffer.SetMarker(0);
    buffer.BeginChange(0, 0);
    buffer.SetLine(0, "int y;", false);
    buffer.EndChange(0);
    ASSERT_TRUE(buffer.SaveToFile(At("main.bak").c_str(), false));
    EXPECT_EQ(ReadWholeFile(At("main.bak")), "int y;\n");
    EXPECT_EQ(buffer.GetPath(), At("main.c"));
    EXPECT_TRUE(buffer.IsModified());
    // The undo history has to outlive a save without adopt, such as a backup copy; only adopting a
    // path clears it.
    EXPECT_NE(buffer.Undo(), -1);
}

TEST_F(BufFileTest, AMissingFileOpensEmptyAndLeavesNoFile) {
    {
        cBufFile buffer(list, At("fresh.c").c_str(), false);
        EXPECT_EQ(Lines(buffer), std::vector<std::string>{""});
        EXPECT_EQ(buffer.GetPath(), At("fresh.c"));
    }
    // Checked after the buffer is gone, so neither the probe for a new file nor the destructor may
    // leave anything behind.
    EXPECT_TRUE(DirectoryEntries().empty());
    try {
        // The parent folders do not exist, so the file can be neither read nor created, and the
        // constructor has to throw instead of giving an empty buffer.
        cBufFile buffer(list, At("no/such/dir.c").c_str(), false);
        FAIL();
    } catch (const xFileOpen& e) {
        EXPECT_EQ(e.MessageNumber(), kMsgCannotOpen);
        EXPECT_NE(XErrProbe::FileName(e).find("dir.c"), std::string::npos);
    }
}

TEST_F(BufFileTest, AnUnreadableFileIsReportedAndLeftAlone) {
    WriteWholeFile(At("locked.c"), "keep me\n");
    std::vector<std::function<void()>> ways = {[&] { disk.failOpen = true; }};
    // Permission bits do not stop root from reading, so this way is tried only for an ordinary
    // user. Mode 0200 leaves the file writable, which shows that being able to write is not taken
    // for a new, empty file.
    if (geteuid() != 0) ways.push_back([&] { chmod(At("locked.c").c_str(), 0200); });
    for (auto& makeUnreadable : ways) {
        makeUnreadable();
        EXPECT_THROW(cBufFile(list, At("locked.c").c_str(), false), xFileOpen);
        // Both ways are undone whichever one was used, since the check below has to read the file
        // itself.
        disk.failOpen = false;
        chmod(At("locked.c").c_str(), 0644);
        EXPECT_EQ(ReadWholeFile(At("locked.c")), "keep me\n");
    }
    fs::create_directory(dir / "folder.c");  // opens, but reading fails
    EXPECT_THROW(cBufFile(list, At("folder.c").c_str(), false), xFileOpen);
    // A constructor that throws runs no destructor of its class, so a buffer linked before the
    // failure would stay in the list as a dangling pointer.
    EXPECT_EQ(list.Head(), nullptr);
}

TEST_F(BufFileTest, AFailedSaveKeepsTheOriginalAndLeavesNoTemporary) {
    const std::string original(4000, 'o');
    WriteWholeFile(At("keep.c"), original);
    cBufFile buffer(list, At("keep.c").c_str(), false);
    buffer.SetLine(0, "changed", false);

    // Free space exactly what is needed is not enough.
    disk.freeSpace = 7 + 2;
    EXPECT_FALSE(buffer.SaveToFile(At("keep.c").c_str(), true));
    EXPECT_EQ(buffer.LastSaveFailure(), SaveFailure::NoSpace);
    // Back to the real figure; otherwise the next save would again end with NoSpace and never
    // reach the write.
    disk.freeSpace.reset();

    // A write that fails for real: the file size limit.
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    // A write past the file size limit raises SIGXFSZ, which by default ends the process. Ignored,
    // it lets the write fail with an error that the save can report.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    buffer.SetLine(0, std::string(500, 'n').c_str(), false);
    // Only the soft limit drops to 100 bytes, below the 500 to be written. The hard limit keeps
    // its value, so that the soft one can be raised again afterwards.
    struct rlimit small = {100, old.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);
    // The result is kept and checked later because the limit holds for the whole process, test
    // output to a file included; it is lifted before any expectation can print.
    const bool saved = buffer.SaveToFile(At("keep.c").c_str(), true);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(buffer.LastSaveFailure(), SaveFailure::WriteFailed);

    EXPECT_EQ(ReadWholeFile(At("keep.c")), original);
    // The temporary file lies beside the target, so a leftover one would show up as a second name
    // here.
    EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"keep.c"});
    EXPECT_TRUE(buffer.IsModified());

    EXPECT_FALSE(buffer.SaveToFile(At("gone/keep.c").c_str(), true));
    EXPECT_EQ(buffer.LastSaveFailure(), SaveFailure::CannotCreate);
    EXPECT_NE(SaveFailureMessage(buffer.LastSaveFailure()), 0);
}

// A save renames a new file over the old one, so the old mode does not carry over by itself; 0640
// would be lost if the save did not copy it.
TEST_F(BufFileTest, SavingKeepsTheFilesPermissions) {
    WriteWholeFile(At("mode.c"), "a\n");
    chmod(At("mode.c").c_str(), 0640);
    cBufFile buffer(list, At("mode.c").c_str(), false);
    buffer.SetLine(0, "b", false);
    ASSERT_TRUE(buffer.SaveToFile(At("mode.c").c_str(), true));
    EXPECT_EQ(fs::status(At("mode.c")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(BufFileTest, ADamagedPageFileRefusesToSaveOverTheFile) {
    WriteWholeFile(At("page.c"), "text\n");
    cBufFile buffer(list, At("page.c").c_str(), false);
    ASSERT_TRUE(TextBufProbe::FailWrites(buffer));
    // 40 lines of 400 characters come to about 16000 bytes, some 31 pages of 512.
    for (int i = 0; i < 40; ++i) {  // enough pages to push some out of the cache
        buffer.OpenLines(1, 1);
        buffer.SetLine(1, std::string(400, 'd').c_str(), false);
    }
    EXPECT_TRUE(buffer.IsDamaged());
    // The damage is reported once, not again for the edits that follow it.
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_FALSE(buffer.SaveToFile(At("page.c").c_str(), true));
    EXPECT_EQ(buffer.LastSaveFailure(), SaveFailure::Damaged);
    EXPECT_EQ(ReadWholeFile(At("page.c")), "text\n");
    // The damaged buffer may still be written elsewhere: the refusal protects the original file,
    // while the user can rescue what is left.
    EXPECT_TRUE(buffer.SaveToFile(At("rescue.c").c_str(), false));
}

TEST_F(BufFileTest, OpenBuffersAreFoundByTheirNameOnDisk) {
    WriteWholeFile(At("main.c"), "m\n");
    WriteWholeFile(At("other.c"), "o\n");
    EXPECT_EQ(list.FindOpenBuffer(nullptr), nullptr);
    cBufFile untitled(list, nullptr, true);
    // Held by a pointer so that the test can close this buffer while the other two stay open.
    auto main = std::make_unique<cBufFile>(list, At("MAIN.C").c_str(), false);
    EXPECT_EQ(main->GetPath(), At("main.c"));
    cBufFile other(list, At("other.c").c_str(), false);

    std::string asked = At("MAIN.C");
    EXPECT_EQ(list.FindOpenBuffer(asked.c_str()), main.get());
    EXPECT_EQ(asked, At("MAIN.C"));  // the caller's text is left alone
    EXPECT_EQ(list.FindOpenBuffer((dir / "." / "main.c").c_str()), main.get());
    EXPECT_EQ(list.FindOpenBuffer(At("other.c").c_str()), &other);
    // An untitled buffer with this very name is open, but its name is no path, so the search must
    // pass over it.
    EXPECT_EQ(list.FindOpenBuffer("Untitled"), nullptr);
    EXPECT_EQ(list.FindOpenBuffer(At("none.c").c_str()), nullptr);

    main->SetLine(0, "saved", false);
    // The name differs from the file's only in case, so it has to resolve to main.c; taken
    // literally it would make a second file on a case-sensitive disk.
    ASSERT_TRUE(main->SaveToFile(At("Main.C").c_str(), true));
    EXPECT_EQ(ReadWholeFile(At("main.c")), "saved\n");  // no second, differently named file
    main.reset();
    EXPECT_EQ(list.FindOpenBuffer(At("main.c").c_str()), nullptr);
}

TEST_F(BufFileTest, ACopyHasTheSameLinesPathAndDebugInformation) {
    WriteWholeFile(At("three.c"), "1\n2\n3");
    cBufFile source(list, At("three.c").c_str(), false);
    {
        cBufFile copy(source);
        EXPECT_EQ(Lines(copy), (std::vector<std::string>{"1", "2", "3"}));
        EXPECT_EQ(copy.GetPath(), source.GetPath());
        EXPECT_FALSE(copy.IsModified());
        // The list is newest first, so the copy stands before its source although both have the
        // same path.
        EXPECT_EQ(list.Head(), &copy);
        EXPECT_EQ(copy.Next(), &source);
    }
    EXPECT_EQ(list.Head(), &source);
    // The copy gets its debug information by Assign and not by a second Load. The single save is
    // the copy's, since the source is still alive here.
    EXPECT_EQ(debugInfo.events, (std::vector<std::string>{"load " + At("three.c"), "assign",
                                                          "save " + At("three.c")}));
}

TEST_F(BufFileTest, DebugInformationIsKeptForTitledBuffersOnly) {
    { cBufFile untitled(list, nullptr, true); }
    EXPECT_TRUE(debugInfo.events.empty());
    { cBufFile titled(list, At("t.c").c_str(), false); }
    EXPECT_EQ(debugInfo.events, (std::vector<std::string>{"load " + At("t.c"), "save " + At("t.c")}));
}

// A full line whose record begins on the last byte of a page ends on the
// last byte of the next one; that page must reach the page file too.
TEST_F(BufFileTest, AFullLineBeginningOnTheLastByteOfAPageStaysWhole) {
    // A new buffer's empty line takes the first byte of the page file, so
    // the 512 b's are stored from byte 511 on.
    const std::vector<std::string> lines = {std::string(509, 'a'), std::string(512, 'b'), "c"};
    // A record is its text and one closing byte. The empty line takes byte 0 and the a's take
    // bytes 1 to 510, so the b's start at 511 and their 513 bytes end at 1023, the last byte of
    // the second page.
    std::string content;
    for (const std::string& line : lines) content += (content.empty() ? "" : "\n") + line;
    // Later lines push the pages of the first two out of the cache.
    for (int i = 0; i < 40; ++i) content += "\n" + std::string(300, static_cast<char>('d' + i % 20));
    WriteWholeFile(At("edge.c"), content);
    {
        cBufFile buffer(list, At("edge.c").c_str(), false);
        EXPECT_EQ(Lines(buffer)[1], lines[1]);
        ASSERT_TRUE(buffer.SaveToFile(At("edge.c").c_str(), true));
    }
    EXPECT_EQ(ReadWholeFile(At("edge.c")), content);
}

// Lines of random lengths, many of them full and placed so that their
// records cross page edges at every alignment: open, edit in marked groups
// (new records, full ones edited in place, blocks replaced), undo and redo
// some groups, save; the file and the buffer always agree with a plain list
// of strings.
TEST_F(BufFileTest, RandomLinesAtPageEdgesSurviveEditingUndoAndSaving) {
    // Fixed seeds make a failure repeatable, and the trace names the seed that failed.
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        auto text = [&](std::size_t length) {
            std::string line(length, ' ');
            // The 94 characters from '!' to '~' contain no CR, LF or NUL, so the load can neither
            // split nor alter a generated line.
            for (char& c : line) c = static_cast<char>('!' + pick(94));
            return line;
        };
        auto edgeLength = [&]() -> std::size_t {
            static const std::size_t kEdges[] = {0, 1, 2, 255, 509, 510, 511, 512, 512, 512};
            // One time in three any length from 0 to 512, else one from the table, where 512
            // stands three times to favour full lines.
            return pick(3) == 0 ? static_cast<std::size_t>(pick(513)) : kEdges[pick(10)];
        };

        // A load stores the records one after another, from offset 1 (after
        // the empty line a new buffer has); the generator steers full lines
        // onto the last byte of a page.
        std::vector<std::string> model;
        uint32_t offset = 1;
        auto add = [&](std::size_t length) {
            model.push_back(text(length));
            offset += static_cast<uint32_t>(length) + 1;
        };
        while (model.size() < 400) {
            if (pick(3) == 0) {
                // Fills up so that the next record starts at 511 within a page: from offset 1 the
                // length is 509, and its 510 bytes lead to 511. Adding 512 first keeps the
                // unsigned subtraction from wrapping, and the last remainder keeps the length
                // within 0 to 511.
                add((510 + 512 - offset % 512) % 512);
                add(512);
            } else {
                add(edgeLength());
            }
        }
        std::string content;
        for (std::size_t i = 0; i < model.size(); ++i) content += (i ? "\n" : "") + model[i];
        WriteWholeFile(At("random.c"), content);

        cBufFile buffer(list, At("random.c").c_str(), false);
        ASSERT_EQ(Lines(buffer), model);

        std::vector<std::vector<std::string>> states;
        for (int group = 0; group < 120; ++group) {
            // states[i] is the text before group i; with the final text added after the loop there
            // are 121 entries.
            states.push_back(model);
            buffer.SetMarker(PackPosition(pick(buffer.LinesUsed()), 0));
            const int line = pick(buffer.LinesUsed());
            // This reference is dead once the block case erases and inserts in the model, so that
            // case must not use it afterwards.
            auto& at = model[static_cast<std::size_t>(line)];
            switch (pick(3)) {
            case 0:  // stored again, full: later edits can grow it in place
                at = text(edgeLength());
                buffer.BeginChange(line, line);
                buffer.SetLine(line, at.c_str(), true);
                buffer.EndChange(line);
                if (at.size() < 512) {
                    // The addition is 1 to 512 - size characters long, so the strcat into the
                    // locked line never goes past the 512 a line may have. Both changes fall under
                    // one marker and are undone as one group.
                    const std::string more = text(static_cast<std::size_t>(1 + pick(static_cast<int>(512 - at.size()))));
                    at += more;
                    buffer.BeginChange(line, line);
                    std::strcat(buffer.LockLine(line), more.c_str());
                    buffer.UnlockLine(line, true);
                    buffer.EndChange(line);
                }
                break;
            case 1: {  // a block replaced by new lines
                const int last = std::min(buffer.LinesUsed() - 1, line + pick(3));
                std::vector<std::string> fresh(static_cast<std::size_t>(1 + pick(3)));
                for (auto& one : fresh) one = text(edgeLength());
                buffer.BeginChange(line, last);
                buffer.RemoveLines(line, last - line + 1);
                buffer.OpenLines(line, static_cast<int>(fresh.size()));
                for (std::size_t i = 0; i < fresh.size(); ++i)
                    buffer.SetLine(line + static_cast<int>(i), fresh[i].c_str(), false);
                buffer.EndChange(line + static_cast<int>(fresh.size()) - 1);
                model.erase(model.begin() + line, model.begin() + last + 1);
                model.insert(model.begin() + line, fresh.begin(), fresh.end());
                break;
            }
            default:  // one line stored again at its length
                at = text(edgeLength());
                buffer.BeginChange(line, line);
                buffer.SetLine(line, at.c_str(), false);
                buffer.EndChange(line);
                break;
            }
            ASSERT_EQ(Lines(buffer), model) << "group " << group;
        }
        states.push_back(model);

        // 1 to 40 undos and always fewer redos, so at least one group stays undone and the 120
        // groups cannot run out.
        const int undone = 1 + pick(40), redone = pick(undone);
        for (int i = 0; i < undone; ++i) buffer.Undo();
        for (int i = 0; i < redone; ++i) buffer.Redo();
        // With 5 undone and 2 redone the index is 120 - 3 = 117: the text before group 117, with
        // the last three groups taken back.
        model = states[states.size() - 1 - static_cast<std::size_t>(undone - redone)];
        ASSERT_EQ(Lines(buffer), model);

        ASSERT_TRUE(buffer.SaveToFile(At("random.c").c_str(), true));
        content.clear();
        for (std::size_t i = 0; i < model.size(); ++i) content += (i ? "\n" : "") + model[i];
        EXPECT_EQ(ReadWholeFile(At("random.c")), content);
        // A second buffer on the same path loads from the disk and does not borrow the lines of
        // the open one, so this checks the saved file.
        cBufFile reread(list, At("random.c").c_str(), false);
        EXPECT_EQ(Lines(reread), model);
    }
}

// Saving a file opened through a symbolic link writes the file it points
// to, with its permissions; the link stays a link.
TEST_F(BufFileTest, SavingThroughALinkWritesTheFileItPointsTo) {
    fs::create_directories(dir / "real");
    WriteWholeFile(dir / "real/a.c", "old\n");
    chmod((dir / "real/a.c").c_str(), 0640);
    // The target is relative and counts from the link's own folder, not from the working
    // directory.
    fs::create_symlink("real/a.c", dir / "link.c");
    {
        cBufFile buffer(list, At("link.c").c_str(), false);
        buffer.SetLine(0, "new", false);
        ASSERT_TRUE(buffer.SaveToFile(At("link.c").c_str(), true));
    }
    // A rename onto the link's own name would have put a plain file in its place and left real/a.c
    // old.
    EXPECT_TRUE(fs::is_symlink(dir / "link.c"));
    EXPECT_EQ(ReadWholeFile(dir / "real/a.c"), "new\n");
    struct stat info;
    ASSERT_EQ(stat((dir / "real/a.c").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(BufFileTest, WriteToStreamGivesEveryLine) {
    WriteWholeFile(At("s.c"), "a\r\nb\r\n");
    cBufFile buffer(list, At("s.c").c_str(), false);
    std::ostringstream out;
    // The empty line after the last line end counts too, and here every line gets a '\n', whatever
    // the file's own line end is. That is why the text ends in two.
    EXPECT_EQ(buffer.WriteToStream(out), 3);
    EXPECT_EQ(out.str(), "a\nb\n\n");
}

}  // namespace

namespace {

// The modified buffers' texts go to copies in the recovery folder, never over
// the files; the next start finds each copy with the file it belongs to.
TEST_F(BufFileTest, ModifiedBuffersLeaveRecoveryCopiesAndTheFilesStayAsTheyWere) {
    WriteWholeFile(At("main.c"), "int x;\nint y;\n");
    WriteWholeFile(At("other.c"), "int z;\n");
    cBufFile edited(list, At("main.c").c_str(), false);
    cBufFile untouched(list, At("other.c").c_str(), false);
    cBufFile untitled(list, nullptr, true);
    edited.SetLine(0, "int changed;", false);
    untitled.SetLine(0, "scratch", false);

    vl::RecoveryCopies copies(At("config/recovery/"));
    // Two of the three open buffers were modified; the untouched one needs no copy because its
    // file already has its text.
    EXPECT_EQ(copies.KeepModified(list).written, 2);
    EXPECT_EQ(ReadWholeFile(At("main.c")), "int x;\nint y;\n");
    const std::vector<vl::RecoveredText> pending = copies.Pending();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].copyPath, At("config/recovery/Untitled.recovered"));
    // An untitled buffer has no file to go back to, so its original path is empty and its
    // placeholder name serves only for the copy's name.
    EXPECT_EQ(pending[0].originalPath, "");
    EXPECT_EQ(copies.Text(pending[0]), "scratch");
    EXPECT_EQ(pending[1].copyPath, At("config/recovery/main.c.recovered"));
    EXPECT_EQ(pending[1].originalPath, At("main.c"));
    EXPECT_EQ(copies.Text(pending[1]), "int changed;\nint y;\n");

    // A second session's copy of the same file keeps the first one.
    EXPECT_EQ(copies.KeepModified(list).written, 2);
    EXPECT_EQ(copies.Pending().size(), 4u);
    EXPECT_TRUE(fs::exists(At("config/recovery/main.c.2.recovered")));
    for (const vl::RecoveredText& copy : copies.Pending()) copies.Discard(copy);
    EXPECT_TRUE(copies.Pending().empty());
    // Discard has to take the origin note along with the text, or the folder would not be empty.
    EXPECT_TRUE(fs::is_empty(At("config/recovery")));
}

TEST_F(BufFileTest, AFolderThatCannotBeMadeKeepsNothingAndTouchesNoFile) {
    // A plain file in the place of a parent folder makes the folder impossible to create even for
    // root, where taking away permissions would not.
    WriteWholeFile(At("blocked"), "a file where the folder would be");
    WriteWholeFile(At("main.c"), "int x;\n");
    cBufFile edited(list, At("main.c").c_str(), false);
    edited.SetLine(0, "int changed;", false);
    vl::RecoveryCopies copies(At("blocked/recovery/"));
    const vl::RecoveryCopies::Kept kept = copies.KeepModified(list);
    EXPECT_EQ(kept.written, 0);
    // A text that could not be kept is named by its path, so the caller can tell the user which
    // one is lost.
    EXPECT_EQ(kept.lost, std::vector<std::string>{At("main.c")});
    EXPECT_TRUE(copies.Pending().empty());
    EXPECT_EQ(ReadWholeFile(At("main.c")), "int x;\n");
}

std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// On a full disk a text whose copy cannot be written leaves no half pair:
// its origin note becomes the note of a lost text (named to the caller and
// listed for the next start), and a text that fits is kept as usual.
TEST_F(BufFileTest, ATextThatDoesNotFitLeavesTheNoteOfALostTextAndNoHalfPair) {
    std::string lines;
    while (lines.size() < 2 * SmallDisk::kRoom) lines += std::string(79, 'b') + "\n";
    WriteWholeFile(At("big.c"), lines);
    WriteWholeFile(At("small.c"), "int y;\n");
    // Both buffers are loaded and edited before the room is limited, so that only the writing of
    // the recovery copies runs into the limit.
    cBufFile big(list, At("big.c").c_str(), false);
    cBufFile small(list, At("small.c").c_str(), false);
    small.SetLine(0, "int changed;", false);
    big.SetLine(0, "int changed;", false);

    vl::RecoveryCopies copies(At("config/recovery/"));
    vl::RecoveryCopies::Kept kept;
    {
        const SmallDisk disk(At("config/recovery"));
        kept = copies.KeepModified(list);
        // The checks and discards stay inside the scope of the SmallDisk, because on a tmpfs the
        // copies exist only while it is mounted.
        EXPECT_EQ(kept.lost, std::vector<std::string>{At("big.c")});
        EXPECT_EQ(NamesIn(At("config/recovery")),
                  (std::vector<std::string>{"big.c.recovered.lost", "small.c.recovered", "small.c.recovered.origin"}))
            << (disk.Mounted() ? "on a small tmpfs" : "under a file size limit");
        const std::vector<vl::RecoveredText> lost = copies.Lost();
        ASSERT_EQ(lost.size(), 1u);
        EXPECT_EQ(lost[0].originalPath, At("big.c"));
        const std::vector<vl::RecoveredText> pending = copies.Pending();
        ASSERT_EQ(pending.size(), 1u);
        EXPECT_EQ(copies.Text(pending[0]), "int changed;\n");
        for (const vl::RecoveredText& note : lost) copies.Discard(note);
        for (const vl::RecoveredText& copy : pending) copies.Discard(copy);
        EXPECT_TRUE(NamesIn(At("config/recovery")).empty());
    }
    EXPECT_EQ(kept.written, 1);
}

// What an interrupted write leaves (an origin note without its text, the
// temporary files of a replacement) goes; copies and notes stay.
TEST_F(BufFileTest, OrphansOfAnInterruptedWriteAreRemoved) {
    vl::RecoveryCopies copies(At("recovery/"));
    ASSERT_TRUE(copies.Keep(At("kept.c"), "text"));
    WriteWholeFile(At("recovery/orphan.c.recovered.origin"), At("orphan.c"));
    WriteWholeFile(At("recovery/lost.c.recovered.lost"), At("lost.c"));
    WriteWholeFile(At("recovery/half.c.recovered.Ab12Cd"), "half a text");
    WriteWholeFile(At("recovery/half.c.recovered.origin.xY34zW"), "half a note");
    WriteWholeFile(At("recovery/notes.txt"), "the user's own");
    copies.RemoveOrphans();
    // A lone ".origin" note is useless without its text and goes, while a lone ".lost" note is
    // complete in itself and stays. The user's notes.txt does not match the names of copies and
    // must not be touched.
    EXPECT_EQ(NamesIn(At("recovery")), (std::vector<std::string>{"kept.c.recovered", "kept.c.recovered.origin",
                                                                 "lost.c.recovered.lost", "notes.txt"}));
}

}  // namespace
