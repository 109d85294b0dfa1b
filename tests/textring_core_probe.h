// Reads how much memory an output pane's ring took: a state a test checks
// that the pane keeps for itself.
#pragma once
#include <cstddef>

#include "textring_core.h"

class TextRingCoreProbe {
public:
    static std::size_t RingBytes(const cTextRingCore& ring) { return ring.ring_.size(); }
};
