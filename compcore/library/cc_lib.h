// The library indexes. There is no linker: a source library is C text split
// into modules, and a module is compiled only when the program needs one of
// the names it declares. The library directory file names the libraries; each
// library gets two entries (its modules, its function descriptions), and two
// indexes lead from a name to them:
//   ModuleIndex      - names declared by module headers, for the libraries
//                      a #use brought into the current compile;
//   DescriptionIndex - every function with a description, keyed together with
//                      its library, across the whole directory (for help).
#pragma once
#include <cstdint>
#include <memory>
#include <istream>
#include <string>
#include <vector>

#include "cc_er.h"
#include "cc_file.h"
#include "cc_status.h"
#include "charclass.h"
#include "message_ids.h"
#include "modname.h"
#include "mvhash.h"
#include "mvlist.h"
#include "mvstring.h"

class MLibMaster;
struct MLibEntry;

// What the library indexes need from modules that have no home of their own yet.
class LibraryHost {
public:
    virtual ~LibraryHost() = default;
    // True when an editor window shows the file and its text is modified.
    virtual bool EditorTextModified(const char* path) = 0;
    // The compile driver's flags: the BIOS is being compiled; the project's
    // BIOS is compiled before the program.
    virtual bool CompilingBios() = 0;
    virtual bool CompileBiosFirst() = 0;
    // The library directory file the environment keeps.
    virtual std::string LibraryDirectoryFile() = 0;
    // The compiler's fatal error at a 1-based line and a column: lists it in
    // the diagnostics' current file and ends the compilation (xCCErrOvflo).
    virtual void ReportFatalErrorAt(int line, int column, const char* text) = 0;
};

// The collaborators of the library indexes.
struct LibraryLinks {
    CompileStatus& status;
    Diagnostics& diagnostics;
    LibraryHost& host;
    CharClassMasks classes;  // the line reader's character classes
    // The key that deciphers encrypted libraries (the "Library Key" setting).
    std::string libraryKey = FrontEndSettings{}.LibraryKey;
};

// One module of a library, or one function description.
struct MModEntry {
    static constexpr uint8_t kLinked = 0x02;  // body scheduled in this compilation

    explicit MModEntry(MLibEntry* owner);
    ~MModEntry();
    MModEntry(const MModEntry&) = delete;
    MModEntry& operator=(const MModEntry&) = delete;

    // Puts every name into the index under (name, library); a name already
    // there is reported (message 527) and replaced.
    void Register(MLibMaster& index, MLibEntry* owner, bool byLibrary);
    // Removes every name, keyed with the module's own library.
    void Unregister(MLibMaster& index);
    // Unregister, then frees the names.
    void Clear(MLibMaster& index);

    // The raw module record of the index files, in this order.
    int32_t headerStart = 0;
    int32_t headerEnd = 0;
    int16_t headerLine = 0;
    int32_t bodyStart = 0;
    int32_t bodyEnd = 0;
    int16_t bodyLine = 0;

    uint8_t flags = kLinked;
    MLibEntry* library;
    Ta1FIFO<MVString> names;
};

// A file's modification time in nanoseconds and its size; {0, -1} when the
// file cannot be examined.
struct LibraryFileStamp {
    int64_t nanoseconds = 0;
    int64_t size = -1;
    bool operator==(const LibraryFileStamp&) const = default;
};
LibraryFileStamp ReadLibraryFileStamp(const std::string& path);

// One library file within one index.
struct MLibEntry {
    static constexpr uint8_t kRegistered = 0x01;  // its names are in the index
    static constexpr uint8_t kUsed = 0x02;        // named by #use in this compilation

    // Interns the upper-cased path and takes the file's time (0 when the file
    // cannot be examined). fullPath is the library as found on disk.
    MLibEntry(const std::string& fullPath, LibraryLinks& links);
    ~MLibEntry();
    MLibEntry(const MLibEntry&) = delete;
    MLibEntry& operator=(const MLibEntry&) = delete;

    bool IsOutOfDate(LibraryLinks& links);
    void Register(MLibMaster& index, bool byLibrary);
    void Unregister(MLibMaster& index);
    void FreeModules(MLibMaster& index);
    // Unregisters the names and clears every mark of the library and its modules.
    void ResetUse(MLibMaster& index);

    MVString path;  // upper-cased: the name in messages, comparisons and index records
    // The file as found on disk, kept so: the library and its index files are
    // read and written through it and never looked up again by the upper-cased name.
    std::string diskPath;
    int32_t fileTime = 0;
    // The file's time to the nanosecond and its size as last seen: fileTime
    // alone misses a change within the same second.
    LibraryFileStamp stamp;
    uint8_t flags = 0;
    Ta1FIFO<MModEntry> modules;
};

// One index: names to modules, and the libraries it owns in directory order.
class MLibMaster : public TaDUniqueHash<ModName, MModEntry> {
public:
    explicit MLibMaster(LibraryLinks& links);
    ~MLibMaster() override;

    void UnregisterAll();
    void FreeAll();  // also empties the library list
    void ResetUseAll();

    LibraryLinks& Links() { return links_; }

    Ta1FIFO<MLibEntry> libraries;

private:
    LibraryLinks& links_;
};

// True when the file changed since storedTime or cannot be examined; stores
// the file's time when it can. An editor holding modified text of the file
// is reported first (message 810). The time is read from diskPath when one is
// given (the file as already found on disk), else from path.
bool FileTimestampChanged(const char* path, int32_t& storedTime, LibraryLinks& links,
                          const char* diskPath = nullptr);

// The file's modification time in seconds; false when it cannot be examined.
bool ReadFileTime(const char* path, int32_t& time);

// The text with every letter in upper case (library paths are kept so).
std::string UpperCased(std::string text);

// The numbered text, cut to at most maxLength characters.
std::string ResourceText(MessageId number, std::size_t maxLength = 1023);

// The library directory file beside the program: the program directory and
// the upper-cased DefaultLibDir setting.
std::string DefaultLibraryDirectoryFile(const std::string& programDirectory, const FrontEndSettings& settings);

// The state of the library indexes.
class LibraryIndexes {
public:
    explicit LibraryIndexes(LibraryLinks& links) : links_(links) {}
    ~LibraryIndexes() { DestroyLibraryIndexes(); }
    LibraryIndexes(const LibraryIndexes&) = delete;
    LibraryIndexes& operator=(const LibraryIndexes&) = delete;

    // Makes two empty indexes (dropping earlier ones).
    void CreateLibraryIndexes();
    void DestroyLibraryIndexes();
    // Reads the directory file and updates both indexes to match it. Answers
    // 1 when there is no directory file, otherwise 0. Relative names resolve from
    // LibraryBaseDirectory; the process's current directory never changes.
    // A failure of the xErr family (a fatal scan error, also outside a
    // compilation) comes out as a plain xErr with the same number and place:
    // the caller must handle it.
    uint16_t ReadLibraryDirectory(const std::string& programDirectory);
    // Loads one library's two entries, from its index files when they can be
    // trusted and by a scan otherwise; then registers its descriptions.
    void LoadLibraryIndexes(const std::string& path, MLibEntry& moduleEntry, MLibEntry& descriptionEntry);
    // At the start of every compilation: no module name stays registered.
    void ResetLibraryUseFlags();

    std::unique_ptr<MLibMaster> ModuleIndex;
    std::unique_ptr<MLibMaster> DescriptionIndex;
    // The directory that relative names of the directory file resolve from:
    // the current directory of the first successful read.
    std::string LibraryBaseDirectory;
    // The directory file's time as last seen; 0 forces a full rebuild.
    int32_t DirectoryFileTime = 0;

private:
    std::vector<std::string> ReadDirectoryLines(std::istream& file);
    bool EntriesMatch(const std::vector<std::string>& libraries) const;
    void RebuildEntries(const std::vector<std::string>& libraries);
    void ReloadChangedLibraries(const std::vector<std::string>& libraries);
    void ScanIntoEntries(const std::string& path, MLibEntry& moduleEntry, MLibEntry& descriptionEntry);

    LibraryLinks& links_;
    std::string programDirectory_;
};
