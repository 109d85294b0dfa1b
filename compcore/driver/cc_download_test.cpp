// The download and the targetless image, scripted over the recording link
// with hand-made "x.BDL" images, flash block marks and memory views; the
// listing's board branches over the same link; the flash size.
#include "cc_download.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "appglobals.h"
#include "cc_er.h"
#include "cc_macro.h"
#include "cc_report.h"
#include "cc_rom.h"
#include "cc_romimage.h"
#include "cc_scan.h"
#include "cc_settings.h"
#include "cc_status.h"
#include "emit_fixture.h"
#include "image_fixture.h"
#include "macro_reports.h"
#include "msgbox.h"
#include "progress.h"
#include "recording_target_link.h"
#include "resources.h"
#include "temp_folder.h"
#include "xerr.h"
#include "counting_progress.h"
#include "recording_message_boxes.h"

namespace {

using image_fixture::Bytes;
using image_fixture::Counting;
using image_fixture::Record;
using image_fixture::Trailer;
using Strings = std::vector<std::string>;

// Decodes an Intel HEX text into the bytes it gives from address 0 (data,
// extended segment and end records, every checksum checked). Empty when a
// record is malformed or the end record is missing.
std::vector<uint8_t> DecodeHex(const std::string& text) {
    std::vector<uint8_t> image;
    std::istringstream in(text);
    std::string line;
    uint32_t segment = 0;
    bool ended = false;
    while (std::getline(in, line)) {
        // A line ended with CR LF keeps its CR here, which would upset the length check below.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        // A colon and pairs of digits make an odd length. A line after the end record is refused
        // as well.
        if (ended || line[0] != ':' || line.size() % 2 == 0) return {};
        std::vector<uint8_t> record;
        for (std::size_t i = 1; i < line.size(); i += 2) record.push_back(std::stoul(line.substr(i, 2), nullptr, 16));
        uint8_t sum = 0;
        for (uint8_t byte : record) sum = static_cast<uint8_t>(sum + byte);
        // A record's checksum byte makes the sum of its bytes 0 modulo 256. The five bytes besides
        // the data are count, two of address, type and checksum; the size test comes before
        // record[0] is read.
        if (sum != 0 || record.size() < 5 || record.size() != record[0] + 5u) return {};
        const uint32_t offset = uint32_t{record[1]} << 8 | record[2];
        switch (record[3]) {
            case 0: {
                // Segment 0x4000 and offset 0x0100 give 0x40100.
                const uint32_t at = segment * 16 + offset;
                // Records may come in any order and leave gaps, which read as zeros.
                if (image.size() < at + record[0]) image.resize(at + record[0], 0);
                // Leaves out the four bytes before the data and the checksum after it.
                std::copy(record.begin() + 4, record.end() - 1, image.begin() + at);
                break;
            }
            case 1: ended = true; break;
            case 2: segment = uint32_t{record[4]} << 8 | record[5]; break;
            default: return {};
        }
    }
    return ended ? image : std::vector<uint8_t>{};
}

// Notes the target stage at each poll of the sending loop.
class StageNotingProgress final : public CountingProgress {
public:
    // Notes the stage before the base class polls, so it is kept even when that poll throws.
    void Poll() override {
        stages.push_back(vl::CurrentTargetStage());
        CountingProgress::Poll();
    }
    std::vector<vl::TargetStage> stages;
};

// A download with its whole surroundings: a test sets settings, image and marks, calls Run() and
// looks at what the link, progress, boxes and folder recorded. The settings start as a serial
// board download without a BIOS and without an erase.
struct DownloadWorld {
    DownloadWorld() { window.SetWindowPage(14); }

    std::string Source() const { return folder.Path() + "x.c"; }
    std::string PathOf(const std::string& name) const { return folder.Path() + name; }
    // "x.BDL" of `size` bytes from physical `base`, each byte the low byte of
    // its physical address plus 0x30 (so no byte of it reads as zero by chance).
    // The download takes the bytes as the writer made them; the file is there
    // for a board that reads it.
    void Bdl(uint32_t base, uint32_t size) {
        bdl.resize(size);
        for (uint32_t i = 0; i < size; ++i) bdl[i] = ByteAt(base + i);
        folder.AddFile("x.BDL", std::string(bdl.begin(), bdl.end()));
        // Whole KB, so the base has to be a multiple of 1024 for the bytes to sit at their
        // addresses.
        image.baseKb = static_cast<uint16_t>(base / 1024);
        // A view into bdl, which must not be resized without setting it again.
        image.bytes = bdl;
    }
    static uint8_t ByteAt(uint32_t physical) { return static_cast<uint8_t>(physical + 0x30); }
    // MarkBlock takes a block number: 0x40010 / 128 is 0x800, the block that starts at 0x40000.
    void Mark(uint32_t physical) { flash.MarkBlock(physical / 128); }
    ADDR24 Addr(uint32_t physical) const { return window.PhysicalToAddr24(physical); }
    // Xmem code compiled from 0x40000 up to `end` (physical).
    void CodeEnd(uint32_t end) {
        // Start and end must differ, or the download would take the root code's end instead.
        mmu.xmemCodeStart = Addr(0x40000);
        mmu.xmemCodeEnd = Addr(end);
    }

    // The download, and the files it began put in place as the compile does
    // when it succeeded.
    DownloadResult Run() {
        // Lives for this call, so files of a failed or cancelled run are never committed.
        vl::PendingFileSet staged;
        // The string from Source() lasts until this statement ends, so the view in the inputs
        // holds for the call.
        DownloadResult result = download.DownloadProgram({Source(), settings, image, mmu, window, staged});
        if (result.ok) EXPECT_TRUE(staged.Commit()) << staged.FailedPath() << ": " << staged.Failure();
        return result;
    }

    Strings BoxTexts() const {
        Strings texts;
        for (const auto& box : boxes.shown) texts.push_back(box.text);
        return texts;
    }
    Strings Errors() const {
        Strings texts;
        for (const sError* e = diagnostics.list.head.get(); e; e = e->next.get()) texts.push_back(e->message);
        return texts;
    }
    Strings Files() const {
        Strings names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            names.push_back(entry.path().filename().string());
        // Directory order is unspecified, so the names are sorted to compare them; capitals come
        // first.
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder folder;
    RecordingTargetLink link;
    FlashBlockMap flash;
    StageNotingProgress progress;
    vl::RecordingMessageBoxes boxes;
    CompileStatus status{boxes, &progress};
    FrontEndSettings frontEnd;
    Diagnostics diagnostics{frontEnd};
    ScanState scan;
    MessageReporter reporter{diagnostics, scan};
    DownloadSettings settings{.outputFileFlags = kOutputToBoard | kOutputListing | kOutputFlashLayout};
    std::vector<uint8_t> bdl;
    DownloadImage image;
    CompilerMmuView mmu;
    Addr24Window window;
    // Holds references to members above, so it is declared after them.
    ProgramDownload download{{.link = link, .flashBlocks = flash, .progress = progress, .status = status,
                              .reporter = reporter}};
};

std::string Box(MessageId number) { return GetResourceString(number); }

TEST(DownloadApplies, TheBoardBitAndTheBiosRule) {
    struct Case {
        uint16_t flags;
        bool bios, flashKind, tcp, applies;
    };
    // Without a BIOS neither the erase nor TCP matters; with one, either of them rules the
    // download out. Without the board bit nothing else counts.
    const Case cases[] = {
        {kOutputToBoard, false, true, true, true},
        {kOutputToBoard, true, false, false, true},
        {kOutputToBoard, true, true, false, false},
        {kOutputToBoard, true, false, true, false},
        {kOutputListing | kOutputFlashLayout, false, false, false, false},
    };
    for (const Case& c : cases) {
        DownloadSettings s{.outputFileFlags = c.flags, .biosCodeFlag = c.bios, .flashKindFlag = c.flashKind,
                           .useTcp = c.tcp};
        EXPECT_EQ(DownloadApplies(s), c.applies) << c.flags << c.bios << c.flashKind << c.tcp;
    }
}

TEST(ProgramDownload, SerialSendsOnlyTheMarkedBlockAtItsPhysicalAddress) {
    DownloadWorld w;
    w.Bdl(0x40000, 1024);
    w.Mark(0x40010);
    const DownloadResult result = w.Run();
    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(result.wroteTargetlessBin);
    EXPECT_EQ(w.link.Briefs(), Strings{"WriteTargetPhysicalMemory(0x40000, 128)"});
    ASSERT_EQ(w.link.calls.size(), 1u);
    EXPECT_EQ(w.link.calls[0].bytes.front(), DownloadWorld::ByteAt(0x40000));
    EXPECT_EQ(w.link.calls[0].bytes.back(), DownloadWorld::ByteAt(0x4007F));
    EXPECT_EQ(w.progress.texts, Strings{"128/128"});
    EXPECT_EQ(w.progress.polls, 8);  // one per block of the image
    EXPECT_EQ(w.flash.CountFlashBlocks(), 0u);
    EXPECT_EQ(w.progress.stages, std::vector<vl::TargetStage>(8, vl::TargetStage::Download));
    EXPECT_EQ(vl::CurrentTargetStage(), vl::TargetStage::None) << "the stage around the download is back";
    EXPECT_TRUE(w.BoxTexts().empty());
}

TEST(ProgramDownload, TheBiosGoesHighUntilTheProgramsFirstBlockTakesTheBiosBaudRate) {
    struct Case {
        std::vector<uint32_t> marks;
        Strings calls;
    };
    const Case cases[] = {
        {{0x0, 0x2000},
         {"WriteTargetPhysicalMemory(0x80000, 128)", "ReconnectAtBiosBaudRate",
          "WriteTargetPhysicalMemory(0x2000, 128)"}},
        // No block beyond the BIOS: the reconnect comes after the loop.
        {{0x0}, {"WriteTargetPhysicalMemory(0x80000, 128)", "ReconnectAtBiosBaudRate"}},
    };
    for (const Case& c : cases) {
        DownloadWorld w;
        w.settings.biosCodeFlag = true;
        w.settings.compilingBios = true;
        // Block 0x0 lies in the BIOS and goes to 0x80000, as the BIOS flag with memoryMode 0 sets
        // the high base. Block 0x2000 is past 0x1000, so SendBlock reconnects and drops the base
        // to 0.
        w.settings.biosImageEnd = 0x1000;
        w.Bdl(0, 0x2100);
        for (uint32_t mark : c.marks) w.Mark(mark);
        EXPECT_TRUE(w.Run().ok);
        EXPECT_EQ(w.link.Briefs(), c.calls);
    }
}

TEST(ProgramDownload, FlashThatNeedsAnEraseIsErasedFirstAndTheBlocksGoHigh) {
    DownloadWorld w;
    w.settings.flashKindFlag = true;
    w.settings.biosImageEnd = 0x1000;
    // 0x40150 plus the upper half's 0x80000 is the 0xC0150 expected in the erase call.
    w.CodeEnd(0x40150);
    w.Bdl(0, 0x2100);
    w.Mark(0x2000);
    w.Mark(0x2080);
    EXPECT_TRUE(w.Run().ok);
    // The 3 and 1500 are the values the recording link starts with, restored before the first
    // block goes out. Both blocks lie past biosImageEnd, so the base stays 0x80000 and the one
    // reconnect comes from FinishLink.
    EXPECT_EQ(w.link.Briefs(), (Strings{"SetLinkRetryCount(0)", "SetLinkTimeout(10000)", "EraseTargetFlash(0xC0150)",
                                        "SetLinkRetryCount(3)", "SetLinkTimeout(1500)",
                                        "WriteTargetPhysicalMemory(0x82000, 128)",
                                        "WriteTargetPhysicalMemory(0x82080, 128)", "ReconnectAtBiosBaudRate"}));
    EXPECT_EQ(w.progress.texts, (Strings{"Erasing flash...", "128/256", "256/256"}));
}

TEST(ProgramDownload, AFailedEraseWritesNoBlockAndFailsTheCompile) {
    DownloadWorld w;
    w.settings.flashKindFlag = true;
    w.link.eraseAnswer = 1;
    w.Bdl(0, 0x2100);
    w.Mark(0x2000);
    const DownloadResult result = w.Run();
    EXPECT_FALSE(result.ok);
    // The failure adds bit 2 to the result: 1 | 2 is 3.
    EXPECT_EQ(WithDownloadResult(1, result), 3);
    EXPECT_TRUE(w.link.Named("WriteTargetPhysicalMemory").empty());
    EXPECT_TRUE(w.link.Named("ReconnectAtBiosBaudRate").empty());
    EXPECT_EQ(w.link.retryCount, 3);
    EXPECT_EQ(w.link.timeout, 1500);
    EXPECT_EQ(w.BoxTexts(), Strings{Box(kMsgFlashNotErased)});
    EXPECT_EQ(w.flash.CountFlashBlocks(), 0u);
}

TEST(ProgramDownload, AThrowingEraseRestoresTheLinkValuesAndPassesOn) {
    DownloadWorld w;
    w.settings.flashKindFlag = true;
    w.Bdl(0, 0x2100);
    w.Mark(0x2000);
    // The script throws out of the link call, between the guard's construction and its Restore(),
    // so the destructor has to put the values back.
    w.link.script = [](const LinkCall& call) {
        if (call.name == "EraseTargetFlash") throw xTCErr(kMsgLinkFailed, "test", 1);
    };
    EXPECT_THROW(w.Run(), xTCErr);
    EXPECT_EQ(w.link.retryCount, 3);
    EXPECT_EQ(w.link.timeout, 1500);
    EXPECT_TRUE(w.link.Named("WriteTargetPhysicalMemory").empty());
    EXPECT_EQ(w.flash.CountFlashBlocks(), 0u);
}

TEST(ProgramDownload, OverTcpOneStreamedTransferWithoutResends) {
    DownloadWorld w;
    w.settings.useTcp = true;
    // 0x500 bytes are the 1280 in the expected transfer: the position at the end of the walk is
    // passed on to it.
    w.Bdl(0, 0x500);
    w.Mark(0x100);
    w.Mark(0x400);
    EXPECT_TRUE(w.Run().ok);
    // No WriteTargetPhysicalMemory appears, since the walk just counts blocks over TCP. The resend
    // count is back before the reconnect.
    EXPECT_EQ(w.link.Briefs(), (Strings{"SetLinkRetryCount(0)", "DownloadFileToTarget(0x80000, 1280)",
                                        "SetLinkRetryCount(3)", "ReconnectAtBiosBaudRate"}));
    const LinkCall& transfer = w.link.calls[1];
    EXPECT_EQ(transfer.path, w.Source());
    EXPECT_EQ(transfer.extension, "BDL");
    EXPECT_EQ(transfer.addressOffset, 0u);
    EXPECT_EQ(transfer.fileOffset, 0u);
    EXPECT_EQ(transfer.filterArgument, 128);
    // The filter handed to the transfer asks the block map, which is still filled at that time;
    // the clearing comes when the download returns.
    EXPECT_EQ(transfer.acceptedBlocks, (std::vector<uint32_t>{0x100, 0x400}));
    // The walk counts both blocks before the transfer begins, so its text starts at the full
    // count.
    EXPECT_EQ(w.progress.texts, (Strings{"128/256", "256/256", "Sending Program: 256/256"}));
    EXPECT_EQ(w.flash.CountFlashBlocks(), 0u);
}

TEST(ProgramDownload, AThrowingTransferRestoresTheResendCountAndPassesOn) {
    DownloadWorld w;
    w.settings.useTcp = true;
    w.Bdl(0, 0x500);
    w.Mark(0x100);
    w.link.script = [](const LinkCall& call) {
        if (call.name == "DownloadFileToTarget") throw xTCErr(kMsgLinkFailed, "test", 1);
    };
    EXPECT_THROW(w.Run(), xTCErr);
    EXPECT_EQ(w.link.retryCount, 3);
    // The restore is the last call: no reconnect follows a transfer that threw.
    EXPECT_EQ(w.link.Briefs().back(), "SetLinkRetryCount(3)");
    EXPECT_EQ(w.flash.CountFlashBlocks(), 0u);
}

// Bytes written at 0x40100 (or 0x40110) to 0x4017F, code ending at 0x40150;
// the image writer made "x.BDL" from 256 KB for 4 KB.
struct TargetlessWorld : DownloadWorld {
    // The argument is the lowest written address and also picks the marked block; 0x40110 falls in
    // the block from 0x40100 and so marks the same one.
    explicit TargetlessWorld(uint32_t first = 0x40100) {
        settings.targetlessBuild = true;
        // The image then starts at its lowest address and not at physical 0, which keeps it small.
        settings.zeroPadBinFile = false;
        Bdl(0x40000, 0x1000);
        Mark(first);
        CodeEnd(0x40150);
        image.lowestAddress = first;
    }
    std::vector<uint8_t> Bin() const { return Bytes(PathOf("x.bin")); }
    std::vector<uint8_t> Hex() const { return DecodeHex(ReadWholeFile(PathOf("x.HEX"))); }
};

// The bytes Bdl() gives for from up to, but not including, to.
std::vector<uint8_t> Physical(uint32_t from, uint32_t to) {
    std::vector<uint8_t> bytes;
    for (uint32_t a = from; a < to; ++a) bytes.push_back(DownloadWorld::ByteAt(a));
    return bytes;
}

TEST(TargetlessImage, TheBinRunsFromItsOriginToTheCodeEnd) {
    struct Case {
        uint32_t first;
        bool zeroPad;
        uint32_t size;
        uint32_t programAt;  // offset of the first program byte in the .bin
    };
    // The sizes run from the origin to the code end at 0x40150: 0x50 bytes from 0x40100, 0x40 from
    // 0x40110, and 0x40150 from physical 0 with zero padding. The marked block goes on to 0x4017F,
    // but SendBlock cuts it at the code end.
    const Case cases[] = {
        {0x40100, false, 0x50, 0},
        {0x40100, true, 0x40150, 0x40100},
        // The marked block begins below the lowest address: only its part from there.
        {0x40110, false, 0x40, 0},
    };
    for (const Case& c : cases) {
        TargetlessWorld w(c.first);
        w.settings.zeroPadBinFile = c.zeroPad;
        const DownloadResult result = w.Run();
        EXPECT_TRUE(result.ok);
        EXPECT_TRUE(result.wroteTargetlessBin);
        const std::vector<uint8_t> bin = w.Bin();
        ASSERT_EQ(bin.size(), c.size) << std::hex << c.first << c.zeroPad;
        EXPECT_EQ(std::vector<uint8_t>(bin.begin() + c.programAt, bin.end()), Physical(c.first, 0x40150));
        // With padding the bytes before the program are zeros; without it the range is empty and
        // both sides are 0.
        EXPECT_EQ(std::count(bin.begin(), bin.begin() + c.programAt, 0), static_cast<std::ptrdiff_t>(c.programAt));
        EXPECT_EQ(w.Hex(), bin);
        EXPECT_EQ(result.targetlessBin, bin);
        EXPECT_TRUE(w.BoxTexts().empty());
        // A targetless build must not touch the link, nor show block counts.
        EXPECT_TRUE(w.link.calls.empty());
        EXPECT_TRUE(w.progress.texts.empty());
        EXPECT_EQ(w.Files(), (Strings{"x.BDL", "x.HEX", "x.bin"}));
        EXPECT_EQ(w.flash.CountFlashBlocks(), 0u);
    }
}

TEST(TargetlessImage, AnExistingBinOfOtherCaseIsTheFileWrittenAndConverted) {
    TargetlessWorld w;
    // The download asks for x.bin and x.HEX; the existing names in other case must be kept and no
    // second file may appear beside them.
    w.folder.AddFile("x.BIN", "old");
    w.folder.AddFile("x.hex", "old");
    ASSERT_TRUE(w.Run().ok);
    EXPECT_EQ(w.Files(), (Strings{"x.BDL", "x.BIN", "x.hex"}));
    const std::vector<uint8_t> bin = Bytes(w.PathOf("x.BIN"));
    EXPECT_EQ(bin, Physical(0x40100, 0x40150));
    EXPECT_EQ(DecodeHex(ReadWholeFile(w.PathOf("x.hex"))), bin);
}

TEST(TargetlessImage, WithTheBiosTheImageIsLaidOutFromPhysicalZero) {
    TargetlessWorld w;
    // The BIOS compiled to files with its xmem code region at 2:E000
    // (physical 0x10000): root code 00-3F, xmem code A0-AF.
    RomOutputValues context;
    // The writer runs first as a BIOS compile, which is where it gets the root and xmem bytes that
    // DownloadImageOf hands on later.
    context.includeBios = true;
    context.biosRootCodeEnd = 0x40;
    ImageOutputValues inputs;
    inputs.window = w.window;
    inputs.compilingBios = true;
    // The page counts in steps of 0x1000: 0x2000 + 0xE000 is 0x10000.
    inputs.xmemCodeRegionStart = MakeAddr24(2, 0xE000);
    vl::RecordingMessageBoxes boxes;
    CompileStatus status{boxes};
    RomImageWriter writer{{.context = context, .inputs = inputs, .flashBlocks = w.flash, .status = status}};
    w.folder.AddFile("bios.rom", Record(0, 0, Counting(64)) + Record(2, 0xE000, Counting(16, 0xA0)) + Trailer());
    uint16_t lowKb = 0;
    vl::PendingFileSet files;
    ASSERT_EQ(writer.WriteRomOutputFiles(w.PathOf("bios.c"), true, false, "ROM", "HEX", "BIN", nullptr, lowKb, files),
              0);
    ASSERT_TRUE(files.Commit());
    // The program's own xmem code lies elsewhere.
    inputs.compilingBios = false;
    // Changed after the writer's run: the .bin must still use the base the writer kept, not this
    // region.
    inputs.xmemCodeRegionStart = MakeAddr24(0x30, 0xE000);
    // Leaves the program's block as the only one marked, whatever the writer's run marked.
    w.flash.ClearFlashBlockMap();
    w.Mark(0x40100);

    w.settings.includeBios = true;
    // No padding is asked for, so it is the lowest address, 0 with the BIOS included, that starts
    // the image at physical 0.
    w.settings.zeroPadBinFile = false;
    w.image = DownloadImageOf(writer, 256);
    w.image.bytes = w.bdl;  // the program's image, not the BIOS's
    ASSERT_TRUE(w.Run().ok);
    const std::vector<uint8_t> bin = w.Bin();
    ASSERT_EQ(bin.size(), 0x40150u);
    EXPECT_EQ(std::vector<uint8_t>(bin.begin(), bin.begin() + 0x40), Counting(64));
    EXPECT_EQ(std::vector<uint8_t>(bin.begin() + 0x10000, bin.begin() + 0x10010), Counting(16, 0xA0));
    EXPECT_EQ(bin[0x40100], DownloadWorld::ByteAt(0x40100));
    // The gap between the end of the root code and the xmem code was never written and reads as
    // zeros.
    EXPECT_EQ(std::count(bin.begin() + 0x40, bin.begin() + 0x10000, 0), 0x10000 - 0x40);
    EXPECT_EQ(w.Hex(), bin);
}

// Writes land as positioned writes into a file would leave them: gaps read
// as zeros, a later write replaces what it covers and leaves the rest, and
// nothing lands below the origin.
TEST(TargetlessImage, WritesInAnyOrderLeaveWhatPositionedWritesWould) {
    TempFolder folder;
    TargetlessImage image(0x100);
    const std::vector<uint8_t> high(16, 0xB1), low(8, 0xA2), over(4, 0xC3), below(0x20, 0xD4);
    EXPECT_TRUE(image.WritePhysical(0x140, high));
    EXPECT_TRUE(image.WritePhysical(0xF0, below));  // only its last 0x10 bytes are at or above 0x100
    EXPECT_TRUE(image.WritePhysical(0x108, low));
    // Lands inside the first write at offsets 0x46 to 0x49 and must leave both ends of it alone.
    EXPECT_TRUE(image.WritePhysical(0x146, over));
    EXPECT_TRUE(image.WritePhysical(0x200, {}));     // nothing: the image does not grow
    vl::PendingFileSet staged;
    ASSERT_EQ(image.StageTargetlessImage(folder.Path() + "x.c", staged), TargetlessImage::Stage::Done);
    ASSERT_TRUE(staged.Commit());

    // 0x50 is the highest end, 0x150, less the origin 0x100. Offsets 0x10 to 0x3F stay zeros, as
    // no write touched them.
    std::vector<uint8_t> expected(0x50, 0);
    std::fill(expected.begin(), expected.begin() + 0x10, 0xD4);
    std::fill(expected.begin() + 0x08, expected.begin() + 0x10, 0xA2);
    std::fill(expected.begin() + 0x40, expected.begin() + 0x50, 0xB1);
    std::fill(expected.begin() + 0x46, expected.begin() + 0x4A, 0xC3);
    const std::vector<uint8_t> bin = Bytes(folder.Path() + "x.bin");
    EXPECT_EQ(bin, expected);
    EXPECT_EQ(DecodeHex(ReadWholeFile(folder.Path() + "x.HEX")), expected);
}

// The image writer makes "x.BDL" from a listing and begins it with the
// compile's other images; the download takes its blocks from the bytes the
// writer made, and the targetless files take their places with the BDL.
TEST(TargetlessImage, TheDownloadTakesTheImageTheWriterBeganAndAllArePutInPlaceTogether) {
    TargetlessWorld w;
    // Removes the file that the fixture placed, so the x.BDL found at the end can only be the
    // writer's.
    std::filesystem::remove(w.PathOf("x.BDL"));
    RomOutputValues context;
    context.includeBios = false;
    ImageOutputValues inputs;
    inputs.window = w.window;
    vl::RecordingMessageBoxes boxes;
    CompileStatus status{boxes};
    RomImageWriter writer{{.context = context, .inputs = inputs, .flashBlocks = w.flash, .status = status}};
    // 0x50 bytes at physical 0x40100: an image from 256 KB up to them.
    w.folder.AddFile("x.rom", Record(0x32, 0xE100, std::vector<uint8_t>(0x50, 0x5A)) + Trailer());
    uint16_t lowKb = 0;
    vl::PendingFileSet staged;
    ASSERT_EQ(writer.WriteRomOutputFiles(w.Source(), true, false, "rom", "HDL", "BDL", nullptr, lowKb, staged), 0);
    // 0x150 bytes: from 0x40000, the 256 KB mark, to the end of the record at 0x40150.
    ASSERT_EQ(writer.LastImage().size(), 0x150u);
    Strings placed = w.Files();
    // Names with a leading dot are the temporaries of the files begun so far.
    std::erase_if(placed, [](const std::string& name) { return name[0] == '.'; });
    EXPECT_EQ(placed, Strings{"x.rom"}) << "nothing is in place before the set is committed";
    w.image = DownloadImageOf(writer, lowKb);
    // Not Run(), which would commit a set of its own: here the writer's files and the download's
    // share one.
    const DownloadResult result =
        w.download.DownloadProgram({w.Source(), w.settings, w.image, w.mmu, w.window, staged});
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.targetlessBin, std::vector<uint8_t>(0x50, 0x5A));
    ASSERT_TRUE(staged.Commit());
    // The listing x.rom is gone by now, and no temporary is left.
    EXPECT_EQ(w.Files(), (Strings{"x.BDL", "x.HDL", "x.HEX", "x.bin"}));
    EXPECT_EQ(w.Bin(), std::vector<uint8_t>(0x50, 0x5A));
    EXPECT_EQ(w.Hex(), w.Bin());
    EXPECT_EQ(Bytes(w.PathOf("x.BDL")), writer.LastImage());
}

TEST(TargetlessImage, CancelLeavesTheEarlierFilesAndRestoresTheLink) {
    TargetlessWorld w;
    w.Mark(0x40180);
    w.folder.AddFile("x.bin", "earlier bin");
    w.folder.AddFile("x.HEX", "earlier hex");
    // Polls come before the block is handled, so 0x40100 is already gathered when the fourth poll
    // throws, yet no file has been begun.
    w.progress.cancelAtPoll = 4;  // blocks 0x40000, 0x40080, 0x40100, then the second marked one
    EXPECT_THROW(w.Run(), xUserCancel);
    EXPECT_EQ(ReadWholeFile(w.PathOf("x.bin")), "earlier bin");
    EXPECT_EQ(ReadWholeFile(w.PathOf("x.HEX")), "earlier hex");
    EXPECT_EQ(w.Files(), (Strings{"x.BDL", "x.HEX", "x.bin"}));
    EXPECT_EQ(w.flash.CountFlashBlocks(), 0u);

    DownloadWorld board;
    board.settings.flashKindFlag = true;
    board.Bdl(0, 0x2100);
    board.Mark(0x2000);
    board.Mark(0x2080);
    // 0x2080 / 128 is 65, so the 66th poll is the one before that block: 0x2000 has been sent,
    // 0x2080 has not.
    board.progress.cancelAtPoll = 0x2080 / 128 + 1;
    EXPECT_THROW(board.Run(), xUserCancel);
    EXPECT_EQ(board.link.retryCount, 3);
    EXPECT_EQ(board.link.timeout, 1500);
    EXPECT_EQ(board.link.Named("WriteTargetPhysicalMemory").size(), 1u);
}

// A targetless file that cannot be begun is named by a 5023 and fails the compile.
TEST(ProgramDownload, TargetlessFilesThatCannotBeBegunFailTheCompile) {
    // x.HEX is begun second, so that case also shows that the .bin begun before it leaves no
    // temporary behind.
    for (const char* blocked : {"x.bin", "x.HEX"}) {
        SCOPED_TRACE(blocked);
        DownloadWorld w;
        w.settings.targetlessBuild = true;
        w.Bdl(0x40000, 0x1000);
        w.Mark(0x40100);
        w.CodeEnd(0x40150);
        // A directory stands in the file's place, so the file cannot be begun.
        std::filesystem::create_directory(w.PathOf(blocked));
        const DownloadResult result = w.Run();
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.wroteTargetlessBin);
        EXPECT_EQ(WithDownloadResult(0, result), 2);
        // Files that cannot be begun go to the reporter, not to a message box.
        EXPECT_TRUE(w.BoxTexts().empty());
        const Strings errors = w.Errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("5023: "), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(w.PathOf(blocked)), std::string::npos) << errors[0];
        EXPECT_TRUE(w.link.calls.empty());
        EXPECT_EQ(w.flash.CountFlashBlocks(), 0u);
        for (const std::string& name : w.Files()) EXPECT_NE(name[0], '.') << "a temporary stayed: " << name;
    }
}

TEST(GetFlashSizeBytes, FollowsMacroTextsToTheLastNumber) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> macros;
        uint32_t bytes;
    };
    // 32, 0x20 and octal 040 are the same number, times 4096. A name without a text ends the walk
    // with 0, and so does a circle that never meets a number.
    const Case cases[] = {
        {{{"FLASH_SIZE", "_FLASH_SIZE_"}, {"_FLASH_SIZE_", "32"}}, 131072},
        {{{"FLASH_SIZE", "0x20"}}, 131072},
        {{{"FLASH_SIZE", "040"}}, 131072},
        {{}, 0},
        {{{"FLASH_SIZE", "SIZE_NAME"}}, 0},
        {{{"FLASH_SIZE", "FLASH_SIZE"}}, 0},
        {{{"FLASH_SIZE", "A"}, {"A", "FLASH_SIZE"}}, 0},
        // A number, then a name that leads back: the number read stands.
        {{{"FLASH_SIZE", "16"}, {"16", "FLASH_SIZE"}}, 65536},
    };
    for (const Case& c : cases) {
        RecordedReports reports;
        MacroDefinitions macros{reports};
        for (const auto& [name, text] : c.macros) ASSERT_TRUE(macros.DefineMacro(name, text));
        EXPECT_EQ(GetFlashSizeBytes(macros), c.bytes);
    }
}

// The listing writer's board branches, over the recording link.
struct BoardListingWorld {
    explicit BoardListingWorld(uint16_t flags) {
        values.outputFileFlags = flags;
        settings.rome = 0x10;
    }
    TempFolder folder;
    fake::EmitWorld emit;
    RomOutputValues values;
    CompilerSettings settings;
    FlashBlockMap flash;
    RecordingTargetLink link;
    // As long as the biosRootCodeEnd set below, so the listing of the BIOS has its bytes.
    std::vector<uint8_t> biosRoot = Counting(0x2000);
    StageNotingProgress progress;
    vl::RecordingMessageBoxes boxes;
    CompileStatus status{boxes, &progress};
    // The link takes the writer's place, so bytes meant for the board are recorded as
    // WriteTargetMemory calls.
    RomListing listing{{.context = values, .settings = settings, .emission = emit.emission, .flashBlocks = flash,
                        .biosRootCode = biosRoot, .writer = link, .progress = progress, .status = status}};
};

TEST(TargetLinkSeams, TheListingsBoardBranchesRunOverTheLink) {
    struct Case {
        uint16_t flags;
        int watch;
        Strings calls;
    };
    // One case lists and sends in the second watch phase, the other sends without a watch; both
    // must write the bytes in a single call.
    const Case cases[] = {
        {kOutputListing | kOutputToBoard, kWatchSecondPhase, {"WriteTargetMemory(0x4000, 900)"}},
        {kOutputToBoard, kWatchNone, {"WriteTargetMemory(0x4000, 900)"}},
    };
    for (const Case& c : cases) {
        BoardListingWorld w(c.flags);
        ASSERT_EQ(w.listing.OpenRomListing(w.folder.Path() + "prog.c"), 0);
        // Set after OpenRomListing, so that the opening runs with the watch mode still at its
        // default.
        w.values.watchMode = c.watch;
        const std::vector<uint8_t> bytes = Counting(900);
        w.listing.EmitImageBytes(900, MakeAddr24(0, 0x4000), bytes.data());
        EXPECT_EQ(w.link.Briefs(), c.calls) << c.flags;
        EXPECT_EQ(w.link.calls[0].bytes, bytes);
    }

    // The BIOS at the start of a flash image compiled to files is listed
    // from the bytes its compile kept: the link is not asked.
    BoardListingWorld copy(kOutputListing | kOutputFlashLayout);
    copy.values.includeBios = true;
    copy.values.biosRootCodeEnd = 0x2000;
    ASSERT_EQ(copy.listing.OpenRomListing(copy.folder.Path() + "prog.c"), 0);
    EXPECT_TRUE(copy.link.calls.empty());
}

}  // namespace
