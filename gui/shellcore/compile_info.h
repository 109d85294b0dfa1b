// The texts of the compile information dialog: the memory use and speed of
// the last compile, one text per control id. The dialog only shows them.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "cc_addr24.h"
#include "cc_mmuview.h"

namespace vl {

struct CompileInfoSource {
    CompilerMmuView mmu;
    // The window of the last compile (turns extended-memory addresses into physical ones).
    Addr24Window window;
    uint16_t stackOrigin = 0xD000;  // STACKORG
    uint32_t boardType = 0;         // the value of "_BOARD_TYPE_"
};

// Control id → text.
std::map<int, std::string> CompileInfoTexts(const CompileInfoSource& source);

}  // namespace vl
