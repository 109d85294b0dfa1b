// The pauses the simulated board needs: none for a reset, for modem lines
// that are fakes or for a note that stays on the screen, but the drain after
// the cold loader and the settling after the BIOS start are kept. The pilot
// BIOS that follows the cold loader reads the board's echo of its header
// within a few tens of milliseconds, so the board must have read the whole
// cold loader by then, on a loaded machine too.
#pragma once
#include "compile_commands.h"

inline constexpr vl::CompilePauses kSimulatedBoardPauses{
    .resetSettleMs = 0,
    .biosStartMs = vl::CompilePauses{}.biosStartMs,
    .biosNoteMs = 0,
    .coldLoad = {.resetPulseMs = 0, .modemSettleMs = 0, .startSettleMs = 0, .drainMs = ColdLoadPauses{}.drainMs}};
