#include "cc_sourceeditors.h"

#include <fstream>

const char* DiskSourceEditors::FileLines::LockLine(int line) {
    if (line < 0 || line >= LineCount()) return nullptr;
    return lines[static_cast<std::size_t>(line)].c_str();
}

EditorLines* DiskSourceEditors::GetEditor(const char* fileName, int) {
    const std::string path = fileName && *fileName ? fileName : executionFile;
    if (path.empty()) return nullptr;
    if (path != loadedPath_) {
        std::ifstream in(path, std::ios::binary);
        loadedPath_ = path;
        loaded_ = static_cast<bool>(in);
        lines_.path = path;
        lines_.lines.clear();
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines_.lines.push_back(std::move(line));
        }
    }
    return loaded_ ? &lines_ : nullptr;
}
