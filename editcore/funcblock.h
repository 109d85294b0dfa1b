// Reading one function description block out of its library file, plain or
// enciphered as the file itself says. The block runs from the entry's
// bodyStart up to the line that closes the comment, which is left out.
#pragma once
#include <string>
#include <vector>

struct MModEntry;

struct DescriptionBlock {
    std::vector<std::string> lines;  // for the description pane, without line ends
    std::string text;                // for the reader: the lines, each ended by LF
};

// Raises xFileOpen 5023 with the library's path when there is no entry or
// its library cannot be opened.
DescriptionBlock ReadDescriptionBlock(const MModEntry* entry, const std::string& libraryKey);
