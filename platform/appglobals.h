// Process-wide values the environment sets up at start and every part reads:
// the debug-information switch, the program directory, the stage of the
// current target operation. One instance, reset in one place.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vl {

// What the environment is doing with the board; every link error begins
// with the words of the stage it was raised in.
enum class TargetStage : int {
    None = 0,            // nothing under way
    BiosLoad = 1,        // preparing a BIOS load, sending the cold loader
    PilotBios = 2,       // sending the pilot BIOS
    BiosCompile = 3,     // compiling the BIOS for a download
    Download = 4,        // the compile driver sends the image to the board
    ProgramCompile = 5,  // compiling the program for a download
    Polling = 6,         // the program runs and the board is polled
    Stopped = 7,         // the program stopped, or runs without polling
};

// The stages in force, each held by a TargetStageScope. The stage of an
// operation (a load, a compile, a download) wins over the program's run state
// (polling, stopped): an operation started in debug mode shows as itself.
// Among those of a kind the latest holds; with none in force the stage is None.
class TargetStages {
public:
    TargetStage Current() const;

private:
    friend class TargetStageScope;
    struct Entry {
        uint64_t ticket;
        TargetStage stage;
    };
    std::vector<Entry> entries_;
};

// Puts a stage in force for as long as it lives; when it ends, the stage that
// was in force before shows again (also when scopes end in another order than
// they began, as the run state's does).
class TargetStageScope {
public:
    explicit TargetStageScope(TargetStage stage);
    ~TargetStageScope();
    TargetStageScope(const TargetStageScope&) = delete;
    TargetStageScope& operator=(const TargetStageScope&) = delete;

private:
    uint64_t ticket_;
};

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
    // The stage of the target operation under way (selects the prefix of
    // link errors); changed only through TargetStageScope.
    TargetStages targetStages;
};

AppGlobals& Globals();
// The stage of the globals' target operation.
TargetStage CurrentTargetStage();

// The directory of the running executable with a trailing '/'; the
// environment variable VLW_PROGRAM_DIR names another one (an install whose
// files lie elsewhere).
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
