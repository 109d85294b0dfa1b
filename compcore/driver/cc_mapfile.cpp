/*
 * Collects functions, labels, calls, macros and data symbols while a compile runs, then renders
 * them as one text report. Recording a function or label makes it current, and later calls are
 * charged to it, so it must be recorded before its calls and before its end address. MapFileWrite
 * formats the sections in a fixed order, puts the text in place through a temporary and drops all
 * records. The name index, the parked list and the current pointer refer to entries owned by the
 * function lists, so they are valid only as long as those lists are kept.
 */
#include "cc_mapfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "cc_outfile.h"

namespace {

constexpr uint16_t kXmemListStart = 0xE000;  // logical addresses from here on go to the xmem list
// Equals the padded width of the file column, so a shortened path cannot push the line number on.
constexpr std::size_t kFileColumnLimit = 31;

// Fields: a longer value is written whole and pushes the rest of the line on.
std::string Left(std::string_view text, std::size_t width) {
    std::string field(text);
    if (field.size() < width) field.append(width - field.size(), ' ');
    return field;
}

std::string Right(std::string_view text, std::size_t width) {
    std::string field;
    if (text.size() < width) field.assign(width - text.size(), ' ');
    field += text;
    return field;
}

std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

void Line(std::string& out, std::string_view text = {}) {
    out += text;
    out += "\r\n";
}

}  // namespace

DataSymbolRecord::DataSymbolRecord(const symbol& entry, const std::string& name, std::string file)
    : file_(std::move(file)) {
    // The value list follows the entry directly, as in the table's own area;
    // the name text comes after it.
    const std::size_t valueBytes = std::size_t{entry.valueCount} * sizeof(int16_t);
    // One block holds the entry, its value list and the name with its terminating zero. Moving the
    // record, as when the vector grows, moves only the owning pointer, so entry_ and the name stay
    // valid.
    copy_ = std::make_unique<std::byte[]>(sizeof(symbol) + valueBytes + name.size() + 1);
    // No destructor is run for this entry, as copy_ releases plain bytes; symbol must therefore
    // not gain members that own anything.
    entry_ = new (copy_.get()) symbol(entry);
    if (valueBytes) std::memcpy(entry_->Values(), entry.Values(), valueBytes);
    char* text = reinterpret_cast<char*>(copy_.get() + sizeof(symbol) + valueBytes);
    std::memcpy(text, name.c_str(), name.size() + 1);
    entry_->name = text;
}

std::string MapFileName(const std::string& mainSourcePath) { return OutputFilePath(mainSourcePath, "map"); }

std::string ShortenMapPath(const std::string& file) {
    // The cut to 31 characters comes first, then everything before the last separator goes, the
    // separator itself staying: "C:\work\a.c" becomes "\a.c". A tail without a separator is shown
    // as cut.
    std::string text = file.size() > kFileColumnLimit ? file.substr(file.size() - kFileColumnLimit) : file;
    const std::size_t separator = text.find_last_of("/\\");
    if (separator != std::string::npos) text.erase(0, separator);
    return text;
}

// ---- recording ----

void MapFile::MapFileOpen(const std::string& mainSourcePath) {
    MapFileClear();
    path_ = MapFileName(mainSourcePath);
}

std::string MapFile::RecordFile() {
    const char* file = position_.CurrentFileName();
    return file ? file : "";
}

std::unique_ptr<MapFileEntry> MapFile::NewEntry(const char* name) {
    auto entry = std::make_unique<MapFileEntry>();
    entry->name = name;
    const char* file = position_.CurrentFileName();
    int32_t line = 0;
    // File and line are set together or not at all, which lets the writers test the file alone
    // before printing both.
    if (file && *file && position_.CurrentSourceLine(line)) {
        entry->file = file;
        entry->line = line;
    }
    return entry;
}

void MapFile::MapFileAddFunction(const char* name, ADDR24 address, MapEntryKind kind) {
    const bool function = kind == MapEntryKind::kCFunction;
    // The reader still stands on the line that names the function.
    std::unique_ptr<MapFileEntry> entry = NewEntry(name);
    entry->isFunction = function ? 1 : 0;
    entry->address = address;
    MapFileEntry* recorded = entry.get();
    // A repeated name keeps its first entry in the index. The later one is still listed, but end
    // addresses and the call graph, which go by name, reach the first.
    index_.try_emplace(recorded->name, recorded);
    // The page plays no part in the choice: offset 0xDFFF goes to the root list, 0xE000 to the
    // xmem list.
    auto& list = Addr24Offset(address) < kXmemListStart ? rootFunctions_ : xmemFunctions_;
    list.push_back(std::move(entry));
    current_ = recorded;
}

void MapFile::MapFileSetFunctionEnd(const char* name, ADDR24 endAddress) {
    const auto found = index_.find(name);
    if (found == index_.end()) return;
    MapFileEntry& entry = *found->second;
    // Both ends are made physical before subtracting, since logical addresses on different pages
    // cannot be compared directly.
    const int32_t size = static_cast<int32_t>(window_.Addr24ToPhysical(endAddress)) -
                         static_cast<int32_t>(window_.Addr24ToPhysical(entry.address));
    entry.size = size;
    // A label directly followed by another takes the size of the next one
    // that has code.
    if (size == 0) {
        parked_.push_back(&entry);
        return;
    }
    // Labels a and b placed at the same address as a 12-byte function c measure 0 and wait here;
    // when c ends with size 12, all three have 12.
    for (MapFileEntry* waiting : parked_) waiting->size = size;
    parked_.clear();
}

void MapFile::MapFileAddCall(const char* callee) {
    // Calls compiled before anything is recorded are dropped, and repeated calls to one callee
    // collapse into a single set element.
    if (current_) current_->callees.insert(callee);
}

void MapFile::MapFileAddMacro(const char* name) { macros_.push_back(NewEntry(name)); }

void MapFile::Describe(DataSymbolRecord& record) {
    // For a global this stores the size in the symbol table's own entry, because the record only
    // refers to it; for the other symbols it goes into the copy.
    record.Symbol().size = types_.DataSymbolSize(record.Symbol());
    record.SetTypeText(types_.DataSymbolTypeText(record.Symbol()));
}

// The entry is held by address, so it must stay alive and in place until the map is written or
// cleared.
void MapFile::MapFileAddGlobalSymbol(symbol& global) { Describe(dataSymbols_.emplace_back(global, RecordFile())); }

void MapFile::MapFileAddStaticLocal(const symbol& local, const char* functionName) {
    Describe(dataSymbols_.emplace_back(local, std::string(functionName) + ":" + local.name, RecordFile()));
}

void MapFile::MapFileAddAutoSymbol(const symbol& local, const char* functionName, int16_t frameOffset,
                                   bool useIx) {
    DataSymbolRecord& record =
        dataSymbols_.emplace_back(local, std::string(functionName) + ":" + local.name, RecordFile());
    // The offset replaces the value in the copy alone, leaving the caller's symbol as it was. The
    // reference is good only until the next record is appended, which may move the list.
    record.Symbol().value = frameOffset;
    record.Symbol().ixFrame = useIx ? 1 : 0;
    Describe(record);
}

void MapFile::MapFileClear() {
    dataSymbols_.clear();
    rootFunctions_.clear();
    xmemFunctions_.clear();
    macros_.clear();
    // These three hold bare pointers into the lists just emptied and must be reset along with
    // them. The path is left alone; MapFileOpen and MapFileWrite manage it.
    index_.clear();
    parked_.clear();
    current_ = nullptr;
}

// ---- writing ----

void MapFile::MapFileWrite(const CompilerMmuView& view) {
    // A map that cannot be written is not reported: the old one stays. It is
    // written like the compile's other outputs, through a temporary renamed
    // over it, and not forced to the disk (that alone cost a compile more
    // than its one-function program's compile).
    if (!path_.empty()) {
        const std::string text = FormatMapFile(view);
        vl::PendingOutputFile out;
        // A short write skips the commit, so a partial text does not replace the old map.
        if (out.Open(path_) && std::fwrite(text.data(), 1, text.size(), out.get()) == text.size())
            out.Commit();
    }
    // Without a path a second MapFileWrite writes nothing until MapFileOpen is called again.
    path_.clear();
    MapFileClear();
}

// Each file is asked about once a write: the answer means reading its header.
bool MapFile::FileIsEncrypted(const std::string& file) {
    if (file.empty()) return false;
    auto known = encrypted_.find(file);
    if (known == encrypted_.end()) known = encrypted_.emplace(file, masking_.IsEncryptedFile(file)).first;
    return known->second;
}

bool MapFile::NameIsMasked(const std::string& file, const char* name) {
    // Documented names are looked up only for encrypted files; other names need no lookup.
    return FileIsEncrypted(file) && !masking_.IsDocumentedName(name);
}

std::string MapFile::ShownName(const std::string& file, const std::string& name) {
    return NameIsMasked(file, name.c_str()) ? kMaskedName : name;
}

std::string MapFile::AddressText(ADDR24 address) const {
    // Both forms are seven characters wide, "   4000" and "12:e000", so the columns after them
    // line up.
    if (Addr24Page(address) == 0) return "   " + Hex(Addr24Offset(address), 4);
    return Hex(Addr24Page(address), 2) + ":" + Hex(Addr24Offset(address), 4);
}

std::string MapFile::FormatMapFile(const CompilerMmuView& view) {
    // Answers from an earlier write may be stale, as the files can have changed since.
    encrypted_.clear();
    std::string out;
    const bool fromEncrypted = std::any_of(dataSymbols_.begin(), dataSymbols_.end(),
                                           [this](const DataSymbolRecord& r) { return FileIsEncrypted(r.File()); });
    if (fromEncrypted) Line(out, "Encrypted file symbols will show as \"####\"");
    Line(out, "// Compilers view of MMU. Note these values are determined by the origin statements in the BIOS.");
    Line(out, Left("//Segment ", 20) + Left("Origin", 11) + "Size");
    WriteSegments(out, view);
    for (int i = 0; i < 3; ++i) Line(out);

    Line(out, "// Function mapping and source reference.");
    Line(out, "// * The size of labels is indeterminate and so is denoted with an asterisk.");
    // The titles follow the row widths: 8 + 9 + 3 equals the rows' 1 + 7 + 9 + 3, so names start
    // at column 20 (from 0), and "Line Num" ends where the right-aligned number ends. Change a
    // width here and in WriteFunctions together.
    Line(out, Left("//  Addr", 8) + Right("Size", 9) + "   " + Left("Function", 32) + Left("File", 29) + "Line Num");
    WriteFunctions(out);
    Line(out);
    Line(out);

    Line(out, "// Global/static data symbol mapping and source reference.");
    Line(out, Left("//  Addr", 8) + Right("Size", 9) + "   " + Left("Symbol", 32) + Left("File", 29) + "Line Num" +
                  "  " + "Type");
    WriteDataSymbols(out, false);
    Line(out);

    Line(out, "// Parameter and local auto symbol mapping and source reference.");
    Line(out, Right("//Offset", 8) + Right("Rel. to", 8) + Right("Size", 9) + "   " + Left("Symbol", 32) +
                  Left("File", 29) + "Line Num" + "  " + "Type");
    WriteDataSymbols(out, true);
    Line(out);
    Line(out);

    Line(out, "// Macro listing and source reference.");
    Line(out, Left("//  Name", 35) + Left("File", 29) + "Line Num");
    WriteMacros(out);
    Line(out);
    Line(out);

    Line(out, "// Function call graph.");
    WriteCallGraph(out);
    return out;
}

void MapFile::WriteSegments(std::string& out, const CompilerMmuView& view) const {
    auto row = [&out](const char* label, ADDR24 start, uint32_t size) {
        Line(out, Left(label, 20) + Hex(Addr24Page(start), 2) + ":" + Hex(Addr24Offset(start), 4) + "    " +
                      Hex(size, 6));
    };
    // The xmem ends are brought to window form first, so that an address
    // written below the window and its window twin measure alike.
    auto xmemPhysical = [this](ADDR24 address) {
        return window_.Addr24ToPhysical(window_.PhysicalToAddr24(window_.Addr24ToPhysical(address)));
    };
    row("Root Code", view.rootCodeStart, view.rootCodeEnd - view.rootCodeStart);
    // Root data is measured downward, from its start to a lower end, hence the reversed
    // subtraction.
    row("Root Data", view.rootDataStart, view.rootDataStart - view.rootDataEnd);
    row("Xmem Code", view.xmemCodeStart, xmemPhysical(view.xmemCodeEnd) - xmemPhysical(view.xmemCodeStart));
}

void MapFile::WriteFunctions(std::string& out) {
    for (const auto* list : {&rootFunctions_, &xmemFunctions_}) {
        for (const auto& entry : *list) {
            // A label may carry a size, its own or one taken over from parking, yet shows an
            // asterisk; so does a function whose size is still 0.
            const bool sized = entry->size != 0 && entry->isFunction == 1;
            std::string line = " " + AddressText(entry->address) + Right(sized ? std::to_string(entry->size) : "*", 9) +
                               "   " + Left(ShownName(entry->file, entry->name), 31) + " ";
            if (!entry->file.empty())
                line += Left(ShortenMapPath(entry->file), 31) + " " + Right(std::to_string(entry->line), 5);
            Line(out, line);
        }
    }
}

void MapFile::WriteDataSymbols(std::string& out, bool autos) {
    for (const DataSymbolRecord& record : dataSymbols_) {
        symbol& entry = record.Symbol();
        // One list serves two sections, split by kind alone: static locals, though named
        // "function:local", are listed with the globals.
        if ((entry.kind == kKindAuto) != autos) continue;
        std::string line = autos ? "   " + Right(std::to_string(entry.value), 5) + Right(entry.ixFrame ? "IX" : "SP", 8)
                                 : " " + AddressText(entry.address);
        line += Right(std::to_string(entry.size), 9) + "   " + Left(ShownName(record.File(), entry.name), 31) + " " +
                Left(ShortenMapPath(record.File()), 31) + " " + Right(std::to_string(entry.declLine), 5) + "  " +
                Left(record.TypeText(), 16);
        Line(out, line);
    }
}

void MapFile::WriteMacros(std::string& out) {
    for (const auto& entry : macros_) {
        std::string line = "   " + Left(ShownName(entry->file, entry->name), 31) + " ";
        if (!entry->file.empty())
            line += Left(ShortenMapPath(entry->file), 31) + " " + Right(std::to_string(entry->line), 5);
        Line(out, line);
    }
}

void MapFile::WriteCallGraph(std::string& out) {
    // The tree shows only what can be reached from this entry; functions nobody on the way calls
    // appear just in the function section.
    const auto root = index_.find("premain");
    if (root == index_.end()) {
        Line(out, "No call graph information available.");
        return;
    }
    depth_ = 0;
    walkPath_.clear();
    WriteCallGraphNode(out, *root->second);
}

void MapFile::WriteCallGraphNode(std::string& out, MapFileEntry& entry) {
    std::string line(3 * static_cast<std::size_t>(depth_), ' ');
    line += ShownName(entry.file, entry.name);
    // This test must come before the expanded one, because a name on the current path is already
    // marked expanded. If a calls b and b calls a, the lines are "a", "   b" and "
    // a->***recurses***". Real names are compared, since masked ones would all look alike.
    if (std::find(walkPath_.begin(), walkPath_.end(), entry.name) != walkPath_.end()) {
        Line(out, line + "->***recurses***");
        return;
    }
    // A function without callees is simply printed again, as there is no subtree above to refer
    // to.
    if (entry.expanded && !entry.callees.empty()) {
        Line(out, line + "->**see above**");
        return;
    }
    entry.expanded = 1;
    walkPath_.push_back(entry.name);
    Line(out, line);
    for (const std::string& callee : entry.callees) {
        ++depth_;
        // Callees come in byte order from the set; one that was never recorded has no entry and
        // gets no line.
        const auto found = index_.find(callee);
        if (found != index_.end()) WriteCallGraphNode(out, *found->second);
        --depth_;
    }
    // Leaving the path again lets a sibling call the same function without being taken for
    // recursion.
    walkPath_.pop_back();
}
