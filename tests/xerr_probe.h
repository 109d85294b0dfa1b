// Reads where an exception was raised and the file it names, as the
// exception keeps them: the box shows the place only with debug
// information on, and the file name only inside its message.
#pragma once
#include <cstdint>
#include <string>

#include "xerr.h"

class XErrProbe {
public:
    static const char* SourceFile(const xErr& error) { return error.sourceFile_; }
    static int32_t Line(const xErr& error) { return error.line_; }
    static const std::string& FileName(const xFileOpen& error) { return error.fileName_; }
};
