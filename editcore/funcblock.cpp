/*
 * Copies the lines of one description block out of a library file. ReadDescriptionBlock picks the
 * line reader, a deciphering one if the file proves enciphered and a plain stream otherwise, and
 * starts it at bodyStart. ReadLines then works alike on both, comparing their positions with
 * bodyEnd.
 */
#include "funcblock.h"

#include <fstream>
#include <memory>

#include "cc_crypt.h"
#include "cc_lib.h"
#include "cc_libscan.h"
#include "diskpath.h"
#include "error_sites.h"
#include "message_ids.h"
#include "xerr.h"

namespace {

[[noreturn]] void CannotOpen(const std::string& path) {
    throw AtSite<xFileOpen>(error_site::kFunctionBlockOpen, kMsgCannotOpen, path.c_str());
}

// The line without its line end (CR LF, or LF alone, or none on the last line).
std::string WithoutLineEnd(const std::string& line) {
    std::size_t end = line.size();
    if (end > 0 && line[end - 1] == '\n') --end;
    if (end > 0 && line[end - 1] == '\r') --end;
    return line.substr(0, end);
}

void ReadLines(LibraryLineReader& reader, const MModEntry& entry, DescriptionBlock& block) {
    std::string line;
    while (reader.Position() < entry.bodyEnd && reader.ReadLine(line)) {
        // Only a line that starts with CR is dropped; an empty line ended by LF alone is kept as
        // an empty string.
        if (!line.empty() && line[0] == '\r') continue;
        // The position is already past the line just read, so reaching bodyEnd marks it as the
        // closing line.
        if (reader.Position() >= entry.bodyEnd) break;  // the closing line
        block.lines.push_back(WithoutLineEnd(line));
        block.text += block.lines.back() + '\n';
    }
}

}  // namespace

DescriptionBlock ReadDescriptionBlock(const MModEntry* entry, const std::string& libraryKey) {
    if (!entry || !entry->library) CannotOpen("");
    const std::string& path = entry->library->diskPath.empty() ? std::string(entry->library->path.Text())
                                                               : entry->library->diskPath;
    DescriptionBlock block;
    TMVEncrypt encrypted(path.c_str(), libraryKey);
    if (encrypted.IsEncrypted()) {
        encrypted.SetPosition(entry->bodyStart);
        DecipheredLineReader reader(encrypted);
        ReadLines(reader, *entry, block);
        return block;
    }
    std::ifstream file(vl::FindOnDisk(path).value_or(path), std::ios::binary);
    if (!file.is_open()) CannotOpen(entry->library->path.Text());
    file.seekg(entry->bodyStart);
    // The stream reader counts from where it starts.
    class OffsetLines final : public LibraryLineReader {
    public:
        OffsetLines(std::istream& in, int32_t start) : lines_(in), start_(start) {}
        bool ReadLine(std::string& line) override { return lines_.ReadLine(line); }
        // bodyEnd is an offset in the file: with a start of 500 and 40 bytes read, this answers
        // 540.
        int32_t Position() const override { return start_ + lines_.Position(); }

    private:
        StreamLineReader lines_;
        int32_t start_;
    } reader(file, entry->bodyStart);
    ReadLines(reader, *entry, block);
    return block;
}
