// The state of the function being compiled, one record for the compilation.
// The declaration compiler reads and writes the fields it shares with the
// function-definition compiler: the scope the tag tables read, the parameter
// list's marks, and the byte totals of the locals. Definitions cannot nest:
// only the name and the scope level are saved around one.
#pragma once
#include <cstdint>

#include "cc_scan.h"  // kNameBufferSize

struct FunctionContext {
    // "GLOBAL" outside every function.
    char name[kNameBufferSize] = "GLOBAL";
    // 0 outside functions, 1 while a definition is compiled (tags go local).
    int16_t scopeLevel = 0;
    // The function number is the parser state's FunctionCounter, which the
    // "#functnum" directive sets too.
    int32_t returnType = 0;      // of the value returned
    uint32_t returnChain = 0;    // the declarator's chain without its function level
    bool variadic = false;          // the parameter list ended with "..."
    bool readingLocals = false;     // the local declarations of a body are read
    bool unnamedParameter = false;  // a prototype parameter had no name
    int16_t localBytes = 0;         // bytes of the automatic locals so far
    int16_t registerBytes = 0;      // bytes of the register variables so far
    int16_t stackParamBytes = 0;    // parameters passed on the stack, each at least 2 bytes
    int16_t argumentEnd = 0;        // frame offset just past the last stack parameter
    uint16_t registerBlockTop = 0;  // just past the first register variable (root data grows down)
    int16_t frameBase = 0;          // localBytes + registerBytes
    bool ixFrameWanted = false;     // the prolog sets up an IX frame
    bool inBody = false;            // the body or a segment in front of it is compiled
    uint32_t epilogAddress = 0;     // where the function's first epilog starts
    bool epilogDone = false;        // that epilog exists: later returns jump to it
    bool memoryLines = false;       // the body comes from a watch text's in-memory lines
    // Cofunction sections.
    uint32_t everytimeAddress = 0;
    uint32_t abandonAddress = 0;
    bool inEverytime = false;
    bool segmentMode = false;  // a segment in front of the body: no automatic variables
    uint16_t declarationLine = 0;  // the line a function declarator was read on
};

// The watch mode word: no watch expression, the first phase (the enclosing
// function's frame rebuilt from its source), the second (the watch text
// compiled into the watch code region).
enum : int16_t {
    kWatchModeOff = 0,
    kWatchModeFrame = 1,
    kWatchModeText = 2,
};
