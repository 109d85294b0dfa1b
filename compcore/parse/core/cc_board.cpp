/*
 * Collects what is known of the board into the parser's board values and passes them on as a
 * record for the predefined macros. The values come from the targetless description, from reading
 * the board, or from an earlier read whose values are still in the parse state. On the last two
 * paths the flash identifier is then looked up in a table for sector and flash size.
 * DefineBoardMacros runs these steps in order, and the helpers communicate only through the board
 * values.
 */
#include "cc_board.h"

#include <initializer_list>

namespace {

constexpr int32_t kCrystalUnit = 614400;  // Hz per step of the crystal divisor
constexpr int kSectorUnitBytes = 128;

struct FlashRow {
    std::initializer_list<uint16_t> ids;
    FlashKind kind;
};

const FlashRow kFlashRows[] = {
    {{0x016D, 0x01ED}, {1, 4, 1}},
    {{0x0434, 0x04B0}, {1, 8, 1}},
    {{0x1F07, 0x1F08}, {1, 8, 1}},
    {{0x1F25, 0x1F26}, {1, 2, 0}},
    {{0x1F35, 0x1FD5}, {1, 4, 0}},
    {{0x1FA4, 0x1FC4}, {2, 16, 0}},
    {{0x1FBA, 0x1FDA}, {2, 8, 0}},
    {{0x4001, 0x40A1}, {4, 4, 1}},
    {{0x4002, 0x40A2}, {4, 8, 1}},
    {{0x4003, 0x40A3}, {8, 16, 1}},
    {{0x4060}, {2, 4, 1}},
    {{0x4063, 0x4073}, {4, 16, 1}},
    {{0x4082}, {2, 8, 1}},
    {{0xAD34, 0xADB0}, {1, 8, 1}},
    {{0xBF07, 0xBF08}, {1, 4, 0}},
    {{0xBF10, 0xBF12}, {1, 8, 0}},
    {{0xBF13, 0xBF14}, {1, 16, 1}},
    {{0xBF20, 0xBF21}, {1, 2, 1}},
    {{0xBF22, 0xBF23}, {1, 4, 1}},
    {{0xBF24, 0xBF25}, {1, 8, 1}},
    {{0xBF3D, 0xBF5D}, {1, 2, 0}},
    {{0xBFB4, 0xBFD4, 0xBFB5, 0xBFD5}, {32, 4, 1}},
    {{0xBFB6, 0xBFD6}, {32, 8, 1}},
    {{0xBFB7, 0xBFD7}, {32, 16, 1}},
    {{0xDA45}, {1, 8, 0}},
    {{0xDA46}, {2, 16, 0}},
    {{0xDAC1}, {1, 4, 0}},
};
constexpr FlashKind kDefaultFlash = {1, 8, 0};

}  // namespace

// The first row holding the identifier wins. An unknown one gets the default of one 128-byte
// sector unit and eight 32 KB units, that is 256 KB of flash.
FlashKind LookupFlashKind(uint16_t flashId) {
    for (const FlashRow& row : kFlashRows)
        for (uint16_t id : row.ids)
            if (id == flashId) return row.kind;
    return kDefaultFlash;
}

void BoardMacros::DefineBoardMacros() {
    sources_.ApplyProjectDefines();
    BoardValues& b = state_.board;
    BoardMacroRecord record;
    const EnvironmentState& environment = environment_.State();
    if (environment.TargetlessBuildActive) {
        TakeTargetlessBoard();
    } else {
        // A BIOS compiled first by the command takes the values of the last board read.
        if (!environment.CompileBiosFirst) ReadBoard();
        // Needs the flashId that ReadBoard stores. It also runs when the read is skipped, which
        // sets FlashKindFlag afresh from the kept identifier before memory mode 1 may clear it
        // below.
        TakeFlashKind();
        // Only this branch fills in the identification block and sector size; a targetless build
        // has neither.
        record.fromBoard = true;
        record.idBlockSize = b.idBlockSize;
        record.idBlockPointer = b.idBlockPointer;
        record.sectorSize = b.sectorUnits * kSectorUnitBytes;
    }
    if (environment.MemoryMode == 1) b.FlashKindFlag = 0;
    record.productId = b.productId;
    record.ramUnits = static_cast<int8_t>(b.ramUnits);
    record.flashUnits = static_cast<int8_t>(b.flashUnits);
    record.crystalDivisor = b.crystalDivisor;
    record.memoryMode = environment.MemoryMode;
    record.use115kBaud = environment_.LoaderRates().Bios == 115200;
    ::DefineBoardMacros(macros_, record);
}

// Scales the description to the units a board reports, with divisions rounding down: 128 KB of RAM
// gives 4 units and a 29491200 Hz crystal gives divisor 48. A board identifier keeps its low 16
// bits, so 0x12345 becomes 0x2345.
void BoardMacros::TakeTargetlessBoard() {
    const EnvironmentState::TargetlessBoard& t = environment_.State().targetless;
    BoardValues& b = state_.board;
    b.productId = static_cast<uint16_t>(t.boardId);
    b.ramUnits = static_cast<uint8_t>(t.ramKBytes / 32);
    b.flashUnits = static_cast<uint8_t>(t.flashKBytes / 32);
    b.crystalDivisor = static_cast<uint8_t>(t.crystalHz / kCrystalUnit);
}

void BoardMacros::ReadBoard() {
    const BoardIdentity info = board_.ReadBoardInfo();
    BoardValues& b = state_.board;
    b.productId = info.productId;
    b.ramUnits = info.ramUnits;
    b.flashId = info.flashId;
    b.crystalDivisor = info.crystalDivisor;
    // The block's fields are used only once the block is accepted; otherwise zeros replace
    // whatever an earlier board left.
    if (board_.CheckIdBlock(info.idBlock)) {
        b.idBlockSize = static_cast<int32_t>(info.idBlock.Word(122) + info.idBlock.Long(116));
        // The block ends at a multiple of 4096 and the pointer is its start: with a word of 64 and
        // a size of 4128, 64 * 4096 - 4128 = 258016.
        b.idBlockPointer = static_cast<int32_t>(info.idBlock.Word(19)) * 4096 - b.idBlockSize;
    } else {
        b.idBlockSize = 0;
        b.idBlockPointer = 0;
    }
}

void BoardMacros::TakeFlashKind() {
    BoardValues& b = state_.board;
    const FlashKind kind = LookupFlashKind(b.flashId);
    b.sectorUnits = kind.sectorUnits;
    b.flashUnits = kind.flashUnits;
    b.FlashKindFlag = kind.flashKindFlag;
}
