// Reads what run control keeps for itself between a stop and the windows'
// refill: how many bytes of the board's stop context it holds.
#pragma once
#include <cstddef>

#include "run_control.h"

class RunControlProbe {
public:
    static size_t StopContextCount(const RunControl& run) { return run.stopContextCount_; }
};
