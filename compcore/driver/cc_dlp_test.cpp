// The download package made from the image writer's BIN and segments.
#include "cc_dlp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <span>
#include <filesystem>
#include <string>
#include <vector>

#include "cc_dlseg.h"
#include "cc_romimage.h"
#include "cc_status.h"
#include "image_fixture.h"
#include "msgbox.h"
#include "resources.h"
#include "temp_folder.h"
#include "recording_message_boxes.h"

namespace {

using image_fixture::Bytes;
using image_fixture::Counting;
using image_fixture::Record;
using image_fixture::Slice;

// One compile's surroundings in a temporary folder: MakeImage runs the image writer on a listing
// and fills segments, then Write makes the package from that result. MakeImage must come first for
// a package with contents. Tests change the public members between construction and these calls.
struct PackageWorld {
    PackageWorld() {
        context.includeBios = false;
        // Page 14 puts the window at logical 0xE000, which the expected physical addresses in the
        // header test rely on.
        window.SetWindowPage(14);
    }

    std::string Source() const { return folder.Path() + "prog.c"; }
    int MakeImage(const std::string& listing) {
        folder.AddFile("prog.rom", listing);
        uint16_t lowKb = 0;
        vl::PendingFileSet files;
        const int result =
            writer.WriteRomOutputFiles(Source(), true, false, "ROM", "HEX", "BIN", &segments, lowKb, files);
        // The images take their place only on success; a nonzero result leaves the set
        // uncommitted.
        if (result == 0) EXPECT_TRUE(files.Commit());
        return result;
    }
    // The package made from the writer's image (or from none) and put in place when complete.
    bool Write(const DLSegList& list, bool fromImage = true) {
        // Both arms are spelled as spans because the conditional needs one common type. The span
        // points into the writer's own image, so the writer must not run again before the package
        // is made.
        const std::span<const uint8_t> image = fromImage ? std::span<const uint8_t>(writer.LastImage())
                                                         : std::span<const uint8_t>();
        vl::PendingFileSet files;
        // The inputs are built inside the call on purpose: sourcePath is a view of the temporary
        // string from Source(), which lives only until this full expression ends.
        const bool made = WriteDownloadPackage(
            {Source(), list, image, writer.ImageBase(), view, rootCodeStart, window, compilingBios}, files, status);
        if (made) EXPECT_TRUE(files.Commit());
        return made;
    }
    bool Write() { return Write(segments); }
    std::vector<uint8_t> Package() const { return Bytes(folder.Path() + "prog.DLP"); }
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
    // Members are initialised in declaration order, so boxes must stand before status, and all
    // that writer is given must stand before writer.
    CompileStatus status{boxes};
    RomImageWriter writer{{.context = context, .inputs = inputs, .flashBlocks = flash, .status = status}};
    DLSegList segments;
    // Starts all zero, so tests that leave it alone expect zero addresses in the header.
    std::array<uint8_t, kMmuViewSize> view{};
    uint16_t rootCodeStart = 0;
    Addr24Window window;
    bool compilingBios = false;
};

// The 300 bytes come as two records, 256 at 0x1000 and 44 at 0x1100. They touch, so the writer is
// expected to collect them as one segment.
std::string ThreeHundredAt1000() {
    const std::vector<uint8_t> bytes = Counting(300);
    return Record(0, 0x1000, {bytes.begin(), bytes.begin() + 256}) +
           Record(0, 0x1100, {bytes.begin() + 256, bytes.end()});
}

TEST(WriteDownloadPackage, OneSegmentWithItsCrcs) {
    // Padding may change where the image begins, but the package must come out the same, because
    // segment offsets are measured from the image base.
    for (bool zeroPad : {true, false}) {
        SCOPED_TRACE(zeroPad ? "zero padded" : "not zero padded");
        PackageWorld w;
        w.inputs.zeroPadBinFile = zeroPad;
        ASSERT_EQ(w.MakeImage(ThreeHundredAt1000()), 0);
        ASSERT_TRUE(w.Write());
        const std::vector<uint8_t> package = w.Package();
        // 128 for the header, 16 for the record, 300 bytes of data and 2 for their CRC.
        ASSERT_EQ(package.size(), 446u);
        std::vector<uint8_t> header(128, 0);
        header[32] = 1;
        // The header CRC is 0x87F1, low byte first, over 126 bytes of which only the segment count
        // is not zero.
        header[126] = 0xF1;
        header[127] = 0x87;
        EXPECT_EQ(Slice(package, 0, 128), header);
        // Start 0x1000, length 0x12C, then eight bytes that stay zero.
        EXPECT_EQ(Slice(package, 128, 16),
                  (std::vector<uint8_t>{0x00, 0x10, 0, 0, 0x2C, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(Slice(package, 144, 300), Counting(300));
        EXPECT_EQ(Slice(package, 444, 2), (std::vector<uint8_t>{0x76, 0xC1}));
        EXPECT_TRUE(w.boxes.shown.empty());
    }
}

TEST(WriteDownloadPackage, AnEmptyProgramGivesAZeroHeader) {
    PackageWorld w;
    w.compilingBios = true;
    ASSERT_EQ(w.MakeImage(""), 0);
    ASSERT_TRUE(w.Write());
    // With no segments the file is the header alone, and a CRC started from 0 stays 0 over zero
    // bytes.
    EXPECT_EQ(w.Package(), std::vector<uint8_t>(128, 0));
    EXPECT_TRUE(w.boxes.shown.empty());
}

uint32_t Get32(const std::vector<uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

TEST(WriteDownloadPackage, TheHeaderTakesTheMemoryViewAsPhysicalAddresses) {
    PackageWorld w;
    ASSERT_EQ(w.MakeImage(ThreeHundredAt1000()), 0);
    // Writes little-endian into the view, in the width the header code reads: four bytes for
    // addresses, two for the stack start.
    auto put = [&](std::size_t at, uint32_t value, int width) {
        for (int i = 0; i < width; ++i) w.view[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    put(0, MakeAddr24(1, 0), 4);           // root code start: page 1
    put(4, MakeAddr24(0, 0x3456), 4);      // root code end, below the window
    // Inside the window the page is added to the logical address: 0x32000 + 0xE000 gives 0x40000.
    // The addresses below follow the same sum, so 0x71 with 0xE010 gives 0x7F010.
    put(8, MakeAddr24(0x32, 0xE000), 4);   // xmem code start
    put(12, MakeAddr24(0x32, 0xE123), 4);  // xmem code end
    put(24, MakeAddr24(0x70, 0xE000), 4);  // xdata start
    put(28, MakeAddr24(0x71, 0xE010), 4);  // xdata end
    put(36, 0xC000, 2);                    // stack start
    w.rootCodeStart = 0x0200;
    ASSERT_TRUE(w.Write());
    const std::vector<uint8_t> package = w.Package();
    ASSERT_GE(package.size(), 128u);
    // Entry i is the header word at offset 4 * i; the sixth, at offset 20, is never filled and
    // stays zero.
    const std::vector<uint32_t> fields = {0x1200, 0x3456, 0x40000, 0x40123, 0xC000, 0, 0x7E000, 0x7F010};
    for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(Get32(package, 4 * i), fields[i]) << "offset " << 4 * i;
}

TEST(WriteDownloadPackage, AnIncompletePackageIsNotWritten) {
    struct Case {
        const char* name;
        int box;
    };
    for (const Case& c : {Case{"past the end", kMsgPackageReadFailed}, Case{"below the image", kMsgPackageSeekFailed},
                          Case{"no image", kMsgPackageReadFailed}}) {
        SCOPED_TRACE(c.name);
        PackageWorld w;
        // The case below the image needs an image base above 0x800.
        w.inputs.zeroPadBinFile = false;
        ASSERT_EQ(w.MakeImage(ThreeHundredAt1000()), 0);
        w.folder.AddFile("prog.DLP", "old package");
        // The good segment goes first, so in the two cases with an image the failure comes after a
        // header and a whole segment have been written.
        DLSegList list;
        for (const DLSegment& s : w.segments) list.Add(s);
        if (std::string(c.name) == "past the end") list.Add({0x2000, 0x10});
        if (std::string(c.name) == "below the image") list.Add({0x800, 0x10});
        // Without an image the first segment already fails, since its 300 bytes run past an empty
        // span.
        EXPECT_FALSE(w.Write(list, std::string(c.name) != "no image"));
        // The staged file was never committed, so the earlier package must still be there.
        EXPECT_EQ(ReadWholeFile(w.folder.Path() + "prog.DLP"), "old package");
        ASSERT_EQ(w.BoxTexts().size(), 1u);
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // text begins with the message number.
        EXPECT_EQ(w.BoxTexts()[0].rfind(std::to_string(c.box) + ":", 0), 0u) << w.BoxTexts()[0];
    }
}

TEST(WriteDownloadPackage, AFolderThatTakesNoFileGives2074) {
    PackageWorld w;
    ASSERT_EQ(w.MakeImage(ThreeHundredAt1000()), 0);
    // Locked only after MakeImage, which has to write its own files into the folder.
    chmod(w.folder.Path().c_str(), 0555);
    EXPECT_FALSE(w.Write());
    // Restored before the assertions, because a failing ASSERT returns at once and would leave the
    // folder locked.
    chmod(w.folder.Path().c_str(), 0755);
    ASSERT_EQ(w.BoxTexts().size(), 1u);
    EXPECT_EQ(w.BoxTexts()[0].rfind("2074:", 0), 0u);
}

}  // namespace
