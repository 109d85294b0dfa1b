#include "recovery.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "buffile.h"
#include "fileaccess.h"

namespace vl {

namespace {

constexpr const char* kCopySuffix = ".recovered";
constexpr const char* kOriginSuffix = ".origin";

std::string BaseNameOf(const std::string& originalPath) {
    const std::string name = std::filesystem::path(originalPath).filename().string();
    return name.empty() ? "Untitled" : name;
}

bool Exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

}  // namespace

std::string BufferText(cBufFile& buffer) {
    std::string text;
    for (int i = 0; i < buffer.LinesUsed(); ++i) {
        if (i > 0) text += '\n';
        if (const char* line = buffer.LockLine(i)) {
            text += line;
            buffer.UnlockLine(i, false);
        }
    }
    return text;
}

int RecoveryCopies::KeepModified(cBufferList& buffers) {
    int kept = 0;
    for (cBufFile* buffer = buffers.Head(); buffer; buffer = buffer->Next()) {
        if (!buffer->IsModified()) continue;
        const std::string origin = buffer->IsUntitled() ? std::string() : buffer->GetPath();
        if (Keep(origin, BufferText(*buffer))) ++kept;
    }
    return kept;
}

bool RecoveryCopies::Keep(const std::string& originalPath, const std::string& text) {
    if (!MakeDirectories(folder_)) return false;
    const std::string base = folder_ + BaseNameOf(originalPath);
    std::string copy = base + kCopySuffix;
    for (int n = 2; Exists(copy) || Exists(copy + kOriginSuffix); ++n)
        copy = base + "." + std::to_string(n) + kCopySuffix;
    // The origin first: a copy without it would not be offered.
    return ReplaceFileAtomically(copy + kOriginSuffix, originalPath) && ReplaceFileAtomically(copy, text);
}

std::vector<RecoveredText> RecoveryCopies::Pending() const {
    std::vector<RecoveredText> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
        const std::string path = entry.path().string();
        if (!path.ends_with(kCopySuffix) || !entry.is_regular_file(error)) continue;
        const std::optional<std::string> origin = ReadWholeFile(path + kOriginSuffix);
        if (!origin) continue;
        found.push_back({path, *origin});
    }
    std::sort(found.begin(), found.end(),
              [](const RecoveredText& a, const RecoveredText& b) { return a.copyPath < b.copyPath; });
    return found;
}

std::optional<std::string> RecoveryCopies::Text(const RecoveredText& copy) const {
    return ReadWholeFile(copy.copyPath);
}

void RecoveryCopies::Discard(const RecoveredText& copy) const {
    std::error_code error;
    std::filesystem::remove(copy.copyPath, error);
    std::filesystem::remove(copy.copyPath + kOriginSuffix, error);
}

}  // namespace vl
