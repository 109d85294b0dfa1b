/*
 * Runs the reading of the library directory on real files in temporary folders and checks the
 * entries, the index files on disk and the messages shown. A typical case reads once, gives the
 * index files an old time, changes something, reads again and looks at what was loaded or
 * rewritten. The second read either keeps the same indexes, as within one session, or starts with
 * new ones, so that the index files have to supply the modules. Messages pile up in the rig, so a
 * case that checks the second read's messages first forgets those of the first.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <typeinfo>

#include "cc_file.h"
#include "cc_lib.h"
#include "cc_libidx.h"
#include "hostile_names.h"
#include "library_fixture.h"

namespace {

namespace fs = std::filesystem;

// Far from the time of a file written during the test, so a file that still has it was not written
// again.
constexpr int64_t kAgedTime = 1000;

std::vector<std::string> PathsOf(const MLibMaster& index) {
    std::vector<std::string> paths;
    index.libraries.ForEachElement([&](const MLibEntry* entry) { paths.push_back(entry->path.Text()); });
    return paths;
}

// A module can carry several names; they come out flat, module by module. A header naming "aaa, b"
// gives two names from one module.
std::vector<std::string> NamesOf(const MLibEntry& library) {
    std::vector<std::string> names;
    library.modules.ForEachElement([&](const MModEntry* module) {
        module->names.ForEachElement([&](const MVString* name) { names.push_back(name->Text()); });
    });
    return names;
}

class LibraryDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        CopyLibrarySet(program);
        rig.host.directoryFile = DefaultLibraryDirectoryFile(program.Path(), rig.settings);
        indexes.CreateLibraryIndexes();
    }

    uint16_t Read() { return indexes.ReadLibraryDirectory(program.Path()); }

    // A read by indexes made afresh, as at the next start of the environment.
    uint16_t ReadAfresh() {
        // The old entries are destroyed here, so a library or module pointer taken earlier must
        // not be used after this call. The base directory found by an earlier read is kept.
        indexes.CreateLibraryIndexes();
        indexes.DirectoryFileTime = 0;
        return Read();
    }

    // The upper-cased full path of a file of the program directory.
    std::string Key(const std::string& relative) const { return UpperCased(program.Path() + relative); }

    // Null when no entry has that path. The pointer holds as long as the entries are kept or
    // reloaded in place; a read that rebuilds them frees it.
    MLibEntry* ModuleLibrary(const std::string& relative) const {
        MLibEntry* found = nullptr;
        indexes.ModuleIndex->libraries.ForEachElement([&](MLibEntry* entry) {
            if (Key(relative) == entry->path.Text()) found = entry;
        });
        return found;
    }

    std::vector<std::string> IndexFiles() const {
        std::vector<std::string> names;
        for (const auto& file : fs::directory_iterator(program.Path() + "lib")) {
            std::string extension = file.path().extension().string();
            if (extension == ".MD1" || extension == ".HX1") names.push_back(file.path().filename().string());
        }
        // A directory iterator gives files in no particular order, so the names are sorted to be
        // comparable with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Gives every index file an old time, so that a rewrite shows.
    void AgeIndexFiles() const {
        for (const std::string& name : IndexFiles()) SetFileTime(program.Path() + "lib/" + name, kAgedTime);
    }

    // Meaningful only after AgeIndexFiles: without it, files from the first read would count as
    // rewritten too. A file deleted and written anew is reported as well.
    std::vector<std::string> RewrittenIndexFiles() const {
        std::vector<std::string> rewritten;
        for (const std::string& name : IndexFiles())
            if (FileTime(program.Path() + "lib/" + name) != kAgedTime) rewritten.push_back(name);
        return rewritten;
    }

    // The loading message shows the path as found on disk, unlike the entry's own path, which is
    // upper-cased; hence no Key here.
    std::vector<std::string> Loaded(std::initializer_list<const char*> relatives) const {
        std::vector<std::string> texts;
        for (const char* relative : relatives) texts.push_back(MessageText(kMsgLoadingLibrary, (program.Path() + relative).c_str()));
        return texts;
    }

    TempFolder program;
    LibraryTestRig rig;
    // Takes the rig's links, so it must stay declared after the rig.
    LibraryIndexes indexes{rig.links};
};

TEST_F(LibraryDirectoryTest, IndexesEveryLibraryOfTheDirectory) {
    fs::path before = fs::current_path();
    ASSERT_EQ(Read(), 0);
    EXPECT_EQ(fs::current_path(), before);
    std::vector<std::string> expected = {Key("lib/Default.h"), Key("lib/Math.LIB"), Key("lib/SERIAL.lib"),
                                         Key("lib/StdIo.lib")};
    // Entries stand in the order of the directory's lines, and the two indexes hold the same
    // libraries in the same order; reloading in place walks both lists side by side and depends on
    // it.
    EXPECT_EQ(PathsOf(*indexes.ModuleIndex), expected);
    EXPECT_EQ(PathsOf(*indexes.DescriptionIndex), expected);
    EXPECT_EQ(NamesOf(*ModuleLibrary("lib/Math.LIB")), (std::vector<std::string>{"abs", "labs", "min", "max", "clamp"}));
    EXPECT_EQ(indexes.ModuleIndex->Count(), 0) << "module names wait for #use";
    // Loading a library registers its descriptions at once, while its module names stay in the
    // entry until the library is registered in the module index.
    EXPECT_EQ(indexes.DescriptionIndex->Count(), 6);
    const MModEntry* puts = indexes.DescriptionIndex->Find(ModName(MVString("puts")));
    ASSERT_NE(puts, nullptr);
    EXPECT_STREQ(puts->library->path.Text(), Key("lib/StdIo.lib").c_str());
    EXPECT_EQ(IndexFiles(), (std::vector<std::string>{"DEFAULT.HX1", "DEFAULT.MD1", "MATH.HX1", "MATH.MD1",
                                                      "SERIAL.HX1", "SERIAL.MD1", "STDIO.HX1", "STDIO.MD1"}));
    std::vector<std::string> progress = {MessageText(kMsgReadingLibraryDirectory)};
    for (const std::string& text : Loaded({"lib/Default.h", "lib/Math.LIB", "lib/SERIAL.lib", "lib/StdIo.lib"}))
        progress.push_back(text);
    EXPECT_EQ(rig.progress.texts, progress);
    EXPECT_TRUE(rig.boxes.shown.empty());
}

TEST_F(LibraryDirectoryTest, DirectoryLineRules) {
    program.AddFile("Lib.dir",
                    "* a remark\n"
                    "\n"
                    "\r\n"
                    "lib\\math\tthe TAB starts a remark\n"
                    "lib/stdio;the semicolon too\r\n"
                    "LIB/default.h\r\n"
                    "lib/serial.lib ;the blank stays part of the name\n"
                    "C:\\VLW\\LIB\\MATH.LIB\n"
                    "   lib/math.lib\n");
    ASSERT_EQ(Read(), 0);
    // The remark and the two empty lines are skipped without a report. The first name is cut at
    // the TAB to "lib\math", then upper-cased, completed with the extension and found on disk as
    // lib/Math.LIB; "LIB/default.h" keeps the extension it has.
    EXPECT_EQ(PathsOf(*indexes.ModuleIndex),
              (std::vector<std::string>{Key("lib/Math.LIB"), Key("lib/StdIo.lib"), Key("lib/Default.h")}));
    // Blanks are not trimmed at either end, so "lib/serial.lib " and "   lib/math.lib" name no
    // file. The reports show the names in the line's own letters, not the upper-cased form used
    // for the search.
    EXPECT_EQ(rig.BoxTexts(), (std::vector<std::string>{MessageText(kMsgLibraryNotFound, "lib/serial.lib "),
                                                         MessageText(kMsgLibraryNotFound, "C:\\VLW\\LIB\\MATH.LIB"),
                                                         MessageText(kMsgLibraryNotFound, "   lib/math.lib")}));
}

TEST_F(LibraryDirectoryTest, AMissingLibraryIsReportedAndTheOthersAreIndexed) {
    fs::remove(program.Path() + "lib/Math.LIB");
    ASSERT_EQ(Read(), 0);
    // The report gives the name as the line has it, before the extension is completed.
    EXPECT_EQ(rig.BoxTexts(), std::vector<std::string>{MessageText(kMsgLibraryNotFound, "lib/Math")});
    EXPECT_EQ(PathsOf(*indexes.ModuleIndex),
              (std::vector<std::string>{Key("lib/Default.h"), Key("lib/SERIAL.lib"), Key("lib/StdIo.lib")}));
    EXPECT_NE(indexes.DescriptionIndex->Find(ModName(MVString("serAopen"))), nullptr);
}

TEST_F(LibraryDirectoryTest, WithoutADirectoryFileNothingChanges) {
    ASSERT_EQ(Read(), 0);
    fs::remove(program.Path() + "Lib.dir");
    // The read returns 1 before it touches either index, so the entries and registered
    // descriptions of the first read remain usable.
    EXPECT_EQ(Read(), 1);
    EXPECT_EQ(PathsOf(*indexes.ModuleIndex).size(), 4u);
    EXPECT_EQ(indexes.DescriptionIndex->Count(), 6);
}

TEST_F(LibraryDirectoryTest, ASecondReadWithNothingChangedLoadsNothing) {
    ASSERT_EQ(Read(), 0);
    MLibEntry* math = ModuleLibrary("lib/Math.LIB");
    // Kept to tell the outcomes apart: a rebuild would replace the entry, and a reload in place
    // would keep the entry but replace its modules.
    const MModEntry* firstModule = math->modules.Peek();
    AgeIndexFiles();
    rig.ForgetShown();
    ASSERT_EQ(Read(), 0);
    EXPECT_EQ(rig.progress.texts, std::vector<std::string>{MessageText(kMsgReadingLibraryDirectory)});
    EXPECT_TRUE(rig.boxes.shown.empty());
    EXPECT_TRUE(RewrittenIndexFiles().empty());
    EXPECT_EQ(ModuleLibrary("lib/Math.LIB"), math);
    EXPECT_EQ(math->modules.Peek(), firstModule);
}

TEST_F(LibraryDirectoryTest, TouchingALibraryRewritesOnlyItsIndexFiles) {
    ASSERT_EQ(Read(), 0);
    AgeIndexFiles();
    std::string serial = program.Path() + "lib/SERIAL.lib";
    // Ten seconds are enough to show in the whole-second time kept by the entry. The directory
    // file and the paths stay the same, so the read takes the branch that reloads changed
    // libraries in place.
    SetFileTime(serial, FileTime(serial) + 10);
    rig.ForgetShown();
    ASSERT_EQ(Read(), 0);
    EXPECT_EQ(RewrittenIndexFiles(), (std::vector<std::string>{"SERIAL.HX1", "SERIAL.MD1"}));
    // The change is told with the entry's upper-cased path, and the loading that follows with the
    // path on disk.
    EXPECT_EQ(rig.progress.texts, (std::vector<std::string>{MessageText(kMsgReadingLibraryDirectory),
                                                             MessageText(kMsgLibraryChanged, Key("lib/SERIAL.lib").c_str()),
                                                             Loaded({"lib/SERIAL.lib"})[0]}));
    EXPECT_EQ(NamesOf(*ModuleLibrary("lib/SERIAL.lib")),
              (std::vector<std::string>{"serAopen", "serAputc", "serAgetc", "serBopen"}));
    EXPECT_NE(indexes.DescriptionIndex->Find(ModName(MVString("serAopen"))), nullptr);
}

TEST_F(LibraryDirectoryTest, IndexFilesSpareTheScanAtTheNextStart) {
    ASSERT_EQ(Read(), 0);
    AgeIndexFiles();
    ASSERT_EQ(ReadAfresh(), 0);
    // The old time given to the index files does not make them invalid; they are read and left
    // alone, so no library was scanned.
    EXPECT_TRUE(RewrittenIndexFiles().empty());
    EXPECT_EQ(NamesOf(*ModuleLibrary("lib/Math.LIB")), (std::vector<std::string>{"abs", "labs", "min", "max", "clamp"}));
    EXPECT_EQ(indexes.DescriptionIndex->Count(), 6);
}

TEST_F(LibraryDirectoryTest, AMissingDescriptionIndexRewritesBothFiles) {
    ASSERT_EQ(Read(), 0);
    AgeIndexFiles();
    fs::remove(program.Path() + "lib/MATH.HX1");
    ASSERT_EQ(ReadAfresh(), 0);
    // The two index files are used as a pair. The module index reads well, but without its partner
    // both entries are emptied, the library is scanned and both files are written.
    EXPECT_EQ(RewrittenIndexFiles(), (std::vector<std::string>{"MATH.HX1", "MATH.MD1"}));
    EXPECT_EQ(NamesOf(*ModuleLibrary("lib/Math.LIB")), (std::vector<std::string>{"abs", "labs", "min", "max", "clamp"}));
    EXPECT_NE(indexes.DescriptionIndex->Find(ModName(MVString("labs"))), nullptr);
}

TEST_F(LibraryDirectoryTest, ACopiedOrTruncatedIndexFileIsRejected) {
    ASSERT_EQ(Read(), 0);
    const std::string lib = program.Path() + "lib/";
    const std::string serialIndex = ReadWholeFile(lib + "SERIAL.MD1");
    // The copied files are well formed but record the path of Math.LIB, so they must not be
    // accepted as the index of StdIo.lib.
    fs::copy_file(lib + "MATH.MD1", lib + "STDIO.MD1", fs::copy_options::overwrite_existing);
    fs::copy_file(lib + "MATH.HX1", lib + "STDIO.HX1", fs::copy_options::overwrite_existing);
    // Half the file is a record that breaks off; the modules read before the break must not stay
    // in the entry.
    fs::resize_file(lib + "SERIAL.MD1", serialIndex.size() / 2);
    // Aged after the tampering, because copying and resizing set new times that would look like
    // rewrites.
    AgeIndexFiles();
    ASSERT_EQ(ReadAfresh(), 0);
    EXPECT_EQ(RewrittenIndexFiles(),
              (std::vector<std::string>{"SERIAL.HX1", "SERIAL.MD1", "STDIO.HX1", "STDIO.MD1"}));
    EXPECT_EQ(NamesOf(*ModuleLibrary("lib/StdIo.lib")), (std::vector<std::string>{"putchar", "puts"}));
    EXPECT_EQ(NamesOf(*ModuleLibrary("lib/SERIAL.lib")),
              (std::vector<std::string>{"serAopen", "serAputc", "serAgetc", "serBopen"}));
    // A new scan of the unchanged library gives the same index byte for byte.
    EXPECT_EQ(ReadWholeFile(lib + "SERIAL.MD1"), serialIndex);
    // Had the copied description index been accepted, this name would have been registered for
    // StdIo.lib as well.
    const MModEntry* abs = indexes.DescriptionIndex->Find(ModName(MVString("abs")));
    ASSERT_NE(abs, nullptr);
    EXPECT_EQ(abs->library->path.Text(), Key("lib/Math.LIB"));
}

// An index name that holds no index (a FIFO nobody writes, a device that
// never ends, a folder, a file larger than any index of its library) is
// not waited on or read: it is named, the library is scanned instead, and
// what is no regular file is left as it is.
TEST_F(LibraryDirectoryTest, AnIndexThatIsNoRegularFileOfItsSizeIsToldAndTheLibraryScanned) {
    const std::string lib = program.Path() + "lib/";
    // Every name an index holds comes from its library's text.
    const std::uintmax_t bound = 64 * 1024 + 32 * fs::file_size(lib + "Math.LIB");
    const std::string large = "is larger than " + std::to_string(bound) + " bytes";
    const std::vector<HostileName> cases =
        HostileNames([bound](const std::string& path) { fs::resize_file(path, bound + 1); }, large);
    ASSERT_EQ(Read(), 0);
    for (const HostileName& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string index = lib + "MATH.HX1";
        // The oversized case stretches the index file that is there, so that file must stay; the
        // other cases put something else under the name, which has to be free first.
        if (c.name != "oversized file") fs::remove(index);
        c.make(index);
        rig.ForgetShown();
        ASSERT_EQ(ReadAfresh(), 0);
        EXPECT_EQ(rig.BoxTexts(), (std::vector<std::string>{MessageText(kMsgLibraryIndexNotRead, index.c_str(), c.problem.c_str())}));
        EXPECT_EQ(NamesOf(*ModuleLibrary("lib/Math.LIB")), (std::vector<std::string>{"abs", "labs", "min", "max", "clamp"}));
        EXPECT_NE(indexes.DescriptionIndex->Find(ModName(MVString("labs"))), nullptr);
        // The name may hold a folder by now, which a plain remove would refuse if it were not
        // empty.
        fs::remove_all(index);
        ASSERT_EQ(ReadAfresh(), 0);  // writes the index again
    }
}

TEST_F(LibraryDirectoryTest, ALibraryOutsideTheProgramDirectoryIsScannedAtEveryLoad) {
    TempFolder elsewhere;
    std::string outside = elsewhere.AddFile("Far.lib", "/*** BeginHeader far */\nint far;\n/*** EndHeader */\n");
    program.AddFile("Lib.dir", outside + "\n");
    ASSERT_EQ(Read(), 0);
    // The index file is written beside the library even outside the program directory. It is just
    // not used at the next load, which scans again and replaces it, so the aged time below
    // disappears.
    ASSERT_TRUE(FileExists(elsewhere.Path() + "FAR.MD1"));
    SetFileTime(elsewhere.Path() + "FAR.MD1", kAgedTime);
    ASSERT_EQ(ReadAfresh(), 0);
    EXPECT_NE(FileTime(elsewhere.Path() + "FAR.MD1"), kAgedTime);
    EXPECT_EQ(NamesOf(*indexes.ModuleIndex->libraries.Peek()), std::vector<std::string>{"far"});
}

TEST_F(LibraryDirectoryTest, CompilingTheBiosWithoutCompileBiosFirstReloadsEverything) {
    ASSERT_EQ(Read(), 0);
    MLibEntry* math = ModuleLibrary("lib/Math.LIB");
    rig.host.compilingBios = true;
    // With this set, compiling the BIOS forces no rebuild: the single progress text is the one
    // about reading the directory, and the entry is the same object.
    rig.host.compileBiosFirst = true;
    rig.ForgetShown();
    ASSERT_EQ(Read(), 0);
    EXPECT_EQ(rig.progress.texts.size(), 1u);
    EXPECT_EQ(ModuleLibrary("lib/Math.LIB"), math);

    rig.host.compileBiosFirst = false;
    rig.ForgetShown();
    ASSERT_EQ(Read(), 0);
    // One text for reading the directory and four for the libraries loaded. The rebuild freed the
    // earlier entries, so the pointer taken at the start is no longer valid and the library is
    // looked up again below.
    EXPECT_EQ(rig.progress.texts.size(), 5u);
    EXPECT_EQ(std::count(rig.progress.texts.begin(), rig.progress.texts.end(), Loaded({"lib/Math.LIB"})[0]), 1);
    EXPECT_EQ(NamesOf(*ModuleLibrary("lib/Math.LIB")), (std::vector<std::string>{"abs", "labs", "min", "max", "clamp"}));
}

// A library that disappears while the directory file stays the same must not
// shift the following lines onto the wrong entries.
TEST_F(LibraryDirectoryTest, EntriesPairWithLinesByPath) {
    ASSERT_EQ(Read(), 0);
    fs::remove(program.Path() + "lib/Math.LIB");
    rig.ForgetShown();
    // Three libraries are found against four entries, so the entries do not match and are rebuilt.
    // Pairing by position alone would have set SERIAL.lib against the entry of Math.LIB.
    ASSERT_EQ(Read(), 0);
    EXPECT_EQ(rig.BoxTexts(), std::vector<std::string>{MessageText(kMsgLibraryNotFound, "lib/Math")});
    EXPECT_EQ(PathsOf(*indexes.ModuleIndex),
              (std::vector<std::string>{Key("lib/Default.h"), Key("lib/SERIAL.lib"), Key("lib/StdIo.lib")}));
    EXPECT_EQ(PathsOf(*indexes.DescriptionIndex), PathsOf(*indexes.ModuleIndex));
    EXPECT_EQ(NamesOf(*ModuleLibrary("lib/SERIAL.lib")),
              (std::vector<std::string>{"serAopen", "serAputc", "serAgetc", "serBopen"}));
    // The removed library's descriptions must leave the index with its entry.
    EXPECT_EQ(indexes.DescriptionIndex->Find(ModName(MVString("abs"))), nullptr);
    const MModEntry* puts = indexes.DescriptionIndex->Find(ModName(MVString("puts")));
    ASSERT_NE(puts, nullptr);
    EXPECT_EQ(puts->library->path.Text(), Key("lib/StdIo.lib"));
}

// The first read takes the process's current directory as the base of the
// relative names and keeps it after the current directory changes: the case
// is about that directory, so it moves between two folders of its own.
TEST_F(LibraryDirectoryTest, RelativeNamesResolveFromTheBaseDirectoryWithoutChangingIt) {
    program.AddFile("work/Local.lib", "/*** BeginHeader local_fn */\n/*** EndHeader */\n");
    program.AddFile("Lib.dir", "local\n");
    std::string work = program.EnterSubfolder("work");
    ASSERT_EQ(Read(), 0);
    // The base was empty before the first read, which stores the current directory in it once the
    // directory file is open.
    EXPECT_EQ(indexes.LibraryBaseDirectory, work);
    std::string other = program.EnterSubfolder("other");
    // Forces a rebuild, so the path checked below belongs to an entry made while the process was
    // in the other folder.
    indexes.DirectoryFileTime = 0;
    ASSERT_EQ(Read(), 0);
    EXPECT_EQ(PathsOf(*indexes.ModuleIndex), std::vector<std::string>{UpperCased(work + "Local.lib")});
    EXPECT_EQ(fs::current_path().string() + "/", other);
}

TEST_F(LibraryDirectoryTest, NamesDeclaredByTwoUsedLibrariesGoToTheLaterOne) {
    // The first gap completes a name unique to the library, the second the library named in the
    // description. Both files declare "shared", which is what makes the names collide.
    const char* library =
        "/*** BeginHeader shared, only_%s */\n/*** EndHeader */\n"
        "/* START FUNCTION DESCRIPTION\nshared <%s>\n*/\n";
    char text[256];
    std::snprintf(text, sizeof text, library, "one", "One.lib");
    program.AddFile("lib/One.lib", text);
    std::snprintf(text, sizeof text, library, "two", "Two.lib");
    program.AddFile("lib/Two.lib", text);
    program.AddFile("Lib.dir", "lib/one\nlib/two\n");
    ASSERT_EQ(Read(), 0);
    MLibEntry* one = ModuleLibrary("lib/One.lib");
    MLibEntry* two = ModuleLibrary("lib/Two.lib");
    rig.ForgetShown();

    // Registering by hand takes the place of a #use for each library. The second one finds
    // "shared" taken, reports it with its own path and takes the name over; names without a rival
    // stay where they were.
    one->Register(*indexes.ModuleIndex, false);
    two->Register(*indexes.ModuleIndex, false);
    EXPECT_EQ(rig.BoxTexts(), std::vector<std::string>{MessageText(kMsgDuplicateLibraryName, "shared", two->path.Text())});
    EXPECT_EQ(indexes.ModuleIndex->Find(ModName(MVString("shared")))->library, two);
    EXPECT_EQ(indexes.ModuleIndex->Find(ModName(MVString("only_one")))->library, one);
    // Descriptions are told apart by name and library together, so equal names do not displace one
    // another.
    EXPECT_EQ(indexes.DescriptionIndex->Count(), 2) << "each library keeps its own description";

    // Takes the module names out again but keeps the entries, so both pointers stay valid and the
    // first library can be registered anew without meeting the second one's names.
    indexes.ResetLibraryUseFlags();
    EXPECT_EQ(indexes.ModuleIndex->Count(), 0);
    EXPECT_EQ(one->flags, 0);
    rig.ForgetShown();
    one->Register(*indexes.ModuleIndex, false);
    EXPECT_TRUE(rig.boxes.shown.empty());
    EXPECT_EQ(indexes.ModuleIndex->Find(ModName(MVString("shared")))->library, one);
}

TEST_F(LibraryDirectoryTest, ALibraryWithUnsavedEditsIsReported) {
    rig.host.modifiedInEditor.insert(Key("lib/StdIo.lib"));
    ASSERT_EQ(Read(), 0);
    std::vector<std::string> boxes = rig.BoxTexts();
    ASSERT_FALSE(boxes.empty());
    // Only the first message is pinned down; others may follow it.
    EXPECT_EQ(boxes[0], MessageText(kMsgLibraryModifiedInEditor, Key("lib/StdIo.lib").c_str()));
}

// A fatal error in a library's markers leaves the read as a plain xErr; the
// library is not kept half-scanned, so the next read reports it again.
TEST_F(LibraryDirectoryTest, AFatalScanErrorEndsTheReadAndRepeatsAtTheNextOne) {
    // The header is opened and never closed, which the scan treats as fatal.
    program.AddFile("lib/Broken.lib", "/*** BeginHeader a */\nint a;\n");
    program.AddFile("Lib.dir", "lib/math\nlib/broken\n");
    try {
        Read();
        FAIL() << "no exception";
    } catch (const xErr& failure) {
        // Catching by reference keeps the thrown object's real type, so this fails if a class
        // derived from xErr gets out of the read.
        EXPECT_EQ(typeid(failure), typeid(xErr));
        EXPECT_EQ(failure.MessageNumber(), kMsgCompilerLimit);
    }
    ASSERT_EQ(rig.host.fatal.size(), 1u);
    // The error is placed at the line that opens the header, not at the end of the file where the
    // scan stopped.
    EXPECT_EQ(rig.host.fatal[0].line, 1);
    EXPECT_EQ(rig.diagnostics.GetDiagnosticFileName(), program.Path() + "lib/Broken.lib");
    // The failed scan left the entry empty with a file time of 0, so it counts as out of date and
    // the library is scanned, and fails, once more.
    EXPECT_THROW(Read(), xErr);
    EXPECT_EQ(rig.host.fatal.size(), 2u);
    // This library stands before the broken one in the directory, so it was completely loaded when
    // the first read ended.
    EXPECT_EQ(NamesOf(*ModuleLibrary("lib/Math.LIB")), (std::vector<std::string>{"abs", "labs", "min", "max", "clamp"}));
}

}  // namespace

// Two folders whose names differ only in case: the library found in the
// program's own folder is read and indexed there, never in its namesake.
TEST_F(LibraryDirectoryTest, FoldersDifferingOnlyInCaseKeepTheFolderFound) {
    TempFolder root;
    root.AddFile("r/prog/lib.dir", "mylib\n");
    root.AddFile("r/prog/mylib.lib", "/*** BeginHeader m1 */\nint m1;\n/*** EndHeader */\nint m1;\n");
    fs::create_directories(root.Path() + "r/Prog");
    const std::string programDirectory = root.Path() + "r/prog/";
    rig.host.directoryFile = DefaultLibraryDirectoryFile(programDirectory, rig.settings);
    // Set beforehand, so the process's current directory plays no part in finding the library.
    indexes.LibraryBaseDirectory = programDirectory;
    ASSERT_EQ(indexes.ReadLibraryDirectory(programDirectory), 0);

    ASSERT_EQ(indexes.ModuleIndex->libraries.Count(), 1u);
    const MLibEntry& library = *indexes.ModuleIndex->libraries.Head()->element;
    // The entry's path is upper-cased and would be the same for both folders; the disk path is
    // what keeps them apart.
    EXPECT_EQ(library.diskPath, programDirectory + "mylib.lib");
    EXPECT_EQ(NamesOf(library), (std::vector<std::string>{"m1"}));
    EXPECT_TRUE(fs::exists(programDirectory + "MYLIB.MD1"));
    EXPECT_TRUE(fs::exists(programDirectory + "MYLIB.HX1"));
    EXPECT_TRUE(fs::is_empty(root.Path() + "r/Prog")) << "nothing is written into the namesake folder";
}

namespace {

// Sets a file's modification time to the nanosecond.
void SetFileTimeExactly(const std::string& path, int64_t seconds, long nanoseconds) {
    // The first element is the access time, the second the modification time.
    struct timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds},
                                {static_cast<time_t>(seconds), nanoseconds}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace

// Lines that name a folder, the current folder or nothing at all are
// reported as written, and no index file is written for them.
TEST_F(LibraryDirectoryTest, LinesNamingNoRegularFileAreReportedAsWrittenAndWriteNothing) {
    // The line "old" is completed to this folder's name, so the name is found on disk and must be
    // turned down for not being a regular file.
    fs::create_directories(program.Path() + "Old.lib");
    program.AddFile("Lib.dir", "lib\n.\n;\n./\nLib/\nold\nlib/math\n");
    ASSERT_EQ(Read(), 0);
    EXPECT_EQ(PathsOf(*indexes.ModuleIndex), std::vector<std::string>{Key("lib/Math.LIB")});
    std::vector<std::string> expected;
    // The line ";" has an empty name, so its report shows the whole line instead.
    for (const char* name : {"lib", ".", ";", "./", "Lib/", "old"}) expected.push_back(MessageText(kMsgLibraryNotFound, name));
    EXPECT_EQ(rig.BoxTexts(), expected);
    EXPECT_EQ(IndexFiles(), (std::vector<std::string>{"MATH.HX1", "MATH.MD1"}));
    for (const auto& file : fs::recursive_directory_iterator(program.Path())) {
        std::string extension = file.path().extension().string();
        // The files in lib were compared just above; here the rest of the tree, the folder Old.lib
        // included, must hold no index file.
        if (file.path().parent_path() != fs::path(program.Path() + "lib")) {
            EXPECT_TRUE(extension != ".MD1" && extension != ".HX1") << file.path();
        }
    }
}

// A module record with a negative line (counted past what its 16-bit field
// holds, by an older build) is refused: the library is scanned again and its
// index rewritten.
TEST_F(LibraryDirectoryTest, AnIndexRecordWithANegativeLineIsRefused) {
    program.AddFile("lib/Tiny.lib", "/*** BeginHeader aaa */\nint aaa;\n/*** EndHeader */\nint aaa;\n");
    program.AddFile("Lib.dir", "lib/tiny\n");
    ASSERT_EQ(ReadAfresh(), 0);
    const std::string index = program.Path() + "lib/TINY.MD1";
    {
        // The first module's body line: after the file time, the path (its
        // length and text), the module count and four fields of the module.
        std::string record = ReadWholeFile(index);
        // The path's length is a 16-bit number, low byte first, right after the four bytes of the
        // file time.
        const std::size_t pathLength = static_cast<unsigned char>(record[4]) | static_cast<unsigned char>(record[5]) << 8;
        // The path is the one part of varying length: with 20 characters the body line would be at
        // offset 46.
        const std::size_t bodyLine = 4 + 2 + pathLength + 2 + 4 + 4 + 2 + 4 + 4;
        ASSERT_LT(bodyLine + 1, record.size());
        record[bodyLine] = '\x02';  // -32766, little-endian
        record[bodyLine + 1] = '\x80';
        // The stream is a temporary, closed at the end of the statement, so the changed record is
        // on disk before the next read.
        std::ofstream(index, std::ios::binary | std::ios::trunc) << record;
    }
    AgeIndexFiles();
    ASSERT_EQ(ReadAfresh(), 0);
    const std::vector<std::string> rewritten = RewrittenIndexFiles();
    EXPECT_NE(std::find(rewritten.begin(), rewritten.end(), "TINY.MD1"), rewritten.end());
    EXPECT_EQ(ModuleLibrary("lib/Tiny.lib")->modules.Head()->element->bodyLine, 2);
}

// Index records keep whole seconds. A library rewritten within the second
// its index was written in must still be scanned again, at the next start
// (from the index file) and within one session (from the entry).
TEST_F(LibraryDirectoryTest, ALibraryRewrittenWithinTheSecondIsScannedAgain) {
    const std::string original = "/*** BeginHeader aaa */\nint aaa;\n/*** EndHeader */\nint aaa;\n";
    struct Case {
        const char* what;
        std::string text;
        long nanosecondsAfterIndex;  // the rewritten library's time against its index file's
        std::vector<std::string> names;
    };
    // The index files are set to 500 nanoseconds into the second, so the library lands at 400, 600
    // or 500. With equal sizes, a library that is not older than its index must count as changed,
    // the tie included. The first case expects the same names whether or not the library is
    // scanned.
    const Case cases[] = {
        {"the same text, older than its index", original, -100, {"aaa"}},
        {"another size", "/*** BeginHeader aaa, b */\nint aaa;\n/*** EndHeader */\nint aaa;\n", -100, {"aaa", "b"}},
        {"the same size, written after its index", "/*** BeginHeader bbb */\nint bbb;\n/*** EndHeader */\nint bbb;\n",
         100, {"bbb"}},
        {"the same size and the same moment as its index", "/*** BeginHeader ccc */\nint ccc;\n/*** EndHeader */\nint ccc;\n",
         0, {"ccc"}},
    };
    const std::string library = program.Path() + "lib/Tiny.lib";
    const std::string index = program.Path() + "lib/TINY.MD1";
    for (bool sameSession : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (sameSession ? ", same session" : ", next start"));
            // The case before left another text behind, so the original is restored and indexed
            // before it is replaced.
            program.AddFile("lib/Tiny.lib", original);
            program.AddFile("Lib.dir", "lib/tiny\n");
            ASSERT_EQ(ReadAfresh(), 0);
            const int64_t second = FileTime(library);
            // Writing the index may have run into the next second; setting both index files puts
            // them into the library's second for certain.
            SetFileTimeExactly(index, second, 500);
            SetFileTimeExactly(program.Path() + "lib/TINY.HX1", second, 500);
            program.AddFile("lib/Tiny.lib", c.text);
            // The seconds equal those already recorded, so a comparison of whole seconds alone
            // would see no change.
            SetFileTimeExactly(library, second, 500 + c.nanosecondsAfterIndex);
            if (sameSession) {
                ASSERT_EQ(Read(), 0);
            } else {
                ASSERT_EQ(ReadAfresh(), 0);
            }
            EXPECT_EQ(NamesOf(*indexes.ModuleIndex->libraries.Peek()), c.names);
        }
    }
}
