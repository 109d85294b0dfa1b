/*
 * Checks the board macros by compiling an empty BIOS against a simulated board and reading back
 * the macros and board values. Each test sets up the board, environment or baud rates first,
 * because the macros are defined during the compile. Several tests compile twice with the same
 * harness to see which values are taken anew and which are kept. The flash table is also asked
 * directly, without a compile.
 */
#include "cc_board.h"

#include <gtest/gtest.h>

#include <string>

#include "compile_harness.h"

namespace {

// Every test gets a fresh fixture, so board values carry over only between compiles within one
// test.
class BoardMacroTest : public ::testing::Test {
protected:
    void SetUp() override { bios.bios = true; }
    void CompileBios() { harness.Compile("", bios); }
    std::string Macro(const char* name) { return harness.Macro(name).value_or("<none>"); }
    const BoardValues& Board() { return harness.Parser().board; }

    CompileHarness harness;
    CompileOptions bios;
};

// 0x1234 is not in the table and takes the default row: 1 * 128 bytes per sector. 0xBFB7 has 32
// sector units, 32 * 128 = 4096, and 16 flash units. The flash macro counts 4 KB steps, eight to a
// unit, hence "64" and "128".
TEST_F(BoardMacroTest, FlashIdentifierGivesSectorAndFlashSize) {
    struct Case {
        uint16_t flashId;
        uint16_t memoryMode;
        const char* sector;
        const char* flash;
        uint8_t flashKind;
    } cases[] = {
        {0x1234, 0, "128", "64", 0},
        {0xBFB7, 0, "4096", "128", 1},
        {0xBFB7, 1, "4096", "128", 0},  // in RAM the flag is clear whatever the flash
    };
    for (const Case& c : cases) {
        harness.board.info.flashId = c.flashId;
        harness.environment.SetMemoryMode(c.memoryMode);
        CompileBios();
        EXPECT_EQ(Macro("_SECTOR_SIZE_"), c.sector) << std::hex << c.flashId;
        EXPECT_EQ(Macro("_FLASH_SIZE_"), c.flash) << std::hex << c.flashId;
        EXPECT_EQ(Board().FlashKindFlag, c.flashKind) << std::hex << c.flashId;
    }
    // Holds for the last case, which was compiled with memory mode 1.
    EXPECT_EQ(Macro("_RAM_"), "1");
}

TEST_F(BoardMacroTest, IdBlockGivesItsSizeAndPointer) {
    IdBlock& block = harness.board.info.idBlock;
    // The size is the word at 122 plus the long at 116, low byte first: 0x20 + 0x1000 = 4128.
    block.bytes[122] = 0x20;
    block.bytes[116] = 0x00;
    block.bytes[117] = 0x10;
    block.bytes[19] = 0x40;
    harness.communication.SetLoaderBaudRates(2400, 57600, 115200);
    CompileBios();
    EXPECT_EQ(Macro("_ID_BLOCK_SIZE_"), "4128L");
    EXPECT_EQ(Macro("_ID_BLOCK_PTR_"), "258016L");
    EXPECT_EQ(Macro("_USE115KBAUD_"), "1");

    // With the block refused, size and pointer must fall back to zero although its bytes are
    // unchanged. Only the third baud rate differs from the first half, so that one decides the
    // 115200 macro.
    harness.board.idBlockAccepted = false;
    harness.communication.SetLoaderBaudRates(2400, 57600, 57600);
    CompileBios();
    EXPECT_EQ(Macro("_ID_BLOCK_SIZE_"), "0L");
    EXPECT_EQ(Macro("_ID_BLOCK_PTR_"), "0L");
    EXPECT_EQ(Macro("_USE115KBAUD_"), "0");
}

// The expected numbers follow from the description: 29491200 / 614400 = 48, 128 KB is 32 steps of
// 4 KB, 256 KB is 64, and 0x12345 cut to 16 bits is 9029.
TEST_F(BoardMacroTest, TargetlessBoardIsNotRead) {
    harness.environment.SetTargetlessBuild(true);
    harness.environment.SetTargetlessBoard(
        {.boardId = 0x12345, .crystalHz = 29491200, .ramKBytes = 128, .flashKBytes = 256});
    CompileBios();
    EXPECT_EQ(harness.board.reads, 0);
    EXPECT_EQ(Macro("_FREQ_DIV_19200_"), "48");
    EXPECT_EQ(Macro("_CRYSTAL_SPEED_"), "29491200");
    EXPECT_EQ(Macro("_RAM_SIZE_"), "32");
    EXPECT_EQ(Macro("_FLASH_SIZE_"), "64");
    EXPECT_EQ(Macro("_BOARD_TYPE_"), "9029");
    EXPECT_EQ(Macro("_FLASH_"), "1");
    for (const char* absent : {"_ID_BLOCK_SIZE_", "_ID_BLOCK_PTR_", "_SECTOR_SIZE_"})
        EXPECT_EQ(Macro(absent), "<none>") << absent;
}

TEST_F(BoardMacroTest, BiosCompiledFirstUsesTheLastBoardRead) {
    harness.board.info.productId = 0x1111;
    harness.board.info.flashId = 0xBFB7;
    CompileBios();
    ASSERT_EQ(harness.board.reads, 1);

    // The board now differs in both values, so a second read would show up in the macros as well
    // as in the read count.
    harness.board.info.productId = 0x2222;
    harness.board.info.flashId = 0x1234;
    harness.environment.SetCompileBiosFirst(true);
    CompileBios();
    EXPECT_EQ(harness.board.reads, 1);
    EXPECT_EQ(Macro("_BOARD_TYPE_"), std::to_string(0x1111));
    EXPECT_EQ(Macro("_SECTOR_SIZE_"), "4096");
}

TEST_F(BoardMacroTest, ProgramCompileDefinesOnlyTheWatchRestriction) {
    harness.board.info.productId = 0x1111;
    harness.project.RestrictWatchExpressions = 1;
    CompileOptions program;
    harness.Compile("", program);  // the fixture BIOS first, then the program
    // The one read belongs to the BIOS; compiling the program adds none.
    EXPECT_EQ(harness.board.reads, 1);
    EXPECT_EQ(Macro("_RESTRICT_WATCHCODE_"), "1");
}

TEST(FlashTableTest, UnknownIdentifierTakesTheDefaultRow) {
    const FlashKind unknown = LookupFlashKind(0x0000);
    EXPECT_EQ(unknown.sectorUnits, 1);
    EXPECT_EQ(unknown.flashUnits, 8);
    EXPECT_EQ(unknown.flashKindFlag, 0);
    // Found only if the search goes through all identifiers of a row and not just the usual pair.
    const FlashKind last = LookupFlashKind(0xBFD5);  // fourth identifier of its row
    EXPECT_EQ(last.sectorUnits, 32);
    EXPECT_EQ(last.flashUnits, 4);
}

}  // namespace
