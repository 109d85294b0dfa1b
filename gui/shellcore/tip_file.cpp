/*
 * Picks which tips file to use, makes the user's copy when one is due, and steps through the tips
 * by number. A choice is made first, and constructing a TipFile from it carries out the copy.
 * After that the reads and writes go to the one chosen path, and the position lives in that file,
 * not in memory.
 */
#include "tip_file.h"

#include "diskpath.h"
#include "fileaccess.h"
#include "message_ids.h"
#include "profile.h"
#include "regular_file.h"
#include "resources.h"

namespace vl {

namespace {

constexpr const char* kTipSection = "TipOfTheDay";
constexpr const char* kTipsSection = "Tips";
// Tips are shown whole; this only bounds what one value may hold.
constexpr std::size_t kTipReadLimit = 1 << 20;

// An empty directory stays empty, which makes the file name relative instead of placing it at the
// root.
std::string Directory(std::string directory) {
    if (!directory.empty() && directory.back() != '/') directory += '/';
    return directory;
}

}  // namespace

TipsFileChoice ChooseTipsFile(const std::string& programDirectory, const std::string& configurationDirectory) {
    const std::string programFile = Directory(programDirectory) + kTipsFileName;
    // Without a configuration directory there is nowhere else to go, so the program's file is used
    // even if it cannot be written.
    if (configurationDirectory.empty() || CanCreateIn(programDirectory)) return {programFile, ""};
    const std::string userFile = Directory(configurationDirectory) + kTipsFileName;
    // Once the copy exists it is never made again, as that would put back the old position.
    if (!FindOnDisk(userFile) && FindOnDisk(programFile)) return {userFile, programFile};
    return {userFile, ""};
}

std::string TipsFileToRead(const TipsFileChoice& choice) {
    return choice.copyFrom.empty() ? choice.path : choice.copyFrom;
}

std::optional<std::string> TipsFileProblem(const TipsFileChoice& choice) {
    const std::string path = TipsFileToRead(choice);
    const FileState state = CheckRegularFile(path, kProfileFileBound);
    // A missing file is no problem to report; it just has no tips.
    if (state != FileState::NotRegular && state != FileState::TooLarge) return std::nullopt;
    return FormatNumbered(kMsgTipsFileNotRead, path.c_str(), FileStateText(state, kProfileFileBound).c_str());
}

TipFile::TipFile(const TipsFileChoice& choice) : path_(choice.path) {
    if (choice.copyFrom.empty()) return;
    const RegularFileContent source = ReadRegularFile(choice.copyFrom, kProfileFileBound);
    // An unreadable source leaves no copy, and the tips then read as missing.
    if (source.state != FileState::Read) return;
    const std::size_t slash = path_.find_last_of('/');
    if (slash != std::string::npos) MakeDirectories(path_.substr(0, slash + 1));
    ReplaceFileAtomically(path_, source.content);
}

int TipFile::ReadNumber(const char* key) const { return GetPrivateProfileInt(kTipSection, key, 0, path_); }

bool TipFile::Startup() const { return ReadNumber("Startup") != 0; }

void TipFile::SetStartup(bool on) { WritePrivateProfileString(kTipSection, "Startup", on ? "1" : "0", path_); }

void TipFile::WritePos(int n) { WritePrivateProfileString(kTipSection, "Pos", std::to_string(n), path_); }

ShownTip TipFile::NextTip() {
    // Stores the number actually shown, not the one asked for: after the last tip, 4, key 5 is
    // missing, tip 0 is shown and Pos becomes 0 instead of climbing on.
    ShownTip tip = ShowTip(ReadNumber("Pos") + 1);
    WritePos(tip.number);
    return tip;
}

ShownTip TipFile::PreviousTip() {
    int n = ReadNumber("Pos") - 1;
    // Without a "Max" key this gives 0, so stepping back stays on tip 0.
    if (n < 0) n = ReadNumber("Max");
    ShownTip tip = ShowTip(n);
    WritePos(tip.number);
    return tip;
}

ShownTip TipFile::ShowTip(int n) const {
    if (n < 0) n = 0;
    std::string value = GetPrivateProfileString(kTipsSection, std::to_string(n), "", kTipReadLimit, path_);
    // A key with an empty value counts as missing. If tip 0 is empty too, the number is 0 and the
    // parts stay unset.
    if (value.empty()) {
        n = 0;
        value = GetPrivateProfileString(kTipsSection, "0", "", kTipReadLimit, path_);
    }
    ShownTip tip;
    tip.number = n;
    if (!value.empty()) tip.parts = SplitTip(value);
    return tip;
}

}  // namespace vl
