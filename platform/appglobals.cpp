/*
 * Gathers what the environment learns at start-up and keeps the stage of the target operation.
 * RecordStartupDirectories stores the directories in the globals it is given, while
 * ParseCommandLine just returns its result for the caller to use. Each TargetStageScope adds an
 * entry to the one instance behind Globals() and removes it when it ends, and CurrentTargetStage
 * picks the stage from those entries.
 */
#include "appglobals.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "diskpath.h"

namespace vl {

// The list starts after the program's name. "/debug", "-c", "x", "a.c" gives the suffix "x" and
// the file "a.c"; further arguments are ignored.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    std::size_t next = 0;
    if (next < arguments.size() && strncasecmp(arguments[next].c_str(), "/debug", 6) == 0) {
        line.debugInformation = true;
        ++next;
    }
    // Only "-c" followed by another argument names a suffix; "-cX" or a
    // lone "-c" is the file argument.
    if (next + 1 < arguments.size() && arguments[next] == "-c") {
        line.versionSuffix = arguments[next + 1];
        next += 2;
    }
    if (next < arguments.size()) line.fileToOpen = arguments[next];
    return line;
}

AppGlobals& Globals() {
    static AppGlobals globals;
    return globals;
}

namespace {

bool IsRunState(TargetStage stage) { return stage == TargetStage::Polling || stage == TargetStage::Stopped; }

}  // namespace

TargetStage TargetStages::Current() const {
    TargetStage runState = TargetStage::None;
    // From the newest entry back: Download followed by Polling gives Download, while Polling
    // followed by Stopped gives Stopped.
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
        if (!IsRunState(entry->stage)) return entry->stage;
        if (runState == TargetStage::None) runState = entry->stage;
    }
    return runState;
}

// Tickets are never reused, not even across a reset of the globals.
TargetStageScope::TargetStageScope(TargetStage stage) {
    static uint64_t nextTicket = 1;
    ticket_ = nextTicket++;
    Globals().targetStages.entries_.push_back({ticket_, stage});
}

// Globals reset while the scope lived took its entry already.
TargetStageScope::~TargetStageScope() {
    std::vector<TargetStages::Entry>& entries = Globals().targetStages.entries_;
    std::erase_if(entries, [this](const TargetStages::Entry& entry) { return entry.ticket == ticket_; });
}

TargetStage CurrentTargetStage() { return Globals().targetStages.Current(); }

// An empty path would become "/", so the callers pass only paths that have text.
static std::string WithTrailingSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

std::string FindProgramDirectory() {
    if (const char* overridden = std::getenv("VLW_PROGRAM_DIR"); overridden && *overridden)
        return WithTrailingSlash(overridden);
    char path[PATH_MAX];
    // readlink adds no terminating null, so the string is built from the returned length.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "./";
    std::string executable(path, static_cast<std::size_t>(length));
    auto slash = executable.find_last_of('/');
    return slash == std::string::npos ? "./" : executable.substr(0, slash + 1);
}

// A variable set to nothing counts as unset. With only HOME=/home/u the result is
// /home/u/.config/vlwd/.
std::string ConfigurationDirectory() {
    std::string base;
    if (const char* configured = std::getenv("XDG_CONFIG_HOME"); configured && *configured)
        base = configured;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = WithTrailingSlash(home) + ".config";
    else
        base = ".config";
    return WithTrailingSlash(base) + "vlwd/";
}

std::string DataDirectory() {
    std::string base;
    if (const char* configured = std::getenv("XDG_DATA_HOME"); configured && *configured)
        base = configured;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = WithTrailingSlash(home) + ".local/share";
    else
        base = ".local/share";
    return WithTrailingSlash(base) + "vlwd/";
}

// Call before anything changes the current directory, as it is read once here.
void RecordStartupDirectories(AppGlobals& globals) {
    globals.programDirectory = FindProgramDirectory();
    globals.currentDirectory = CurrentDirectory();
    globals.configurationDirectory = ConfigurationDirectory();
}

}  // namespace vl
