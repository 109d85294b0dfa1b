// Reaches the call compiler inside an expression compiler, for tests that
// compile an argument list on its own where a whole call would hide what the
// list left behind.
#pragma once
#include "cc_expr.h"

class ExpressionCompilerProbe {
public:
    static FunctionCallCompiler& Calls(ExpressionCompiler& compiler) { return compiler.calls_; }
};
