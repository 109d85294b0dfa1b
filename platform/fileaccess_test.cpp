/*
 * Checks the access tests, whole-file replacement and whole-file reading on real files in a
 * temporary folder, setting modes with chmod and reading contents, modes and links back from the
 * disk. The refusals rest on permission bits that decide for the superuser too, so they do not
 * depend on which user runs the tests. The last case turns to the configuration directory and
 * changes the process's environment, which it puts back before it goes on to the recorded startup
 * directories.
 */
#include "fileaccess.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "appglobals.h"
#include "temp_folder.h"

namespace {

TEST(FileAccess, ReadWriteAccessFollowsThePermissionBits) {
    TempFolder folder;
    std::string writable = folder.AddFile("a.cfg", "x");
    std::string readOnly = folder.AddFile("b.cfg", "x");
    // No class has a write bit in 0444, so the result is the same whichever class the user falls
    // into.
    chmod(readOnly.c_str(), 0444);
    EXPECT_TRUE(vl::HasReadWriteAccess(writable));
    EXPECT_TRUE(vl::HasReadWriteAccess(folder.Path() + "A.CFG"));  // found without case
    EXPECT_FALSE(vl::HasReadWriteAccess(readOnly));
    EXPECT_FALSE(vl::HasReadWriteAccess(folder.Path() + "missing.cfg"));
    EXPECT_TRUE(vl::CanCreateIn(folder.Path()));
    std::string locked = folder.Path() + "locked/";
    std::filesystem::create_directories(locked);
    // 0555 leaves reading and searching allowed, so the missing write bit alone causes the
    // refusal.
    chmod(locked.c_str(), 0555);
    EXPECT_FALSE(vl::CanCreateIn(locked));
    chmod(locked.c_str(), 0755);
}

TEST(FileAccess, ReplaceWritesWholeAndKeepsNameAndPermissions) {
    TempFolder folder;
    std::string path = folder.AddFile("Settings.CFG", "old");
    // A new file would seldom get 0640 by itself, so finding it afterwards shows that the mode was
    // carried over.
    chmod(path.c_str(), 0640);
    ASSERT_TRUE(vl::ReplaceFileAtomically(folder.Path() + "settings.cfg", "new content"));
    EXPECT_EQ(ReadWholeFile(path), "new content");
    struct stat info;
    stat(path.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // Only the one file: no temporary left, no second spelling made.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                            std::filesystem::directory_iterator{}),
              1);

    // No spelling of this name exists yet, so the file is made under the name given.
    ASSERT_TRUE(vl::ReplaceFileAtomically(folder.Path() + "fresh.cfg", "made"));
    EXPECT_EQ(ReadWholeFile(folder.Path() + "fresh.cfg"), "made");
}

// Saving through a symbolic link writes the file it points to (however the
// link is written, or chained) and leaves the link a link; the target keeps
// its permissions, and no temporary file stays behind in either folder.
TEST(FileAccess, ReplaceThroughALinkWritesItsTargetAndKeepsTheLink) {
    namespace fs = std::filesystem;
    TempFolder folder;
    const std::string target = folder.AddFile("real/target.cfg", "old");
    chmod(target.c_str(), 0640);
    fs::create_directories(folder.Path() + "links");
    const std::string links = folder.Path() + "links/";
    fs::create_symlink(target, links + "absolute");
    // A relative target counts from the folder that holds the link, not from the current
    // directory, so this one leads to real/target.cfg.
    fs::create_symlink("../real/target.cfg", links + "relative");
    // Takes two steps: chained to relative, then relative to the target.
    fs::create_symlink("relative", links + "chained");
    for (const char* name : {"absolute", "relative", "chained"}) {
        SCOPED_TRACE(name);
        // The link's own text is kept for comparison, as a link made anew with another wording
        // could still reach the same file.
        const fs::path before = fs::read_symlink(links + name);
        ASSERT_TRUE(vl::ReplaceFileAtomically(links + name, std::string("through ") + name));
        EXPECT_TRUE(fs::is_symlink(links + name));
        EXPECT_EQ(fs::read_symlink(links + name), before);
        EXPECT_EQ(ReadWholeFile(target), std::string("through ") + name);
        struct stat info;
        ASSERT_EQ(stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0640u);
        // One target in real and three links in links: a temporary left in either folder would
        // raise its count.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path() + "real"), fs::directory_iterator{}), 1);
        EXPECT_EQ(std::distance(fs::directory_iterator(links), fs::directory_iterator{}), 3);
    }

    // The superuser can keep the target's owner as well.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
        chmod(target.c_str(), 0666);  // the bits of others decide now, for root too
        ASSERT_TRUE(vl::ReplaceFileAtomically(links + "relative", "owned"));
        struct stat info;
        ASSERT_EQ(stat(target.c_str(), &info), 0);
        // A file newly made by root would belong to root, so the old owner and group must have
        // been set on the result.
        EXPECT_EQ(info.st_uid, 65534u);
        EXPECT_EQ(info.st_gid, 65534u);
    }

    // A link to a file not made yet makes that file; a loop of links is refused.
    fs::create_symlink("../real/new.cfg", links + "ahead");
    // The target's name is worked out from the link although nothing is there to find, and the
    // file appears in real, not beside the link.
    ASSERT_TRUE(vl::ReplaceFileAtomically(links + "ahead", "made"));
    EXPECT_TRUE(fs::is_symlink(links + "ahead"));
    EXPECT_EQ(ReadWholeFile(folder.Path() + "real/new.cfg"), "made");
    // A link may be made before its target exists, which is how the two can point at each other.
    fs::create_symlink("loop-b", links + "loop-a");
    fs::create_symlink("loop-a", links + "loop-b");
    EXPECT_FALSE(vl::ReplaceFileAtomically(links + "loop-a", "x"));
    EXPECT_TRUE(fs::is_symlink(links + "loop-a"));
}

// A file with another hard link is saved where it is: both names show the
// new content and stay one file.
TEST(FileAccess, ReplaceKeepsAFilesOtherHardLinks) {
    namespace fs = std::filesystem;
    TempFolder folder;
    const std::string file = folder.AddFile("work/prog.c", "old");
    fs::create_directories(folder.Path() + "share");
    fs::create_hard_link(file, folder.Path() + "share/prog.c");
    // Renaming a new file over work/prog.c would leave share/prog.c with the old text and a link
    // count of 1; the three checks below would each show that.
    ASSERT_TRUE(vl::ReplaceFileAtomically(file, "saved text"));
    EXPECT_EQ(ReadWholeFile(folder.Path() + "share/prog.c"), "saved text");
    EXPECT_TRUE(fs::equivalent(file, folder.Path() + "share/prog.c"));
    EXPECT_EQ(fs::hard_link_count(file), 2u);
}

TEST(FileAccess, ReadWholeFileGivesEveryByteOrNothing) {
    TempFolder folder;
    // The size is no multiple of 4096 (24 blocks and 1699 bytes), so a reader working in such
    // blocks ends on a partial one.
    std::string large(100'003, '\0');
    // i * 7 alone would repeat every 256 bytes; the second term shifts each round, so a block read
    // twice or out of place shows. Byte 0 is 0, while byte 256 is 1792 + 1, which gives 1.
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + i / 251);
    for (const std::string& content : {std::string(), std::string("x"), std::string(4096, 'a'), large}) {
        // The size goes into the name, so each content gets a file of its own: f0, f1, f4096 and
        // f100003.
        const std::string path = folder.AddFile("f" + std::to_string(content.size()), content);
        EXPECT_EQ(vl::ReadWholeFile(path), content) << content.size() << " bytes";
    }
    EXPECT_EQ(vl::ReadWholeFile(folder.Path() + "missing"), std::nullopt);
    EXPECT_EQ(vl::ReadWholeFile(folder.Path()), std::nullopt) << "a folder is no file";
    // A file whose size says nothing of its content is read to its end.
    const std::optional<std::string> status = vl::ReadWholeFile("/proc/self/status");
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(status->find("Name:"), std::string::npos);
    // The closing newline shows that the last line arrived whole.
    EXPECT_EQ(status->back(), '\n');
}

TEST(FileAccess, ReplaceRefusesWhatMayNotBeWritten) {
    TempFolder folder;
    std::string readOnly = folder.AddFile("ro.cfg", "keep");
    chmod(readOnly.c_str(), 0444);
    // The folder is writable, so putting a new file in its place would be possible; the refusal
    // has to come from the file's own bits.
    EXPECT_FALSE(vl::ReplaceFileAtomically(readOnly, "lost"));
    EXPECT_EQ(ReadWholeFile(readOnly), "keep");

    std::string locked = folder.Path() + "locked/";
    std::filesystem::create_directories(locked);
    std::string inside = folder.AddFile("locked/in.cfg", "keep");
    // The reverse of the case above: the file may be written, but its folder admits no new file.
    chmod(locked.c_str(), 0555);
    EXPECT_FALSE(vl::ReplaceFileAtomically(inside, "lost"));
    EXPECT_EQ(ReadWholeFile(inside), "keep");
    // An ordinary user could not delete in.cfg from a folder without write permission, so it is
    // given back before the tree is removed.
    chmod(locked.c_str(), 0755);

    // Missing parent folders are not made on the way.
    EXPECT_FALSE(vl::ReplaceFileAtomically(folder.Path() + "no/such/dir/x.cfg", "x"));
    // This would be a legal file name here, so only the drive-letter rule refuses it.
    EXPECT_FALSE(vl::ReplaceFileAtomically("C:\\vlw.cfg", "x"));
}

TEST(FileAccess, OwnerWritePermissionIsAddedAlone) {
    TempFolder folder;
    std::string path = folder.AddFile("p.vlp", "x");
    // The odd mode makes a lost or extra bit visible: 0454 with the owner's write bit (0200) is
    // 0654, and the group keeps its execute bit.
    chmod(path.c_str(), 0454);
    ASSERT_TRUE(vl::AddOwnerWritePermission(folder.Path() + "P.VLP"));
    struct stat info;
    stat(path.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0654u);
    EXPECT_TRUE(vl::HasReadWriteAccess(path));
    EXPECT_FALSE(vl::AddOwnerWritePermission(folder.Path() + "missing.vlp"));
}

TEST(ConfigurationDirectory, UnderXdgConfigHomeElseHomeConfig) {
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because setenv may invalidate the text that getenv returned; afterwards the
    // old pointer is only tested for null.
    std::string saved = savedXdg ? savedXdg : "";
    setenv("XDG_CONFIG_HOME", "/tmp/xdg", 1);
    EXPECT_EQ(vl::ConfigurationDirectory(), "/tmp/xdg/vlwd/");
    unsetenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (home) {
        std::string base = home;
        if (base.back() != '/') base += '/';
        EXPECT_EQ(vl::ConfigurationDirectory(), base + ".config/vlwd/");
    }
    // A variable that was not set before stays unset, as the step above left it.
    if (savedXdg) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);

    vl::AppGlobals globals;
    vl::RecordStartupDirectories(globals);
    EXPECT_EQ(globals.currentDirectory.back(), '/');
    // Compared with the function's own result, since the path now depends on the environment of
    // whoever runs the test.
    EXPECT_EQ(globals.configurationDirectory, vl::ConfigurationDirectory());
}

}  // namespace
