#include "cc_go.h"

#include "diskpath.h"
#include "fileaccess.h"

// The settings file of a directory as it is on disk, or the name as given.
static std::string ConfigFileIn(const std::string& directory) {
    std::string wanted = directory + kCompilerConfigName;
    return vl::FindOnDisk(wanted).value_or(wanted);
}

ConfigFileChoice ChooseCompilerConfigPath(const ConfigDirectories& directories) {
    for (const std::string* directory :
         {&directories.program, &directories.current, &directories.configuration}) {
        if (directory->empty()) continue;
        std::string candidate = ConfigFileIn(*directory);
        if (vl::HasReadWriteAccess(candidate)) return {candidate, ""};
    }
    std::string programFile = ConfigFileIn(directories.program);
    if (directories.configuration.empty() || vl::CanCreateIn(directories.program))
        return {programFile, ""};
    std::string userFile = ConfigFileIn(directories.configuration);
    if (!vl::FindOnDisk(userFile) && vl::FindOnDisk(programFile)) return {userFile, programFile};
    return {userFile, ""};
}

void CompilerEntry::ReadSettingsFile(const ConfigDirectories& directories) {
    ConfigFileChoice choice = ChooseCompilerConfigPath(directories);
    CompilerConfigPath = choice.path;
    ReadCompilerConfig(settings_, choice.readPath.empty() ? choice.path : choice.readPath);
}

bool CompilerEntry::SaveCompilerConfig() {
    std::size_t slash = CompilerConfigPath.find_last_of('/');
    if (slash != std::string::npos && !vl::FindOnDisk(CompilerConfigPath))
        vl::MakeDirectories(CompilerConfigPath.substr(0, slash + 1));
    return WriteCompilerConfig(settings_, CompilerConfigPath);
}

CompilerOptions CompilerEntry::GetCompilerOptions() const {
    const CompilerSettings& s = settings_;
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
    return {settings_.logrs, settings_.logxs};
}

void CompilerEntry::SetLogicalAreaSizes(const LogicalAreaSizes& sizes) {
    settings_.logrs = sizes.logrs;
    settings_.logxs = sizes.logxs;
}
