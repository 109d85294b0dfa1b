// Reads the call a function dialog builds while the user steps through the
// parameters: the arguments it keeps, an empty one among them.
#pragma once
#include <string>
#include <vector>

#include "funcins_core_probe.h"
#include "function_help.h"

class FunctionDialogProbe {
public:
    static const std::vector<std::string>& Arguments(const cDlgFuncIns& dialog) {
        return FunctionCallCoreProbe::Arguments(*dialog.core_);
    }
};
