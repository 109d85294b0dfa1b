// Target-information (TTI) files: one board described in section
// "Parameters" of a small INI file. The dialog writes the board on screen
// into one, and reads one to select a known board or to start a new board
// with its values.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "board_lists.h"
#include "board_rules.h"

namespace vl::boardsetup {

inline constexpr char kTtiSection[] = "Parameters";

// The seven values of a TTI file, as texts.
struct TtiValues {
    std::string boardId, boardName, cpuId, cpuName, crystal, ram, flash;
};

// Writes the seven keys in their order into section "Parameters", keeping
// every other key and section of the file. False when the file cannot be written.
bool WriteTtiFile(std::string_view path, const TtiValues& values);
// The seven keys (missing ones read as empty).
TtiValues ReadTtiFile(std::string_view path);

// The largest file the viewer loads.
inline constexpr std::size_t kMaxTtiFileSize = 64 * 1024;
// The file's text for the viewer, or the reason it cannot be shown.
struct TtiText {
    std::optional<std::string> text;
    std::string reason;
};
TtiText LoadTtiText(std::string_view path);

// What a TTI file does to the dialog.
struct TtiDecision {
    enum class Kind {
        Refused,      // a value is not valid: nothing applied, select view
        Select,       // a known board, all values agree: select it
        NewBoard,     // new-board view with the file's values
    } kind = Kind::Refused;
    // Refused: the field's caption ("RAM Size Error"), or empty for the crystal speed error.
    std::string errorCaption;
    int boardIndex = -1;          // the known board (Select, or NewBoard of a known ID)
    std::string idText, name;     // NewBoard: what ID and Name get
    std::string cpuIdText;        // the current CPU ID text afterwards
    BoardFields fields;           // NewBoard: the file's values (crystal repaired)
    int crystalIndex = -1, ramIndex = -1, flashIndex = -1;  // NewBoard: equal items
};

// Checks the values in the dialog's order (board ID, CPU ID, RAM, crystal,
// flash) and decides: an unknown ID starts a new board named as in the file;
// a known ID selects its board, unless its CPU, crystal, RAM or flash text
// differs from the file's: then a new board with the file's values (and its
// CPU ID), the known board's ID and no name.
TtiDecision DecideTti(const TtiValues& values, const BoardLists& lists, char decimalSeparator);

// The caption of the "Not a valid entry" message for a field ("RAM Size").
std::string EntryErrorCaption(std::string_view field);
inline constexpr char kEntryErrorText[] = "Not a valid entry";

}  // namespace vl::boardsetup
