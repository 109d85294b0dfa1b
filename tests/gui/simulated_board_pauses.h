// The pauses of a load with the simulated board behind the link: the note on
// the BIOS load stays on a screen nobody reads, so it is none. The simulated
// board notices a reset within milliseconds, so the reset pulse and the settle
// after a reset are short; they are not none, because over a pseudo-terminal
// the board must still see the old line hang up (eight copies of these cases
// at once held with these values). The other pauses stay as a real board has
// them: the board takes the loader's bytes before the pilot BIOS reads its echo.
#pragma once
#include "compile_commands.h"

inline constexpr vl::CompilePauses kSimulatedBoardPauses = [] {
    vl::CompilePauses pauses;
    pauses.biosNoteMs = 0;
    pauses.resetSettleMs = 100;
    pauses.coldLoad.resetPulseMs = 100;
    return pauses;
}();
