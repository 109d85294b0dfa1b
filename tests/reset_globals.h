// The application globals back at their start-up state, so that each test
// starts from what a new process has.
#pragma once
#include "appglobals.h"

namespace vl {

inline void ResetGlobals() { Globals() = AppGlobals{}; }

}  // namespace vl
