// A dialog help that opens nothing, for dialogs tested without help pages.
#pragma once
#include "dialog_opt.h"

namespace vl {

inline DialogHelp& NoDialogHelp() {
    struct NoHelp final : DialogHelp {
        void ShowHelp(QWidget*, uint32_t) override {}
    };
    static NoHelp help;
    return help;
}

}  // namespace vl
