// Reading the library directory file and keeping both indexes in step with it.
#include <fstream>
#include <optional>
#include <vector>

#include "cc_lib.h"
#include "cc_libidx.h"
#include "cc_libpath.h"
#include "cc_libscan.h"
#include "cc_file.h"
#include "resources.h"
#include "xerr.h"

namespace {

constexpr const char kLibraryExtension[] = "lib";
constexpr const char kModuleIndexExtension[] = "MD1";
constexpr const char kDescriptionIndexExtension[] = "HX1";

// The name completed beside the reference directory, when that names a
// regular file; the path on disk in outPath.
bool LocateBeside(std::string& outPath, const std::string& name, const char* extension,
                  const std::string& referenceDirectory, DiskNameCache& names) {
    std::string path = name;
    if (!CompletePath(path, referenceDirectory, extension, kPathBesideReference)) return false;
    auto found = names.Find(path);
    if (!found || !IsRegularFile(*found)) return false;
    outPath = *found;
    return true;
}

// Locates the name as seen from the base directory, then from the program
// directory; the process's current directory is neither read nor changed.
// Only a regular file counts: a line naming a folder names no library.
bool LocateFromBase(std::string& outPath, const std::string& name, const char* extension,
                    const std::string& baseDirectory, const std::string& programDirectory, DiskNameCache& names) {
    return LocateBeside(outPath, name, extension, baseDirectory, names) ||
           LocateBeside(outPath, name, extension, programDirectory, names);
}

// A directory line names a library unless it is a remark ('*') or empty; the
// name ends at a TAB, a ';' or the line end.
struct DirectoryLine {
    std::string name;       // upper-cased, as looked for
    std::string asWritten;  // the same characters as the line has them
};

// The name for a not-found report: as written, or the whole line (without
// its line end) when the name is empty, so that the report never names nothing.
std::string ShownName(const DirectoryLine& named, std::string line) {
    if (!named.asWritten.empty()) return named.asWritten;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

std::optional<DirectoryLine> LibraryNameOfLine(std::string line) {
    if (line.empty() || line[0] == '*' || line[0] == '\n' || line[0] == '\r') return std::nullopt;
    std::size_t end = line.find_first_of("\t\n;\r");
    if (end != std::string::npos) line.erase(end);
    return DirectoryLine{UpperCased(line), line};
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
    DiskNameCache names;
    if (LocateFromBase(directoryFile, links_.host.LibraryDirectoryFile(), "", baseDirectory, programDirectory, names))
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

// Each folder on the way to a library is listed at most once per read.
std::vector<std::string> LibraryIndexes::ReadDirectoryLines(std::istream& file) {
    std::vector<std::string> libraries;
    DiskNameCache names;
    std::string line;
    while (std::getline(file, line)) {
        auto named = LibraryNameOfLine(line);
        if (!named) continue;
        std::string path;
        if (!named->name.empty() &&
            LocateFromBase(path, named->name, kLibraryExtension, LibraryBaseDirectory, programDirectory_, names))
            libraries.push_back(path);
        else
            links_.status.ShowCompileStatus(
                1, "%s", FormatNumbered(kMsgLibraryNotFound, ShownName(*named, line).c_str()).c_str());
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
        links_.status.ShowCompileStatus(0, "%s", FormatNumbered(kMsgLibraryChanged, modules.path.Text()).c_str());
        LoadLibraryIndexes(path, modules, descriptions);
    }
}

void LibraryIndexes::LoadLibraryIndexes(const std::string& path, MLibEntry& moduleEntry,
                                        MLibEntry& descriptionEntry) {
    links_.status.ShowCompileStatus(0, "%s", FormatNumbered(kMsgLoadingLibrary, path.c_str()).c_str());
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
