#include "cc_libidx.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <sstream>
#include <vector>

#include "cc_file.h"
#include "cc_status.h"
#include "message_ids.h"
#include "mvstream.h"
#include "regular_file.h"
#include "resources.h"

namespace {

// The smallest module record: the 20 raw bytes and a name count.
constexpr std::size_t kMinModuleBytes = 22;
// The smallest name: its length and the NUL.
constexpr std::size_t kMinNameBytes = 3;

// Reads the little-endian fields of a record from a byte buffer, refusing
// anything that runs past its end.
class RecordParser {
public:
    explicit RecordParser(const std::string& bytes) : bytes_(bytes) {}

    std::size_t Left() const { return bytes_.size() - at_; }

    bool U16(uint16_t& value) {
        if (Left() < 2) return false;
        value = static_cast<uint16_t>(Byte(0) | Byte(1) << 8);
        at_ += 2;
        return true;
    }

    bool U32(uint32_t& value) {
        if (Left() < 4) return false;
        value = static_cast<uint32_t>(Byte(0)) | static_cast<uint32_t>(Byte(1)) << 8 |
                static_cast<uint32_t>(Byte(2)) << 16 | static_cast<uint32_t>(Byte(3)) << 24;
        at_ += 4;
        return true;
    }

    bool I32(int32_t& value) {
        uint32_t raw = 0;
        if (!U32(raw)) return false;
        value = static_cast<int32_t>(raw);
        return true;
    }

    bool I16(int16_t& value) {
        uint16_t raw = 0;
        if (!U16(raw)) return false;
        value = static_cast<int16_t>(raw);
        return true;
    }

    // A length-prefixed text that must end in a NUL within its length.
    bool Text(std::string& text) {
        uint16_t length = 0;
        if (!U16(length) || length == 0 || length > Left()) return false;
        std::size_t zero = bytes_.find('\0', at_);
        if (zero == std::string::npos || zero >= at_ + length) return false;
        text.assign(bytes_, at_, zero - at_);
        at_ += length;
        return true;
    }

private:
    unsigned Byte(std::size_t offset) const { return static_cast<unsigned char>(bytes_[at_ + offset]); }

    const std::string& bytes_;
    std::size_t at_ = 0;
};

struct ParsedRecord {
    int32_t fileTime = 0;
    std::string path;
    std::vector<std::unique_ptr<MModEntry>> modules;
};

bool ParseModule(RecordParser& in, MModEntry& module) {
    uint16_t nameCount = 0;
    if (!in.I32(module.headerStart) || !in.I32(module.headerEnd) || !in.I16(module.headerLine) ||
        !in.I32(module.bodyStart) || !in.I32(module.bodyEnd) || !in.I16(module.bodyLine) || !in.U16(nameCount))
        return false;
    if (nameCount * kMinNameBytes > in.Left()) return false;
    for (uint16_t i = 0; i < nameCount; ++i) {
        std::string name;
        if (!in.Text(name)) return false;
        module.names.Put(new MVString(std::string_view(name)));
    }
    return true;
}

bool ParseRecord(const std::string& bytes, ParsedRecord& record) {
    RecordParser in(bytes);
    uint16_t moduleCount = 0;
    if (!in.I32(record.fileTime) || !in.Text(record.path) || !in.U16(moduleCount)) return false;
    if (moduleCount * kMinModuleBytes > in.Left()) return false;
    for (uint16_t i = 0; i < moduleCount; ++i) {
        auto module = std::make_unique<MModEntry>(nullptr);
        module->flags = 0;
        if (!ParseModule(in, *module)) return false;
        record.modules.push_back(std::move(module));
    }
    return in.Left() == 0;
}

void AdoptRecord(MLibEntry& entry, ParsedRecord& record) {
    entry.fileTime = record.fileTime;
    entry.path = MVString(std::string_view(record.path));
    for (auto& module : record.modules) {
        module->library = &entry;
        entry.modules.Put(module.release());
    }
}

// Every name an index holds is text of its library, stored with three bytes
// more; each module record stands for a module of more text than its 22
// bytes; the stored path is shorter than 64 KB. A larger file is no index.
std::uintmax_t IndexFileBound(const std::string& libraryPath) {
    struct stat library {};
    const std::uintmax_t size = stat(libraryPath.c_str(), &library) == 0 ? static_cast<std::uintmax_t>(library.st_size) : 0;
    return 64 * 1024 + 32 * size;
}

// The index file's bytes; false when there are none to use. A name that
// holds no regular file of an index's size is told, and left as it is (the
// library is scanned instead, and its index not written).
bool ReadIndexBytes(const std::string& path, const MLibEntry& entry, std::string& bytes, LibraryLinks& links) {
    const std::uintmax_t bound = IndexFileBound(entry.diskPath);
    vl::RegularFileContent file = vl::ReadRegularFile(path, bound);
    if (file.state == vl::FileState::NotRegular || file.state == vl::FileState::TooLarge)
        links.status.ShowCompileStatus(1, "%s",
                                       FormatNumbered(kMsgLibraryIndexNotRead, path.c_str(),
                                                      vl::FileStateText(file.state, bound).c_str())
                                           .c_str());
    if (file.state != vl::FileState::Read) return false;
    bytes = std::move(file.content);
    return true;
}

bool SamePathChar(char a, char b) {
    if (a == '\\') a = '/';
    if (b == '\\') b = '/';
    return a == b || (a >= 0 && b >= 0 && std::tolower(a) == std::tolower(b));
}

bool PathStartsWith(const std::string& path, const std::string& prefix) {
    if (path.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (!SamePathChar(path[i], prefix[i])) return false;
    return true;
}

bool SamePath(const std::string& a, const std::string& b) { return a.size() == b.size() && PathStartsWith(a, b); }

// Index files are reused only for libraries inside the program directory,
// and only by the library they were written for.
bool TrustedRecordPath(const std::string& storedPath, const MLibEntry& library, const std::string& programDirectory) {
    return storedPath.size() > programDirectory.size() && PathStartsWith(storedPath, programDirectory) &&
           SamePath(storedPath, library.path.Text()) && FileExists(library.diskPath);
}

// The records keep whole seconds only, so a library rewritten within the
// second its index was written in would pass the time check with offsets into
// its old text. A record fits its library when no span runs past the file's
// end, no line number is negative, the last module ends exactly at it, and,
// in the second the index was written in, the library was not changed at or
// after that moment.
// (Descriptions need not reach the end: only the module record is checked for it.)
bool RecordFitsLibrary(const ParsedRecord& record, bool modules, const struct stat& library,
                       const struct stat& index) {
    const int64_t size = library.st_size;
    for (const auto& module : record.modules) {
        if (module->headerEnd > size || module->bodyEnd > size) return false;
        // A negative line was counted past what the field holds: the library
        // is scanned again, which reports it.
        if (module->headerLine < 0 || module->bodyLine < 0) return false;
    }
    if (modules && !record.modules.empty() && record.modules.back()->bodyEnd != size) return false;
    if (library.st_mtim.tv_sec != index.st_mtim.tv_sec) return true;
    return library.st_mtim.tv_nsec < index.st_mtim.tv_nsec;
}

bool RecordFitsLibraryOnDisk(const ParsedRecord& record, bool modules, const std::string& libraryPath,
                             const std::string& indexPath) {
    struct stat library {};
    struct stat index {};
    if (stat(libraryPath.c_str(), &library) != 0 || stat(indexPath.c_str(), &index) != 0) return false;
    return RecordFitsLibrary(record, modules, library, index);
}

}  // namespace

void WriteLibraryRecord(const MLibEntry& entry, std::ostream& out) {
    WriteU32(out, static_cast<uint32_t>(entry.fileTime));
    WriteText(out, entry.path.Text());
    WriteU16(out, entry.modules.Count());
    entry.modules.ForEachElement([&](const MModEntry* module) {
        WriteU32(out, static_cast<uint32_t>(module->headerStart));
        WriteU32(out, static_cast<uint32_t>(module->headerEnd));
        WriteU16(out, static_cast<uint16_t>(module->headerLine));
        WriteU32(out, static_cast<uint32_t>(module->bodyStart));
        WriteU32(out, static_cast<uint32_t>(module->bodyEnd));
        WriteU16(out, static_cast<uint16_t>(module->bodyLine));
        module->names.WriteTo(out);
    });
}

std::string IndexFilePath(const char* libraryPath, const char* extension) {
    std::string path(libraryPath);
    CompletePath(path, "", extension, kPathForceExtension);
    return path;
}

// Beside the library as found on disk, named by the upper-cased library name.
std::string IndexFileOf(const MLibEntry& entry, const char* extension) {
    PathParts parts = SplitPath(entry.diskPath);
    parts.name = UpperCased(parts.name);
    parts.extension.clear();
    return IndexFilePath(MergePath(parts).c_str(), extension);
}

uint16_t WriteIndexFile(const MLibEntry& entry, const char* extension) {
    std::ostringstream record;
    WriteLibraryRecord(entry, record);
    const std::string bytes = record.str();
    if (vl::FilePtr file = vl::OpenOnDisk(IndexFileOf(entry, extension), "wb"))
        std::fwrite(bytes.data(), 1, bytes.size(), file.get());
    return 1;
}

bool ReadIndexFile(MLibEntry& entry, const char* extension, const std::string& programDirectory,
                   LibraryLinks& links) {
    std::string bytes;
    auto indexPath = vl::FindOnDisk(IndexFileOf(entry, extension));
    if (!indexPath || !ReadIndexBytes(*indexPath, entry, bytes, links)) return false;
    ParsedRecord record;
    if (!ParseRecord(bytes, record) || !TrustedRecordPath(record.path, entry, programDirectory))
        return false;
    const bool modules = std::string_view(extension) == "MD1";
    if (!RecordFitsLibraryOnDisk(record, modules, entry.diskPath, *indexPath)) return false;
    AdoptRecord(entry, record);
    return !entry.IsOutOfDate(links);
}
