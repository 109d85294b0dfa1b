// Reads a line buffer back as plain strings for test expectations; a line
// that cannot be locked shows as "<locked>".
#pragma once
#include <string>
#include <vector>

#include "bufline.h"

inline std::vector<std::string> BufferLines(cBufLine& buffer) {
    std::vector<std::string> lines;
    for (int i = 0; i < buffer.LinesUsed(); ++i) {
        const char* text = buffer.LockLine(i);
        lines.push_back(text ? text : "<locked>");
        buffer.UnlockLine(i, false);
    }
    return lines;
}
