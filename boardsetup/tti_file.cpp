/*
 * Moves a board's seven values between TtiValues and a profile file, loads such a file as raw text
 * for the viewer, and works out what the values mean for the dialog. DecideTti touches no file: it
 * takes values as ReadTtiFile returns them and compares them with the board lists. LoadTtiText
 * bypasses the profile code and reads the bytes itself. No state is kept between calls.
 */
#include "tti_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "conversions.h"
#include "profile.h"

namespace vl::boardsetup {

namespace {

constexpr char kBoardIdKey[] = "Board ID";
constexpr char kBoardNameKey[] = "Board Name";
constexpr char kCpuIdKey[] = "CPU ID";
constexpr char kCpuNameKey[] = "CPU Name";
constexpr char kCrystalKey[] = "Crystal Speed (MHz)";
constexpr char kRamKey[] = "RAM Size (KBytes)";
constexpr char kFlashKey[] = "Flash Size (KBytes)";

// Compares whole texts, so "032" does not match "32". The first of equal items wins, and -1 means
// that none is equal.
int IndexOfItem(const std::vector<std::string>& items, std::string_view text) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i] == text) return static_cast<int>(i);
    return -1;
}

}  // namespace

std::string EntryErrorCaption(std::string_view field) { return std::string(field) + " Error"; }

bool WriteTtiFile(std::string_view path, const TtiValues& values) {
    ProfileDocument file(path);
    if (!file.IsUsable()) return false;
    // The table order is the order in which keys new to the file are added. The pointers refer
    // into `values`, which outlives the loop.
    const std::pair<const char*, const std::string*> entries[] = {
        {kBoardIdKey, &values.boardId}, {kBoardNameKey, &values.boardName}, {kCpuIdKey, &values.cpuId},
        {kCpuNameKey, &values.cpuName}, {kCrystalKey, &values.crystal},     {kRamKey, &values.ram},
        {kFlashKey, &values.flash},
    };
    // Save is reached only after all seven values were accepted.
    for (const auto& [key, value] : entries)
        if (!file.SetValue(kTtiSection, key, *value)) return false;
    return file.Save();
}

TtiValues ReadTtiFile(std::string_view path) {
    ProfileDocument file(path);
    auto read = [&](const char* key) { return file.Value(kTtiSection, key).value_or(std::string()); };
    // Filled by position, so this order must match the member order of TtiValues.
    return {read(kBoardIdKey), read(kBoardNameKey), read(kCpuIdKey), read(kCpuNameKey),
            read(kCrystalKey), read(kRamKey),       read(kFlashKey)};
}

TtiText LoadTtiText(std::string_view path) {
    TtiText result;
    const std::string name(path);
    int descriptor = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        result.reason = std::strerror(errno);
        return result;
    }
    struct stat info;
    // Asks the open descriptor, not the path, so the check and the reading concern the same file.
    // A folder can be opened read-only and is turned away here.
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        result.reason = "not a file";
    } else if (static_cast<std::size_t>(info.st_size) > kMaxTtiFileSize) {
        result.reason = "larger than 64 KB";
    } else {
        std::string text;
        char buffer[8192];
        ssize_t count;
        // The size is checked again because the file may grow after fstat. Text stops at 65536 +
        // 8192 bytes at most, and exactly 65536 is still accepted.
        while ((count = read(descriptor, buffer, sizeof buffer)) > 0 && text.size() <= kMaxTtiFileSize)
            text.append(buffer, static_cast<std::size_t>(count));
        if (count < 0)
            result.reason = std::strerror(errno);
        else if (text.size() > kMaxTtiFileSize)
            result.reason = "larger than 64 KB";
        else
            result.text = std::move(text);
    }
    close(descriptor);
    return result;
}

TtiDecision DecideTti(const TtiValues& values, const BoardLists& lists, char decimalSeparator) {
    TtiDecision decision;
    // The kind is still its default, Refused, and the indexes are still -1, so only the caption
    // needs setting.
    auto refuse = [&](const char* field) {
        decision.errorCaption = field ? EntryErrorCaption(field) : std::string();
        return decision;
    };
    if (!ReadInteger(values.boardId)) return refuse("Board ID");
    if (!ReadInteger(values.cpuId)) return refuse("CPU ID");
    if (!ReadInteger(values.ram)) return refuse("RAM Size");
    Frequency crystal = ParseFrequency(values.crystal, decimalSeparator);
    if (!crystal.mhz) return refuse(nullptr);
    if (!ReadInteger(values.flash)) return refuse("Flash Size");

    decision.cpuIdText = values.cpuId;
    decision.fields = {crystal.text, values.ram, values.flash};
    // The crystal is looked up by its number formatted anew, while RAM and flash must equal a list
    // item as text.
    decision.crystalIndex = IndexOfItem(lists.crystalSpeeds, FormatMhz(*crystal.mhz, decimalSeparator));
    decision.ramIndex = IndexOfItem(lists.ramSizes, values.ram);
    decision.flashIndex = IndexOfItem(lists.flashSizes, values.flash);
    decision.idText = values.boardId;

    // An ID that is the same number in another notation is not found: "257" does not match
    // "0x0101".
    const int known = lists.FindBoardId(values.boardId);
    if (known < 0) {
        decision.kind = TtiDecision::Kind::NewBoard;
        decision.name = values.boardName;
        return decision;
    }
    decision.boardIndex = known;
    const BoardView view = ViewOfBoard(lists, known, values.cpuId, decimalSeparator);
    // Compares the repaired crystal text, so a file's "29,4912" can agree with a board's
    // "29.4912".
    const bool agrees = view.cpuIdText == values.cpuId && view.crystalText == crystal.text &&
                        view.ramText == values.ram && view.flashText == values.flash;
    if (agrees) {
        decision.kind = TtiDecision::Kind::Select;
        decision.cpuIdText = view.cpuIdText;
        return decision;
    }
    // A new board from the file's values, keeping the file's CPU ID.
    decision.kind = TtiDecision::Kind::NewBoard;
    decision.name.clear();
    return decision;
}

}  // namespace vl::boardsetup
