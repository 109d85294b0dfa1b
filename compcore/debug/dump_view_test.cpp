// The dump window's scrolling, the dump dialog's addresses and its two file
// forms, against the simulated board over a memory link.
#include "dump_view.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "debug_fakes.h"
#include "target_comm_rig.h"
#include "temp_folder.h"
#include "xerr.h"

namespace {

// A simulated board with the dump views and a scroller on top. Members are built in the order
// declared, so `window` has to come before `lines`, and `views` and `text` before `scroller`,
// which holds references to them.
struct DumpRig {
    FacadeRig link;
    Addr24Window window;
    LineTable lines{window};
    Disassembler disassembler;
    FakeHost host;
    DebugViews views{link.requests, lines, disassembler, host};
    FakeTextWindow text;
    std::vector<std::string> errors;
    DumpScroller scroller{views, text, [this](xErr& error) { errors.push_back(error.Text()); }};

    DumpRig() {
        window.SetWindowPage(0xE);
        link.Open();
    }
    DumpState& Dump() { return views.Dump(); }
};

// A newline at the end adds no empty entry, so the size is the number of dump rows.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Runs the address arithmetic alone, with no board or window. Besides plain moves the cases cover
// the two ends of the bar, where physical rows wrap round, and page-qualified addresses, which
// only line and page moves change.
TEST(DumpScroll, EachCodeMovesTheAddressWithinItsRows) {
    struct Case {
        const char* what;
        bool physical;
        bool paged;
        uint32_t address;
        int code;
        uint32_t thumb;
        uint32_t expected;
    };
    // Page down from 0xFFF40 goes from row 0xFFF4 to 0xFFFC, past 0xFFF8, and so lands on 0. Page
    // up from "paged" E080 takes off eight rows of 16 bytes, 0x80, and gives E000.
    const Case cases[] = {
        {"physical line down", true, false, 0x12340, 1, 0, 0x12350},
        {"physical line down on the last row", true, false, 0xFFF80, 1, 0, 0},
        {"physical line up on row 0", true, false, 0, 0, 0, 0xFFF80},
        {"physical page down past the end", true, false, 0xFFF40, 3, 0, 0},
        {"physical page up from row 3", true, false, 0x30, 2, 0, 0},
        {"physical thumb track", true, false, 0, 5, 0x123, 0x1230},
        {"physical top", true, false, 0x5000, 6, 0, 0},
        {"physical bottom", true, false, 0, 7, 0, 0xFFF80},
        {"physical end scroll", true, false, 0x5000, 8, 0, 0x5000},
        {"logical line down", false, false, 0x1230, 1, 0, 0x1240},
        {"logical line up on row 0", false, false, 0, 0, 0, 0xFF80},
        {"logical line down past the last row", false, false, 0xFF80, 1, 0, 0xFF90},
        {"logical top keeps the address", false, false, 0x1230, 6, 0, 0x1230},
        {"logical page up from row 3", false, false, 0x30, 2, 0, 0},
        {"paged line down", false, true, MakeAddr24(0x0E, 0xE000), 1, 0, MakeAddr24(0x0E, 0xE010)},
        {"paged page up", false, true, MakeAddr24(0x0E, 0xE080), 2, 0, MakeAddr24(0x0E, 0xE000)},
        {"paged thumb keeps the address", false, true, MakeAddr24(0x0E, 0xE080), 5, 3, MakeAddr24(0x0E, 0xE080)},
        {"paged bottom keeps the address", false, true, MakeAddr24(0x0E, 0xE080), 7, 0, MakeAddr24(0x0E, 0xE080)},
    };
    for (const Case& c : cases) {
        DumpState dump;
        dump.DumpPhysicalMode = c.physical;
        dump.DumpPageQualified = c.paged;
        (c.physical ? dump.DumpPhysicalAddress : dump.DumpLogicalAddress) = c.address;
        // A position comes back even for code 8, which moves nothing; only code 4 gives none.
        ASSERT_TRUE(MoveDumpAddress(dump, c.code, c.thumb).has_value()) << c.what;
        EXPECT_EQ(c.physical ? dump.DumpPhysicalAddress : dump.DumpLogicalAddress, c.expected) << c.what;
    }
    DumpState dump;
    dump.DumpLogicalAddress = 0x1230;
    EXPECT_FALSE(MoveDumpAddress(dump, 4, 7).has_value());  // the released thumb
    EXPECT_EQ(dump.DumpLogicalAddress, 0x1230u);
    // The row returned is the one after the move: 0x1230 is row 0x123, and one line down makes it
    // 0x124.
    const std::optional<DumpRowPosition> moved = MoveDumpAddress(dump, 1, 0);
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->row, 0x124u);
    EXPECT_EQ(moved->maxRow, 0xFF8u);
}

// Follows Start through to the rows read. 0x1234 goes down to 0x1244, row 0x124, and the line up
// puts it on row 0x123, address 0x1230, where the board holds 0x41.
TEST(DumpScroll, ANewWindowRoundsTheAddressAndReadsTheRows) {
    DumpRig rig;
    rig.link.board.SetMemory(0x1230, {0x41});
    rig.Dump().DumpLogicalAddress = 0x1234;
    const std::optional<DumpRowPosition> position = rig.scroller.Start();
    ASSERT_TRUE(position.has_value());
    EXPECT_EQ(position->row, 0x123u);
    ASSERT_EQ(rig.text.rows.size(), 8u);
    EXPECT_EQ(rig.text.rows[0].substr(0, 8), "1230 41 ");

    // A page-qualified address moves by whole lines from where it stands: Start adds 16 and takes
    // it off again, so E005 keeps its last digit, and a line down gives E015.
    rig.Dump().DumpPageQualified = true;
    rig.Dump().DumpLogicalAddress = MakeAddr24(0x0E, 0xE005);
    rig.scroller.Start();
    EXPECT_EQ(rig.text.rows[0].substr(0, 8), "0e:e005 ");  // typed with its page: not rounded
    rig.scroller.Scroll(1, 0);
    EXPECT_EQ(rig.text.rows[0].substr(0, 8), "0e:e015 ");
}

// The error callback scrolls the same scroller again while the failed refill is still under way.
// Capturing the scroller by reference before it is built works because the callback runs only from
// inside Scroll.
TEST(DumpScroll, AFailedReadIsShownAndTheWindowGoesOn) {
    DumpRig rig;
    int nestedMoves = 0;
    DumpScroller scroller(rig.views, rig.text, [&](xErr&) {
        // A move while the failure shows is dropped.
        if (scroller.Scroll(1, 0)) ++nestedMoves;
        rig.errors.push_back("shown");
    });
    rig.link.answering = false;
    // The failure goes to the callback and not to the caller, so the move still returns its
    // position.
    EXPECT_TRUE(scroller.Scroll(1, 0).has_value());
    EXPECT_EQ(rig.errors.size(), 1u);
    EXPECT_EQ(nestedMoves, 0);
    EXPECT_FALSE(scroller.Refilling());
    // One line from 0, not two: the nested move was dropped before it could change the address.
    // The failed read does not take the first move back.
    EXPECT_EQ(rig.Dump().DumpLogicalAddress, 0x10u);

    // The flag is down again, so the next line down goes from 0x10 to 0x20 and reads the byte
    // placed there.
    rig.link.answering = true;
    rig.link.board.SetMemory(0x20, {0x42});
    scroller.Scroll(1, 0);
    EXPECT_EQ(rig.errors.size(), 1u);
    EXPECT_EQ(rig.text.rows[0].substr(0, 8), "0020 42 ");
}

// Tries both address modes at their limits. A refused text is checked for its message number only,
// since the address it leaves behind has no meaning.
TEST(DumpAddressText, PhysicalAndLogicalForms) {
    Addr24Window window;
    window.SetWindowPage(0xE);
    struct Case {
        const char* text;
        bool physical;
        int refusal;
        uint32_t start;
        ADDR24 logical;
        bool paged;
    };
    // E:E000 starts at 0xE * 0x1000 + 0xE000 = 0x1C000. The refusals cover a seventh physical
    // digit, a page above FF, a missing offset, a blank inside the text, and E000 without its
    // page.
    const Case cases[] = {
        {"12345", true, 0, 0x12345, window.PhysicalToAddr24(0x12345), false},
        {"fffff", true, 0, 0xFFFFF, window.PhysicalToAddr24(0xFFFFF), false},
        {"1234567", true, 4016, 0, 0, false},
        {"12x4", true, 4016, 0, 0, false},
        {"", true, 4016, 0, 0, false},
        {"1234", false, 0, 0x1234, 0x1234, false},
        {"DFFF", false, 0, 0xDFFF, 0xDFFF, false},
        {"E000", false, 4017, 0, 0, false},
        {"E:E000", false, 0, 0x1C000, MakeAddr24(0x0E, 0xE000), true},
        {"e:e000", false, 0, 0x1C000, MakeAddr24(0x0E, 0xE000), true},
        {"100:1000", false, 4017, 0, 0, false},
        {"E:", false, 4017, 0, 0, false},
        {"12 34", false, 4017, 0, 0, false},
        {"xyz", false, 4017, 0, 0, false},
    };
    for (const Case& c : cases) {
        const ParsedDumpAddress parsed = ParseDumpAddress(c.text, c.physical, window);
        EXPECT_EQ(parsed.refusal, c.refusal) << c.text;
        if (c.refusal != 0) continue;
        EXPECT_EQ(parsed.address.start, c.start) << c.text;
        EXPECT_EQ(parsed.address.logical, c.logical) << c.text;
        EXPECT_EQ(parsed.address.pageQualified, c.paged) << c.text;
    }
    EXPECT_EQ(DumpByteCount("200"), 200);
    // A typed 0 is a number and stays 0; the default of 128 is only for text without one.
    EXPECT_EQ(DumpByteCount("0"), 0);
    EXPECT_EQ(DumpByteCount("abc"), 128);
    EXPECT_EQ(DumpByteCount(""), 128);
}

// Writes the same range in both modes. The count of 200 needs two blocks of eight rows in each, so
// both give 16 lines, but the first line begins at a different address.
TEST(DumpFile, WholeBlocksFromTheRoundedOrTheTypedStart) {
    DumpRig rig;
    simboard::Bytes bytes;
    // Each byte equals the low byte of its address, so the first value on a line confirms the
    // address printed before it. 0x120 bytes also cover the logical dump, which runs up to 0x4104.
    for (int i = 0; i < 0x120; ++i) bytes.push_back(static_cast<uint8_t>(i));
    rig.link.board.SetMemory(0x4000, bytes);

    rig.Dump().DumpPhysicalMode = true;
    std::ostringstream physical;
    WriteDumpFile(rig.views, rig.window, 0x4005, 200, physical);
    std::vector<std::string> lines = Lines(physical.str());
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[0].substr(0, 10), "004000 00 ");
    // The last row lies beyond the requested end, 0x40CD, because blocks are written whole.
    EXPECT_EQ(lines[15].substr(0, 10), "0040f0 F0 ");

    rig.Dump().DumpPhysicalMode = false;
    rig.Dump().DumpLogicalAddress = 0x4005;
    std::ostringstream logical;
    WriteDumpFile(rig.views, rig.window, 0x4005, 200, logical);
    lines = Lines(logical.str());
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[0].substr(0, 8), "4005 05 ");
    // The ninth line opens the second block, 128 bytes after the typed address: 0x4005 + 0x80 =
    // 0x4085.
    EXPECT_EQ(lines[8].substr(0, 8), "4085 85 ");

    std::ostringstream none;
    // From a start already on a 16-byte boundary a count of 0 puts the end at the first block, so
    // nothing is read.
    WriteDumpFile(rig.views, rig.window, 0x4000, 0, none);
    EXPECT_EQ(none.str(), "");
}

TEST(FlashImage, AnExistingFileIsOnlyOverwrittenWhenAllowed) {
    TempFolder folder;
    const std::string path = folder.AddFile("flash.bin", "old");
    // Starts at -1 so that the 0 expected after a refusal must have been set by the call.
    int error = -1;
    int asked = 0;
    // The comma expression counts the question and then declines.
    EXPECT_EQ(OpenFlashImage(path, [&] { return ++asked, false; }, error), nullptr);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(error, 0);
    std::ifstream kept(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old");

    std::FILE* file = OpenFlashImage(path, [] { return true; }, error);
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    // Agreeing empties the file at once, before a single chunk is written.
    EXPECT_EQ(std::filesystem::file_size(path), 0u);

    // A missing folder fails with a code other than EEXIST, so it is reported directly and
    // agreeing to overwrite makes no difference.
    EXPECT_EQ(OpenFlashImage(folder.Path() + "missing/flash.bin", [] { return true; }, error), nullptr);
    EXPECT_EQ(error, ENOENT);
}

// Three runs share one set of steps: a full copy, a read that raises on the third chunk, and a
// device that refuses the first write. `reads` is deliberately carried from the first run into the
// second, because the read step counts on it.
TEST(FlashImage, ChunksWithTheirStatusAndTheirFailures) {
    TempFolder folder;
    const std::string path = folder.Path() + "flash.bin";
    int error = 0;
    std::vector<std::string> status;
    std::vector<uint32_t> reads;
    FlashImageSteps steps;
    steps.read = [&](uint32_t address, uint32_t count, uint8_t* bytes) {
        reads.push_back(address);
        // The third chunk of the first run is only the third read, so it passes. In the second run
        // the same address is the sixth read, and with two status lines shown the step raises.
        if (address == 0x2000 && status.size() == 2 && reads.size() > 3) throw xErr(kNoMessage, "test", 1);
        // The byte comes from the address shifted by four bits, so offset 0x1234 holds the low
        // byte of 0x123, which is 0x23.
        for (uint32_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>((address + i) >> 4);
    };
    steps.status = [&](const std::string& text) { status.push_back(text); };
    int writeErrors = 0;
    steps.writeError = [&](int) { ++writeErrors; };

    // The file does not exist yet, so the empty callback is not needed.
    std::FILE* file = OpenFlashImage(path, {}, error);
    ASSERT_NE(file, nullptr);
    // 0x2800 is 10240 bytes: two chunks of 4096 and a last one of 2048.
    EXPECT_EQ(WriteFlashImage(file, 0x2800, "flash.bin", steps), 0x2800u);
    std::fclose(file);
    EXPECT_EQ(reads, (std::vector<uint32_t>{0, 0x1000, 0x2000}));
    EXPECT_EQ(status.front(), "Writing 4096 of 10240 to flash.bin");
    EXPECT_EQ(status.back(), "Writing 10240 of 10240 to flash.bin");
    std::ifstream in(path, std::ios::binary);
    const std::string image(std::istreambuf_iterator<char>(in), {});
    ASSERT_EQ(image.size(), 0x2800u);
    EXPECT_EQ(static_cast<uint8_t>(image[0x1234]), 0x23);

    // A read failing on the third chunk leaves the two written.
    status.clear();
    file = OpenFlashImage(path, [] { return true; }, error);
    ASSERT_NE(file, nullptr);
    // The exception passes through the writer, which leaves the file open, so it is closed here
    // before its size is checked.
    EXPECT_THROW(WriteFlashImage(file, 0x4000, "flash.bin", steps), xErr);
    std::fclose(file);
    EXPECT_EQ(std::filesystem::file_size(path), 0x2000u);

    // A device without room stops at the first write.
    if (std::FILE* full = std::fopen("/dev/full", "wb")) {
        int code = 0;
        steps.writeError = [&](int value) { code = value; };
        // The result is 0 because the failed chunk is not counted, even if fwrite had only
        // buffered it before the flush failed.
        EXPECT_EQ(WriteFlashImage(full, 0x2000, "full", steps), 0u);
        std::fclose(full);
        EXPECT_EQ(code, ENOSPC);
    }
}

}  // namespace
