// The pauses of a load with the simulated board behind the link: the note on
// the BIOS load stays on a screen nobody reads, so it is none. The board's
// own pauses stay as a real board has them: over a pseudo-terminal the
// simulated board needs the time to see the old line hang up and to take
// the loader's bytes before the pilot BIOS reads its echo.
#pragma once
#include "compile_commands.h"

inline constexpr vl::CompilePauses kSimulatedBoardPauses = [] {
    vl::CompilePauses pauses;
    pauses.biosNoteMs = 0;
    return pauses;
}();
