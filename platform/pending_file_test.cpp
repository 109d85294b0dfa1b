// Files replaced whole and together: what the user made of a name (links,
// permissions) is kept, what may not be replaced is refused by name, a
// temporary fits wherever its file fits, and a set that cannot be put in
// place whole leaves every file of it as it was.
#include "pending_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "small_disk.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The order in which a folder lists its entries is unspecified, so the names are sorted to be
// compared with a fixed list. Hidden names are listed too, which is how a temporary left behind
// shows up.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// stat() follows symbolic links, so a link's name answers the inode of the file it points to. When
// stat() fails the test is marked as failed and the zeroed structure gives 0.
ino_t InodeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}

// Begins the file at `path` with `content`; false when it cannot be begun.
bool BeginWith(vl::PendingOutputFile& file, const std::string& path, const std::string& content) {
    // The bytes may still lie in the stream's buffer when this answers true; whether they reached
    // the disk is known only from Commit().
    if (!file.Open(path)) return false;
    return std::fwrite(content.data(), 1, content.size(), file.get()) == content.size();
}

// The name written, and every name that must show the new content.
struct WrittenAndShown {
    std::string written;
    // The first entry must be the file itself and never a symbolic link to it: the test takes the
    // inode, the permissions and the count of hard links from showing[0].
    std::vector<std::string> showing;
};

// Each case builds its names in a fresh folder and says which of them must show the new content.
// One run of checks then serves all cases, with those about permissions and inode made only where
// a file was there before or had several names.
TEST(PendingOutputFile, WhatTheUserMadeOfTheNameIsKept) {
    struct Case {
        const char* name;
        std::function<WrittenAndShown(TempFolder&)> make;
        bool symbolicLink;
    };
    const Case cases[] = {
        {"a new file", [](TempFolder& f) { return WrittenAndShown{f.Path() + "work/out.bin", {f.Path() + "work/out.bin"}}; },
         false},
        {"a file",
         [](TempFolder& f) {
             // The old content has 19 bytes and the new one 11, so a file written over without
             // being cut would still show the old tail.
             const std::string path = f.AddFile("work/out.bin", "old content, longer");
             return WrittenAndShown{path, {path}};
         },
         false},
        {"a link to a file in another folder",
         [](TempFolder& f) {
             const std::string target = f.AddFile("board/image.bin", "old");
             // The link's target is relative to the folder the link lies in (work/), not to the
             // test's current folder, so the file is found only when the link is resolved from
             // there.
             fs::create_symlink("../board/image.bin", f.Path() + "work/out.bin");
             return WrittenAndShown{f.Path() + "work/out.bin", {target, f.Path() + "work/out.bin"}};
         },
         true},
        {"a link to a file not made yet",
         [](TempFolder& f) {
             fs::create_directories(f.Path() + "board");
             // The link points to a name that does not exist yet: the commit has to create
             // board/image.bin and leave the link in work/ alone.
             fs::create_symlink(f.Path() + "board/image.bin", f.Path() + "work/out.bin");
             return WrittenAndShown{f.Path() + "work/out.bin", {f.Path() + "board/image.bin"}};
         },
         true},
        {"a file with another hard link",
         [](TempFolder& f) {
             const std::string other = f.AddFile("board/image.bin", "old");
             // Both names now share one inode with a link count of 2. A rename over one of them
             // would split the pair and leave the other name with the old content.
             fs::create_hard_link(other, f.Path() + "work/out.bin");
             return WrittenAndShown{f.Path() + "work/out.bin", {other, f.Path() + "work/out.bin"}};
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        fs::create_directories(folder.Path() + "work");
        const WrittenAndShown names = c.make(folder);
        const std::string& file0 = names.showing[0];
        const bool existed = fs::exists(file0);
        // 0640 differs from 0644, which a common umask leaves a new file, and from 0600, the usual
        // mode of a private temporary, so permissions that were not carried over are noticed.
        if (existed) chmod(file0.c_str(), 0640);
        const ino_t before = existed ? InodeOf(file0) : 0;
        // A file that is not there yet must come out with exactly one name, hence the 1.
        const auto linksBefore = existed ? fs::hard_link_count(file0) : 1;

        vl::PendingOutputFile file;
        ASSERT_TRUE(BeginWith(file, names.written, "new content"));
        EXPECT_EQ(file.FinalPath(), names.written);
        ASSERT_TRUE(file.Commit()) << file.Problem();

        for (const std::string& name : names.showing) EXPECT_EQ(ReadWholeFile(name), "new content") << name;
        // is_symlink() looks at the name itself without following it, so a link that was replaced
        // by a regular file is caught here, although its content would read the same.
        EXPECT_EQ(fs::is_symlink(names.written), c.symbolicLink);
        EXPECT_EQ(fs::hard_link_count(file0), linksBefore);
        // The inode is compared only for a file with several names. One with a single name may be
        // replaced by a rename, which brings the temporary's inode with it.
        if (linksBefore > 1) EXPECT_EQ(InodeOf(file0), before) << "rewritten where it is";
        if (existed) EXPECT_EQ(fs::status(file0).permissions() & fs::perms::all, fs::perms(0640));
        // Both folders are searched because a linked file's temporary lies beside the target in
        // board/, not beside the link. Some cases never make board/, so it may be missing.
        for (const char* sub : {"work", "board"}) {
            if (!fs::exists(folder.Path() + sub)) continue;
            for (const std::string& name : FolderEntries(folder.Path() + sub))
                EXPECT_NE(name[0], '.') << "a temporary stayed: " << sub << "/" << name;
        }
    }
}

// Every refusal has to come from Open() itself, before a temporary exists, and leave the folder's
// listing as it was.
TEST(PendingOutputFile, WhatMayNotBeReplacedIsRefusedWithTheReason) {
    TempFolder folder;
    const std::string readOnly = folder.AddFile("ro.bin", "kept");
    chmod(readOnly.c_str(), 0444);
    fs::create_directories(folder.Path() + "folder.bin");
    ASSERT_EQ(mkfifo((folder.Path() + "fifo.bin").c_str(), 0644), 0);
    // The file is added before the folder loses its write bits, since afterwards an ordinary user
    // could not create it. With 0555 the folder can still be searched, so in.bin is found and only
    // the making of a temporary is ruled out.
    const std::string locked = folder.Path() + "locked/";
    const std::string inLocked = folder.AddFile("locked/in.bin", "kept");
    chmod(locked.c_str(), 0555);
    // Each link names the other, so resolving either of them never reaches a file and has to be
    // given up with an error.
    fs::create_symlink("loop-b", folder.Path() + "loop-a");
    fs::create_symlink("loop-a", folder.Path() + "loop-b");
    // Each round adds 201 characters until the path passes Linux's limit of 4096 for a whole path.
    // Every single name stays below the 255 a name may have, so it is the path that is too long.
    // The folders are never created.
    std::string deep = folder.Path();
    while (deep.size() < 4200) deep += std::string(200, 'd') + "/";

    struct Case {
        std::string path;
        std::string problem;
    };
    // The name of 300 letters and ".bin" has 304 characters, over the 255 a name may have, in a
    // folder that is otherwise usable. Its reason therefore stands alone, while the deep path
    // blames its folder.
    const Case cases[] = {
        {readOnly, "the file is read-only"},
        {folder.Path() + "folder.bin", "is a folder"},
        {folder.Path() + "fifo.bin", "is not a regular file"},
        {"/dev/null", "is not a regular file"},
        {inLocked, "the folder takes no new files"},
        {folder.Path() + "missing/out.bin", "the folder " + folder.Path() + "missing/ cannot be used: " +
                                                "No such file or directory"},
        {folder.Path() + std::string(300, 'n') + ".bin", "File name too long"},
        {deep + "out.bin", "the folder " + deep + " cannot be used: File name too long"},
        {folder.Path() + "loop-a", "Too many levels of symbolic links"},
        {"C:\\out.bin", "a drive letter has no meaning here"},
        {"", "no file name"},
    };
    // Taken once all the names are set up; the same listing after the loop shows that no refused
    // file left a temporary or a new entry.
    const std::vector<std::string> before = FolderEntries(folder.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 120));
        vl::PendingOutputFile file;
        EXPECT_FALSE(file.Open(c.path));
        EXPECT_EQ(file.Problem(), c.problem);
        EXPECT_EQ(file.get(), nullptr);
        // A commit after a failed Open() must answer false too, so that a caller who overlooked
        // the first failure does not take the file for written.
        EXPECT_FALSE(file.Commit());
    }
    EXPECT_EQ(ReadWholeFile(readOnly), "kept");
    EXPECT_EQ(ReadWholeFile(inLocked), "kept");
    EXPECT_EQ(FolderEntries(folder.Path()), before);
    // An ordinary user cannot delete in.bin while its folder is write-protected, so the bits are
    // given back before the test ends.
    chmod(locked.c_str(), 0755);
}

// A temporary is named after its file; where the file's name is as long as
// a name may be, the temporary's is cut to fit.
TEST(PendingOutputFile, ATemporaryFitsWhereverItsFileFits) {
    TempFolder folder;
    // A temporary's name adds eight characters: two dots and six more. A name of 247 thus gives
    // exactly 255 and still fits whole, while 250, 253 and 255 are lengths at which it has to be
    // cut.
    for (std::size_t length : {1u, 246u, 247u, 250u, 253u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 1, 'x') + "c";
        for (int round = 0; round < 2; ++round) {  // made, then replaced
            vl::PendingOutputFile file;
            ASSERT_TRUE(BeginWith(file, folder.Path() + name, "round " + std::to_string(round))) << file.Problem();
            ASSERT_TRUE(file.Commit()) << file.Problem();
            EXPECT_EQ(ReadWholeFile(folder.Path() + name), "round " + std::to_string(round));
        }
        // The full name has to be the only entry: the cut applies to the temporary alone, and
        // nothing of it may stay.
        EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{name});
        fs::remove(folder.Path() + name);
    }
}

// No Commit() is called here, so the end of the inner block, where the object is destroyed, is
// what must remove the temporary.
TEST(PendingOutputFile, AFileNotCommittedLeavesTheOldOneAndNoTemporary) {
    TempFolder folder;
    const std::string path = folder.AddFile("out.bin", "old");
    {
        vl::PendingOutputFile file;
        ASSERT_TRUE(BeginWith(file, path, "new"));
        EXPECT_EQ(FolderEntries(folder.Path()).size(), 2u) << "the temporary is beside the file";
    }
    EXPECT_EQ(ReadWholeFile(path), "old");
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"out.bin"});
}

// Files of one piece of work in several folders: an old one, one with
// another hard link, a new one, and one whose folder goes away before they
// are put in place.
struct SetWorld {
    SetWorld() {
        old = folder.AddFile("out/p.bin", "old image");
        hex = folder.AddFile("board/p.HEX", "old hex");
        // One file under two names in two folders: putting p.HEX in place has to go through the
        // existing inode, or board/p.HEX would keep the old content.
        fs::create_hard_link(hex, folder.Path() + "out/p.HEX");
        fs::create_directories(folder.Path() + "pieces");
    }
    // The piece whose folder is removed later is begun third, after a file that replaces an old
    // one and one that is new, so there are both kinds to take back. An ASSERT that fails here
    // leaves only this function, not the test that called it.
    void BeginAll(vl::PendingFileSet& set) {
        for (const auto& [path, content] : std::vector<std::pair<std::string, std::string>>{
                 {old, "new image"},
                 {folder.Path() + "out/p.DLP", "new package"},
                 {folder.Path() + "pieces/p0.bin", "new piece"},
                 {folder.Path() + "out/p.HEX", std::string(3 * 4096, 'h')},
             }) {
            vl::PendingOutputFile* file = set.Begin(path);
            ASSERT_NE(file, nullptr) << set.Failure();
            ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), file->get()), content.size());
        }
    }
    // The exact listing of out/ also shows that p.DLP, which did not exist before, is gone again,
    // and that no temporary stayed. The link count proves that p.HEX is still one file under two
    // names.
    void ExpectAsBefore() {
        EXPECT_EQ(ReadWholeFile(old), "old image");
        EXPECT_EQ(ReadWholeFile(hex), "old hex");
        EXPECT_EQ(fs::hard_link_count(hex), 2u);
        EXPECT_EQ(FolderEntries(folder.Path() + "out"), (std::vector<std::string>{"p.HEX", "p.bin"}));
        EXPECT_EQ(FolderEntries(folder.Path() + "board"), std::vector<std::string>{"p.HEX"});
    }

    TempFolder folder;
    std::string old, hex;
};

TEST(PendingFileSet, AFileThatCannotBePutInPlaceLeavesEveryOtherAsItWas) {
    SetWorld w;
    vl::PendingFileSet set;
    w.BeginAll(set);
    // The folder goes away after all files were begun, taking the temporary inside it along, so
    // the failure can only come up at the commit.
    fs::remove_all(w.folder.Path() + "pieces");
    EXPECT_FALSE(set.Commit());
    EXPECT_EQ(set.FailedPath(), w.folder.Path() + "pieces/p0.bin");
    EXPECT_EQ(set.Failure(), "its folder was removed");
    w.ExpectAsBefore();
    // An empty set commits with success and changes nothing, which is why true is expected right
    // after a failure.
    EXPECT_TRUE(set.Commit()) << "the files of the failed commit are gone from the set";
    w.ExpectAsBefore();

    // The same set in full: every file takes its content.
    fs::create_directories(w.folder.Path() + "pieces");
    w.BeginAll(set);
    // Only the path is noted here. The file itself is made on the next line, and it must be gone
    // from the listing of out/ after the commit.
    set.RemoveOnCommit(w.folder.Path() + "out/p.rom");
    w.folder.AddFile("out/p.rom", "listing");
    ASSERT_TRUE(set.Commit()) << set.FailedPath() << ": " << set.Failure();
    EXPECT_EQ(ReadWholeFile(w.old), "new image");
    EXPECT_EQ(ReadWholeFile(w.hex), std::string(3 * 4096, 'h'));
    EXPECT_EQ(ReadWholeFile(w.folder.Path() + "out/p.HEX"), std::string(3 * 4096, 'h'));
    EXPECT_EQ(ReadWholeFile(w.folder.Path() + "out/p.DLP"), "new package");
    EXPECT_EQ(ReadWholeFile(w.folder.Path() + "pieces/p0.bin"), "new piece");
    EXPECT_EQ(FolderEntries(w.folder.Path() + "out"), (std::vector<std::string>{"p.DLP", "p.HEX", "p.bin"}));
}

// The file with another hard link is written where it is, after the files
// that are renamed: a disk without room for its larger content refuses it
// before a byte changes, and the files renamed before it are taken back.
TEST(PendingFileSet, NoRoomForAFileWrittenInPlaceTakesBackTheOthers) {
    TempFolder folder;
    const std::string board = folder.Path() + "board/";
    // The disk is set up before anything is put into board/, because a file system mounted on a
    // folder hides what the folder held.
    const SmallDisk disk(board);
    if (!disk.Mounted()) GTEST_SKIP() << "no small file system could be mounted (not the superuser)";
    const std::string old = folder.AddFile("out/p.bin", "old image");
    const std::string hex = folder.AddFile("board/p.HEX", "old hex");
    fs::create_hard_link(hex, board + "second.HEX");
    // Three of the disk's four pages: the temporary fits, the file cannot grow.
    const std::string larger(3 * 4096, 'h');
    vl::PendingFileSet set;
    // The file in out/ lies outside the small disk and has room enough, so it can be put in place
    // before the one in board/ fails. That gives the commit something to take back.
    for (const auto& [path, content] : std::vector<std::pair<std::string, std::string>>{{old, "new image"},
                                                                                         {hex, larger}}) {
        vl::PendingOutputFile* file = set.Begin(path);
        ASSERT_NE(file, nullptr) << set.Failure();
        ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), file->get()), content.size());
    }
    // The seven old bytes of p.HEX hold one page and its temporary three, which fills the four.
    // Growing the old file to three pages would need two more.
    EXPECT_FALSE(set.Commit());
    EXPECT_EQ(set.FailedPath(), hex);
    EXPECT_EQ(set.Failure(), "No space left on device");
    EXPECT_EQ(ReadWholeFile(old), "old image");
    EXPECT_EQ(ReadWholeFile(hex), "old hex");
    // The second name is read as well, since both must still show the old bytes of the shared
    // file.
    EXPECT_EQ(ReadWholeFile(board + "second.HEX"), "old hex");
    EXPECT_EQ(FolderEntries(board), (std::vector<std::string>{"p.HEX", "second.HEX"}));
    EXPECT_EQ(FolderEntries(folder.Path() + "out"), std::vector<std::string>{"p.bin"});
}

}  // namespace
