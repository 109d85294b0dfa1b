// Reads every argument text a function call dialog holds: the dialog shows
// one at a time.
#pragma once
#include <string>
#include <vector>

#include "funcins_core.h"

class FunctionCallCoreProbe {
public:
    static const std::vector<std::string>& Arguments(const FunctionCallCore& core) { return core.arguments_; }
};
