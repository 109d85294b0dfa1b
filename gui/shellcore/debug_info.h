// The debug environment of one source file: its watch expressions and the
// history of the watch dialog, kept beside the source in a ".DBG" file
// (section "Debug Environment").
#pragma once
#include <string>
#include <vector>

namespace vl {

struct cDebugInfo {
    std::vector<std::string> watches;        // the watch expressions
    std::vector<std::string> watchHistory;   // the watch dialog's combo box

    // The debug file of a source: its path with the extension replaced by ".DBG".
    static std::string DebugFilePath(const std::string& sourcePath);
    // Appends the file's entries to the two lists (each text at most 255
    // characters); a count larger than the entries present reads those present.
    static void Load(const std::string& sourcePath, cDebugInfo& info);
    // Replaces the file with the non-empty lists; with both empty no file is
    // left. False when the file could not be written.
    static bool Save(const std::string& sourcePath, const cDebugInfo& info);
};

}  // namespace vl
