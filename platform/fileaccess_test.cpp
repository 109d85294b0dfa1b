#include "fileaccess.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "appglobals.h"
#include "temp_folder.h"

namespace {

TEST(FileAccess, ReadWriteAccessFollowsThePermissionBits) {
    TempFolder folder;
    std::string writable = folder.AddFile("a.cfg", "x");
    std::string readOnly = folder.AddFile("b.cfg", "x");
    chmod(readOnly.c_str(), 0444);
    EXPECT_TRUE(vl::HasReadWriteAccess(writable));
    EXPECT_TRUE(vl::HasReadWriteAccess(folder.Path() + "A.CFG"));  // found without case
    EXPECT_FALSE(vl::HasReadWriteAccess(readOnly));
    EXPECT_FALSE(vl::HasReadWriteAccess(folder.Path() + "missing.cfg"));
    EXPECT_TRUE(vl::CanCreateIn(folder.Path()));
    std::string locked = folder.Path() + "locked/";
    std::filesystem::create_directories(locked);
    chmod(locked.c_str(), 0555);
    EXPECT_FALSE(vl::CanCreateIn(locked));
    chmod(locked.c_str(), 0755);
}

TEST(FileAccess, ReplaceWritesWholeAndKeepsNameAndPermissions) {
    TempFolder folder;
    std::string path = folder.AddFile("Settings.CFG", "old");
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

    ASSERT_TRUE(vl::ReplaceFileAtomically(folder.Path() + "fresh.cfg", "made"));
    EXPECT_EQ(ReadWholeFile(folder.Path() + "fresh.cfg"), "made");
}

TEST(FileAccess, ReadWholeFileGivesEveryByteOrNothing) {
    TempFolder folder;
    std::string large(100'003, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + i / 251);
    for (const std::string& content : {std::string(), std::string("x"), std::string(4096, 'a'), large}) {
        const std::string path = folder.AddFile("f" + std::to_string(content.size()), content);
        EXPECT_EQ(vl::ReadWholeFile(path), content) << content.size() << " bytes";
    }
    EXPECT_EQ(vl::ReadWholeFile(folder.Path() + "missing"), std::nullopt);
    EXPECT_EQ(vl::ReadWholeFile(folder.Path()), std::nullopt) << "a folder is no file";
    // A file whose size says nothing of its content is read to its end.
    const std::optional<std::string> status = vl::ReadWholeFile("/proc/self/status");
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(status->find("Name:"), std::string::npos);
    EXPECT_EQ(status->back(), '\n');
}

TEST(FileAccess, ReplaceRefusesWhatMayNotBeWritten) {
    TempFolder folder;
    std::string readOnly = folder.AddFile("ro.cfg", "keep");
    chmod(readOnly.c_str(), 0444);
    EXPECT_FALSE(vl::ReplaceFileAtomically(readOnly, "lost"));
    EXPECT_EQ(ReadWholeFile(readOnly), "keep");

    std::string locked = folder.Path() + "locked/";
    std::filesystem::create_directories(locked);
    std::string inside = folder.AddFile("locked/in.cfg", "keep");
    chmod(locked.c_str(), 0555);
    EXPECT_FALSE(vl::ReplaceFileAtomically(inside, "lost"));
    EXPECT_EQ(ReadWholeFile(inside), "keep");
    chmod(locked.c_str(), 0755);

    EXPECT_FALSE(vl::ReplaceFileAtomically(folder.Path() + "no/such/dir/x.cfg", "x"));
    EXPECT_FALSE(vl::ReplaceFileAtomically("C:\\vlw.cfg", "x"));
}

TEST(FileAccess, OwnerWritePermissionIsAddedAlone) {
    TempFolder folder;
    std::string path = folder.AddFile("p.vlp", "x");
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
    if (savedXdg) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);

    vl::AppGlobals globals;
    vl::RecordStartupDirectories(globals);
    EXPECT_EQ(globals.currentDirectory.back(), '/');
    EXPECT_EQ(globals.configurationDirectory, vl::ConfigurationDirectory());
}

}  // namespace
