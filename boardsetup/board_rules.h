// The rules of the board-setup dialog that need no window: checking and
// making a new board, which boards may be deleted, what the fields show for
// the selected board, and the record handed back on OK.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "board_lists.h"
#include "envsettings.h"

namespace vl::boardsetup {

// The fields of the dialog as typed.
struct BoardFields {
    std::string crystal, ram, flash;
};

// The new-board entry as typed.
struct NewBoardInput {
    std::string id, name;
    BoardFields fields;
};

enum class NewBoardCheck {
    Accepted,        // ask the "Add board?" question (`question`)
    NeedsConfirming, // ask `confirmCaption` / kConfirmIdText first, then the question
    BadCrystal,      // the crystal speed error; focus CrystalSpeed
    BadRam,          // the RAM size error; focus RAMSize
    BadFlash,        // the flash size error; focus FlashSize
    BadId,           // kBadIdText / kBadIdCaption; focus ID
    IdInUse,         // the board `existingName` has that ID already; focus ID
};

struct NewBoardVerdict {
    NewBoardCheck check = NewBoardCheck::Accepted;
    std::string confirmCaption;  // NeedsConfirming: "Board ID: 0x012c"
    std::string question;        // the "Add board?" text
    std::string existingName;    // IdInUse
};

inline constexpr char kConfirmIdText[] = "User defined ID Codes are in the format 0xFFnn\nUse this anyway?";
inline constexpr char kBadIdText[] = "Enter a numeric code, user defined ID codes are in the format 0xFFnn";
inline constexpr char kBadIdCaption[] = "Board ID Code";
inline constexpr char kAddBoardCaption[] = "Add New Board";
inline constexpr std::size_t kMaxBoardName = 255;

// The board ID a new board gets: the ID text's value, plus 0xFF00 below 256;
// 0xFF00 for an empty text; nothing for a text that is not a number or a
// value outside 0..0xFFFF.
std::optional<int32_t> NewBoardId(std::string_view idText);

// Checks the new-board entry in the dialog's order: the three fields, the ID,
// a listed ID; an ID from 256 to 0xFEFF needs confirming.
NewBoardVerdict CheckNewBoard(const NewBoardInput& input, const BoardLists& lists, char decimalSeparator);

// The record of a new board, in the order BI, BN, BCI, BRS, BFS, BCS (the
// name "Unnamed" when empty, at most 255 characters). Call after CheckNewBoard.
NameValueList MakeNewBoardRecord(const NewBoardInput& input, std::string_view cpuIdText);

// Adds the checked new board to the lists (its size values too) and selects it.
void AddNewBoard(BoardLists& lists, const NewBoardInput& input, std::string_view cpuIdText,
                 char decimalSeparator);

// Only user boards (IDs from 0xFF00) may be deleted.
bool CanDeleteBoard(const NameValueList& record);
// Removes the board and selects the first.
void DeleteBoard(BoardLists& lists, int index);

// What the fields show for the selected board.
struct BoardView {
    int cpuIndex = -1;          // the CPU whose "CI" is the board's "BCI"
    std::string cpuIdText;      // the current CPU ID text afterwards
    std::string boardIdText;    // the board's "BI"
    std::string boardIdLabel;   // "0x0101"
    int ramIndex = -1, flashIndex = -1, crystalIndex = -1;
    std::string ramText, flashText, crystalText;
    bool deletable = false;
};
// The view of board `index`; `currentCpuIdText` stays when the board's CPU is not listed.
BoardView ViewOfBoard(const BoardLists& lists, int index, std::string_view currentCpuIdText,
                      char decimalSeparator);

enum class RecordField { None, BoardId, CpuId, Crystal, Ram, Flash };
// Fills the five numbers of the record from the texts; on a failure nothing
// is written and the field is answered. The crystal in Hz must fit 32 bits.
RecordField FillRecord(TargetlessBoardConfig& record, std::string_view boardIdText,
                       std::string_view cpuIdText, const BoardFields& fields, char decimalSeparator);

}  // namespace vl::boardsetup
