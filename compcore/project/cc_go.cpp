/*
 * Chooses which directory's settings file the session uses, loads it into the settings record and
 * later saves it back. ReadSettingsFile comes first: it fixes CompilerConfigPath, on which
 * SaveCompilerConfig depends. The option getters and setters copy to and from the record that the
 * caller passed in by reference, so a change is visible at once to whoever reads that record, but
 * reaches the disk only with a save.
 */
#include "cc_go.h"

#include "diskpath.h"
#include "fileaccess.h"
#include "message_ids.h"
#include "resources.h"

// The settings file of a directory as it is on disk, or the name as given.
static std::string ConfigFileIn(const std::string& directory) {
    // The names are simply joined, so the directory must bring its trailing '/'.
    std::string wanted = directory + kCompilerConfigName;
    return vl::FindOnDisk(wanted).value_or(wanted);
}

ConfigFileChoice ChooseCompilerConfigPath(const ConfigDirectories& directories) {
    ConfigFileChoice choice;
    // Paths are compared as found on disk, so one file reached through two equal directories is
    // reported once.
    const auto refused = [&choice](const std::string& path) {
        for (const ConfigFileChoice::Refused& file : choice.refused)
            if (file.path == path) return true;
        return false;
    };
    for (const std::string* directory :
         {&directories.program, &directories.current, &directories.configuration}) {
        if (directory->empty()) continue;
        std::string candidate = ConfigFileIn(*directory);
        if (refused(candidate)) continue;  // the same folder named twice
        const vl::FileState state = vl::CheckRegularFile(candidate, kCompilerConfigBound);
        if (state == vl::FileState::NotRegular || state == vl::FileState::TooLarge) {
            choice.refused.push_back({candidate, state});
            continue;
        }
        // A file that is missing or read-only is not refused; the search just goes on, and the
        // program directory's file may still be chosen below.
        if (state == vl::FileState::Read && vl::HasReadWriteAccess(candidate)) {
            choice.path = candidate;
            return choice;
        }
    }
    std::string programFile = ConfigFileIn(directories.program);
    const bool programUsable = !refused(programFile);
    if (directories.configuration.empty() || (programUsable && vl::CanCreateIn(directories.program))) {
        choice.path = programFile;
        return choice;
    }
    choice.path = ConfigFileIn(directories.configuration);
    // This is the installed case: the program folder's file supplies the values until a save has
    // created the user's own. From then on the loop above finds that one first. A refused program
    // file is never read this way.
    if (programUsable && !vl::FindOnDisk(choice.path) && vl::FindOnDisk(programFile)) choice.readPath = programFile;
    return choice;
}

void CompilerEntry::ReadSettingsFile(const ConfigDirectories& directories, vl::MessageBoxes& boxes) {
    ConfigFileChoice choice = ChooseCompilerConfigPath(directories);
    // Set before the read and whatever its outcome, so a save has a target even when no file
    // exists yet.
    CompilerConfigPath = choice.path;
    for (const ConfigFileChoice::Refused& file : choice.refused) {
        const std::string problem = vl::FileStateText(file.state, kCompilerConfigBound);
        boxes.Show({nullptr, FormatNumbered(kMsgCompilerSettingsNotRead, file.path.c_str(), problem.c_str()),
                    GetResourceString(kMsgWarningCaption), vl::BoxKind::Warning, vl::BoxButtons::Ok});
    }
    ReadCompilerConfig(settings_, choice.readPath.empty() ? choice.path : choice.readPath);
}

bool CompilerEntry::SaveCompilerConfig() {
    // Before the file was chosen (a session ended during the start) there
    // is nothing read that could be saved.
    if (CompilerConfigPath.empty()) return true;
    std::size_t slash = CompilerConfigPath.find_last_of('/');
    // Directories are made only when the file does not exist yet. The result is not looked at
    // here, since a folder that could not be made shows up as a failed write.
    if (slash != std::string::npos && !vl::FindOnDisk(CompilerConfigPath))
        vl::MakeDirectories(CompilerConfigPath.substr(0, slash + 1));
    return WriteCompilerConfig(settings_, CompilerConfigPath);
}

CompilerOptions CompilerEntry::GetCompilerOptions() const {
    const CompilerSettings& s = settings_;
    // The values are matched by position and are all int16_t, so a swapped pair would compile
    // unnoticed. In the type checks tcptr comes before tcdmtn, the reverse of their order in
    // CompilerSettings.
    return {s.warn, s.index, s.ptr, s.stack, s.size, s.lit, s.mac, s.sym, s.cchexf,
            {s.tcprot, s.tcptr, s.tcdmtn}, s.romc};
}

void CompilerEntry::SetCompilerOptions(const CompilerOptions& options) {
    CompilerSettings& s = settings_;
    s.warn = options.warn;
    s.index = options.index;
    s.ptr = options.ptr;
    s.stack = options.stack;
    s.size = options.size;
    s.lit = options.lit;
    s.mac = options.mac;
    s.sym = options.sym;
    s.cchexf = options.cchexf;
    s.tcprot = options.typeChecks.tcprot;
    s.tcptr = options.typeChecks.tcptr;
    s.tcdmtn = options.typeChecks.tcdmtn;
    // Passing the result of GetCompilerOptions straight back therefore clears a romc read from the
    // file, and the next save writes 0.
    s.romc = 0;
}

StackHeapSizes CompilerEntry::GetStackHeapSizes() const {
    return {settings_.ustk, settings_.astk, settings_.heap, settings_.free};
}

void CompilerEntry::SetStackHeapSizes(const StackHeapSizes& sizes) {
    settings_.ustk = sizes.ustk;
    settings_.astk = sizes.astk;
    settings_.heap = sizes.heap;
    settings_.free = sizes.free;
}

LogicalAreaSizes CompilerEntry::GetLogicalAreaSizes() const {
    // logrs comes first here too, although the record declares logxs before it.
    return {settings_.logrs, settings_.logxs};
}

void CompilerEntry::SetLogicalAreaSizes(const LogicalAreaSizes& sizes) {
    settings_.logrs = sizes.logrs;
    settings_.logxs = sizes.logxs;
}
