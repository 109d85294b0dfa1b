// The image writer: images and HEX copies from hand-written listings, the
// BIOS kept from its own compile and laid into program images with the CRC,
// and the failures that must leave earlier files alone.
#include "cc_romimage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cc_dlseg.h"
#include "cc_status.h"
#include "image_fixture.h"
#include "msgbox.h"
#include "temp_folder.h"
#include "xerr.h"
#include "recording_message_boxes.h"

namespace {

using image_fixture::Bytes;
using image_fixture::Counting;
using image_fixture::ExpectHexReadsBackAs;
using image_fixture::Record;
using image_fixture::Slice;
using image_fixture::Trailer;

// One writer with everything it reads, working in a folder of its own. The writer takes references
// to context, inputs, flash and status, and status takes one to boxes, so these members must stay
// declared ahead of whatever uses them. Options are set on context and inputs between runs, and
// the same writer serves several runs, which is how a BIOS captured by CompileBios reaches a later
// program image.
struct ImageWorld {
    ImageWorld() {
        context.includeBios = false;
        // Page 14 is 0xE, the top digit of the logical addresses 0xE000 to 0xEFFF that the
        // listings use with a page byte. There page 0x32 with 0xE100 means 0x32000 + 0xE100 =
        // physical 0x40100.
        inputs.window.SetWindowPage(14);
    }

    std::string Source() const { return folder.Path() + "prog.c"; }
    // The name is lower case while Write asks for "ROM", so every run that gets past opening the
    // listing also depends on the writer finding it under another case. A second call gives the
    // same path new text.
    void Listing(const std::string& text) { folder.AddFile("prog.rom", text + Trailer()); }
    static std::string HexExtension(const std::string& kind) { return kind == "BDL" ? "HDL" : "HEX"; }
    // The image and its HEX copy made and put in place, as a compile does.
    int Write(const std::string& kind, bool keepListing = true, const ListingRecords* kept = nullptr) {
        // A value that no case expects, so a test that finds 0 in lowKb afterwards knows the
        // writer stored it.
        lowKb = 0xFFFF;
        vl::PendingFileSet files;
        const int result = writer.WriteRomOutputFiles(Source(), true, keepListing, "ROM", HexExtension(kind), kind,
                                                      &segments, lowKb, files, kept);
        // Nothing takes its place before Commit. After a failed run the set goes out of scope
        // uncommitted, and the tests of failures rely on that to find the old images and the
        // listing as they were.
        if (result == 0) EXPECT_TRUE(files.Commit()) << files.FailedPath() << ": " << files.Failure();
        return result;
    }
    std::vector<uint8_t> Image(const std::string& kind) const { return Bytes(folder.Path() + "prog." + kind); }
    // The image, after checking that its HEX copy reads back as it.
    std::vector<uint8_t> CheckedImage(const std::string& kind) const {
        std::vector<uint8_t> image = Image(kind);
        ExpectHexReadsBackAs(folder.Path() + "prog." + HexExtension(kind), image);
        return image;
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(folder.Path() + name); }
    // Names in the folder, to see that no temporary stayed behind.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            names.push_back(entry.path().filename().string());
        // directory_iterator gives entries in no fixed order, so they are sorted to compare with a
        // literal list.
        std::sort(names.begin(), names.end());
        return names;
    }
    // The BIOS compiled to files: its root code up to `rootEnd` and the
    // records of its xmem code region, captured by the writer.
    void CompileBios(uint16_t rootEnd, ADDR24 xmemRegion, const std::string& listing, const std::string& kind = "BIN") {
        // The root end and the xmem region stay set after this call. The program run that follows
        // with the BIOS included works with the same values, so a test that changes them in
        // between would describe a different BIOS from the captured one.
        context.biosRootCodeEnd = rootEnd;
        inputs.xmemCodeRegionStart = xmemRegion;
        inputs.compilingBios = true;
        Listing(listing);
        // A failed ASSERT leaves only this helper, not the calling test, and compilingBios then
        // stays true for whatever the test does next.
        ASSERT_EQ(Write(kind), 0);
        CheckedImage(kind);
        inputs.compilingBios = false;
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : boxes.shown) texts.push_back(box.text);
        return texts;
    }

    TempFolder folder;
    RomOutputValues context;
    ImageOutputValues inputs;
    FlashBlockMap flash;
    vl::RecordingMessageBoxes boxes;
    CompileStatus status{boxes};
    RomImageWriter writer{{.context = context, .inputs = inputs, .flashBlocks = flash, .status = status}};
    DLSegList segments;
    uint16_t lowKb = 0;
};

// 16 bytes at physical 0x40100 and 32 at 0x40800.
const std::string kTwoRecords = Record(0x32, 0xe100, Counting(16)) + Record(0x32, 0xe800, Counting(32, 0x40));

TEST(WriteRomOutputFiles, ImageKindsAndWhereTheImageStarts) {
    struct Case {
        const char* kind;
        bool zeroPad, tcp, flashKind;
        uint16_t lowKb;
        std::size_t size, firstAt, secondAt;
    };
    // The second record ends at 0x40800 + 0x20 = 0x40820, which is the size of an image from
    // physical 0. Without padding the image starts at the lowest written byte: 0x40820 - 0x40100 =
    // 0x720, with the second record at 0x700. BPF and plain BDL start at the first kilobyte used,
    // 0x40100 / 0x400 = 256, so base 0x40000 leaves 0x820 bytes. TCP or the flash flag alone is
    // enough to make a BDL start at 0. The flat kinds report lowKb 0, even the unpadded one.
    const Case cases[] = {
        {"BPF", true, false, false, 256, 0x820, 0x100, 0x800},
        {"BIN", true, false, false, 0, 0x40820, 0x40100, 0x40800},
        {"BIN", false, false, false, 0, 0x720, 0, 0x700},
        {"BDL", true, true, false, 0, 0x40820, 0x40100, 0x40800},
        {"BDL", true, false, true, 0, 0x40820, 0x40100, 0x40800},
        {"BDL", true, false, false, 256, 0x820, 0x100, 0x800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + (c.zeroPad ? "" : " no pad") + (c.tcp ? " tcp" : "") +
                     (c.flashKind ? " flash" : ""));
        ImageWorld w;
        w.inputs.zeroPadBinFile = c.zeroPad;
        w.inputs.useTcp = c.tcp;
        w.inputs.flashKindFlag = c.flashKind;
        w.Listing(kTwoRecords);
        ASSERT_EQ(w.Write(c.kind), 0);
        EXPECT_EQ(w.lowKb, c.lowKb);
        // The scan's results don't depend on the image kind: high end 260 KB less first kilobyte
        // 256 gives the span of 4 in all six cases, including those whose image starts at 0.
        EXPECT_EQ(w.writer.HighKb(), 260);
        EXPECT_EQ(w.writer.Span(), 4);
        const std::vector<uint8_t> image = w.CheckedImage(c.kind);
        ASSERT_EQ(image.size(), c.size);
        EXPECT_EQ(Slice(image, c.firstAt, 16), Counting(16));
        EXPECT_EQ(Slice(image, c.secondAt, 32), Counting(32, 0x40));
        // ImageBase is 0x40000, 0 or 0x40100 according to the case. Added to the record's offset
        // in the file, it must lead back to the same physical address.
        EXPECT_EQ(w.writer.ImageBase() + c.firstAt, 0x40100u);
        EXPECT_EQ(w.segments.Count(), 2);
        EXPECT_TRUE(w.boxes.shown.empty());
    }
}

TEST(WriteRomOutputFiles, AProgramReachingTheTopOfMemoryFitsOneMegabyte) {
    ImageWorld w;
    // 0xF1000 + 0xEFF0 = 0xFFFF0, so the 16 bytes end exactly at 0x100000. This is the largest
    // extent accepted; a wider program gets result 2.
    w.Listing(Record(0, 0, {0x55}) + Record(0xf1, 0xeff0, Counting(16, 0xF0)));
    ASSERT_EQ(w.Write("BIN"), 0);
    EXPECT_EQ(w.writer.HighKb(), 1024);
    const std::vector<uint8_t> image = w.CheckedImage("BIN");
    ASSERT_EQ(image.size(), 0x100000u);
    EXPECT_EQ(image[0], 0x55);
    EXPECT_EQ(Slice(image, 0xFFFF0, 16), Counting(16, 0xF0));
}

TEST(WriteRomOutputFiles, TheLastRecordIsAddedOnceMoreAndJoinsWhatItContains) {
    ImageWorld w;
    // The second record covers 0x50 to 0x1FF and so contains the first one at 0x100 to 0x10F. The
    // segment list must come down to a single range, and in the image the later record's bytes
    // replace the earlier ones.
    w.Listing(Record(0, 0x100, Counting(16)) + Record(0, 0x50, Counting(0x1B0)));
    ASSERT_EQ(w.Write("BIN"), 0);
    ASSERT_EQ(w.segments.Count(), 1);
    EXPECT_EQ(w.segments.begin()->start, 0x50u);
    EXPECT_EQ(w.segments.begin()->length, 0x1B0u);
    EXPECT_EQ(Slice(w.CheckedImage("BIN"), 0x50, 0x1B0), Counting(0x1B0));
}

TEST(WriteRomOutputFiles, AMalformedListingFailsAndLeavesTheOldFiles) {
    // The first listing has a record of 513 bytes, one more than the 0x200-byte records that
    // another test here uses successfully. The second has a semicolon where the colon after the
    // page belongs. Both begin with a good record, so the failure comes after some of the listing
    // has already been read.
    const std::string cases[] = {
        Record(0, 0x100, Counting(16)) + Record(0, 0x200, Counting(513)),
        Record(0, 0x100, Counting(16)) + "00;0200[  1] -> 01 \r\n",
    };
    for (const std::string& listing : cases) {
        ImageWorld w;
        w.folder.AddFile("prog.BIN", "old image");
        w.folder.AddFile("prog.HEX", "old hex");
        w.Listing(listing);
        // keepListing is false, yet prog.rom must still be there: deleting it is part of the
        // commit, which a failed run never reaches. The exact list of names also shows that no
        // temporary file was left.
        EXPECT_EQ(w.Write("BIN", false), 2);
        EXPECT_EQ(ReadWholeFile(w.folder.Path() + "prog.BIN"), "old image");
        EXPECT_EQ(ReadWholeFile(w.folder.Path() + "prog.HEX"), "old hex");
        EXPECT_EQ(w.Files(), (std::vector<std::string>{"prog.BIN", "prog.HEX", "prog.rom"}));
    }
}

TEST(WriteRomOutputFiles, FilesThatCannotBeOpened) {
    ImageWorld missing;
    EXPECT_EQ(missing.Write("BIN"), 1);
    EXPECT_FALSE(missing.Exists("prog.BIN"));

    ImageWorld readOnly;
    readOnly.Listing(kTwoRecords);
    // Mode 0555 lets the listing be read but no new file be created in the folder, so the failure
    // comes from beginning the outputs. It needs a user bound by file permissions; root could
    // write here anyway. The mode is put back before the names are checked so that the folder can
    // be changed again.
    chmod(readOnly.folder.Path().c_str(), 0555);
    EXPECT_EQ(readOnly.Write("BIN"), 1);
    chmod(readOnly.folder.Path().c_str(), 0755);
    EXPECT_EQ(readOnly.Files(), std::vector<std::string>{"prog.rom"});

    ImageWorld unnamed;
    uint16_t lowKb = 0;
    vl::PendingFileSet files;
    // An empty source path is a caller's error and throws, unlike a missing listing or a folder
    // that can't be written, which give result 1.
    EXPECT_THROW(unnamed.writer.WriteRomOutputFiles("", true, true, "ROM", "HEX", "BIN", nullptr, lowKb, files),
                 xInternal);
}

// Records the listing kept as it wrote a file, standing for that file as it
// is now: they differ from the file's text, so the image tells which was used.
ListingRecords KeptFor(const std::string& path, const std::vector<uint8_t>& bytes) {
    ListingRecords kept;
    kept.Add(0x40100, static_cast<uint16_t>(bytes.size()), bytes.data());
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0);
    // Device, inode and size identify the file the records belong to. They are taken as the file
    // stands now, so the listing must be written before this call.
    kept.device = info.st_dev;
    kept.inode = info.st_ino;
    kept.size = info.st_size;
    return kept;
}

TEST(WriteRomOutputFiles, KeptRecordsStandForTheListingOnlyWhileItIsTheirFile) {
    const std::vector<uint8_t> keptBytes = Counting(16, 0x90);
    struct Case {
        const char* name;
        std::string appended;  // written to the listing after the records were kept
        int result;
        bool fromKept;
        int segments;
    };
    // The kept records hold one range, hence one segment. Once the listing has grown its size no
    // longer matches, and the file is read instead: 0x40100, 0x40800 and 0x40900 don't touch,
    // hence three segments. The spoiled case shows that stale records don't hide a bad line. Its
    // segment count isn't checked, as the loop goes on after the result.
    const Case cases[] = {
        {"unchanged", "", 0, true, 1},
        {"grown", Record(0x32, 0xe900, {1}), 0, false, 3},
        {"spoiled", "!listing could not be cut back\r\n", 2, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageWorld w;
        w.Listing(kTwoRecords);
        const ListingRecords kept = KeptFor(w.folder.Path() + "prog.rom", keptBytes);
        if (!c.appended.empty()) w.Listing(kTwoRecords + c.appended);
        ASSERT_EQ(w.Write("BPF", true, &kept), c.result);
        if (c.result != 0) continue;
        const std::vector<uint8_t> image = w.CheckedImage("BPF");
        EXPECT_EQ(Slice(image, 0x100, 16), c.fromKept ? keptBytes : Counting(16));
        EXPECT_EQ(w.segments.Count(), c.segments);
    }
}

TEST(WriteRomOutputFiles, TheListingStaysOnlyWhenAskedAndExistingNamesKeepTheirCase) {
    for (bool keep : {false, true}) {
        ImageWorld w;
        // The old image has a lower-case extension while the run asks for "BIN". The new image
        // must replace prog.bin, not appear beside it as prog.BIN, which only a case-sensitive
        // file system can tell apart.
        w.folder.AddFile("prog.bin", "old");
        w.Listing(kTwoRecords);
        ASSERT_EQ(w.Write("BIN", keep), 0);
        EXPECT_EQ(w.Exists("prog.rom"), keep);
        EXPECT_EQ(w.Image("bin").size(), 0x40820u);
        EXPECT_FALSE(w.Exists("prog.BIN"));
    }
}

// The BIOS as the Include BIOS cases keep it: root code 00-3F below 0x40,
// xmem code A0-AF at the start of the region 2:E000 (physical 0x10000).
const std::string kBios = Record(0, 0, Counting(0x40)) + Record(2, 0xE000, Counting(16, 0xA0));

void PrepareProgram(ImageWorld& w) {
    // The BIOS has to be compiled first, since its capture fills the images that the program run
    // lays in. The two CRC bytes at 0x50 and the four time stamp bytes at 0x52 both lie within the
    // record at 0x40 to 0x5F that the program listings supply.
    w.CompileBios(0x40, MakeAddr24(2, 0xE000), kBios);
    w.context.includeBios = true;
    w.inputs.crcFieldAddress = 0x50;
    w.inputs.timeStampAddress = 0x52;
}

TEST(IncludeBios, TheBiosLiesInTheImageAndTheCrcCoversTheWhole) {
    struct Case {
        bool zeroPad, timeStamp;
        uint8_t crcLow, crcHigh;
    };
    // Turning padding off changes nothing here: the program's lowest byte is at 0x40, but the BIOS
    // root code puts the start at 0. Without the time stamp the field is expected to hold FF FF
    // instead of a computed CRC.
    for (const Case& c : {Case{true, true, 0xD4, 0xC0}, Case{false, true, 0xD4, 0xC0}, Case{true, false, 0xFF, 0xFF}}) {
        ImageWorld w;
        PrepareProgram(w);
        w.inputs.zeroPadBinFile = c.zeroPad;
        w.inputs.includeTimeStamp = c.timeStamp;
        w.Listing(Record(0, 0x40, std::vector<uint8_t>(32, 0x11)));
        ASSERT_EQ(w.Write("BIN"), 0);
        const std::vector<uint8_t> image = w.CheckedImage("BIN");
        // The BIOS xmem code ends at 0x10010, and the flat image goes on for another 0x1000 zero
        // bytes.
        ASSERT_EQ(image.size(), 0x11010u);
        std::vector<uint8_t> expected(0x11010, 0);
        for (int i = 0; i < 0x40; ++i) expected[i] = static_cast<uint8_t>(i);
        for (int i = 0x40; i < 0x60; ++i) expected[i] = 0x11;
        // The CRC goes in low byte first. The time stamp bytes at 0x52 to 0x55 stay 0x11 in every
        // case, so the writer doesn't fill them in.
        expected[0x50] = c.crcLow;
        expected[0x51] = c.crcHigh;
        for (int i = 0; i < 16; ++i) expected[0x10000 + i] = static_cast<uint8_t>(0xA0 + i);
        EXPECT_TRUE(image == expected);
    }
}

TEST(IncludeBios, TheZeroFillStopsAtOneMegabyte) {
    ImageWorld w;
    // 0xE2000 + 0xE000 puts the BIOS xmem code at 0xF0000, in the last 64 KB. The program's own
    // record fills the final 16 bytes below 1 MB, so zeros written too far would either lengthen
    // the image or wipe that record.
    w.CompileBios(0x40, MakeAddr24(0xe2, 0xE000), Record(0, 0, Counting(0x40)) + Record(0xe2, 0xE000, Counting(16, 0xA0)));
    w.context.includeBios = true;
    w.inputs.crcFieldAddress = 0x50;
    w.inputs.timeStampAddress = 0x52;
    w.Listing(Record(0, 0x40, std::vector<uint8_t>(32, 0x11)) + Record(0xf1, 0xeff0, Counting(16)));
    ASSERT_EQ(w.Write("BIN"), 0);
    const std::vector<uint8_t> image = w.CheckedImage("BIN");
    ASSERT_EQ(image.size(), 0x100000u);
    EXPECT_EQ(Slice(image, 0xF0000, 16), Counting(16, 0xA0));
    EXPECT_EQ(Slice(image, 0xFFFF0, 16), Counting(16));
}

TEST(IncludeBios, OverTcpTheImageStartsAtZeroAndTheBiosBlocksAreMarked) {
    ImageWorld w;
    PrepareProgram(w);
    w.inputs.useTcp = true;
    w.inputs.rootCodeRegionStart = 0;
    w.Listing(Record(0, 0x40, std::vector<uint8_t>(32, 0x11)));
    ASSERT_EQ(w.Write("BDL"), 0);
    const std::vector<uint8_t> image = w.CheckedImage("BDL");
    // Here the image ends with the last BIOS xmem byte, without the 0x1000 zeros of the BIN case,
    // and the CRC expected below differs from that case as well.
    ASSERT_EQ(image.size(), 0x10010u);
    EXPECT_EQ(Slice(image, 0, 0x40), Counting(0x40));
    EXPECT_EQ(Slice(image, 0x50, 2), (std::vector<uint8_t>{0x6A, 0x60}));
    EXPECT_EQ(Slice(image, 0x10000, 16), Counting(16, 0xA0));
    EXPECT_EQ(w.flash.CountFlashBlocks(), 2u);
    EXPECT_TRUE(w.flash.IsFlashBlockMarked(0, 128));
    EXPECT_TRUE(w.flash.IsFlashBlockMarked(0x10000, 128));
}

TEST(IncludeBios, APartialImageTakesTheBiosBelowItIntoTheCrc) {
    ImageWorld w;
    std::string bios;
    // The 0x800 bytes of root code are split into four records of 0x200 bytes, because a record of
    // 513 bytes is already refused.
    for (uint16_t at = 0; at < 0x800; at += 0x200) bios += Record(0, at, Counting(0x200));
    w.CompileBios(0x800, MakeAddr24(2, 0xE000), bios + Record(2, 0xE000, Counting(16, 0xA0)));
    EXPECT_EQ(w.writer.BiosRootImage().size(), 0x800u);
    w.context.includeBios = true;
    w.inputs.crcFieldAddress = 0x810;
    w.inputs.timeStampAddress = 0x812;
    w.Listing(Record(0, 0x800, std::vector<uint8_t>(32, 0x11)));
    ASSERT_EQ(w.Write("BPF"), 0);
    // The program starts at 0x800, which is kilobyte 2, so offsets in the file are physical
    // addresses less 0x800. The CRC field at 0x810 is found at 0x10 and the xmem code at 0x10000
    // is found at 0xF800. The BIOS root code lies wholly below the image and shows only through
    // the CRC value.
    EXPECT_EQ(w.lowKb, 2);
    const std::vector<uint8_t> image = w.CheckedImage("BPF");
    ASSERT_EQ(image.size(), 0x10810u);
    EXPECT_EQ(Slice(image, 0, 0x10), std::vector<uint8_t>(16, 0x11));
    EXPECT_EQ(Slice(image, 0x10, 2), (std::vector<uint8_t>{0x23, 0xC1}));
    EXPECT_EQ(Slice(image, 0xF800, 16), Counting(16, 0xA0));
}

TEST(IncludeBios, WithoutACapturedBiosTheWriterStopsWithThree) {
    ImageWorld w;
    w.context.includeBios = true;
    // The root end says a BIOS is expected, but this writer never compiled one, so there are no
    // bytes to lay in.
    w.context.biosRootCodeEnd = 0x40;
    w.folder.AddFile("prog.BIN", "old image");
    w.Listing(Record(0, 0x40, std::vector<uint8_t>(32, 0x11)));
    EXPECT_EQ(w.Write("BIN"), 3);
    ASSERT_EQ(w.BoxTexts().size(), 1u);
    // rfind with position 0 tests only the start of the text, so the result is 0 exactly when the
    // message begins with its number.
    EXPECT_EQ(w.BoxTexts()[0].rfind("2080:", 0), 0u);
    EXPECT_EQ(ReadWholeFile(w.folder.Path() + "prog.BIN"), "old image");
    EXPECT_TRUE(w.Exists("prog.rom"));
}

TEST(BiosCapture, RootBytesBelowTheEndAndXmemBytesFromTheRegionPlusTheOffset) {
    ImageWorld w;
    w.inputs.biosXmemOffset = 0x100;
    // The region starts at physical 0x10000 and the offset moves the capture to 0x10100. The 0x100
    // bytes of 0x77 below that are written to the image but must not appear in the captured xmem
    // code.
    w.CompileBios(0x40, MakeAddr24(2, 0xE000),
                  Record(0, 0, Counting(64)) + Record(2, 0xE000, std::vector<uint8_t>(0x100, 0x77)) +
                      Record(2, 0xE100, Counting(16, 0xA0)));
    EXPECT_EQ(w.writer.BiosRootImage(), Counting(64));
    EXPECT_EQ(w.writer.BiosXmemImage(), Counting(16, 0xA0));
    EXPECT_EQ(w.writer.BiosXmemBase(), 0x10100u);

    // A later BIOS run that fails leaves nothing behind.
    w.inputs.compilingBios = true;
    // The record announces two bytes and holds one. The failed run also drops the earlier good
    // capture, so a later program can't be given an outdated BIOS.
    w.Listing("00:0000[  2] -> 01 \r\n");
    EXPECT_EQ(w.Write("BIN"), 2);
    EXPECT_TRUE(w.writer.BiosRootImage().empty());
    EXPECT_TRUE(w.writer.BiosXmemImage().empty());
}

TEST(WriteRomOutputFiles, HexCopiesReadBackWithBinutils) {
    if (!image_fixture::HaveObjcopy()) GTEST_SKIP() << "binutils-z80 is not installed: HEX copies were not read back";
    ImageWorld w;
    // The first record runs from 0x7FF0 to 0x802F, across 0x8000, and the second lies above 64 KB,
    // where Intel HEX needs extended address records because a data record holds only 16 address
    // bits.
    w.Listing(Record(0, 0x7FF0, Counting(0x40)) + Record(0x32, 0xe100, Counting(16)));
    ASSERT_EQ(w.Write("BIN"), 0);
    EXPECT_EQ(w.CheckedImage("BIN").size(), 0x40110u);
}

}  // namespace
