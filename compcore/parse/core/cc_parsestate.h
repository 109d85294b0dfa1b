// The parser's state: every value the parser keeps between calls, in one
// object that the compile driver owns and resets in one place. A test makes a
// fresh one. Values that outlive a compilation (the class stacks, the board
// values, the default attributes) stay until the process ends; SetUpTables
// puts the per-compilation tables back to their start.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "cc_costatestate.h"
#include "cc_vocab.h"

// Memory classes of functions and "#asm" blocks.
enum : uint16_t {
    kMemoryRoot = 0,
    kMemoryXmem = 2,
    kMemoryAnymem = 4,
    kNoClassKeyword = 128,  // no class keyword stands at the cursor
};

// Storage classes of local variables.
enum : uint16_t {
    kStorageAuto = 2,
    kStorageStatic = 3,
};

// One level of loop or switch: the two jump targets that break and continue read.
struct JumpTargetPair {
    uint16_t breakTarget = 0;
    uint16_t continueTarget = 0;
};

// The break or continue jumps that wait for the end of their loop or switch:
// the fixups of their address fields, patched and dropped when it ends.
struct PendingJumpStack {
    static constexpr int kEntries = 256;
    std::array<JumpFixup, kEntries> entries{};
    int top = 0;
};

// One case label of a switch: its value and the code address of its case.
struct CaseEntry {
    int16_t value = 0;
    uint32_t address = 0;
};

// What the last board read (or the targetless configuration) said; kept from
// one compilation to the next.
struct BoardValues {
    uint16_t productId = 0;
    uint8_t ramUnits = 0;        // 32 KB units
    uint16_t flashId = 0;        // manufacturer byte, then device byte
    uint8_t crystalDivisor = 0;  // crystal frequency / 614400
    uint8_t flashUnits = 0;      // 32 KB units
    uint8_t sectorUnits = 1;     // 128-byte units
    int32_t idBlockSize = 0;
    int32_t idBlockPointer = 0;
    uint8_t FlashKindFlag = 1;
};

struct ParseState {
    static constexpr int kUniqueLabelSize = 33;
    static constexpr int kJumpTargetLevels = 19;
    static constexpr int kClassStackSize = 20;
    static constexpr uint32_t kDefaultAnymemLimit = 0x2000;
    static constexpr int kCaseEntries = 4096;
    // The default address outside any switch; inside one, 0 until its default label.
    static constexpr uint32_t kNoSwitch = 0xFFFF;

    // Puts the per-compilation tables back to their start: both class stacks
    // at their bottom entry, the anymem limit, the unique-label counter, the
    // jump-target stack, the case table (zeroed, no switch open), the
    // statement marks and the function-block table.
    void SetUpTables();

    // ---- compiler labels ----
    uint32_t UniqueLabelCounter = 0;
    char UniqueLabelBuffer[kUniqueLabelSize] = {};

    // ---- loops and switches ----
    std::array<JumpTargetPair, kJumpTargetLevels> JumpTargets{};
    int JumpTargetCount = 0;
    PendingJumpStack BreakJumpStack;
    PendingJumpStack ContinueJumpStack;
    // The cases of the open switches, each switch's after its enclosing
    // one's: the current switch owns the last SwitchCaseCount entries below
    // CaseFreePosition.
    std::vector<CaseEntry> CaseTable = std::vector<CaseEntry>(kCaseEntries);
    int CaseFreePosition = 0;
    uint16_t SwitchCaseCount = 0;
    uint32_t SwitchDefaultAddress = kNoSwitch;

    // ---- statement marks ----
    uint16_t LastMarkLine = 0;  // 0: no statement marked yet
    uint16_t LastMarkColumn = 0;
    uint32_t LastMarkAddress = 0;
    uint32_t LastDebugRestartAddress = 0;

    // ---- memory and storage classes ----
    std::array<uint16_t, kClassStackSize> MemoryClassStack{};
    int16_t MemoryClassTop = 0;
    std::array<uint16_t, kClassStackSize> StorageClassStack{};
    int16_t StorageClassTop = 0;
    // The default storage class of locals that "#class" set: auto or static.
    uint16_t CurrentStorageClass() const { return StorageClassStack[static_cast<std::size_t>(StorageClassTop)]; }
    // Kept whole: a limit of 0x10000 must not wrap to 0.
    uint32_t AnymemLimit = kDefaultAnymemLimit;
    uint16_t CurrentMemoryClass = kMemoryAnymem;

    // ---- attributes ----
    DeclarationAttributes DefaultAttributes;   // what the directives set
    DeclarationAttributes DeclaredAttributes;  // the declaration being parsed
    DeclarationAttributes FunctionAttributes;  // the function or block being generated

    // Not 0 while a watch expression is compiled.
    int16_t WatchModeWord = 0;
    // Set by "#useix"/"#nouseix" and by "#funcnum".
    int16_t NoIxWord = 0;
    int16_t FunctionCounter = 0;

    // ---- the top level ----
    bool InterleaveLibraries = true;
    bool CommonAreaOpen = false;
    uint32_t CommonReturnAddress = 0;
    uint32_t CommonEndAddress = 0;
    BoardValues board;

    // ---- costatements and cofunction bodies ----
    CostateState costate;
};
