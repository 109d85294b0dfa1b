/*
 * Exercises the paged text store through its public calls, with TextBufProbe giving access to its
 * mask, counters, file name and descriptor and making page reads or writes fail on demand. The
 * tests cover slot counts, record lengths, records that cross pages, the single lock, eviction
 * from small and normal caches, the temporary file and failing I/O. Most expected numbers follow
 * from two sizes: a page has 512 bytes and a full record 513, its NUL included.
 */
#include "textbuf.h"
#include "textbuf_probe.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "message_ids.h"
#include "msgbox.h"
#include "xerr.h"
#include "recording_message_boxes.h"
#include "xerr_probe.h"

namespace {

// Points TMPDIR at a fresh directory for the life of the guard.
class ScopedTempDir {
public:
    ScopedTempDir() {
        char pattern[] = "/tmp/editcore_tmpXXXXXX";
        path_ = mkdtemp(pattern);
        const char* old = std::getenv("TMPDIR");
        // Copied into a string before setenv, which may invalidate the pointer that getenv
        // returned.
        if (old) old_ = old, hadOld_ = true;
        setenv("TMPDIR", path_.c_str(), 1);
    }
    ~ScopedTempDir() {
        if (hadOld_) setenv("TMPDIR", old_.c_str(), 1);
        else unsetenv("TMPDIR");
        std::filesystem::remove_all(path_);
    }
    const std::string& Path() const { return path_; }
    int Entries() const {
        int count = 0;
        for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(path_)) ++count;
        return count;
    }

private:
    std::string path_, old_;
    bool hadOld_ = false;
};

// Copies the record out and frees the lock at once, so calls can follow one another. While another
// record is locked it answers "<locked>", and its unlock then changes nothing, since the offset is
// not the locked one.
std::string Read(cTextBuf& store, uint32_t offset) {
    const char* text = store.LockText(offset);
    std::string result = text ? text : "<locked>";
    store.UnlockText(offset, nullptr, false);
    return result;
}

TEST(TextBuf, SlotCountFollowsTheCachePagesAsked) {
    struct Case { int pages, mask, slots; };
    // 9 pages need a 4-bit mask, so 16 slots and the spare make 17. 0 is raised to 1 page and 300
    // is cut to 128.
    for (Case c : {Case{1, 0, 2}, Case{2, 1, 3}, Case{8, 7, 9}, Case{9, 15, 17}, Case{0, 0, 2},
                   Case{128, 127, 129}, Case{300, 127, 129}}) {
        vl::RecordingMessageBoxes boxes;
        cTextBuf store(c.pages, boxes);
        EXPECT_EQ(TextBufProbe::Mask(store), c.mask) << c.pages;
        EXPECT_EQ(TextBufProbe::SlotCount(store), c.slots) << c.pages;
    }
}

TEST(TextBuf, LongLinesAreCutAndShortOnesTakeTheirLength) {
    vl::RecordingMessageBoxes boxes;
    cTextBuf store(8, boxes);
    uint16_t capacity = 0;
    const uint32_t longOffset = store.StoreLine(std::string(600, 'x').c_str(), false, &capacity);
    EXPECT_EQ(capacity, 513);
    EXPECT_EQ(Read(store, longOffset), std::string(512, 'x'));

    const uint32_t shortOffset = store.StoreLine("0123456789", false, &capacity);
    // The cut line owns 512 characters and a NUL, so the next record starts 513 bytes on; ten
    // digits then own 11.
    EXPECT_EQ(shortOffset, longOffset + 513);
    EXPECT_EQ(capacity, 11);
    const uint32_t next = store.StoreLine("next\r\nnot this", false, &capacity);
    EXPECT_EQ(next, shortOffset + 11);
    EXPECT_EQ(Read(store, next), "next");
    EXPECT_EQ(Read(store, shortOffset), "0123456789");

    const uint32_t kept = store.StoreLine("abc", true, &capacity);
    EXPECT_EQ(capacity, 513);
    EXPECT_EQ(TextBufProbe::UsedBytes(store), kept + 513);
}

TEST(TextBuf, RecordCrossingTheLastSlotReadsWholeAndItsNextPageMovesWithoutARead) {
    vl::RecordingMessageBoxes boxes;
    cTextBuf store(8, boxes);
    // Offset 4084 leaves 12 bytes in page 7, so 19 of the record's 31 bytes fall into page 8. The
    // next record starts at 4115, still in page 8.
    const uint32_t crossing = 7 * 512 + 500;  // runs from slot 7 into the spare slot
    store.Reserve(crossing);
    const std::string text(30, 'c');
    ASSERT_EQ(store.StoreLine(text.c_str(), false, nullptr), crossing);
    const uint32_t inNextPage = store.StoreLine("in page eight", false, nullptr);
    ASSERT_EQ(inNextPage / 512, 8u);
    // Push pages 7 and 8 out of the cache onto the file.
    while (TextBufProbe::ReservedBytes(store) < 17 * 512) store.StoreLine("filler", true, nullptr);

    EXPECT_EQ(Read(store, crossing), text);  // page 7, and page 8 into the spare slot
    // Reading inNextPage also asks for page 9. The filler claimed pages up to 16 and no further,
    // so page 9 still sits in slot 1 and page 8 is the one page that could need a read.
    ASSERT_TRUE(TextBufProbe::FailReads(store));
    EXPECT_EQ(Read(store, inNextPage), "in page eight");
    EXPECT_FALSE(store.IsDamaged()) << "page 8 moved to slot 0, not read again";
}

TEST(TextBuf, OneLockAtATime) {
    vl::RecordingMessageBoxes boxes;
    cTextBuf store(8, boxes);
    // Stored with full capacity, because the edit below writes "gamma!", which needs 7 bytes where
    // "alpha" alone would own 6.
    const uint32_t a = store.StoreLine("alpha", true, nullptr);
    const uint32_t b = store.StoreLine("beta", true, nullptr);
    char* locked = store.LockText(a);
    ASSERT_NE(locked, nullptr);
    EXPECT_EQ(store.LockText(b), nullptr);
    EXPECT_EQ(store.UnlockText(b, "x", true), 0);
    EXPECT_EQ(store.LockText(b), nullptr);  // the lock of a is kept
    EXPECT_EQ(store.UnlockText(a, "gamma!", true), 7);
    EXPECT_EQ(Read(store, a), "gamma!");
    EXPECT_EQ(Read(store, b), "beta");
    EXPECT_THROW(({
                     store.LockText(a);
                     store.StoreLine("while locked", false, nullptr);
                 }),
                 xInternal);
}

// Many lines of every length through a small and a normal cache: whatever
// is evicted, written and read back must come back byte for byte.
TEST(TextBuf, EveryRecordSurvivesEvictionAndEditsInPlace) {
    for (int pages : {1, 8}) {
        vl::RecordingMessageBoxes boxes;
        cTextBuf store(pages, boxes);
        // Seeded with the page count, so each run repeats the same lines.
        std::mt19937 random(pages);
        std::vector<std::pair<uint32_t, std::string>> records;
        for (int i = 0; i < 3000; ++i) {
            // Lengths run from 0 to 529, so some lines exceed the 512 characters a record keeps;
            // the expected text is cut to match.
            std::string text(random() % 530, static_cast<char>('a' + i % 26));
            const uint32_t offset = store.StoreLine(text.c_str(), random() % 4 == 0, nullptr);
            if (text.size() > 512) text.resize(512);
            records.emplace_back(offset, text);
        }
        for (int i = 0; i < 3000; i += 7) {  // in-place edits, spread over the file
            auto& [offset, text] = records[static_cast<std::size_t>(i)];
            if (text.empty()) continue;  // an edit must fit the record
            // Half the text plus one character is never longer than the text, so the edit fits
            // even a record without spare room: 1 character stays 1, 300 become 151.
            text = text.substr(0, text.size() / 2) + "!";
            store.LockText(offset);
            store.UnlockText(offset, text.c_str(), true);
        }
        for (auto& [offset, text] : records) ASSERT_EQ(Read(store, offset), text) << pages;
        EXPECT_FALSE(store.IsDamaged());
    }
}

// Such a record ends on the last byte of the next page; that page is
// changed too and must reach the file before its slot is reused.
TEST(TextBuf, AFullRecordFromTheLastByteOfAPageIsWrittenBackWhole) {
    for (int pages : {1, 8}) {
        vl::RecordingMessageBoxes boxes;
        cTextBuf store(pages, boxes);
        // In an empty store this gives 510 characters, which own 511 bytes with their NUL, so the
        // full record starts at byte 511 and ends at byte 1023, the last of the next page.
        const std::string pad((511 - 1 + cTextBuf::kPageSize - TextBufProbe::UsedBytes(store) % cTextBuf::kPageSize) %
                                  cTextBuf::kPageSize,
                              'p');
        store.StoreLine(pad.c_str(), false, nullptr);
        const std::string full(512, 'f');
        const uint32_t offset = store.StoreLine(full.c_str(), false, nullptr);
        ASSERT_EQ(offset % cTextBuf::kPageSize, 511u);
        // 40 records of 301 bytes take 12040 bytes, more than the 4096 that eight pages hold, so
        // both pages of the record leave the cache.
        for (int i = 0; i < 40; ++i) store.StoreLine(std::string(300, 'x').c_str(), false, nullptr);
        EXPECT_EQ(Read(store, offset), full) << pages;
    }
}

TEST(TextBuf, PageFileLeavesNothingInTheTemporaryDirectory) {
    ScopedTempDir dir;
    vl::RecordingMessageBoxes boxes;
    cTextBuf store(8, boxes);
    // rfind with start 0 can match nowhere but at the beginning, so this checks the prefix.
    EXPECT_EQ(TextBufProbe::PageFileName(store).rfind(dir.Path() + "/TB", 0), 0u) << TextBufProbe::PageFileName(store);
    EXPECT_EQ(dir.Entries(), 0);
    EXPECT_TRUE(fcntl(TextBufProbe::PageFileDescriptor(store), F_GETFD) & FD_CLOEXEC);  // no child inherits it
}

TEST(TextBuf, MissingTemporaryDirectoryThrowsWithTheName) {
    ScopedTempDir dir;
    // Replaces the value the guard set; the guard's destructor still restores the one from before
    // the test.
    setenv("TMPDIR", (dir.Path() + "/missing").c_str(), 1);
    try {
        vl::RecordingMessageBoxes boxes;
        cTextBuf store(8, boxes);
        FAIL() << "no exception";
    } catch (const xFileOpen& e) {
        EXPECT_EQ(e.MessageNumber(), kMsgPageFileCreate);
        EXPECT_NE(XErrProbe::FileName(e).find("/missing/TB"), std::string::npos);
    }
}

TEST(TextBuf, FailedPageIoMarksTheStoreDamagedWithOneNotice) {
    for (bool failReads : {false, true}) {
        vl::RecordingMessageBoxes boxes;
        cTextBuf store(1, boxes);
        const uint32_t first = store.StoreLine("first", false, nullptr);
        ASSERT_TRUE(failReads ? TextBufProbe::FailReads(store) : TextBufProbe::FailWrites(store));
        // About 6000 bytes pass through a cache of one page and a spare, so with failing writes
        // the damage already shows here; with failing reads it shows in the reads below.
        for (int i = 0; i < 20; ++i) store.StoreLine(std::string(300, 'z').c_str(), false, nullptr);
        Read(store, first);
        // The last record owns 301 bytes, so this is its offset. Going between both ends of the
        // file replaces the cached pages each time, giving several failures for the one expected
        // notice.
        Read(store, TextBufProbe::UsedBytes(store) - 301);
        Read(store, first);
        EXPECT_TRUE(store.IsDamaged()) << failReads;
        ASSERT_EQ(boxes.shown.size(), 1u) << failReads;
        EXPECT_NE(boxes.shown[0].text.find("temporary file"), std::string::npos);
    }
}

}  // namespace
