#include "buffile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <sstream>

#include "editcore_messages.h"
#include "msgbox.h"
#include "xerr.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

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
        return freeSpace ? *freeSpace : SourceDisk::FreeSpace(directory);
    }
    bool failOpen = false;
    std::optional<uint64_t> freeSpace;
};

class RecordingDebugInfo final : public DebugInfoStore {
public:
    std::unique_ptr<DebugInfo> Create() override { return std::make_unique<DebugInfo>(); }
    void Load(const std::string& path, DebugInfo&) override { events.push_back("load " + path); }
    void Save(const std::string& path, const DebugInfo&) override { events.push_back("save " + path); }
    void Assign(DebugInfo&, const DebugInfo&) override { events.push_back("assign"); }
    std::vector<std::string> events;
};

class CountingCursor final : public WaitCursor {
public:
    void Show() override { ++shown; }
    void Restore() override { ++restored; }
    int shown = 0, restored = 0;
};

struct BufFileTest : ::testing::Test {
    BufFileTest() {
        char pattern[] = "/tmp/editcore_filesXXXXXX";
        dir = mkdtemp(pattern);
    }
    ~BufFileTest() override { fs::remove_all(dir); }
    std::string At(const std::string& name) const { return (dir / name).string(); }
    std::vector<std::string> DirectoryEntries() const {
        std::vector<std::string> names;
        for (auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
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

TEST_F(BufFileTest, FilesLoadAndSaveBackByteForByte) {
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> lines;
        std::string saved;  // what saving writes back
    };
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
        WriteFile(At("case.c"), c.content);
        {
            cBufFile buffer(list, At("case.c").c_str(), false);
            EXPECT_EQ(Lines(buffer), c.lines) << c.name;
            EXPECT_FALSE(buffer.IsModified()) << c.name;
            EXPECT_EQ(buffer.Undo(), -1) << c.name;
            ASSERT_TRUE(buffer.SaveToFile(At("case.c").c_str(), true)) << c.name;
        }
        EXPECT_EQ(ReadFile(At("case.c")), c.saved) << c.name;
        EXPECT_TRUE(boxes.shown.empty()) << c.name;
    }
}

TEST_F(BufFileTest, ALongLineWarnsOnceAndGoesOnTheNextLine) {
    WriteFile(At("long.c"), std::string(600, 'L'));
    cBufFile buffer(list, At("long.c").c_str(), false);
    EXPECT_EQ(Lines(buffer), (std::vector<std::string>{std::string(512, 'L'), std::string(88, 'L')}));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].text.find("Line 1 "), std::string::npos);
    EXPECT_NE(boxes.shown[0].text.find("512"), std::string::npos);
    EXPECT_EQ(boxes.shown[0].caption, "Long Line");
    EXPECT_EQ(boxes.shown[0].kind, vl::BoxKind::Warning);
    EXPECT_EQ(cursor.shown, 1);
    EXPECT_EQ(cursor.restored, 1);

    boxes.shown.clear();
    WriteFile(At("longer.c"), "a\n" + std::string(1100, 'M') + "\nz\n" + std::string(513, 'N'));
    cBufFile longer(list, At("longer.c").c_str(), false);
    EXPECT_EQ(Lines(longer), (std::vector<std::string>{"a", std::string(512, 'M'), std::string(512, 'M'),
                                                       std::string(76, 'M'), "z", std::string(512, 'N'), "N"}));
    // Several long lines: one box with their count and the first of them.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text.rfind("2 lines are longer than 512 characters, the first of them line 2;", 0), 0u)
        << boxes.shown[0].text;
    EXPECT_EQ(boxes.shown[0].caption, "Long Line");
}

TEST_F(BufFileTest, AFileBeyondTheLineLimitIsNotSavedOverItself) {
    std::string content;
    for (int i = 0; i < 10050; ++i) content += "l" + std::to_string(i) + "\n";
    WriteFile(At("big.c"), content);
    cBufFile buffer(list, At("big.c").c_str(), false);
    EXPECT_EQ(buffer.LinesUsed(), cBufLine::kMaxLines);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "");
    EXPECT_TRUE(buffer.IsIncomplete());

    EXPECT_FALSE(buffer.SaveToFile(At("big.c").c_str(), true));
    EXPECT_EQ(buffer.LastSaveFailure(), SaveFailure::Incomplete);
    EXPECT_EQ(ReadFile(At("big.c")), content);

    ASSERT_TRUE(buffer.SaveToFile(At("part.c").c_str(), true));
    EXPECT_EQ(ReadFile(At("part.c")), content.substr(0, content.find("l10000") - 1));
    EXPECT_FALSE(buffer.IsIncomplete());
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
    EXPECT_EQ(ReadFile(At("new.c")), "x\ny");
    EXPECT_FALSE(buffer.IsUntitled());
    EXPECT_EQ(buffer.GetPath(), At("new.c"));
    EXPECT_FALSE(buffer.IsModified());
}

TEST_F(BufFileTest, SavingWithoutAdoptLeavesTheBufferAsItWas) {
    WriteFile(At("main.c"), "int x;\n");
    cBufFile buffer(list, At("main.c").c_str(), false);
    buffer.SetMarker(0);
    buffer.BeginChange(0, 0);
    buffer.SetLine(0, "int y;", false);
    buffer.EndChange(0);
    ASSERT_TRUE(buffer.SaveToFile(At("main.bak").c_str(), false));
    EXPECT_EQ(ReadFile(At("main.bak")), "int y;\n");
    EXPECT_EQ(buffer.GetPath(), At("main.c"));
    EXPECT_TRUE(buffer.IsModified());
    EXPECT_NE(buffer.Undo(), -1);
}

TEST_F(BufFileTest, AMissingFileOpensEmptyAndLeavesNoFile) {
    {
        cBufFile buffer(list, At("fresh.c").c_str(), false);
        EXPECT_EQ(Lines(buffer), std::vector<std::string>{""});
        EXPECT_EQ(buffer.GetPath(), At("fresh.c"));
    }
    EXPECT_TRUE(DirectoryEntries().empty());
    try {
        cBufFile buffer(list, At("no/such/dir.c").c_str(), false);
        FAIL();
    } catch (const xFileOpen& e) {
        EXPECT_EQ(e.MessageNumber(), kMsgFileOpen);
        EXPECT_NE(e.FileName().find("dir.c"), std::string::npos);
    }
}

TEST_F(BufFileTest, AnUnreadableFileIsReportedAndLeftAlone) {
    WriteFile(At("locked.c"), "keep me\n");
    std::vector<std::function<void()>> ways = {[&] { disk.failOpen = true; }};
    if (geteuid() != 0) ways.push_back([&] { chmod(At("locked.c").c_str(), 0200); });
    for (auto& makeUnreadable : ways) {
        makeUnreadable();
        EXPECT_THROW(cBufFile(list, At("locked.c").c_str(), false), xFileOpen);
        disk.failOpen = false;
        chmod(At("locked.c").c_str(), 0644);
        EXPECT_EQ(ReadFile(At("locked.c")), "keep me\n");
    }
    fs::create_directory(dir / "folder.c");  // opens, but reading fails
    EXPECT_THROW(cBufFile(list, At("folder.c").c_str(), false), xFileOpen);
    EXPECT_EQ(list.Head(), nullptr);
}

TEST_F(BufFileTest, AFailedSaveKeepsTheOriginalAndLeavesNoTemporary) {
    const std::string original(4000, 'o');
    WriteFile(At("keep.c"), original);
    cBufFile buffer(list, At("keep.c").c_str(), false);
    buffer.SetLine(0, "changed", false);

    // Free space exactly what is needed is not enough.
    disk.freeSpace = 7 + 2;
    EXPECT_FALSE(buffer.SaveToFile(At("keep.c").c_str(), true));
    EXPECT_EQ(buffer.LastSaveFailure(), SaveFailure::NoSpace);
    disk.freeSpace.reset();

    // A write that fails for real: the file size limit.
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    buffer.SetLine(0, std::string(500, 'n').c_str(), false);
    struct rlimit small = {100, old.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);
    const bool saved = buffer.SaveToFile(At("keep.c").c_str(), true);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(buffer.LastSaveFailure(), SaveFailure::WriteFailed);

    EXPECT_EQ(ReadFile(At("keep.c")), original);
    EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"keep.c"});
    EXPECT_TRUE(buffer.IsModified());

    EXPECT_FALSE(buffer.SaveToFile(At("gone/keep.c").c_str(), true));
    EXPECT_EQ(buffer.LastSaveFailure(), SaveFailure::CannotCreate);
    EXPECT_NE(SaveFailureMessage(buffer.LastSaveFailure()), 0);
}

TEST_F(BufFileTest, SavingKeepsTheFilesPermissions) {
    WriteFile(At("mode.c"), "a\n");
    chmod(At("mode.c").c_str(), 0640);
    cBufFile buffer(list, At("mode.c").c_str(), false);
    buffer.SetLine(0, "b", false);
    ASSERT_TRUE(buffer.SaveToFile(At("mode.c").c_str(), true));
    EXPECT_EQ(fs::status(At("mode.c")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(BufFileTest, ADamagedPageFileRefusesToSaveOverTheFile) {
    WriteFile(At("page.c"), "text\n");
    cBufFile buffer(list, At("page.c").c_str(), false);
    buffer.Probe().failWrites = true;
    for (int i = 0; i < 40; ++i) {  // enough pages to push some out of the cache
        buffer.OpenLines(1, 1);
        buffer.SetLine(1, std::string(400, 'd').c_str(), false);
    }
    EXPECT_TRUE(buffer.IsDamaged());
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_FALSE(buffer.SaveToFile(At("page.c").c_str(), true));
    EXPECT_EQ(buffer.LastSaveFailure(), SaveFailure::Damaged);
    EXPECT_EQ(ReadFile(At("page.c")), "text\n");
    EXPECT_TRUE(buffer.SaveToFile(At("rescue.c").c_str(), false));
}

TEST_F(BufFileTest, OpenBuffersAreFoundByTheirNameOnDisk) {
    WriteFile(At("main.c"), "m\n");
    WriteFile(At("other.c"), "o\n");
    EXPECT_EQ(list.FindOpenBuffer(nullptr), nullptr);
    cBufFile untitled(list, nullptr, true);
    auto main = std::make_unique<cBufFile>(list, At("MAIN.C").c_str(), false);
    EXPECT_EQ(main->GetPath(), At("main.c"));
    cBufFile other(list, At("other.c").c_str(), false);

    std::string asked = At("MAIN.C");
    EXPECT_EQ(list.FindOpenBuffer(asked.c_str()), main.get());
    EXPECT_EQ(asked, At("MAIN.C"));  // the caller's text is left alone
    EXPECT_EQ(list.FindOpenBuffer((dir / "." / "main.c").c_str()), main.get());
    EXPECT_EQ(list.FindOpenBuffer(At("other.c").c_str()), &other);
    EXPECT_EQ(list.FindOpenBuffer("Untitled"), nullptr);
    EXPECT_EQ(list.FindOpenBuffer(At("none.c").c_str()), nullptr);

    main->SetLine(0, "saved", false);
    ASSERT_TRUE(main->SaveToFile(At("Main.C").c_str(), true));
    EXPECT_EQ(ReadFile(At("main.c")), "saved\n");  // no second, differently named file
    main.reset();
    EXPECT_EQ(list.FindOpenBuffer(At("main.c").c_str()), nullptr);
}

TEST_F(BufFileTest, ACopyHasTheSameLinesPathAndDebugInformation) {
    WriteFile(At("three.c"), "1\n2\n3");
    cBufFile source(list, At("three.c").c_str(), false);
    {
        cBufFile copy(source);
        EXPECT_EQ(Lines(copy), (std::vector<std::string>{"1", "2", "3"}));
        EXPECT_EQ(copy.GetPath(), source.GetPath());
        EXPECT_FALSE(copy.IsModified());
        EXPECT_EQ(list.Head(), &copy);
        EXPECT_EQ(copy.Next(), &source);
    }
    EXPECT_EQ(list.Head(), &source);
    EXPECT_EQ(debugInfo.events, (std::vector<std::string>{"load " + At("three.c"), "assign",
                                                          "save " + At("three.c")}));
}

TEST_F(BufFileTest, DebugInformationIsKeptForTitledBuffersOnly) {
    { cBufFile untitled(list, nullptr, true); }
    EXPECT_TRUE(debugInfo.events.empty());
    { cBufFile titled(list, At("t.c").c_str(), false); }
    EXPECT_EQ(debugInfo.events, (std::vector<std::string>{"load " + At("t.c"), "save " + At("t.c")}));
}

TEST_F(BufFileTest, WriteToStreamGivesEveryLine) {
    WriteFile(At("s.c"), "a\r\nb\r\n");
    cBufFile buffer(list, At("s.c").c_str(), false);
    std::ostringstream out;
    EXPECT_EQ(buffer.WriteToStream(out), 3);
    EXPECT_EQ(out.str(), "a\nb\n\n");
}

}  // namespace
