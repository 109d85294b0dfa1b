// The characters of one row of the standard-output terminal, as the window
// draws them cell by cell.
#pragma once
#include <string>

#include "stdio_terminal.h"

inline std::string TerminalRow(const vl::StdioTerminal& terminal, int row) {
    std::string text;
    if (row < 0 || row >= terminal.Rows()) return text;
    for (int column = 0; column < terminal.Columns(); ++column) text += terminal.At(row, column).character;
    return text;
}
