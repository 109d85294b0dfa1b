#include "regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "diskpath.h"
#include "fileaccess.h"
#include "profile.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kBound = 1000;

// What a careless or hostile user may leave under a file's name, and what
// every reader of the platform layer must make of it at once: refuse it,
// never wait on it, never read more than the bound, and leave it as it is.
struct HostileName {
    const char* name;
    std::function<void(const std::string& path)> make;
    vl::FileState state;
};

const HostileName kHostileNames[] = {
    {"FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }, vl::FileState::NotRegular},
    {"link to /dev/zero", [](const std::string& path) { fs::create_symlink("/dev/zero", path); },
     vl::FileState::NotRegular},
    {"folder", [](const std::string& path) { fs::create_directory(path); }, vl::FileState::NotRegular},
    {"oversized file", [](const std::string& path) { WriteWholeFile(path, "[A]\r\nk=1\r\n" + std::string(kBound, ';')); },
     vl::FileState::TooLarge},
};

TEST(RegularFile, EveryReaderRefusesWhatIsNoRegularFileOfItsSize) {
    for (const HostileName& c : kHostileNames) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder.Path() + "f.ini";
        c.make(path);
        const fs::file_status before = fs::symlink_status(path);

        EXPECT_EQ(vl::CheckRegularFile(path, kBound), c.state);
        const vl::RegularFileContent read = vl::ReadRegularFile(path, kBound);
        EXPECT_EQ(read.state, c.state);
        EXPECT_TRUE(read.content.empty());

        // The stream opener and the INI reader and writer take no bound of
        // their own but the INI files'; what is no regular file they refuse.
        if (c.state == vl::FileState::NotRegular) {
            EXPECT_EQ(vl::ReadWholeFile(path), std::nullopt);
            EXPECT_EQ(vl::OpenOnDisk(path, "rb"), nullptr);
            EXPECT_EQ(vl::OpenOnDisk(path, "wb"), nullptr);
            vl::ProfileDocument document(path);
            EXPECT_FALSE(document.IsUsable());
            EXPECT_EQ(vl::GetPrivateProfileInt("A", "k", 7, path), 7);
            EXPECT_FALSE(vl::WritePrivateProfileString("A", "k", "2", path));
        }
        EXPECT_EQ(fs::symlink_status(path).type(), before.type()) << "left as it was";
    }
}

// A link to a regular file is that file; a file within the bound is read whole.
TEST(RegularFile, ALinkToARegularFileWithinTheBoundIsRead) {
    TempFolder folder;
    const std::string target = folder.AddFile("target.ini", std::string(kBound, 'x'));
    const std::string link = folder.Path() + "link.ini";
    fs::create_symlink(target, link);
    const vl::RegularFileContent read = vl::ReadRegularFile(link, kBound);
    EXPECT_EQ(read.state, vl::FileState::Read);
    EXPECT_EQ(read.content, std::string(kBound, 'x'));
    EXPECT_EQ(vl::ReadRegularFile(folder.Path() + "missing", kBound).state, vl::FileState::Missing);
    EXPECT_EQ(vl::FileStateText(vl::FileState::TooLarge, kBound), "is larger than 1000 bytes");
}

}  // namespace
