// The standard-output window's options, kept in the settings ("Velmora
// Stdio Window") and read by the window when it is made.
#pragma once
#include <cstdint>
#include <string>

namespace vl {

struct StdioWindowOptions {
    bool ansiEscapes = true;
    bool dosColors = false;
    bool ansiArrows = false;
    bool dosArrows = false;
    char cursor = 0;  // drawn in the cell under the cursor; 0 draws none
    bool inputFromFile = false;
    int32_t maxRows = 10000;
    int32_t maxCols = 80;
    std::string inputPath = "VL.IN";
    bool halfDuplex = false;
};

}  // namespace vl
