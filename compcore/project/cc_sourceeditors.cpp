/*
 * Splits a disk file into lines and holds one file at a time, so looking up another path replaces
 * the lines handed out before.
 */
#include "cc_sourceeditors.h"

#include <sstream>

#include "regular_file.h"

const char* DiskSourceEditors::FileLines::LockLine(int line) {
    // Lines count from 0, so LineCount() itself gives null.
    if (line < 0 || line >= LineCount()) return nullptr;
    return lines[static_cast<std::size_t>(line)].c_str();
}

EditorLines* DiskSourceEditors::GetEditor(const char* fileName, int) {
    const std::string path = fileName && *fileName ? fileName : executionFile;
    if (path.empty()) return nullptr;
    if (path != loadedPath_) {
        // Only a regular file: a FIFO or a device could hold the reader for good.
        const vl::RegularFileContent file = vl::ReadRegularFile(path);
        std::istringstream in(file.content);
        // Recorded even for a failed read, which then keeps answering null until Forget or another
        // path.
        loadedPath_ = path;
        loaded_ = file.state == vl::FileState::Read;
        lines_.path = path;
        lines_.lines.clear();
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines_.lines.push_back(std::move(line));
        }
    }
    return loaded_ ? &lines_ : nullptr;
}
