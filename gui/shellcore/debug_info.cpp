/*
 * Keeps two lists of strings in one profile section, each as a count followed by numbered entries
 * such as Watch0 and Watch1. Loading and saving name the same counts and entry formats, so a
 * change to one side needs the same change on the other. Loading appends to the lists it is given,
 * while saving builds the file anew.
 */
#include "debug_info.h"

#include <cstdio>
#include <filesystem>

#include "profile.h"

namespace vl {
namespace {

constexpr char kSection[] = "Debug Environment";
constexpr std::size_t kTextSize = 256;

void ReadList(const ProfileDocument& file, const char* countName, const char* entryFormat,
              std::vector<std::string>& list) {
    auto countText = file.Value(kSection, countName);
    // A missing count reads as 0, and a zero or negative count reads nothing.
    const int32_t count = countText ? ProfileInteger(*countText) : 0;
    for (int32_t i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, entryFormat, i);
        auto text = file.Value(kSection, name);
        if (!text) break;  // only the entries present, whatever the count says
        list.push_back(text->substr(0, kTextSize - 1));
    }
}

void WriteList(ProfileDocument& file, const char* countName, const char* entryFormat,
               const std::vector<std::string>& list) {
    // An empty list leaves out even its count, which ReadList takes as 0.
    if (list.empty()) return;
    file.SetValue(kSection, countName, std::to_string(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, entryFormat, static_cast<int>(i));
        file.SetValue(kSection, name, list[i]);
    }
}

}  // namespace

std::string cDebugInfo::DebugFilePath(const std::string& sourcePath) {
    return std::filesystem::path(sourcePath).replace_extension(".DBG").string();
}

void cDebugInfo::Load(const std::string& sourcePath, cDebugInfo& info) {
    ProfileDocument file(DebugFilePath(sourcePath));
    ReadList(file, "Number of Watches", "Watch%d", info.watches);
    ReadList(file, "Number of cbWatches", "cbWatch%d", info.watchHistory);
}

bool cDebugInfo::Save(const std::string& sourcePath, const cDebugInfo& info) {
    const std::string path = DebugFilePath(sourcePath);
    std::error_code ignored;
    // Entries of a longer earlier list must not survive: after one watch replaces three, Watch1
    // and Watch2 would otherwise stay in the file.
    std::filesystem::remove(path, ignored);
    if (info.watches.empty() && info.watchHistory.empty()) return true;
    ProfileDocument file(path);
    WriteList(file, "Number of Watches", "Watch%d", info.watches);
    WriteList(file, "Number of cbWatches", "cbWatch%d", info.watchHistory);
    return file.Save();
}

}  // namespace vl
