/*
 * Exercises the settings store through its public calls on real files in a temporary folder: a
 * test plants or flushes a settings file, changes it through one or more stores, and then checks
 * the outcome. Much of that checking goes through a newly made store or the raw bytes of the file,
 * because a store answers reads from memory and could agree with itself while the file is wrong.
 * Several stores on one path, in one process or in two after a fork, show that a flush merges
 * changes. Forked children leave through _exit with a code, and the parent turns that code into a
 * test result after waitpid.
 */
#include "registry.h"

#include <gtest/gtest.h>

#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "temp_folder.h"
#include "registry_values.h"

namespace {

using vl::RegistryStore;
using Names = std::vector<std::string>;

const char kSection[] = "Software\\Mervane\\VLW\\Tarvex\\7.21P\\Velmora";

// The key lines of a settings file, in file order.
Names KeyLines(const std::string& file) {
    // A line that starts with '[' can only be a key line: value lines start with a quote, and line
    // breaks inside texts are escaped, so a text cannot put a '[' at the start of a line.
    Names keys;
    std::istringstream lines(ReadWholeFile(file));
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with('[')) keys.push_back(line);
    return keys;
}

// GoogleTest makes a new fixture object for each test, so every test starts with its own folder
// and no settings file in it. File() appends the name directly and therefore relies on Path()
// ending in a separator.
class Registry : public ::testing::Test {
protected:
    std::string File() const { return folder_.Path() + "settings.reg"; }
    TempFolder folder_;
};

TEST_F(Registry, NumbersAndTextsRoundTripThroughTheFile) {
    // The texts aim at the places where quoting can go wrong. The NUL text passes its length, 10,
    // because a plain literal would end at the NUL. The last one is a backslash followed by x41:
    // if the writer did not double the backslash, the reader would take \x41 as an escape and
    // return "A".
    const std::string texts[] = {
        "",
        "plain",
        "say \"hi\"",
        "C:\\dir\\file.c",
        "a,b,\"c d\"",
        std::string(259, 'x'),
        std::string("nul\0inside", 10),
        "line\nbreak\r\ttab\x01\x7f",
        "\xc3\xa9t\xc3\xa9 \xff",
        "trailing blanks  ",
        "\\",
        "\\x41",
    };
    // The limits of the unsigned 32-bit range, and 0x7fffffff as the largest value that also fits
    // a signed number.
    const uint32_t numbers[] = {0, 1, 0x7fffffff, 0xffffffff};
    {
        RegistryStore store(File());
        auto key = store.CreateKey(kSection);
        ASSERT_TRUE(key);
        for (std::size_t i = 0; i < std::size(texts); ++i)
            ASSERT_TRUE(store.WriteText(*key, "Text " + std::to_string(i), texts[i]));
        for (std::size_t i = 0; i < std::size(numbers); ++i)
            ASSERT_TRUE(store.WriteNumber(*key, "Number " + std::to_string(i), numbers[i]));
        ASSERT_TRUE(store.Flush());
    }
    RegistryStore reread(File());
    EXPECT_EQ(reread.DamagedLineCount(), 0);
    auto key = reread.OpenKey(kSection);
    ASSERT_TRUE(key);
    for (std::size_t i = 0; i < std::size(texts); ++i)
        EXPECT_EQ(reread.ReadText(*key, "Text " + std::to_string(i)), texts[i]) << i;
    for (std::size_t i = 0; i < std::size(numbers); ++i)
        EXPECT_EQ(reread.ReadNumber(*key, "Number " + std::to_string(i)), numbers[i]) << i;
    // A value is read only as the kind it was written.
    EXPECT_FALSE(reread.ReadNumber(*key, "Text 1"));
    EXPECT_FALSE(reread.ReadText(*key, "Number 1"));
    // Every line of the file stays one line: texts cannot add lines of their own.
    std::string content = ReadWholeFile(File());
    // One text holds a carriage return, so finding none in the file shows both that it was written
    // as an escape and that lines end in LF alone.
    EXPECT_EQ(content.find('\r'), std::string::npos);
}

TEST_F(Registry, KeyAndValueNamesCompareWithoutCaseAndKeepTheirFirstCase) {
    RegistryStore store(File());
    auto key = store.CreateKey("Software\\Mervane\\Board Setup");
    ASSERT_TRUE(key);
    store.WriteText(*key, "Last Board Used", "first");
    store.WriteText(*key, "LAST BOARD USED", "second");
    auto again = store.OpenKey("software\\MERVANE\\board setup");
    ASSERT_TRUE(again);
    EXPECT_EQ(store.ReadText(*again, "last board used"), "second");
    EXPECT_EQ(store.ValueNames(*again), Names{"Last Board Used"});
    // The path exists already in another case, so this must return the existing key. A second one
    // would show up as an extra key line in the check below, which also expects no line for the
    // two parent keys, since the longer path implies them.
    EXPECT_TRUE(store.CreateKey("SOFTWARE\\mervane"));
    ASSERT_TRUE(store.Flush());
    EXPECT_EQ(KeyLines(File()), Names{"[Software\\Mervane\\Board Setup]"}) << "one key, named as first made";
    EXPECT_TRUE(store.DeleteValue(*key, "last BOARD used"));
    EXPECT_FALSE(HasValue(store, *key, "Last Board Used"));
}

TEST_F(Registry, ValuesListInTheOrderFirstWrittenAndKeysAreWrittenInTheOrderMade) {
    RegistryStore store(File());
    auto key = *store.CreateKey("Targetless Compiler\\Boards");
    for (const char* name : {"0x0101", "0x0100", "0xFF05", "0x0102"}) store.WriteText(key, name, "r");
    // An overwrite must keep the value's position even though its content or kind changes; only
    // deleting it first moves it. Starting from 0101, 0100, FF05, 0102, the two rewrites change
    // nothing in the order, and deleting and writing FF05 puts it last, with the case of the
    // second writing.
    store.WriteText(key, "0x0100", "rewritten keeps its place");
    store.WriteNumber(key, "0x0101", 7);  // so does a change of kind
    store.DeleteValue(key, "0xFF05");
    store.WriteText(key, "0xff05", "deleted and written again counts as new");
    EXPECT_EQ(store.ValueNames(key), (Names{"0x0101", "0x0100", "0x0102", "0xff05"}));

    store.CreateKey("Targetless Compiler\\CPUs");
    // Made after "CPUs" although it lies below "Boards", so the file must list it after "CPUs". A
    // writer that walked the tree from parent to child would put it directly after "Boards" and
    // fail the check.
    store.CreateKey("Targetless Compiler\\Boards\\Deeper");
    store.CreateKey("Other");

    ASSERT_TRUE(store.Flush());
    RegistryStore reread(File());
    EXPECT_EQ(reread.ValueNames(*reread.OpenKey("targetless compiler\\boards")),
              (Names{"0x0101", "0x0100", "0x0102", "0xff05"}));
    EXPECT_EQ(KeyLines(File()), (Names{"[Targetless Compiler\\Boards]", "[Targetless Compiler\\CPUs]",
                           "[Targetless Compiler\\Boards\\Deeper]", "[Other]"}));
}

TEST_F(Registry, PathsIgnoreEmptyNamesAndRefuseControlCharacters) {
    RegistryStore store(File());
    // The leading, doubled and trailing separators all drop out, which leaves Software\Mervane,
    // two names deep.
    auto key = store.CreateKey("\\Software\\\\Mervane\\");
    ASSERT_TRUE(key);
    EXPECT_TRUE(store.OpenKey("Software"));
    EXPECT_FALSE(store.OpenKey("Mervane"));
    // A line break in a key name would split its "[...]" line in two, so the name is refused when
    // the key is made and not only when the file is read.
    EXPECT_FALSE(store.CreateKey("Software\\bad\nname"));
    ASSERT_TRUE(store.Flush());
    EXPECT_EQ(KeyLines(File()), Names{"[Software\\Mervane]"});
}

TEST_F(Registry, DeletingAKeyDeletesWhatLiesBelowItAndLeavesItsHandleEmpty) {
    RegistryStore store(File());
    auto boards = *store.CreateKey("Base\\Targetless Compiler\\Boards");
    auto below = *store.CreateKey("Base\\Targetless Compiler\\Boards\\More");
    // "BoardsToo" begins with the same letters as the deleted "Boards" but is a key beside it.
    // Deletion has to go by whole names; comparing path prefixes as plain text would take this key
    // along.
    auto sibling = *store.CreateKey("Base\\Targetless Compiler\\BoardsToo");
    store.WriteText(boards, "0x0101", "BI=0x0101");
    store.WriteText(sibling, "kept", "yes");

    EXPECT_TRUE(store.DeleteKey("base\\targetless compiler\\boards"));
    EXPECT_FALSE(store.DeleteKey("Base\\Targetless Compiler\\Boards"));
    EXPECT_FALSE(store.DeleteKey(""));
    EXPECT_FALSE(store.OpenKey("Base\\Targetless Compiler\\Boards\\More"));
    EXPECT_FALSE(store.ReadText(boards, "0x0101"));
    // The handle still carries its path, but no key is there now. The write has to fail and must
    // not quietly make the key again.
    EXPECT_FALSE(store.WriteText(boards, "0x0101", "x"));
    EXPECT_FALSE(store.WriteText(below, "x", "x"));
    EXPECT_TRUE(store.ValueNames(boards).empty());
    EXPECT_EQ(store.ReadText(sibling, "kept"), "yes");

    // Made again, the same handle works again.
    store.CreateKey("Base\\Targetless Compiler\\Boards");
    // A handle is only a path, so it finds the new key of the same name. The new key starts empty:
    // after the flush its one value is 0xFF01, and 0x0101 from before the deletion stays gone.
    EXPECT_TRUE(store.WriteText(boards, "0xFF01", "BI=0xFF01"));
    ASSERT_TRUE(store.Flush());
    RegistryStore reread(File());
    EXPECT_EQ(reread.ValueNames(*reread.OpenKey("Base\\Targetless Compiler\\Boards")), Names{"0xFF01"});
    EXPECT_TRUE(reread.OpenKey("Base\\Targetless Compiler\\BoardsToo"));
}

TEST_F(Registry, TwoStoresOnOneFileKeepEachOthersChanges) {
    {
        RegistryStore setup(File());
        auto key = *setup.CreateKey(kSection);
        setup.WriteNumber(key, "ToolBarOn", 1);
        setup.WriteText(key, "Doomed", "by the library");
        setup.WriteText(*setup.CreateKey("Base\\Targetless Compiler\\Boards"), "0x0101", "old");
        ASSERT_TRUE(setup.Flush());
    }
    // Both load the same file, then change different values.
    RegistryStore ide(File());
    RegistryStore library(File());
    ide.WriteNumber(*ide.OpenKey(kSection), "ToolBarOn", 0);
    // Adding " Editor" to the path lengthens its last name, so this is a new key beside the
    // section and not one below it.
    ide.WriteText(*ide.CreateKey(std::string(kSection) + " Editor"), "Font Name", "DejaVu Sans Mono");

    library.DeleteValue(*library.OpenKey(kSection), "Doomed");
    // The order of these two changes matters when they are replayed on the file: deletion first
    // removes the old 0x0101, then the new key receives 0xFF01. Replayed the other way round, the
    // deletion would take 0xFF01 with it.
    library.DeleteKey("Base\\Targetless Compiler\\Boards");
    library.WriteText(*library.CreateKey("Base\\Targetless Compiler\\Boards"), "0xFF01", "new");
    ASSERT_TRUE(library.Flush());
    // This store loaded the file before the library's flush and still holds "Doomed" and the old
    // board in memory. Writing out its whole tree would bring them back; replaying just its own
    // two writes on the newly read file does not.
    ASSERT_TRUE(ide.Flush());

    RegistryStore result(File());
    auto key = *result.OpenKey(kSection);
    EXPECT_EQ(result.ReadNumber(key, "ToolBarOn"), 0u);
    EXPECT_FALSE(HasValue(result, key, "Doomed"));  // the IDE's flush does not bring it back
    EXPECT_EQ(result.ReadText(*result.OpenKey(std::string(kSection) + " Editor"), "Font Name"),
              "DejaVu Sans Mono");
    EXPECT_EQ(result.ValueNames(*result.OpenKey("Base\\Targetless Compiler\\Boards")), Names{"0xFF01"});
    // After its flush a store holds the file's newest content.
    EXPECT_FALSE(HasValue(ide, *ide.OpenKey(kSection), "Doomed"));
    EXPECT_TRUE(HasValue(ide, *ide.OpenKey("Base\\Targetless Compiler\\Boards"), "0xFF01"));
}

TEST_F(Registry, FlushesOfTwoProcessesAtOnceLoseNothing) {
    constexpr int kRounds = 25;
    // The store is made inside the function, so each process loads and flushes a store of its own.
    // Every round flushes one new value, which gives the two processes many chances to meet
    // between reading the file and replacing it.
    auto writeRounds = [&](const char* who) {
        RegistryStore store(File());
        for (int i = 0; i < kRounds; ++i) {
            store.WriteNumber(*store.CreateKey(who), "Round " + std::to_string(i), i);
            if (!store.Flush()) return false;
        }
        return true;
    };
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child must not return into the test framework, or it would run the rest of the program
    // and its clean-up a second time. _exit ends it here without running destructors.
    if (child == 0) _exit(writeRounds("Child") ? 0 : 1);
    // EXPECT and not ASSERT: a failure here must still let the parent reach waitpid, so that the
    // child is collected and has stopped writing before the file is examined.
    EXPECT_TRUE(writeRounds("Parent"));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    RegistryStore result(File());
    for (const char* who : {"Child", "Parent"}) {
        auto key = result.OpenKey(who);
        ASSERT_TRUE(key) << who;
        // A flush that replaced the file without first taking in the other process's newest values
        // would leave fewer than 25 names under one of the keys.
        EXPECT_EQ(result.ValueNames(*key).size(), std::size_t{kRounds}) << who;
    }
}

TEST_F(Registry, DamagedLinesAreSkippedAndTheFileIsKeptAsBadBeforeItIsReplaced) {
    // Good and bad lines alternate, so that each bad one is followed by something that must still
    // load. The CR LF endings also check that the CR is not taken into a text or seen as damage.
    const std::string damaged =
        "; written by hand\r\n"
        "\"orphan\"=\"before any key\"\r\n"
        "[Software\\Good]\r\n"
        "\"Kept\"=\"yes\"\r\n"
        "\"Unclosed\"=\"no end\r\n"
        "\"BadNumber\"=dword:12\r\n"
        "\"BadEscape\"=\"\\q\"\r\n"
        "garbage line\r\n"
        "\"Count\"=dword:0000000A\r\n"
        "[Software\\Bad\x01Key]\r\n"
        "\"Lost\"=\"with its key\"\r\n"
        "[Software\\Also Good]\r\n"
        "\"Last\"=\"loaded\"\r\n";
    folder_.AddFile("settings.reg", damaged);
    RegistryStore store(File());
    // The six are the value before any key, the unclosed text, the number with two digits, the
    // unknown escape, the garbage line and the key with a control character. "Lost" is not counted
    // on its own: it is dropped together with its key and must not land in Software\Good, the key
    // before it.
    EXPECT_EQ(store.DamagedLineCount(), 6);
    auto good = *store.OpenKey("Software\\Good");
    EXPECT_EQ(store.ValueNames(good), (Names{"Kept", "Count"}));
    EXPECT_EQ(store.ReadNumber(good, "Count"), 10u);
    EXPECT_EQ(store.ReadText(*store.OpenKey("Software\\Also Good"), "Last"), "loaded");
    // Loading alone makes no copy; that takes a call of KeepDamagedCopy or a flush that is about
    // to replace the file.
    EXPECT_FALSE(std::filesystem::exists(File() + ".bad"));

    store.WriteText(good, "New", "value");
    ASSERT_TRUE(store.Flush());
    EXPECT_EQ(ReadWholeFile(File() + ".bad"), damaged);
    RegistryStore reread(File());
    EXPECT_EQ(reread.DamagedLineCount(), 0);
    EXPECT_EQ(reread.ReadText(*reread.OpenKey("Software\\Good"), "New"), "value");
}

// Each damaged content is kept once, under a name no earlier copy has.
TEST_F(Registry, DamagedFilesAreKeptUnderNamesThatOverwriteNoEarlierCopy) {
    const std::string first = "[K]\ngarbage one\n", second = "[K]\ngarbage two\n";
    folder_.AddFile("settings.reg", first);
    RegistryStore store(File());
    const auto kept = store.KeepDamagedCopy();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->path, File() + ".bad");
    EXPECT_TRUE(kept->isNew);
    // The same damage again (another start without a save): no new copy.
    const auto again = RegistryStore(File()).KeepDamagedCopy();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->path, File() + ".bad");
    EXPECT_FALSE(again->isNew);

    folder_.AddFile("settings.reg", second);
    const auto other = RegistryStore(File()).KeepDamagedCopy();
    ASSERT_TRUE(other);
    EXPECT_EQ(other->path, File() + ".bad-2");
    EXPECT_TRUE(other->isNew);
    EXPECT_EQ(ReadWholeFile(File() + ".bad"), first);
    EXPECT_EQ(ReadWholeFile(File() + ".bad-2"), second);

    // A flush over a damaged file keeps it first, under a free name too.
    const std::string third = "[K]\ngarbage three\n";
    folder_.AddFile("settings.reg", third);
    RegistryStore writer(File());
    writer.WriteText(*writer.OpenKey("K"), "v", "x");
    ASSERT_TRUE(writer.Flush());
    EXPECT_EQ(ReadWholeFile(File() + ".bad-3"), third);
    // The flush left a readable file, so a new store has no damage to keep, although three copies
    // lie beside it.
    EXPECT_FALSE(RegistryStore(File()).KeepDamagedCopy());
    int files = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(folder_.Path())) ++files;
    EXPECT_EQ(files, 5);  // the file, its three copies and the lock file
}

// What is not a regular file is neither read (a FIFO would block the start
// for good, a device might never end) nor replaced.
TEST_F(Registry, OnlyARegularFileIsReadAndAnythingElseIsLeftAlone) {
    struct Case {
        const char* name;
        // ASSERT macros leave the enclosing function with a plain return, so the makers must
        // return void. A failed ASSERT ends only the maker; if nothing was created, the lstat
        // check after the call stops the test.
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }},
        {"directory", [](const std::string& path) { std::filesystem::create_directory(path); }},
        {"link to a device", [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left. remove_all does not follow symbolic links, so for
        // the device case it removes the link and not its target.
        std::filesystem::remove_all(File());
        c.make(File());
        struct stat before {};
        // lstat describes the link itself where stat would describe the device. Comparing mode and
        // inode before and after the flush therefore also notices a link that was replaced by a
        // regular file.
        ASSERT_EQ(lstat(File().c_str(), &before), 0);
        RegistryStore store(File());
        EXPECT_EQ(store.LoadState(), vl::FileState::NotRegular);
        EXPECT_FALSE(store.OpenKey(kSection)) << "nothing is read";
        // The store still works in memory when its path cannot be used; only the flush reports the
        // failure.
        EXPECT_TRUE(store.WriteNumber(*store.CreateKey(kSection), "ToolBarOn", 1));
        EXPECT_FALSE(store.Flush());
        struct stat after {};
        ASSERT_EQ(lstat(File().c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
    std::filesystem::remove_all(File());
    EXPECT_EQ(RegistryStore(File()).LoadState(), vl::FileState::Missing);
}

// A path of `depth` names, each `name`.
std::string DeepPath(int depth, const std::string& name = "a") {
    // Separators go between names only: a depth of 3 gives "a\a\a", and 0 gives the empty path,
    // which is the root.
    std::string path;
    for (int i = 0; i < depth; ++i) path += i ? "\\" + name : name;
    return path;
}

// A key deeper or a name longer than a registry holds makes its line damaged:
// the key and its values are skipped (the rest loads) and the file is kept as
// it was before it is replaced. Such a key cannot be made either.
TEST_F(Registry, KeysDeeperOrNamesLongerThanARegistryHoldsAreDamaged) {
    struct Case {
        const char* name;
        std::string path;
        bool holds;
    };
    // The pairs sit on both sides of each limit: 512 and 513 names, 255 and 256 characters. The
    // 600 trailing separators add no names, so that path is still 512 deep. The million names make
    // a path of 1,999,999 characters, which would exhaust the stack if a level cost a recursive
    // call.
    const Case cases[] = {
        {"512 levels", DeepPath(512), true},
        {"513 levels", DeepPath(513), false},
        {"a name of 255", "Software\\" + std::string(255, 'n'), true},
        {"a name of 256", "Software\\" + std::string(256, 'n'), false},
        {"empty names do not count", DeepPath(512) + std::string(600, '\\'), true},
        {"a million levels", DeepPath(1000000), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string content = "[Software\\Good]\n\"Kept\"=\"yes\"\n[" + c.path + "]\n\"Deep\"=\"bottom\"\n";
        folder_.AddFile("settings.reg", content);
        // A copy left by an earlier case would make the check for ".bad" below see damage that
        // this case does not have.
        std::filesystem::remove(File() + ".bad");
        RegistryStore store(File());
        // Only the key line counts as damaged; the "Deep" line under it is dropped with its key
        // and not counted again.
        EXPECT_EQ(store.DamagedLineCount(), c.holds ? 0 : 1);
        EXPECT_EQ(store.ReadText(*store.OpenKey("Software\\Good"), "Kept"), "yes");
        const std::optional<RegistryStore::Key> deep = store.OpenKey(c.path);
        EXPECT_EQ(deep && store.ReadText(*deep, "Deep") == "bottom", c.holds);
        // Uses a store on another, missing file, so that CreateKey has to judge the path itself
        // and cannot just find a key that was loaded.
        EXPECT_EQ(RegistryStore(folder_.Path() + "other.reg").CreateKey(c.path).has_value(), c.holds);

        // A flush without changes writes nothing, so one write is needed to make it replace the
        // file and, if that is damaged, keep the copy first.
        store.WriteText(*store.OpenKey("Software\\Good"), "New", "value");
        ASSERT_TRUE(store.Flush());
        EXPECT_EQ(std::filesystem::exists(File() + ".bad"), !c.holds);
        if (!c.holds) EXPECT_EQ(ReadWholeFile(File() + ".bad"), content);
        EXPECT_EQ(RegistryStore(File()).DamagedLineCount(), 0);
    }
}

// Many keys side by side, one key as deep as a key may be, or one far
// deeper (damaged), load (and save again) in time and memory in proportion
// to the file. The bounds are generous (a sanitizer build is slow);
// bench/startup/run.sh times vlwd's start with such files. Each runs in a
// child process, so that its peak memory and its processor time are its own:
// the time bound is on the processor time the load took, which a machine
// busy with other work does not stretch as it stretches the wall clock.
double ProcessorSeconds(const rusage& usage) {
    const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

TEST_F(Registry, WideAndDeepFilesLoadWithinGenerousBounds) {
    constexpr int kKeys = 100000;
    std::string wide;
    for (int i = 0; i < kKeys; ++i)
        wide += "[Software\\Mervane\\Key " + std::to_string(i) + "]\n\"Value\"=\"" + std::to_string(i) + "\"\n";
    // 512 names of 255 characters with 511 separators, 131,071 characters in all: the longest
    // normal path a key may have.
    const std::string deepest = DeepPath(512, std::string(255, 'a'));
    struct Case {
        const char* name;
        std::string content;
        std::string key;  // one key to find, with "Value" = "<expected>"
        std::string expected;
    };
    const Case cases[] = {
        {"wide", wide, "software\\mervane\\key 77777", "77777"},
        {"deepest", "[" + deepest + "]\n\"Value\"=\"bottom\"\n", deepest, "bottom"},
        {"too deep", "[" + DeepPath(1000000) + "]\n\"Value\"=\"lost\"\n[Good]\n\"Value\"=\"kept\"\n", "good", "kept"},
    };
    // ru_maxrss is in kilobytes on Linux, so this is 768 MB.
    constexpr long kMostKilobytes = 768 * 1024;
    constexpr double kMostSeconds = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder_.AddFile("settings.reg", c.content);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            // ru_maxrss is a peak that never falls, so subtracting this value leaves only how far
            // the work below raised it above what the child had already reached.
            const long before = usage.ru_maxrss;
            const double start = ProcessorSeconds(usage);
            RegistryStore store(File());
            auto key = store.OpenKey(c.key);
            bool right = key && store.ReadText(*key, "Value") == c.expected;
            // The save is part of the measured work: the flush reads the file again before it
            // writes, and the store made afterwards loads the result once more.
            right = right && store.WriteText(*key, "Saved", "yes") && store.Flush();
            RegistryStore reread(File());
            key = reread.OpenKey(c.key);
            right = right && key && reread.ReadText(*key, "Saved") == "yes";
            getrusage(RUSAGE_SELF, &usage);
            const double seconds = ProcessorSeconds(usage) - start;
            std::fprintf(stderr, "%s: %.2f s of processor time, %ld KB more at the peak\n", c.name, seconds, usage.ru_maxrss - before);
            // Wrong content takes precedence over the time and memory bounds, since the
            // measurements mean little when the load went wrong. _exit does not flush stdio
            // buffers, but stderr is unbuffered, so the line above still appears.
            _exit(!right ? 1 : seconds > kMostSeconds ? 2 : usage.ru_maxrss - before > kMostKilobytes ? 3 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: wrong content, 2: too slow, 3: too much memory";
    }
}

// A settings file that is a symbolic link (kept with the user's dotfiles)
// stays a link: the flush writes the file it points to.
TEST_F(Registry, AFlushThroughALinkWritesTheFileItPointsTo) {
    const std::string real = folder_.AddFile("dotfiles/settings.reg", "[K]\n\"old\"=\"kept\"\n");
    // A relative link target is resolved from the folder that holds the link, so this points to
    // the file just added.
    std::filesystem::create_symlink("dotfiles/settings.reg", File());
    RegistryStore store(File());
    ASSERT_TRUE(store.WriteText(*store.OpenKey("K"), "new", "written"));
    ASSERT_TRUE(store.Flush());
    // Renaming a new file onto the link's own path would replace the link with a regular file. The
    // flush has to resolve the link first and replace its target.
    EXPECT_TRUE(std::filesystem::is_symlink(File()));
    RegistryStore reread(real);
    EXPECT_EQ(reread.ReadText(*reread.OpenKey("K"), "old"), "kept");
    EXPECT_EQ(reread.ReadText(*reread.OpenKey("K"), "new"), "written");
}

TEST_F(Registry, AFailedFlushLeavesTheFileAndKeepsTheChanges) {
    {
        RegistryStore setup(File());
        setup.WriteText(*setup.CreateKey("K"), "v", "old");
        ASSERT_TRUE(setup.Flush());
    }
    const std::string before = ReadWholeFile(File());
    RegistryStore store(File());
    store.WriteText(*store.OpenKey("K"), "v", "new");
    // Renaming a file into place needs write permission on the folder, not on the file being
    // replaced, so the rename alone would succeed. The store has to respect the read-only mode
    // itself.
    chmod(File().c_str(), 0444);
    EXPECT_FALSE(store.Flush());
    EXPECT_EQ(ReadWholeFile(File()), before);
    chmod(File().c_str(), 0644);
    // No new write is made in between: the change recorded before the failed flush must still be
    // pending.
    EXPECT_TRUE(store.Flush());
    EXPECT_EQ(RegistryStore(File()).ReadText(*RegistryStore(File()).OpenKey("K"), "v"), "new");
}

TEST_F(Registry, AFlushWithoutChangesWritesNothingAndAMissingFolderIsMade) {
    const std::string nested = folder_.Path() + "a/b/settings.reg";
    RegistryStore store(nested);
    // With nothing to write the flush succeeds at once and does not even make the folders.
    EXPECT_TRUE(store.Flush());
    EXPECT_FALSE(std::filesystem::exists(nested));
    // A key without values still has to be saved, as a key line of its own.
    store.CreateKey("Empty Key");
    ASSERT_TRUE(store.Flush());
    EXPECT_TRUE(RegistryStore(nested).OpenKey("Empty Key"));
    // What a flush wrote is not written again.
    std::filesystem::remove(nested);
    // The store still holds "Empty Key" in memory, but the earlier flush used up the recorded
    // change, so the removed file is not made again.
    EXPECT_TRUE(store.Flush());
    EXPECT_FALSE(std::filesystem::exists(nested));
}

TEST_F(Registry, TheFileIsNamedByTheEnvironmentElseLiesInTheConfigurationFolder) {
    const char* saved = std::getenv("VLW_SETTINGS_FILE");
    // Copied because setenv and unsetenv may invalidate the pointer that getenv returned.
    std::string savedValue = saved ? saved : "";
    setenv("VLW_SETTINGS_FILE", File().c_str(), 1);
    EXPECT_EQ(RegistryStore::DefaultFilePath(), File());
    EXPECT_EQ(RegistryStore().FilePath(), File());
    unsetenv("VLW_SETTINGS_FILE");
    const std::string fallback = RegistryStore::DefaultFilePath();
    EXPECT_NE(fallback.find("/vlwd/"), std::string::npos);
    // Restores the caller's setting for the tests that follow. If there was none, the unsetenv
    // above has already left the variable as it was.
    if (saved) setenv("VLW_SETTINGS_FILE", savedValue.c_str(), 1);
}

}  // namespace
