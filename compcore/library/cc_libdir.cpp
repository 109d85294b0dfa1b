// Reading the library directory file and keeping both indexes in step with it.
#include <fstream>
#include <optional>
#include <vector>

#include "cc_lib.h"
#include "cc_libidx.h"
#include "cc_libscan.h"
#include "cc_file.h"
#include "xerr.h"

namespace {

constexpr const char kLibraryExtension[] = "lib";
constexpr const char kModuleIndexExtension[] = "MD1";
constexpr const char kDescriptionIndexExtension[] = "HX1";

// Locates the name as seen from the base directory, then from the program
// directory; the process's current directory is neither read nor changed.
// outPath receives the path on disk.
bool LocateFromBase(std::string& outPath, const std::string& name, const char* extension,
                    const std::string& baseDirectory, const std::string& programDirectory) {
    return LocateFile(outPath, baseDirectory, name, extension, kPathBesideReference) == 0 ||
           LocateFile(outPath, programDirectory, name, extension, kPathBesideReference) == 0;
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
    ModuleIndex = std::make_unique<MLibMaster>(links_);
    DescriptionIndex = std::make_unique<MLibMaster>(links_);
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
    links_.status.ShowCompileStatus(0, "%s", ResourceText(kMsgReadingLibraryDirectory).c_str());
    std::string baseDirectory = LibraryBaseDirectory.empty() ? vl::CurrentDirectory() : LibraryBaseDirectory;
    std::string directoryFile;
    std::ifstream file;
    if (LocateFromBase(directoryFile, links_.host.LibraryDirectoryFile(), "", baseDirectory, programDirectory))
        file.open(directoryFile);
    if (!file.is_open()) return 1;
    if (LibraryBaseDirectory.empty()) LibraryBaseDirectory = baseDirectory;
    try {
        bool rebuild = (links_.host.CompilingBios() && !links_.host.CompileBiosFirst()) ||
                       FileTimestampChanged(directoryFile.c_str(), DirectoryFileTime, links_);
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
        std::string path;
        if (LocateFromBase(path, *name, kLibraryExtension, LibraryBaseDirectory, programDirectory_))
            libraries.push_back(path);
        else
            links_.status.ShowCompileStatus(1, ResourceText(kMsgLibraryNotFound).c_str(), name->c_str());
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
        auto moduleEntry = std::make_unique<MLibEntry>(path, links_);
        auto descriptionEntry = std::make_unique<MLibEntry>(path, links_);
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
        if (!modules.IsOutOfDate(links_)) continue;
        descriptions.Unregister(*DescriptionIndex);
        modules.FreeModules(*ModuleIndex);
        descriptions.FreeModules(*DescriptionIndex);
        links_.status.ShowCompileStatus(0, ResourceText(kMsgLibraryChanged).c_str(), modules.path.Text());
        LoadLibraryIndexes(path, modules, descriptions);
    }
}

void LibraryIndexes::LoadLibraryIndexes(const std::string& path, MLibEntry& moduleEntry,
                                        MLibEntry& descriptionEntry) {
    links_.status.ShowCompileStatus(0, ResourceText(kMsgLoadingLibrary).c_str(), path.c_str());
    bool fromIndexFiles = ReadIndexFile(moduleEntry, kModuleIndexExtension, programDirectory_, links_) &&
                          ReadIndexFile(descriptionEntry, kDescriptionIndexExtension, programDirectory_, links_);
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
        ScanLibrary(path.c_str(), moduleEntry, descriptionEntry, links_);
    } catch (const xErr&) {
        moduleEntry.FreeModules(*ModuleIndex);
        descriptionEntry.FreeModules(*DescriptionIndex);
        moduleEntry.fileTime = descriptionEntry.fileTime = 0;
        throw;
    }
}
