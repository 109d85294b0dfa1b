// The pauses of a load with the simulated board behind the link: the reset
// pulse and the modem status's settling act on modem lines it does not have,
// and the note on the BIOS load stays on a screen nobody reads, so those are
// none. The pauses that give the board time to take what was sent before the
// next step reads its answer stay as they are.
#pragma once
#include "compile_commands.h"

inline constexpr vl::CompilePauses kSimulatedBoardPauses = [] {
    vl::CompilePauses pauses;
    pauses.biosNoteMs = 0;
    pauses.coldLoad.resetPulseMs = 0;
    pauses.coldLoad.modemSettleMs = 0;
    return pauses;
}();
