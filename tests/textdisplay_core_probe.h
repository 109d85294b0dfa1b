// Reads the geometry, caret and mouse state and the coloured ranges of a text
// window's core: states a test checks that the window keeps for itself.
#pragma once
#include <cstdint>

#include "textdisplay_core.h"

class TextDisplayCoreProbe {
public:
    // The packed position one past the last visible line and column.
    static int32_t VisibleLimit(const cTextDisplayCore& core) { return core.limit_; }
    static int OriginY(const cTextDisplayCore& core) { return core.originY_; }
    static bool NarrowCaret(const cTextDisplayCore& core) { return core.narrowCaret_; }
    static bool GreyCaret(const cTextDisplayCore& core) { return core.greyCaret_; }
    static bool MouseSelecting(const cTextDisplayCore& core) { return core.mouseSelecting_; }
    static bool ButtonDown(const cTextDisplayCore& core) { return core.buttonDown_; }
    // The coloured ranges; null when none was ever set.
    static const cRangeTree* Highlights(const cTextDisplayCore& core) { return core.ranges_.get(); }
};
