/*
 * Drives a RomListing through the output steps of a compile in a temporary folder and checks where
 * the image bytes end up: in the listing file, on the board, in the flash block map or nowhere.
 * Each test builds a ListingWorld, which owns the listing together with the settings and fakes it
 * works on, then sets flags and values, opens the listing and emits bytes. What reached the file
 * is read back from disk, as exact text or as parsed records. Later tests compare those records
 * with the ones kept in memory and cover closing, abandoning, cancelling and rolling back.
 */
#include "cc_rom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cc_romread.h"
#include "cc_status.h"
#include "diskpath.h"
#include "emit_fixture.h"
#include "msgbox.h"
#include "progress.h"
#include "resources.h"
#include "rom_listing_probe.h"
#include "small_disk.h"
#include "temp_folder.h"
#include "xerr.h"
#include "counting_progress.h"
#include "image_fixture.h"
#include "recording_message_boxes.h"

namespace {

using image_fixture::Counting;

// The board as the listing reaches it: writes are recorded.
class FakeBoard : public TargetWriter {
public:
    // Only the address and the length of a write are kept. The byte values are dropped, so a test
    // can check how the output was cut into writes but not what was in them.
    struct Access {
        ADDR24 address;
        uint16_t count;
    };
    void WriteTargetMemory(ADDR24 address, uint16_t count, const uint8_t*) override {
        writes.push_back({address, count});
    }
    std::vector<Access> writes;
};

// Members are built in the order they stand here and destroyed in reverse. The listing is last
// because its initialiser names the members before it, and so that it goes first at the end, while
// the folder, the flash map and the status still exist.
struct ListingWorld {
    explicit ListingWorld(uint16_t flags) { values.outputFileFlags = flags; }

    int Open() { return listing.OpenRomListing(folder.Path() + "prog.c"); }
    // The length passes through 16 bits, so one call can carry at most 65535 bytes; the largest
    // used here is 60000.
    void Emit(ADDR24 address, const std::vector<uint8_t>& bytes) {
        listing.EmitImageBytes(static_cast<uint16_t>(bytes.size()), address, bytes.data());
    }
    // The names of the files in the folder (or in a folder inside it).
    std::vector<std::string> Files(const std::string& inside = "") const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path() + inside))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted to let tests compare
        // whole vectors.
        std::sort(names.begin(), names.end());
        return names;
    }
    // The file the listing goes to: while it is open, the temporary beside
    // "prog.rom" (the one hidden file named after it); then "prog.rom".
    std::string ListingFile() const {
        // The temporary is found by its prefix: an rfind at position 0 that returns 0 means the
        // name starts with it. If none is found, the final name is returned as for a closed
        // listing.
        if (listing.IsOpen())
            for (const std::string& name : Files())
                if (name.rfind(".prog.rom.", 0) == 0) return folder.Path() + name;
        return folder.Path() + "prog.rom";
    }
    std::string Text() {
        // Text of recent records may still sit in memory; without the flush the file would be read
        // short.
        RomListingProbe::Flush(listing);
        return ReadWholeFile(ListingFile());
    }
    // Every record of the listing file as written so far.
    std::vector<ListingRecord> Records() {
        RomListingProbe::Flush(listing);
        std::vector<ListingRecord> records;
        // Binary mode hands over the \r\n line ends as they stand on disk.
        std::FILE* file = std::fopen(ListingFile().c_str(), "rb");
        ListingRecord record;
        ListingRead result;
        while ((result = ReadListingRecord(file, record)) == ListingRead::Record) records.push_back(record);
        // The loop also stops at a record that does not parse. Without this check a damaged
        // listing would pass as a merely short one.
        EXPECT_EQ(result, ListingRead::End);
        std::fclose(file);
        return records;
    }

    TempFolder folder;
    fake::EmitWorld emit;
    RomOutputValues values;
    CompilerSettings settings;
    FlashBlockMap flash;
    FakeBoard board;
    std::vector<uint8_t> biosRoot;  // what the BIOS's compile kept
    CountingProgress progress;
    vl::RecordingMessageBoxes boxes;
    CompileStatus status{boxes, &progress};
    RomListing listing{{.context = values, .settings = settings, .emission = emit.emission, .flashBlocks = flash,
                        .biosRootCode = biosRoot, .writer = board, .progress = progress, .status = status}};
};

// A line holds 16 bytes, so the 17th starts a second line, indented by the width of the header.
// Counting from 0xf0 wraps after 0xff, which makes that byte 00. The size is 16 for the header, 48
// for sixteen bytes, 2 for the line end, 16 of indent, 3 for the last byte and 2 more: 87.
TEST(RomListing, RecordLineOfSeventeenBytes) {
    ListingWorld w(kOutputListing);
    ASSERT_EQ(w.Open(), 0);
    w.Emit(MakeAddr24(0x12, 0xe000), Counting(17, 0xf0));
    std::string expected = "12:e000[ 11] -> ";
    for (int i = 0; i < 16; ++i) {
        // Two hex digits, a space and the terminating null fill the four characters exactly.
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02x ", 0xf0 + i);
        expected += byte;
    }
    expected += "\r\n" + std::string(16, ' ') + "00 \r\n";
    EXPECT_EQ(expected.size(), 87u);
    EXPECT_EQ(w.Text(), expected);
    EXPECT_EQ(w.progress.polls, 1);
}

// A record carries at most 400 bytes. Exactly 400 give one record with count 0x190 on 400 / 16 =
// 25 lines; 401 give a full record and a one-byte record at 0x5000 + 0x190 = 0x5190.
TEST(RomListing, ChunksOfFourHundredBytes) {
    ListingWorld w(kOutputListing);
    ASSERT_EQ(w.Open(), 0);
    w.Emit(MakeAddr24(0, 0x4000), Counting(400));
    std::string text = w.Text();
    EXPECT_EQ(text.rfind("00:4000[190] -> ", 0), 0u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);

    const std::vector<uint8_t> second = Counting(401, 9);
    w.Emit(MakeAddr24(0, 0x5000), second);
    auto records = w.Records();
    // The record at 0x4000 from the first call is still in the file, so the two new ones are at
    // index 1 and 2.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].logical, 0x5000);
    EXPECT_EQ(records[1].count, 400);
    EXPECT_EQ(records[2].logical, 0x5190);
    EXPECT_EQ(records[2].count, 1);
    // The 401st value counted up from 9 is 409, which is 0x99 in a byte.
    EXPECT_EQ(records[2].bytes[0], static_cast<uint8_t>(9 + 400));
    EXPECT_EQ(std::vector<uint8_t>(records[1].bytes, records[1].bytes + 400),
              std::vector<uint8_t>(second.begin(), second.begin() + 400));
}

// The second chunk starts 400 bytes on, and adding that to 0xFF38 would run past 16 bits. So the
// address goes through physical memory: 0x20 * 0x1000 + 0xFF38 = 0x2FF38, plus 0x190 is 0x300C8,
// which is then written as page 0x22 with logical 0xE0C8.
TEST(RomListing, XmemChunksMoveThroughPhysicalMemory) {
    ListingWorld w(kOutputListing);
    ASSERT_EQ(w.Open(), 0);
    w.Emit(MakeAddr24(0x20, 0xFF38), Counting(800));
    auto records = w.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].page, 0x20);
    EXPECT_EQ(records[0].logical, 0xFF38);
    EXPECT_EQ(records[1].page, 0x22);
    EXPECT_EQ(records[1].logical, 0xE0C8);
    // Physical 0x2FF38 up to 0x3025F: blocks 0x5FE to 0x604.
    EXPECT_EQ(w.flash.CountFlashBlocks(), 7u);
    EXPECT_TRUE(w.flash.IsFlashBlockMarked(0x2FF38, 128));
    EXPECT_TRUE(w.flash.IsFlashBlockMarked(0x3025F, 128));
    // 0x30280 begins block 0x605, the first one after the range.
    EXPECT_FALSE(w.flash.IsFlashBlockMarked(0x30280, 128));
}

// Each case emits 900 bytes. Counts of 400, 400 and 100 with three polls mean that the bytes went
// through in chunks; one count of 900 without a poll means a single direct write. The first watch
// phase still polls three times but leaves neither text nor board writes.
TEST(RomListing, WhereTheBytesGoByFlagsAndWatchPhase) {
    struct Case {
        uint16_t flags;
        int watch;
        ADDR24 address;
        std::vector<uint16_t> boardWrites;  // counts, in order
        bool listingText;
        int polls;
    };
    const ADDR24 root = MakeAddr24(0, 0x4000);
    const ADDR24 high = MakeAddr24(0x10, 0xE000);  // physical 0x1E000: page 0x1E, beyond rome 0xF
    const Case cases[] = {
        {kOutputToBoard, kWatchNone, root, {900}, false, 0},
        {kOutputListing | kOutputToBoard, kWatchFirstPhase, root, {}, false, 3},
        {kOutputListing | kOutputToBoard, kWatchSecondPhase, root, {900}, false, 0},
        {kOutputListing | kOutputToBoard, kWatchSecondPhase, high, {400, 400, 100}, false, 3},
        {kOutputListing | kOutputToBoard, kWatchNone, root, {}, true, 3},
        {kOutputToBoard, kWatchSecondPhase, root, {400, 400, 100}, false, 3},
        {0, kWatchNone, root, {}, false, 0},
    };
    for (const Case& c : cases) {
        ListingWorld w(c.flags);
        ASSERT_EQ(w.Open(), 0);
        // Set after the opening, so that the listing is opened alike in each case and only the
        // emission sees the phase.
        w.values.watchMode = c.watch;
        w.Emit(c.address, Counting(900));
        std::vector<uint16_t> counts;
        for (const auto& write : w.board.writes) counts.push_back(write.count);
        EXPECT_EQ(counts, c.boardWrites) << c.flags << "/" << c.watch;
        if (!c.boardWrites.empty()) {
            EXPECT_EQ(w.board.writes.front().address, c.address);
        }
        EXPECT_EQ(!w.Text().empty(), c.listingText) << c.flags << "/" << c.watch;
        EXPECT_EQ(w.progress.polls, c.polls) << c.flags << "/" << c.watch;
    }
}

// The two settings get different values to tell them apart: the trailer line labelled roms shows
// 0003, so it comes from romc and not from the setting called roms. The scod_base line shows
// biosRootCodeEnd.
TEST(RomListing, TrailerAtTheClose) {
    ListingWorld w(kOutputListing);
    w.values.interruptVectorBase = 0x0200;
    w.values.biosRootCodeEnd = 0x2000;
    w.settings.romc = 3;
    w.settings.roms = 7;
    ASSERT_EQ(w.Open(), 0);
    w.Emit(MakeAddr24(0, 0x100), {0xAA});
    w.listing.CloseRomListing();
    EXPECT_FALSE(w.listing.IsOpen());
    EXPECT_EQ(w.values.biosImageFileCloses, 1);
    EXPECT_EQ(w.Text(),
              "00:0100[  1] -> aa \r\n*0200ivec_base\r\n*2000scod_base\r\n*0003roms\r\n"
              "*0000version=vlw\r\n*0000library=vlw\r\n");
    // Reading ends with End at the trailer, so the trailer lines are neither counted as records
    // nor taken for damaged ones.
    EXPECT_EQ(w.Records().size(), 1u);
}

// The BIOS's root code comes from the bytes its compile kept, not from a
// board: a compile to files needs none. The last record takes the byte at
// the end address too, which lies past what the BIOS wrote.
TEST(RomListing, FlashImageToFilesListsTheKeptBiosRootCode) {
    ListingWorld w(kOutputListing | kOutputFlashLayout);
    w.values.biosRootCodeEnd = 0x2000;
    // This fills offsets 0 to 0x1FFF. The byte at 0x2000 is past the end of the vector, and the
    // listing has to supply a zero for it instead of reading on.
    w.biosRoot = Counting(0x2000);
    ASSERT_EQ(w.Open(), 0);
    ASSERT_EQ(w.progress.texts.size(), 1u);
    EXPECT_EQ(w.progress.texts[0], GetResourceString(kMsgWritingFlashImage));
    auto records = w.Records();
    // 0x2000 bytes in steps of 32 make 256 records, the last one starting at 255 * 32 = 0x1FE0.
    ASSERT_EQ(records.size(), 256u);
    for (std::size_t i = 0; i < 255; ++i) {
        EXPECT_EQ(records[i].count, 32);
        EXPECT_EQ(records[i].logical, i * 32);
        EXPECT_EQ(records[i].page, 0);
    }
    EXPECT_EQ(records[255].logical, 0x1FE0);
    EXPECT_EQ(records[255].count, 33);
    EXPECT_EQ(records[255].bytes[31], w.biosRoot[0x1FFF]);
    EXPECT_EQ(records[255].bytes[32], 0x00);  // the byte at 0x2000 itself
    EXPECT_EQ(records[7].bytes[3], w.biosRoot[7 * 32 + 3]);
    EXPECT_TRUE(w.board.writes.empty());
}

// Cancel while the BIOS is listed leaves no temporary listing behind.
TEST(RomListing, CancelWhileTheBiosIsListedDropsTheListing) {
    ListingWorld w(kOutputListing | kOutputFlashLayout);
    w.folder.AddFile("prog.rom", "earlier");
    w.values.biosRootCodeEnd = 0x2000;
    w.biosRoot = Counting(0x2000);
    // The BIOS makes 256 records when it is listed whole, so the hundredth poll falls among them.
    // That happens inside the opening, which is why the exception comes out of Open and not out of
    // a later Emit.
    w.progress.cancelAtPoll = 100;
    EXPECT_THROW(w.Open(), xUserCancel);
    EXPECT_FALSE(w.listing.IsOpen());
    EXPECT_EQ(w.Files(), std::vector<std::string>{"prog.rom"});
    EXPECT_EQ(ReadWholeFile(w.folder.Path() + "prog.rom"), "earlier");
}

// The first case has no BIOS to list but is still a flash image to files, so the status text
// appears. The others are ruled out by the download package, by the output to the board and by the
// lack of the flash layout flag, and they show no status text.
TEST(RomListing, NoBiosCopyUnlessAFlashImageToFilesWithTheBios) {
    struct Case {
        uint16_t flags;
        bool includeBios;
        bool status;
    };
    const Case cases[] = {
        {kOutputListing | kOutputFlashLayout, false, true},
        {kOutputListing | kOutputFlashLayout | kOutputDownloadPackage, true, false},
        {kOutputListing | kOutputFlashLayout | kOutputToBoard, true, false},
        {kOutputListing, true, false},
    };
    for (const Case& c : cases) {
        ListingWorld w(c.flags);
        w.values.includeBios = c.includeBios;
        w.values.biosRootCodeEnd = 0x2000;
        w.biosRoot = Counting(0x2000);
        ASSERT_EQ(w.Open(), 0);
        EXPECT_TRUE(w.Text().empty());
        EXPECT_EQ(w.progress.texts.size(), c.status ? 1u : 0u);
    }
}

// The folder "missing" does not exist, so no listing can be created in it: the opening returns 1
// and shows one box. Without the listing flag nothing has to be created, and the same path
// succeeds silently.
TEST(RomListing, UncreatableListingShowsTheBoxAndFails) {
    ListingWorld w(kOutputListing);
    EXPECT_EQ(w.listing.OpenRomListing(w.folder.Path() + "missing/prog.c"), 1);
    ASSERT_EQ(w.boxes.shown.size(), 1u);
    EXPECT_EQ(w.boxes.shown[0].text, GetResourceString(kMsgOutputFilesFailed));
    EXPECT_FALSE(w.listing.IsOpen());

    ListingWorld none(0);
    EXPECT_EQ(none.listing.OpenRomListing(none.folder.Path() + "missing/prog.c"), 0);
    EXPECT_TRUE(none.boxes.shown.empty());
}

// The folder already holds the name in another case. The new listing must take over that spelling,
// or a file system that tells case apart would end up with two listings.
TEST(RomListing, ExistingListingIsFoundWithoutRegardToCase) {
    ListingWorld w(kOutputListing);
    w.folder.AddFile("prog.ROM", "old text");
    ASSERT_EQ(w.Open(), 0);
    w.Emit(MakeAddr24(0, 0x100), {1});
    ASSERT_TRUE(w.listing.CloseRomListing());
    // The match stops at the asterisk that begins the trailer, so the trailer's values need not be
    // repeated here.
    EXPECT_EQ(ReadWholeFile(w.folder.Path() + "prog.ROM").rfind("00:0100[  1] -> 01 \r\n*", 0), 0u);
    EXPECT_EQ(w.Files(), std::vector<std::string>{"prog.ROM"});
}

// The listing of a compile takes the place of the earlier one only when it
// is closed whole: one dropped after a failure, one left open by a compile
// given up half-way and one that cannot be written whole all leave the
// earlier listing as it was, and no temporary beside it.
TEST(RomListing, OnlyAListingClosedWholeReplacesTheEarlierOne) {
    // The address differs from the one emitted below, so a listing that was replaced cannot be
    // mistaken for the earlier one.
    const std::string earlier = "00:0100[  1] -> 01 \r\n*0000version=vlw\r\n";
    {
        ListingWorld w(kOutputListing);
        w.folder.AddFile("prog.rom", earlier);
        ASSERT_EQ(w.Open(), 0);
        w.Emit(MakeAddr24(0, 0x1000), Counting(0x30));
        w.listing.AbandonRomListing();
        EXPECT_FALSE(w.listing.IsOpen());
        EXPECT_EQ(w.values.biosImageFileCloses, 1);
        EXPECT_EQ(w.listing.ClosedListingRecords(), nullptr);
        EXPECT_EQ(ReadWholeFile(w.folder.Path() + "prog.rom"), earlier);
        EXPECT_EQ(w.Files(), std::vector<std::string>{"prog.rom"});
    }
    {
        ListingWorld w(kOutputListing);
        w.folder.AddFile("prog.rom", earlier);
        {
            // A second listing on the same world, because its destructor is what is tested:
            // leaving the block destroys it while it is open, and the world remains to look into
            // the folder.
            RomListing open{{.context = w.values, .settings = w.settings, .emission = w.emit.emission,
                             .flashBlocks = w.flash, .biosRootCode = w.biosRoot, .writer = w.board, .progress = w.progress,
                             .status = w.status}};
            ASSERT_EQ(open.OpenRomListing(w.folder.Path() + "prog.c"), 0);
            const std::vector<uint8_t> bytes = Counting(0x30);
            open.EmitImageBytes(0x30, MakeAddr24(0, 0x1000), bytes.data());
        }
        EXPECT_EQ(ReadWholeFile(w.folder.Path() + "prog.rom"), earlier);
        EXPECT_EQ(w.Files(), std::vector<std::string>{"prog.rom"});
    }
    {
        // About 25 KB of listing text for a disk with room for 16 KB.
        ListingWorld w(kOutputListing);
        SmallDisk full(w.folder.Path() + "disk");
        const std::string rom = w.folder.AddFile("disk/prog.rom", earlier);
        ASSERT_EQ(w.listing.OpenRomListing(w.folder.Path() + "disk/prog.c"), 0);
        w.Emit(MakeAddr24(0, 0x1000), Counting(8000));
        EXPECT_FALSE(w.listing.CloseRomListing());
        full.Widen();
        EXPECT_EQ(w.listing.ClosedListingRecords(), nullptr);
        EXPECT_EQ(ReadWholeFile(rom), earlier);
        EXPECT_EQ(w.Files("disk"), std::vector<std::string>{"prog.rom"});
    }
}

// A block number is the address / 128. 0x1000 is block 0x20, 0x100 bytes from there reach 0x21,
// and 0x81 bytes from 0x1080 end at 0x1100, the first byte of 0x22. The rollback must clear 0x21
// and 0x22 but keep 0x20: the statement touched it again, yet it was marked before the checkpoint.
TEST(RomListing, RollbackTakesBackTheStatement) {
    ListingWorld w(kOutputListing);
    ASSERT_EQ(w.Open(), 0);
    w.Emit(MakeAddr24(0, 0x1000), Counting(4));  // marks block 0x20
    w.listing.CheckpointRomOutput();
    w.listing.RollbackRomOutput();  // right after the checkpoint: nothing changes
    // Reading the text also flushes it, so the kept record is already in the file when the next
    // checkpoint is taken.
    const std::string before = w.Text();
    EXPECT_EQ(w.flash.CountFlashBlocks(), 1u);

    w.listing.CheckpointRomOutput();
    w.Emit(MakeAddr24(0, 0x1000), Counting(0x100));  // blocks 0x20 (already), 0x21
    w.Emit(MakeAddr24(0, 0x1080), Counting(0x81));   // 0x21 again, 0x22
    EXPECT_EQ(w.flash.CountFlashBlocks(), 3u);
    w.listing.RollbackRomOutput();
    EXPECT_EQ(w.Text(), before);
    EXPECT_EQ(w.flash.CountFlashBlocks(), 1u);
    EXPECT_TRUE(w.flash.IsFlashBlockMarked(0x1000, 128));

    w.Emit(MakeAddr24(0, 0x6000), {0x55});
    // The new record follows directly on the kept text, which shows that the place for the next
    // write was taken back too.
    EXPECT_EQ(w.Text(), before + "00:6000[  1] -> 55 \r\n");
    auto records = w.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].logical, 0x6000);
}

// What the listing kept in memory, as the records read back from its file
// would give them: physical address, count and bytes of each.
struct PlainRecord {
    // Different pairs of page and logical address can name the same byte, so both sides are
    // reduced to the physical address before they are compared.
    uint32_t physical;
    std::vector<uint8_t> bytes;
    bool operator==(const PlainRecord&) const = default;
};

// The kept records share one pool of bytes: firstByte is where a record starts in it and count is
// how far it runs.
std::vector<PlainRecord> PlainRecords(const ListingRecords& kept) {
    std::vector<PlainRecord> plain;
    for (const ListingRecords::Record& r : kept.records)
        plain.push_back({r.physical, std::vector<uint8_t>(kept.bytes.begin() + static_cast<long>(r.firstByte),
                                                          kept.bytes.begin() + static_cast<long>(r.firstByte + r.count))});
    return plain;
}

// Page 0x22 with logical 0xE0C8 becomes 0x22000 + 0xE0C8 = 0x300C8. The mask keeps 20 bits, so a
// sum past 1 MB wraps round to low memory.
std::vector<PlainRecord> PlainRecords(const std::vector<ListingRecord>& read) {
    std::vector<PlainRecord> plain;
    for (const ListingRecord& r : read)
        plain.push_back({(uint32_t{r.page} * 0x1000 + r.logical) & 0xFFFFF,
                         std::vector<uint8_t>(r.bytes, r.bytes + r.count)});
    return plain;
}

// Four records survive: 400 and 400 bytes from the first call, then 5 and 1, together 806 bytes.
// The two records emitted before the first rollback must leave neither an entry nor bytes in the
// pool.
TEST(RomListing, KeptRecordsAreTheFilesRecordsThroughRollbacks) {
    ListingWorld w(kOutputListing);
    ASSERT_EQ(w.Open(), 0);
    w.Emit(MakeAddr24(0x20, 0xFF38), Counting(800));  // two chunks, across a page
    w.listing.CheckpointRomOutput();
    w.Emit(MakeAddr24(0, 0x1000), Counting(0x30));
    w.Emit(MakeAddr24(0, 0x1030), {0xC3, 0x00, 0x10});
    w.listing.RollbackRomOutput();  // the retried statement's records go
    w.listing.CheckpointRomOutput();
    w.Emit(MakeAddr24(0, 0x2000), Counting(5, 0x80));
    w.listing.CheckpointRomOutput();
    w.listing.RollbackRomOutput();  // a rollback with nothing to take back
    w.Emit(MakeAddr24(0x12, 0xE000), {0x01});
    EXPECT_EQ(w.listing.ClosedListingRecords(), nullptr) << "still open";
    w.listing.CloseRomListing();

    const ListingRecords* kept = w.listing.ClosedListingRecords();
    ASSERT_NE(kept, nullptr);
    const std::vector<PlainRecord> fromFile = PlainRecords(w.Records());
    ASSERT_EQ(fromFile.size(), 4u);
    EXPECT_EQ(PlainRecords(*kept), fromFile);
    EXPECT_EQ(kept->bytes.size(), 806u);

    vl::FilePtr file = vl::OpenOnDisk(w.folder.Path() + "prog.rom", "rb");
    // The image writer relies on this answer: it uses the kept records instead of parsing the text
    // only when they describe the file it opened.
    EXPECT_TRUE(kept->DescribeFile(file.get()));
    file.reset();
    // Once the file changes the records no longer describe it.
    {
        std::FILE* append = std::fopen((w.folder.Path() + "prog.rom").c_str(), "ab");
        std::fputs("00:3000[  1] -> 77 \r\n", append);
        std::fclose(append);
    }
    file = vl::OpenOnDisk(w.folder.Path() + "prog.rom", "rb");
    EXPECT_FALSE(kept->DescribeFile(file.get()));

    // A new listing forgets the old records until it is closed itself.
    ASSERT_EQ(w.Open(), 0);
    EXPECT_EQ(w.listing.ClosedListingRecords(), nullptr);
}

// The record text reaches the file in large blocks, so a rollback may take
// back text still in memory, text the file already holds, or both. Whatever
// it takes back, the closed listing is the one of a compile that never made
// the taken-back records. A 400-byte record makes about 1.6 KB of text.
TEST(RomListing, ARollbackLeavesTheListingOfTheKeptRecordsWhereverTheTextStands) {
    struct Case {
        const char* name;
        int before;     // bytes listed before the checkpoint
        int takenBack;  // bytes listed after it, then taken back
    };
    // 60000 bytes make 150 full records, about 247 KB of text, while 0x30 bytes make three lines.
    // The two sizes put the checkpoint and the taken-back text on either side of what has already
    // gone to the file.
    const Case cases[] = {
        {"all in memory", 0x30, 0x30},
        {"nothing to take back", 0x30, 0},
        {"taken-back text partly in the file", 0x30, 60000},
        {"checkpoint after earlier text went to the file", 60000, 0x100},
        {"checkpoint and taken-back text in the file", 60000, 60000},
    };
    for (const Case& c : cases) {
        ListingWorld w(kOutputListing);
        // The compile to compare with: it gets the same calls except the one between the
        // checkpoint and the rollback.
        ListingWorld plain(kOutputListing);
        ASSERT_EQ(w.Open(), 0);
        ASSERT_EQ(plain.Open(), 0);
        const auto emitBoth = [&](ADDR24 address, const std::vector<uint8_t>& bytes) {
            w.Emit(address, bytes);
            plain.Emit(address, bytes);
        };
        emitBoth(MakeAddr24(0x20, 0xE000), Counting(c.before));
        w.listing.CheckpointRomOutput();
        // These addresses lie apart from the ones emitted before and after, so marks that the
        // rollback missed would show in the block count.
        w.Emit(MakeAddr24(0x40, 0xE000), Counting(c.takenBack, 7));
        w.listing.RollbackRomOutput();
        emitBoth(MakeAddr24(0x60, 0xE000), Counting(0x20, 0x33));
        w.listing.CloseRomListing();
        plain.listing.CloseRomListing();

        const std::string text = w.Text();
        EXPECT_EQ(text.size(), plain.Text().size()) << c.name;
        // EXPECT_EQ would print both texts on a mismatch, and they can be hundreds of kilobytes
        // long.
        EXPECT_TRUE(text == plain.Text()) << c.name;
        EXPECT_EQ(w.flash.CountFlashBlocks(), plain.flash.CountFlashBlocks()) << c.name;
        const ListingRecords* kept = w.listing.ClosedListingRecords();
        ASSERT_NE(kept, nullptr) << c.name;
        EXPECT_EQ(PlainRecords(*kept), PlainRecords(w.Records())) << c.name;
    }
}

// The listing is never opened here, so the rollback has no state to return to and the mark made
// after the checkpoint stays.
TEST(RomListing, WithoutAListingCheckpointAndRollbackDoNothing) {
    ListingWorld w(0);
    w.listing.CheckpointRomOutput();
    w.listing.MarkFlashBlocks(0x1000, 1);
    w.listing.RollbackRomOutput();
    EXPECT_EQ(w.flash.CountFlashBlocks(), 1u);
}

// 0xFFF00 / 128 is block 8190. Without a limit, 400 bytes would reach 0x1008F and touch four
// blocks; only the last two of the megabyte are marked, and nothing wraps round to block 0.
TEST(RomListing, MarksStopAtTheEndOfTheMegabyte) {
    ListingWorld w(kOutputListing);
    w.listing.MarkFlashBlocks(0xFFF00, 400);
    EXPECT_EQ(w.flash.CountFlashBlocks(), 2u);
    EXPECT_TRUE(w.flash.IsFlashBlockMarked(8190 * 128, 128));
    EXPECT_TRUE(w.flash.IsFlashBlockMarked(8191 * 128, 128));
}

// 900 bytes make three chunks. The second poll throws, so only the first chunk is in the file, and
// Records also checks that no half-written record follows it.
TEST(RomListing, CancelStopsTheOutput) {
    ListingWorld w(kOutputListing);
    ASSERT_EQ(w.Open(), 0);
    w.progress.cancelAtPoll = 2;
    EXPECT_THROW(w.Emit(MakeAddr24(0, 0x4000), Counting(900)), xUserCancel);
    EXPECT_EQ(w.Records().size(), 1u);
}

}  // namespace
