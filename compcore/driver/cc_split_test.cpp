// The flat image cut at the regions marked splitbin, each piece with its HEX
// copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cc_romimage.h"
#include "cc_status.h"
#include "emit_fixture.h"
#include "image_fixture.h"
#include "msgbox.h"
#include "temp_folder.h"
#include "recording_message_boxes.h"

namespace {

using image_fixture::Bytes;
using image_fixture::ExpectHexReadsBackAs;
using image_fixture::Record;

// A temporary folder with a RomImageWriter working in it. The writer stands last because members
// are made in the order they are declared and it takes the ones above it. A test may still change
// inputs afterwards, as the padding cases do, before it makes the image.
struct SplitWorld {
    SplitWorld() { context.includeBios = false; }

    std::string Source() const { return folder.Path() + "prog.c"; }
    // A flat image made by the writer from a listing of bytes [from, to):
    // each byte is its physical address's low byte plus its 4 KB number.
    void MakeImage(uint32_t from, uint32_t to) {
        // Each record holds at most 0x100 bytes, below the listing's limit of 512, and the last
        // one is cut to fit. The address goes in under page 0, so `to` may not exceed 0x10000.
        std::string listing;
        for (uint32_t at = from; at < to; at += 0x100) {
            std::vector<uint8_t> bytes(std::min<uint32_t>(0x100, to - at));
            for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = ByteAt(at + static_cast<uint32_t>(i));
            listing += Record(0, at, bytes);
        }
        folder.AddFile("prog.rom", listing);
        uint16_t lowKb = 0;
        vl::PendingFileSet files;
        // A failing ASSERT leaves only this method; the test that called it runs on without a good
        // image.
        ASSERT_EQ(writer.WriteRomOutputFiles(Source(), true, false, "ROM", "HEX", "bin", nullptr, lowKb, files), 0);
        ASSERT_TRUE(files.Commit());
    }
    // Cuts the image the writer made last; the pieces are put in place when
    // every one was begun.
    int Split(const std::vector<SplitRegion>& regions, int splitCount) {
        vl::PendingFileSet files;
        const int result = writer.WriteSplitImages(Source(), writer.LastImage(), regions, splitCount, files);
        if (result == 1) EXPECT_TRUE(files.Commit());
        return result;
    }
    // Adding the 4 KB number makes equal offsets in neighbouring pages differ: 0x0000 gives 0x00,
    // 0x1000 gives 0x01 and 0x2000 gives 0x02. A piece cut a whole page off would therefore not
    // compare equal.
    static uint8_t ByteAt(uint32_t physical) { return static_cast<uint8_t>(physical + (physical >> 12)); }
    std::vector<uint8_t> Piece(int k) const { return Bytes(folder.Path() + "prog" + std::to_string(k) + ".bin"); }
    bool Exists(const std::string& name) const { return std::filesystem::exists(folder.Path() + name); }

    TempFolder folder;
    RomOutputValues context;
    ImageOutputValues inputs;
    FlashBlockMap flash;
    vl::RecordingMessageBoxes boxes;
    CompileStatus status{boxes};
    RomImageWriter writer{{.context = context, .inputs = inputs, .flashBlocks = flash, .status = status}};
};

// The bytes of physical [from, from + count).
std::vector<uint8_t> Expected(uint32_t from, uint32_t count) {
    std::vector<uint8_t> bytes(count);
    for (uint32_t i = 0; i < count; ++i) bytes[i] = SplitWorld::ByteAt(from + i);
    return bytes;
}

// Three regions of 0x1000 bytes at 0, 0x1000 and 0x2000, each following the
// one before and marked splitbin. A region that grows downward starts at
// its highest byte.
std::vector<SplitRegion> ThreeRegions(bool upward) {
    std::vector<SplitRegion> regions;
    for (int i = 0; i < 3; ++i) {
        // For i = 1 this is 0x1000 upward and 0x1FFF downward; both cover 0x1000 to 0x1FFF, so
        // both directions must give the same cuts.
        const uint16_t start = static_cast<uint16_t>(i * 0x1000 + (upward ? 0 : 0xFFF));
        regions.push_back({MakeAddr24(0, start), 0x1000, upward, i < 2 ? i + 1 : -1, i > 0});
    }
    return regions;
}

TEST(WriteSplitImages, PiecesEndWhereAMarkedRegionFollows) {
    struct Case {
        bool upward, zeroPad;
        uint32_t lowest;
        std::vector<uint32_t> sizes;
    };
    // The image stops at 0x2100, so the third piece has 0x100 bytes rather than a whole region.
    // Without zero padding the image begins at 0x800, and the first piece is 0x1000 - 0x800 =
    // 0x800 bytes long.
    const Case cases[] = {
        {true, true, 0, {0x1000, 0x1000, 0x100}},
        {false, true, 0, {0x1000, 0x1000, 0x100}},
        {true, false, 0x800, {0x800, 0x1000, 0x100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.upward ? "upward" : "downward") + (c.zeroPad ? "" : ", not zero padded"));
        SplitWorld w;
        w.inputs.zeroPadBinFile = c.zeroPad;
        w.MakeImage(c.lowest, 0x2100);
        EXPECT_EQ(w.Split(ThreeRegions(c.upward), 2), 1);
        uint32_t at = c.lowest;
        for (int k = 0; k < 3; ++k) {
            const std::vector<uint8_t> piece = w.Piece(k);
            EXPECT_EQ(piece, Expected(at, c.sizes[k])) << "piece " << k;
            ExpectHexReadsBackAs(w.folder.Path() + "prog" + std::to_string(k) + ".hex", piece);
            at += c.sizes[k];
        }
        EXPECT_FALSE(w.Exists("prog3.bin"));
    }
}

TEST(WriteSplitImages, AFollowerBelowItsRegionStartsAnOverlappingPiece) {
    SplitWorld w;
    w.MakeImage(0, 0x3000);
    // Sorted by lowest byte, region 1 is searched first and has no follower; region 0 then ends
    // piece 0 at 0x2FFF. Its follower sends the position back to 0, and with no region left to
    // search, piece 1 takes the whole image again.
    const std::vector<SplitRegion> regions = {
        {MakeAddr24(0, 0x2000), 0x1000, true, 1, false},
        {MakeAddr24(0, 0x0000), 0x1000, true, -1, true},
    };
    EXPECT_EQ(w.Split(regions, 1), 1);
    EXPECT_EQ(w.Piece(0), Expected(0, 0x3000));
    EXPECT_EQ(w.Piece(1), Expected(0, 0x3000));
}

TEST(WriteSplitImages, NothingToSplitOrNoImage) {
    SplitWorld w;
    // The empty image is checked before splitCount, so this gives 0. With an image, a splitCount
    // of 0 gives 1 before a file is begun.
    EXPECT_EQ(w.Split(ThreeRegions(true), 2), 0);
    w.MakeImage(0, 0x2100);
    EXPECT_EQ(w.Split({}, 0), 1);
    EXPECT_FALSE(w.Exists("prog0.bin"));
}

TEST(WriteSplitImages, APieceThatCannotBeBegunNamesItself) {
    SplitWorld w;
    w.MakeImage(0, 0x2100);
    // A folder in the place of the second HEX file lets piece 0 and prog1.bin begin and makes the
    // next Begin fail. The writer is called directly because Split keeps its file set to itself,
    // and the failure is read from that set.
    std::filesystem::create_directory(w.folder.Path() + "prog1.hex");
    vl::PendingFileSet files;
    EXPECT_EQ(w.writer.WriteSplitImages(w.Source(), w.writer.LastImage(), ThreeRegions(true), 2, files), 0);
    EXPECT_EQ(files.FailedPath(), w.folder.Path() + "prog1.hex");
    EXPECT_EQ(files.Failure(), "is a folder");
}

TEST(SplitRegionsOf, TheRegionsWithTheirDirectionFollowerAndMark) {
    fake::EmitWorld world;
    OriginRegions& regions = world.emission.Regions();
    OriginDirective& code = regions.DeclareRegion("code", kKindRootCode, MakeAddr24(0, 0x1000), 0x800,
                                                  *world.emission.slots.RootCodeCache);
    OriginDirective& data = regions.DeclareRegion("data", kKindRootVariables, MakeAddr24(0, 0x3FFF), 0x800,
                                                  *world.emission.slots.RootVarCache);
    code.followOn = &data;
    data.splitbin = 1;
    const std::vector<SplitRegion> split = SplitRegionsOf(regions);
    ASSERT_EQ(split.size(), 2u);
    EXPECT_TRUE(split[0].upward);
    EXPECT_EQ(split[0].follower, 1);
    EXPECT_FALSE(split[0].splitbin);
    EXPECT_EQ(split[0].HighByte(), 0x17FFu);
    EXPECT_FALSE(split[1].upward);
    EXPECT_EQ(split[1].follower, -1);
    EXPECT_TRUE(split[1].splitbin);
    // Downward from 0x3FFF, the lowest byte is 0x3FFF - 0x800 + 1 = 0x3800, where a new piece
    // would begin.
    EXPECT_EQ(split[1].LowByte(), 0x3800u);
}

}  // namespace
