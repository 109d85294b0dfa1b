// Reads what the compiler keeps of its latest compile for itself: the input
// it was given (its main file, the editor of the request).
#pragma once
#include "cc_compiler.h"

class CompilerProbe {
public:
    static const CompileInput& Input(const Compiler& compiler) { return compiler.input_; }
};
