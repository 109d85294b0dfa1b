// Process-wide values the environment sets up at start and every part reads:
// the debug-information switch, the program directory, the stage of the
// current target operation. One instance, reset in one place.
#pragma once
#include <string>
#include <vector>

namespace vl {

struct CommandLine {
    bool debugInformation = false;  // "/debug" as the first argument
    std::string versionSuffix;      // the argument after "-c"
    std::string fileToOpen;
};

// Reads the environment's command line: "/debug" first (compared without case
// over its six characters), then "-c" and the suffix as two arguments, then a
// file to open.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

struct AppGlobals {
    bool debugInformation = false;
    // Directory of the running program, with a trailing '/'.
    std::string programDirectory;
    // The current directory at start-up, with a trailing '/'.
    std::string currentDirectory;
    // The program's folder among the user's configuration files, with a
    // trailing '/' (see ConfigurationDirectory); it may not exist yet.
    std::string configurationDirectory;
    // Stage of the target operation under way (selects the prefix of link errors).
    int targetOperationStage = 0;
};

AppGlobals& Globals();
// Back to the start-up state (tests; the shell at exit).
void ResetGlobals();

// The directory of the running executable with a trailing '/'; the
// environment variable VLW_PROGRAM_DIR names another one (for tests).
std::string FindProgramDirectory();

// The folder of the program's own files in the user's configuration
// directory: $XDG_CONFIG_HOME/vlwd/, else ~/.config/vlwd/, with a trailing '/'.
std::string ConfigurationDirectory();
// The user's data folder for what the environment writes when the program
// directory cannot be written: $XDG_DATA_HOME/vlwd/, else
// ~/.local/share/vlwd/ (with a trailing '/'; it may not exist yet).
std::string DataDirectory();

// Fills the three directories of the globals from the running process.
void RecordStartupDirectories(AppGlobals& globals);

}  // namespace vl
