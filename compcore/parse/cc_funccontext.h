// The state of the function being compiled, one record for the compilation.
// The declaration compiler reads and writes the fields it shares with the
// function-definition compiler: the scope the tag tables read, the parameter
// list's marks, and the byte totals of the locals.
#pragma once
#include <cstdint>

#include "cc_scan.h"  // kNameBufferSize

struct FunctionContext {
    // "GLOBAL" outside every function.
    char name[kNameBufferSize] = "GLOBAL";
    // 0 outside functions, 1 while a definition is compiled (tags go local).
    int16_t scopeLevel = 0;
    bool variadic = false;          // the parameter list ended with "..."
    bool readingLocals = false;     // the local declarations of a body are read
    bool unnamedParameter = false;  // a prototype parameter had no name
    int16_t localBytes = 0;         // bytes of the automatic locals so far
    int16_t registerBytes = 0;      // bytes of the register variables so far
    bool memoryLines = false;       // the body comes from a watch text's in-memory lines
    uint16_t declarationLine = 0;   // the line a function declarator was read on
};
