// Reaches the window of the environment's progress box while it is shown
// (null when none), for tests that read its text or press its Cancel.
#pragma once
#include "progress_box.h"

class ProgressBoxProbe {
public:
    static cDlgMsg* Box(const cDialogControl& control) { return control.box_; }
};
