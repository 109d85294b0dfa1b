// Reading the library directory file and keeping both indexes in step with it.
#include <cctype>
#include <fstream>
#include <optional>
#include <vector>

#include "cc_lib.h"
#include "cc_libidx.h"
#include "cc_libscan.h"
#include "diskpath.h"
#include "xerr.h"

namespace {

constexpr const char kLibraryExtension[] = "lib";
constexpr const char kModuleIndexExtension[] = "MD1";
constexpr const char kDescriptionIndexExtension[] = "HX1";

std::string WithSlash(std::string directory) {
    if (!directory.empty() && directory.back() != '/') directory += '/';
    return directory;
}

// The name as seen from the directory: absolute names stay as they are.
std::string ResolvedAgainst(const std::string& name, const std::string& directory) {
    std::string path = vl::WithForwardSlashes(name);
    if (!path.empty() && path[0] == '/') return path;
    return WithSlash(vl::WithForwardSlashes(directory)) + path;
}

std::string WithDefaultExtension(const std::string& name, const char* extension) {
    std::size_t nameStart = name.find_last_of("/\\");
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    if (name.find('.', nameStart) != std::string::npos) return name;
    return name + "." + extension;
}

// Looks for the name as seen from the base directory, then from the program
// directory; answers the first candidate that exists.
std::optional<std::string> LocateFrom(const std::string& name, const std::string& baseDirectory,
                                      const std::string& programDirectory) {
    if (vl::HasDriveLetter(name)) return std::nullopt;
    for (const std::string& directory : {baseDirectory, programDirectory}) {
        std::string candidate = ResolvedAgainst(name, directory);
        if (vl::FindOnDisk(candidate)) return candidate;
    }
    return std::nullopt;
}

// A directory line names a library unless it is a remark ('*') or empty; the
// name ends at a TAB, a ';' or the line end. Answers the upper-cased name.
std::optional<std::string> LibraryNameOfLine(std::string line) {
    line = UpperCased(line);
    if (line.empty() || line[0] == '*' || line[0] == '\n' || line[0] == '\r') return std::nullopt;
    std::size_t end = line.find_first_of("\t\n;\r");
    if (end != std::string::npos) line.erase(end);
    return line;
}

}  // namespace

void LibraryIndexes::CreateLibraryIndexes() {
    DestroyLibraryIndexes();
    ModuleIndex = std::make_unique<MLibMaster>(services_);
    DescriptionIndex = std::make_unique<MLibMaster>(services_);
}

void LibraryIndexes::DestroyLibraryIndexes() {
    ModuleIndex.reset();
    DescriptionIndex.reset();
}

void LibraryIndexes::ResetLibraryUseFlags() {
    if (ModuleIndex) ModuleIndex->ResetUseAll();
}

uint16_t LibraryIndexes::ReadLibraryDirectory(const std::string& programDirectory) {
    if (!ModuleIndex) CreateLibraryIndexes();
    programDirectory_ = programDirectory;
    services_.ShowCompileStatus(0, FormatResourceMessage(kMsgReadingLibraryDirectory).c_str());
    std::string baseDirectory = LibraryBaseDirectory.empty() ? vl::CurrentDirectory() : LibraryBaseDirectory;
    auto directoryFile = LocateFrom(services_.LibraryDirectoryFile(), baseDirectory, programDirectory);
    std::ifstream file;
    if (directoryFile) file.open(*vl::FindOnDisk(*directoryFile));
    if (!file.is_open()) return 1;
    if (LibraryBaseDirectory.empty()) LibraryBaseDirectory = baseDirectory;
    try {
        bool rebuild = (services_.CompilingBios() && !services_.CompileBiosFirst()) ||
                       FileTimestampChanged(directoryFile->c_str(), DirectoryFileTime, services_);
        std::vector<std::string> libraries = ReadDirectoryLines(file);
        file.close();
        ModuleIndex->UnregisterAll();
        if (rebuild || !EntriesMatch(libraries))
            RebuildEntries(libraries);
        else
            ReloadChangedLibraries(libraries);
    } catch (const xErr& failure) {
        throw xErr(failure);  // a plain xErr with the same number, place and tick
    }
    return 0;
}

std::vector<std::string> LibraryIndexes::ReadDirectoryLines(std::istream& file) {
    std::vector<std::string> libraries;
    std::string line;
    while (std::getline(file, line)) {
        auto name = LibraryNameOfLine(line);
        if (!name) continue;
        auto path = LocateFrom(WithDefaultExtension(*name, kLibraryExtension), LibraryBaseDirectory,
                               programDirectory_);
        if (!path) {
            services_.ShowCompileStatus(1, FormatResourceMessage(kMsgLibraryNotFound, name->c_str()).c_str());
            continue;
        }
        libraries.push_back(*path);
    }
    return libraries;
}

// The entries must pair with the libraries found, one by one and by full path.
bool LibraryIndexes::EntriesMatch(const std::vector<std::string>& libraries) const {
    if (ModuleIndex->libraries.Count() != libraries.size()) return false;
    std::size_t i = 0;
    bool match = true;
    ModuleIndex->libraries.ForEachElement([&](const MLibEntry* entry) {
        match = match && UpperCased(libraries[i++]) == entry->path.Text();
    });
    return match;
}

void LibraryIndexes::RebuildEntries(const std::vector<std::string>& libraries) {
    DescriptionIndex->UnregisterAll();
    ModuleIndex->FreeAll();
    DescriptionIndex->FreeAll();
    for (const std::string& path : libraries) {
        auto moduleEntry = std::make_unique<MLibEntry>(path, services_);
        auto descriptionEntry = std::make_unique<MLibEntry>(path, services_);
        ModuleIndex->libraries.Put(moduleEntry.get());
        MLibEntry& modules = *moduleEntry.release();
        DescriptionIndex->libraries.Put(descriptionEntry.get());
        MLibEntry& descriptions = *descriptionEntry.release();
        LoadLibraryIndexes(path, modules, descriptions);
    }
}

// The entries pair with the libraries found (EntriesMatch); only those whose
// file changed are loaded again, in place.
void LibraryIndexes::ReloadChangedLibraries(const std::vector<std::string>& libraries) {
    auto* moduleNode = ModuleIndex->libraries.Head();
    auto* descriptionNode = DescriptionIndex->libraries.Head();
    for (const std::string& path : libraries) {
        MLibEntry& modules = *moduleNode->element;
        MLibEntry& descriptions = *descriptionNode->element;
        moduleNode = moduleNode->next;
        descriptionNode = descriptionNode->next;
        if (!modules.IsOutOfDate(services_)) continue;
        descriptions.Unregister(*DescriptionIndex);
        modules.FreeModules(*ModuleIndex);
        descriptions.FreeModules(*DescriptionIndex);
        services_.ShowCompileStatus(0, FormatResourceMessage(kMsgLibraryChanged, modules.path.Text()).c_str());
        LoadLibraryIndexes(path, modules, descriptions);
    }
}

void LibraryIndexes::LoadLibraryIndexes(const std::string& path, MLibEntry& moduleEntry,
                                        MLibEntry& descriptionEntry) {
    services_.ShowCompileStatus(0, FormatResourceMessage(kMsgLoadingLibrary, path.c_str()).c_str());
    bool fromIndexFiles = ReadIndexFile(moduleEntry, kModuleIndexExtension, programDirectory_, services_) &&
                          ReadIndexFile(descriptionEntry, kDescriptionIndexExtension, programDirectory_, services_);
    if (!fromIndexFiles) {
        moduleEntry.FreeModules(*ModuleIndex);
        descriptionEntry.FreeModules(*DescriptionIndex);
        ScanIntoEntries(path, moduleEntry, descriptionEntry);
        WriteIndexFile(moduleEntry, kModuleIndexExtension);
        WriteIndexFile(descriptionEntry, kDescriptionIndexExtension);
    }
    descriptionEntry.Register(*DescriptionIndex, true);
}

// A scan that fails leaves both entries empty and out of date, so that the
// next read of the directory scans the library again instead of keeping a
// partial module list.
void LibraryIndexes::ScanIntoEntries(const std::string& path, MLibEntry& moduleEntry, MLibEntry& descriptionEntry) {
    try {
        ScanLibrary(path.c_str(), moduleEntry, descriptionEntry, services_);
    } catch (const xErr&) {
        moduleEntry.FreeModules(*ModuleIndex);
        descriptionEntry.FreeModules(*DescriptionIndex);
        moduleEntry.fileTime = descriptionEntry.fileTime = 0;
        throw;
    }
}
