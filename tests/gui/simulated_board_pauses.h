// The simulated board takes its bytes in order as they come: it needs no
// pause for a reset, a bootstrap or a BIOS start, and the tests need no note
// that stays on the screen for a while.
#pragma once
#include "compile_commands.h"

inline constexpr vl::CompilePauses kSimulatedBoardPauses{
    .resetSettleMs = 0, .biosStartMs = 0, .biosNoteMs = 0, .coldLoad = {0, 0, 0, 0}};
