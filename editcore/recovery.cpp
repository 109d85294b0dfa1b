/*
 * Saves the text of modified buffers as files in a recovery folder and finds them again later. A
 * saved text is a pair: the copy and a note with the path it came from. Keep writes the note
 * first, and Pending lists a copy when its note can be read. If the copy cannot be written, the
 * note is renamed so that Lost can still report the path. RemoveOrphans clears what an interrupted
 * Keep leaves behind, and Discard deletes a pair.
 */
#include "recovery.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "buffile.h"
#include "fileaccess.h"
#include "regular_file.h"

namespace vl {

namespace {

// The suffixes stack: a.txt gives a.txt.recovered, with its note in a.txt.recovered.origin or,
// when the text was lost, in a.txt.recovered.lost.
constexpr const char* kCopySuffix = ".recovered";
constexpr const char* kOriginSuffix = ".origin";
constexpr const char* kLostSuffix = ".lost";
// A note holds one path.
constexpr std::uintmax_t kNoteBound = 4096;

std::string BaseNameOf(const std::string& originalPath) {
    // An untitled buffer has an empty path, and so gets the fallback name.
    const std::string name = std::filesystem::path(originalPath).filename().string();
    return name.empty() ? "Untitled" : name;
}

bool Exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// The paths of the folder's regular files, in name order.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> files;
    // With an error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file(error)) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

bool IsOurs(const std::string& path) {
    return path.ends_with(kCopySuffix) || path.ends_with(kOriginSuffix) || path.ends_with(kLostSuffix);
}

// A temporary file of an atomic replacement of a copy or a note: its name
// with six random characters after one more dot.
bool IsTemporary(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    // The 7 is the dot and six characters. The suffix .origin has that length too, so without the
    // IsOurs test on the full path an ordinary note would count as temporary.
    return dot != std::string::npos && path.size() - dot == 7 && !IsOurs(path) && IsOurs(path.substr(0, dot));
}

}  // namespace

std::string BufferText(cBufFile& buffer) {
    std::string text;
    for (int i = 0; i < buffer.LinesUsed(); ++i) {
        // The break goes between lines, so the text does not gain one at its end. A line that
        // cannot be locked stays as an empty line, and the line count holds.
        if (i > 0) text += '\n';
        if (const char* line = buffer.LockLine(i)) {
            text += line;
            buffer.UnlockLine(i, false);
        }
    }
    return text;
}

RecoveryCopies::Kept RecoveryCopies::KeepModified(cBufferList& buffers) {
    Kept kept;
    for (cBufFile* buffer = buffers.Head(); buffer; buffer = buffer->Next()) {
        if (!buffer->IsModified()) continue;
        // An empty origin stands for an untitled buffer, in the note as well as in kept.lost.
        const std::string origin = buffer->IsUntitled() ? std::string() : buffer->GetPath();
        if (Keep(origin, BufferText(*buffer)))
            ++kept.written;
        else
            kept.lost.push_back(origin);
    }
    return kept;
}

bool RecoveryCopies::Keep(const std::string& originalPath, const std::string& text) {
    if (!MakeDirectories(folder_)) return false;
    // Joined without a separator, so folder_ must already end in one.
    const std::string base = folder_ + BaseNameOf(originalPath);
    std::string copy = base + kCopySuffix;
    // All three names must be free, or an earlier copy or note would be overwritten. A second
    // a.txt becomes a.txt.2.recovered.
    for (int n = 2; Exists(copy) || Exists(copy + kOriginSuffix) || Exists(copy + kLostSuffix); ++n)
        copy = base + "." + std::to_string(n) + kCopySuffix;
    // The origin first: a copy without it would not be offered.
    const std::string origin = copy + kOriginSuffix;
    if (!ReplaceFileAtomically(origin, originalPath)) return false;
    if (ReplaceFileAtomically(copy, text)) return true;
    std::error_code error;
    std::filesystem::rename(origin, copy + kLostSuffix, error);
    // If the rename fails, the note is removed, since it would point to a copy that does not
    // exist.
    if (error) std::filesystem::remove(origin, error);
    return false;
}

std::vector<RecoveredText> RecoveryCopies::Pending() const {
    std::vector<RecoveredText> found;
    for (const std::string& path : FilesIn(folder_)) {
        if (!path.ends_with(kCopySuffix)) continue;
        RegularFileContent origin = ReadRegularFile(path + kOriginSuffix, kNoteBound);
        if (origin.state != FileState::Read) continue;
        found.push_back({path, std::move(origin.content)});
    }
    return found;
}

std::vector<RecoveredText> RecoveryCopies::Lost() const {
    std::vector<RecoveredText> lost;
    for (const std::string& path : FilesIn(folder_)) {
        if (!path.ends_with(kLostSuffix)) continue;
        RegularFileContent origin = ReadRegularFile(path, kNoteBound);
        // There is no text to go with this entry: its path is that of the note itself.
        if (origin.state == FileState::Read) lost.push_back({path, std::move(origin.content)});
    }
    return lost;
}

std::vector<RecoveryCopies::Refused> RecoveryCopies::RefusedFiles() const {
    std::vector<Refused> refused;
    std::error_code error;
    std::vector<std::string> ours;
    // Does not use FilesIn, which leaves out entries that are not regular files, and those are
    // among the ones to report.
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error))
        if (IsOurs(entry.path().string())) ours.push_back(entry.path().string());
    std::sort(ours.begin(), ours.end());
    for (const std::string& path : ours) {
        // A copy may have any size, while a note is held to the bound that Pending and Lost read
        // it with.
        const std::uintmax_t bound = path.ends_with(kCopySuffix) ? kAnyFileSize : kNoteBound;
        const FileState state = CheckRegularFile(path, bound);
        if (state == FileState::NotRegular || state == FileState::TooLarge)
            refused.push_back({path, FileStateText(state, bound)});
    }
    return refused;
}

void RecoveryCopies::RemoveOrphans() const {
    std::error_code error;
    for (const std::string& path : FilesIn(folder_)) {
        // Cutting .origin off the note's name gives the name of its copy. Between the two writes
        // in Keep a note looks like an orphan, so this must not run at that moment.
        const bool orphan =
            path.ends_with(kOriginSuffix) && !Exists(path.substr(0, path.size() - std::string(kOriginSuffix).size()));
        if (orphan || IsTemporary(path)) std::filesystem::remove(path, error);
    }
}

std::optional<std::string> RecoveryCopies::Text(const RecoveredText& copy) const {
    return ReadWholeFile(copy.copyPath);
}

void RecoveryCopies::Discard(const RecoveredText& copy) const {
    std::error_code error;
    // The copy goes first: if the second removal does not happen, the note is an orphan that
    // RemoveOrphans clears. The other way round, a copy would stay that Pending does not list.
    std::filesystem::remove(copy.copyPath, error);
    std::filesystem::remove(copy.copyPath + kOriginSuffix, error);
}

}  // namespace vl
