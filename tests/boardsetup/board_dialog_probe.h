// Reaches the generated forms of the board dialog and of the TTI viewer, so
// that a test can press their buttons and read their fields as a user would.
// The test includes the forms' generated headers (ui_tc_dialog.h,
// ui_tti_form.h) itself: the build generates them for the sources it sees.
#pragma once
#include "tc_dialog.h"
#include "tti_form.h"

namespace vl::boardsetup {

class TTCDialogProbe {
public:
    static Ui::TTCDialog& Form(TTCDialog& dialog) { return *dialog.ui_; }
};

class TTTIFormProbe {
public:
    static Ui::TTTIForm& Form(TTTIForm& viewer) { return *viewer.ui_; }
};

}  // namespace vl::boardsetup
