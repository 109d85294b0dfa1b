/*
 * Decides what the board dialog may accept, add, delete and show, working on texts and BoardLists
 * without touching a window. A new board goes through CheckNewBoard first; AddNewBoard then builds
 * its record with MakeNewBoardRecord and puts it in the lists. NewBoardId turns the typed ID into
 * a number for both the check and the record, so the two agree. ViewOfBoard looks up a board's
 * values in the lists for display, and FillRecord turns the final texts into the numeric record.
 */
#include "board_rules.h"

#include <cmath>

#include "conversions.h"

namespace vl::boardsetup {

namespace {

// Strips spaces and tabs only. A text of nothing else gives an empty string, which NewBoardId
// treats like no entry.
std::string Trimmed(std::string_view text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// Compares exact texts, so a value written differently from the list item is not found and gives
// -1.
int IndexOf(const std::vector<std::string>& items, std::string_view text) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i] == text) return static_cast<int>(i);
    return -1;
}

// Used for both the question and the record, so the user is asked about the same name that gets
// stored.
std::string NameOrUnnamed(std::string_view name) {
    std::string result = name.empty() ? std::string("Unnamed") : std::string(name);
    if (result.size() > kMaxBoardName) result.resize(kMaxBoardName);
    return result;
}

// Writes upper-case digits without padding: 300 becomes 0x12C, whereas the label made by
// FormatBoardId for the same ID is 0x012c.
std::string Hex(int32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(id));
    return text;
}

}  // namespace

std::optional<int32_t> NewBoardId(std::string_view idText) {
    const std::string id = Trimmed(idText);
    if (id.empty()) return 0xFF00;
    auto value = ReadInteger(id);
    if (!value || *value < 0 || *value > 0xFFFF) return std::nullopt;
    // The range was checked before the addition, so the result stays within 0xFFFF: 5 gives 0xFF05
    // and 255 gives 0xFFFF, while 256 is kept as it is.
    return *value < 256 ? *value + 0xFF00 : *value;
}

// Returns at the first failure, so a verdict carries one error at most, and `question` is filled
// only once the fields and the ID have passed.
NewBoardVerdict CheckNewBoard(const NewBoardInput& input, const BoardLists& lists, char decimalSeparator) {
    NewBoardVerdict verdict;
    if (!ParseFrequency(input.fields.crystal, decimalSeparator).mhz) {
        verdict.check = NewBoardCheck::BadCrystal;
        return verdict;
    }
    if (!ReadInteger(input.fields.ram)) {
        verdict.check = NewBoardCheck::BadRam;
        return verdict;
    }
    if (!ReadInteger(input.fields.flash)) {
        verdict.check = NewBoardCheck::BadFlash;
        return verdict;
    }
    auto id = NewBoardId(input.id);
    if (!id) {
        verdict.check = NewBoardCheck::BadId;
        return verdict;
    }
    // Compares numbers rather than texts, so typing 1 collides with a listed 0xFF01. A listed ID
    // that cannot be read is passed over.
    for (const BoardEntry& board : lists.boards) {
        auto listed = ReadInteger(board.record.Value(kBoardId));
        if (listed && *listed == *id) {
            verdict.check = NewBoardCheck::IdInUse;
            verdict.existingName = board.name;
            return verdict;
        }
    }
    const std::string idText = Trimmed(input.id);
    char question[1024];
    // The output is cut off at the buffer size if the typed texts are very long. The ID appears as
    // typed; only an empty one is replaced by the ID it yields.
    std::snprintf(question, sizeof question,
                  "Add board?\n\tID:\t\t\t%s\n\tName:\t\t\t%s\n\tCrystal Speed (MHz):\t%s\n"
                  "\tRAM (KBytes):\t\t%s\n\tFlash Size (KBytes):\t%s",
                  idText.empty() ? "0xFF00" : idText.c_str(), NameOrUnnamed(input.name).c_str(),
                  input.fields.crystal.c_str(), input.fields.ram.c_str(), input.fields.flash.c_str());
    verdict.question = question;
    // The question is already set here, so the caller can go on to ask it after the confirmation.
    // The typed ID 300 falls in this range, 0xFF20 does not.
    if (*id >= 256 && *id < 0xFF00) {
        verdict.check = NewBoardCheck::NeedsConfirming;
        verdict.confirmCaption = "Board ID: " + FormatBoardId(idText, 4);
    }
    return verdict;
}

NameValueList MakeNewBoardRecord(const NewBoardInput& input, std::string_view cpuIdText) {
    NameValueList record;
    // An ID text that NewBoardId refuses would end up as 0xFF00 here, which is why CheckNewBoard
    // has to come first.
    record.Add(kBoardId, Hex(NewBoardId(input.id).value_or(0xFF00)));
    record.Add(kBoardName, NameOrUnnamed(input.name));
    record.Add(kBoardCpuId, cpuIdText);
    record.Add(kBoardRamSize, input.fields.ram);
    record.Add(kBoardFlashSize, input.fields.flash);
    record.Add(kBoardCrystalSpeed, input.fields.crystal);
    return record;
}

void AddNewBoard(BoardLists& lists, const NewBoardInput& input, std::string_view cpuIdText,
                 char decimalSeparator) {
    NameValueList record = MakeNewBoardRecord(input, cpuIdText);
    InsertSortedValue(lists.ramSizes, input.fields.ram, decimalSeparator);
    InsertSortedValue(lists.flashSizes, input.fields.flash, decimalSeparator);
    // boardIds and boards grow together, so one index serves both; DeleteBoard relies on this.
    lists.boardIds.push_back(record.Value(kBoardId));
    // Copied out before the record is moved into the list, because the search below still needs
    // the name.
    std::string name = record.Value(kBoardName);
    lists.boards.push_back({name, std::move(record)});
    // Searches by name and stops at the first match, so if an earlier board has the same name,
    // that one becomes selected.
    for (std::size_t i = 0; i < lists.boards.size(); ++i) {
        if (lists.boards[i].name == name) {
            lists.selected = static_cast<int>(i);
            break;
        }
    }
}

// A record whose ID is missing or unreadable counts as not deletable. 0x0101 lies below the limit,
// 0xFF01 above it.
bool CanDeleteBoard(const NameValueList& record) {
    auto id = ReadInteger(record.Value(kBoardId));
    return id && *id >= 0xFF00;
}

void DeleteBoard(BoardLists& lists, int index) {
    // An index of -1 or one past the end changes nothing. Whether the board may be deleted is not
    // asked here; the caller does that with CanDeleteBoard.
    if (index < 0 || index >= static_cast<int>(lists.boards.size())) return;
    lists.boards.erase(lists.boards.begin() + index);
    if (index < static_cast<int>(lists.boardIds.size())) lists.boardIds.erase(lists.boardIds.begin() + index);
    lists.selected = lists.boards.empty() ? -1 : 0;
}

BoardView ViewOfBoard(const BoardLists& lists, int index, std::string_view currentCpuIdText,
                      char decimalSeparator) {
    BoardView view;
    view.cpuIdText = currentCpuIdText;
    // Without a valid board the view keeps the current CPU ID, with empty texts and indexes of -1.
    if (index < 0 || index >= static_cast<int>(lists.boards.size())) return view;
    const NameValueList& record = lists.boards[static_cast<std::size_t>(index)].record;
    const std::string cpuId = record.Value(kBoardCpuId);
    for (std::size_t i = 0; i < lists.cpus.size(); ++i) {
        // CPU IDs are compared as text, unlike the board IDs in CheckNewBoard, so both records
        // must spell the ID alike.
        if (lists.cpus[i].record.Value(kCpuId) == cpuId) {
            view.cpuIndex = static_cast<int>(i);
            view.cpuIdText = cpuId;
            break;
        }
    }
    // The texts are filled even when the lists lack the value: a board with 64 KBytes of RAM shows
    // 64 with an index of -1.
    view.ramText = record.Value(kBoardRamSize);
    view.ramIndex = IndexOf(lists.ramSizes, view.ramText);
    view.flashText = record.Value(kBoardFlashSize);
    view.flashIndex = IndexOf(lists.flashSizes, view.flashText);
    view.boardIdText = record.Value(kBoardId);
    view.boardIdLabel = FormatBoardId(view.boardIdText, 4);
    view.crystalText = record.Value(kBoardCrystalSpeed);
    // The crystal is parsed and formatted again before the search, so that it has the form
    // FormatMhz gives; one that cannot be parsed keeps its text and the index -1.
    if (auto mhz = ParseFrequency(view.crystalText, decimalSeparator).mhz)
        view.crystalIndex = IndexOf(lists.crystalSpeeds, FormatMhz(*mhz, decimalSeparator));
    view.deletable = CanDeleteBoard(record);
    return view;
}

// Every text is converted into a local first and the record is written only after the last check,
// which is what leaves it untouched on a failure.
RecordField FillRecord(TargetlessBoardConfig& record, std::string_view boardIdText,
                       std::string_view cpuIdText, const BoardFields& fields, char decimalSeparator) {
    auto boardId = ReadInteger(boardIdText);
    if (!boardId) return RecordField::BoardId;
    auto cpuId = ReadInteger(cpuIdText);
    if (!cpuId) return RecordField::CpuId;
    auto mhz = ParseFrequency(fields.crystal, decimalSeparator).mhz;
    if (!mhz) return RecordField::Crystal;
    // Adding a half before cutting off rounds to the nearest Hz, so a product that lands just
    // under a whole number does not lose one.
    const double hz = std::trunc(*mhz * 1000000.0 + 0.5);
    // Must precede the cast, which is undefined for a value that does not fit. 2147.4836475 MHz
    // rounds to 2147483648 Hz, one too many. Written as a negated test, it also refuses a NaN.
    if (!(hz >= INT32_MIN && hz <= INT32_MAX)) return RecordField::Crystal;
    auto ram = ReadInteger(fields.ram);
    if (!ram) return RecordField::Ram;
    auto flash = ReadInteger(fields.flash);
    if (!flash) return RecordField::Flash;
    record.BoardId = *boardId;
    record.CpuId = *cpuId;
    record.CrystalHz = static_cast<int32_t>(hz);
    record.RamKBytes = *ram;
    record.FlashKBytes = *flash;
    return RecordField::None;
}

}  // namespace vl::boardsetup
