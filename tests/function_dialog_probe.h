// Reads the call a function dialog builds while the user steps through the
// parameters: the arguments it keeps, an empty one among them.
#pragma once
#include <string>
#include <vector>

#include "function_help.h"

class FunctionDialogProbe {
public:
    static const std::vector<std::string>& Arguments(const cDlgFuncIns& dialog) { return dialog.core_->Arguments(); }
};
