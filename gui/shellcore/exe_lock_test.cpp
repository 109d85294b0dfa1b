/*
 * Exercises the lock on small files in temporary folders, with a local slot in each test so that
 * the process's own slot stays untouched. The cases cover repeated calls, a missing file and a
 * conflicting holder, and check that a failed attempt leaves the slot empty.
 */
#include "exe_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "temp_folder.h"
#include "xerr.h"
#include "xerr_probe.h"

namespace {

using vl::AcquireExecutableLock;
using vl::kNoLock;
using vl::ReleaseExecutableLock;

TEST(ExecutableLock, AcquiringTwiceKeepsOneDescriptor) {
    TempFolder folder;
    std::string program = folder.AddFile("vlwd", "program");
    int slot = kNoLock;
    int first = AcquireExecutableLock(slot, program);
    EXPECT_NE(first, kNoLock);
    EXPECT_EQ(AcquireExecutableLock(slot, program), first);
    EXPECT_EQ(::fcntl(first, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    ReleaseExecutableLock(slot);
    EXPECT_EQ(slot, kNoLock);
    // F_GETFD fails with -1 on a descriptor that is no longer open.
    EXPECT_EQ(::fcntl(first, F_GETFD), -1);  // closed
}

TEST(ExecutableLock, ReleasingWhenNothingIsHeldDoesNothing) {
    int slot = kNoLock;
    ReleaseExecutableLock(slot);
    EXPECT_EQ(slot, kNoLock);
}

TEST(ExecutableLock, AMissingProgramFileFailsAndIsNotMade) {
    TempFolder folder;
    std::string program = folder.Path() + "gone";
    int slot = kNoLock;
    try {
        AcquireExecutableLock(slot, program);
        FAIL() << "no exception";
    } catch (const xFileOpen& error) {
        EXPECT_EQ(error.MessageNumber(), 5021);
        EXPECT_TRUE(XErrProbe::FileName(error).empty());
        EXPECT_STREQ(XErrProbe::SourceFile(error), "gui\\common\\vlwsafe");
        EXPECT_EQ(XErrProbe::Line(error), 139);
    }
    EXPECT_EQ(slot, kNoLock);
    EXPECT_FALSE(std::filesystem::exists(program));
}

TEST(ExecutableLock, AnExclusiveHolderKeepsTheLockFromBeingTaken) {
    TempFolder folder;
    std::string program = folder.AddFile("vlwd", "program");
    // An flock belongs to the open file description, so this separate open conflicts with the one
    // in AcquireExecutableLock even within one process.
    int holder = ::open(program.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    int slot = kNoLock;
    EXPECT_THROW(AcquireExecutableLock(slot, program), xFileOpen);
    EXPECT_EQ(slot, kNoLock);
    ::close(holder);
    // Closing the holder dropped its exclusive lock, and the slot is still empty, so the same call
    // now succeeds.
    EXPECT_NE(AcquireExecutableLock(slot, program), kNoLock);
    ReleaseExecutableLock(slot);
}

TEST(ExecutableLock, TheRunningProgramIsFound) {
    EXPECT_TRUE(std::filesystem::exists(vl::ProgramFilePath()));
}

}  // namespace
