// The map file: while a compile runs, the parser, the inline assembler and
// the preprocessor record the functions and global labels placed, the calls
// compiled, the macros defined and the data symbols declared; afterwards the
// compile driver writes them as a text file beside the main source, with a
// call tree rooted at "premain". Names that come from an encrypted library
// show as "####" unless the library documents them.
//
// MapFile holds all of it for one compile; MapFileOpen starts afresh.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cc_addr24.h"
#include "cc_macro.h"
#include "cc_mmuview.h"
#include "cc_stab.h"

// Where the recorders are reading: the name of the source file being compiled
// and the line of the current line source.
class MapRecordPosition {
public:
    virtual ~MapRecordPosition() = default;
    // Null when no file is being compiled.
    virtual const char* CurrentFileName() = 0;
    // False when no line source is current.
    virtual bool CurrentSourceLine(int32_t& line) = 0;
};

// Which names are hidden: those of encrypted library files that the library
// does not document.
class MapNameMasking {
public:
    virtual ~MapNameMasking() = default;
    virtual bool IsEncryptedFile(const std::string& file) = 0;
    // True when exactly one function description has the name.
    virtual bool IsDocumentedName(const char* name) = 0;
};

// The C text of a data symbol's type, and the bytes the symbol occupies.
class MapTypeText {
public:
    virtual ~MapTypeText() = default;
    virtual std::string DataSymbolTypeText(symbol& entry) = 0;
    virtual int16_t DataSymbolSize(const symbol& entry) = 0;
};

// What a MapFileAddFunction call records.
enum class MapEntryKind : uint8_t {
    kAssemblyLabel = 0,
    kCFunction = 1,
};

// One recorded function, global assembly label or macro.
struct MapFileEntry {
    int32_t size = 0;
    uint8_t isFunction = 0;
    std::string name;
    std::string file;  // empty when no file was being read
    int32_t line = 0;
    ADDR24 address = 0;
    std::set<std::string> callees;  // std::string orders bytes as unsigned, as the graph wants
    uint8_t expanded = 0;
};

// One record of the data symbol list: a symbol-table entry (globals) or an
// owned copy under the name "function:local" (static locals, parameters and
// autos). A copy's ixFrame tells the frame register of an auto. The type text
// is taken when the record is made: a local's structure tag is gone by the
// time the map is written.
class DataSymbolRecord {
public:
    // A global: the table's own entry.
    DataSymbolRecord(symbol& entry, std::string file) : entry_(&entry), file_(std::move(file)) {}
    // A copy of the entry and its value list, renamed; the record owns it.
    DataSymbolRecord(const symbol& entry, const std::string& name, std::string file);

    symbol& Symbol() const { return *entry_; }
    const std::string& File() const { return file_; }
    const std::string& TypeText() const { return typeText_; }
    void SetTypeText(std::string text) { typeText_ = std::move(text); }

private:
    std::unique_ptr<std::byte[]> copy_;  // the copied entry, its value list, then its name
    symbol* entry_;
    std::string file_;
    std::string typeText_;
};

// The map file's path for a main source path: beside it, named as the other
// outputs are, with the extension "map" (a dot in a folder name does not
// count); empty when the path names no file.
std::string MapFileName(const std::string& mainSourcePath);

// The file column's text: at most the last 31 characters, and from the last
// separator (either kind) on when there is one.
std::string ShortenMapPath(const std::string& file);

// The preprocessor reaches it as its macro definition log.
class MapFile final : public MacroDefinitionLog {
public:
    static constexpr const char* kMaskedName = "####";

    // The window turns addresses physical for the sizes.
    MapFile(const Addr24Window& window, MapRecordPosition& position, MapNameMasking& masking, MapTypeText& types)
        : window_(window), position_(position), masking_(masking), types_(types) {}
    MapFile(const MapFile&) = delete;
    MapFile& operator=(const MapFile&) = delete;

    // Drops what was recorded and takes the map file's path from the main
    // source path (none when empty). Nothing is created until MapFileWrite.
    void MapFileOpen(const std::string& mainSourcePath);
    void MapFileAddFunction(const char* name, ADDR24 address, MapEntryKind kind);
    void MapFileSetFunctionEnd(const char* name, ADDR24 endAddress);
    void MapFileAddCall(const char* callee);
    // Neither indexed nor made current.
    void MapFileAddMacro(const char* name) override;
    // The data symbol list: a global definition by reference; a static local
    // and a parameter or auto as copies named after the function.
    void MapFileAddGlobalSymbol(symbol& global);
    void MapFileAddStaticLocal(const symbol& local, const char* functionName);
    // The frame offset as the map shows it; useIx: relative to IX, else SP.
    void MapFileAddAutoSymbol(const symbol& local, const char* functionName, int16_t frameOffset, bool useIx);
    // Writes every section to a temporary that replaces the map file (the
    // old file stays when that fails; nothing is reported), then drops the
    // records.
    void MapFileWrite(const CompilerMmuView& view);
    void MapFileClear();

    // The whole text MapFileWrite puts in the file.
    std::string FormatMapFile(const CompilerMmuView& view);

private:
    friend class MapFileProbe;

    std::unique_ptr<MapFileEntry> NewEntry(const char* name);
    // Sizes the symbol and takes its type text.
    void Describe(DataSymbolRecord& record);
    std::string RecordFile();
    bool FileIsEncrypted(const std::string& file);
    bool NameIsMasked(const std::string& file, const char* name);
    std::string ShownName(const std::string& file, const std::string& name);
    std::string AddressText(ADDR24 address) const;
    void WriteSegments(std::string& out, const CompilerMmuView& view) const;
    void WriteFunctions(std::string& out);
    void WriteDataSymbols(std::string& out, bool autos);
    void WriteMacros(std::string& out);
    void WriteCallGraph(std::string& out);
    void WriteCallGraphNode(std::string& out, MapFileEntry& entry);

    const Addr24Window& window_;
    MapRecordPosition& position_;
    MapNameMasking& masking_;
    MapTypeText& types_;

    std::string path_;  // empty: no map file for this compile
    std::vector<std::unique_ptr<MapFileEntry>> rootFunctions_;
    std::vector<std::unique_ptr<MapFileEntry>> xmemFunctions_;
    std::vector<std::unique_ptr<MapFileEntry>> macros_;
    std::map<std::string, MapFileEntry*> index_;  // MapEntryIndex: the first entry of a name
    std::vector<DataSymbolRecord> dataSymbols_;
    std::vector<MapFileEntry*> parked_;  // ParkedMapEntries
    MapFileEntry* current_ = nullptr;    // CurrentMapEntry

    // The call-graph walk and the encrypted-file answers of one write.
    int depth_ = 0;
    std::vector<std::string> walkPath_;  // the names being expanded, outermost first
    std::map<std::string, bool> encrypted_;
};
