/*
 * Keeps the dialog's board, processor and value lists as comma texts in the settings store and
 * turns them into BoardLists and back. Load first writes the built-in records, then reads the
 * value lists, boards and processors, checks the crystal speeds and picks the selected board.
 * SaveToRegistry goes the other way and replaces the stored lists with those it is given. Changes
 * go to the store in memory and reach its file only with Flush, so a step of many writes uses
 * Write and flushes once at the end.
 */
#include "board_lists.h"

#include "conversions.h"

namespace vl::boardsetup {

namespace {

struct BuiltInBoard {
    const char* id;
    const char* mhz;  // with "." for the decimal separator
    const char* ramKBytes;
    const char* flashKBytes;
};

// The array size comes from the header, so the count and the rows have to change together: an
// extra row does not compile, while a missing one leaves null pointers that BuiltInBoards would
// make strings from.
constexpr BuiltInBoard kBuiltInBoards[kBuiltInBoardCount] = {
    {"0x0101", "29.4912", "128", "256"}, {"0x0100", "7.3728", "128", "128"},
    {"0x0102", "7.3728", "128", "128"},  {"0x0800", "11.0592", "128", "256"},
    {"0x0801", "11.0592", "128", "256"}, {"0x0802", "11.0592", "128", "256"},
    {"0x0803", "11.0592", "128", "256"}, {"0x0804", "11.0592", "128", "256"},
    {"0x0B00", "11.0592", "128", "256"}, {"0x0B01", "11.0592", "128", "256"},
    {"0x0B02", "11.0592", "128", "256"}, {"0x0B03", "11.0592", "128", "256"},
    {"0x0202", "12.9024", "512", "256"}, {"0x0201", "12.9024", "128", "256"},
    {"0x0200", "9.2160", "128", "256"},  {"0x0700", "11.0592", "512", "256"},
    {"0x0701", "11.0592", "128", "256"}, {"0x0702", "11.0592", "512", "256"},
    {"0x0703", "11.0592", "128", "256"}, {"0x0900", "11.0592", "128", "256"},
    {"0x0E00", "11.0592", "512", "256"}, {"0x0A00", "11.0592", "128", "256"},
    {"0x0301", "18.4320", "128", "256"}, {"0x0300", "18.4320", "128", "256"},
    {"0x0302", "18.4320", "128", "256"}, {"0x0D00", "11.0592", "128", "256"},
    {"0x0D01", "11.0592", "128", "256"}, {"0x0502", "12.9024", "128", "256"},
    {"0x0C00", "11.0592", "128", "256"}, {"0x0C01", "11.0592", "128", "256"},
    {"0x0601", "11.0592", "128", "256"},
};

constexpr const char* kDefaultCrystalSpeeds[] = {
    "1.8432",  "3.6864",  "5.5296",  "7.3728",  "9.2160",  "11.0592", "12.9024", "14.7456", "16.5888",
    "18.4320", "20.2752", "22.1184", "23.9616", "24.5760", "25.8048", "27.6480", "29.4912",
};

// Works on its own copy, so the constant tables keep their "."; with a comma as separator
// "29.4912" becomes "29,4912".
std::string WithSeparator(std::string text, char separator) {
    for (char& c : text)
        if (c == '.') c = separator;
    return text;
}

// The crystal list as stored: every item quoted, as the built-in defaults are.
std::string QuotedCrystalList(char separator) {
    // The quotes matter when the decimal separator is itself a comma: "1,8432","3,6864" still
    // splits into two items, where the bare text would split into four.
    std::string text;
    for (const char* mhz : kDefaultCrystalSpeeds) {
        if (!text.empty()) text += ',';
        text += '"' + WithSeparator(mhz, separator) + '"';
    }
    return text;
}

}  // namespace

// Compares text, not numbers: "0x0b00" finds "0x0B00", but "0xB00" does not, as the lengths
// differ. With duplicates the first one wins.
int BoardLists::FindBoardId(std::string_view idText) const {
    for (std::size_t i = 0; i < boardIds.size(); ++i) {
        const std::string& id = boardIds[i];
        if (id.size() != idText.size()) continue;
        bool same = true;
        // The casts are needed because tolower is undefined for negative char values.
        for (std::size_t k = 0; k < id.size() && same; ++k)
            same = std::tolower(static_cast<unsigned char>(id[k])) ==
                   std::tolower(static_cast<unsigned char>(idText[k]));
        if (same) return static_cast<int>(i);
    }
    return -1;
}

BoardRegistry::BoardRegistry(RegistryStore& store, std::string_view base, char decimalSeparator)
    : store_(store), root_(std::string(base) + "Targetless Compiler"), separator_(decimalSeparator) {}

std::string BoardRegistry::KeyPath(std::string_view subkey) const {
    // An empty subkey stands for the root key itself, which is how the value lists and the last
    // board are reached.
    return subkey.empty() ? root_ : root_ + "\\" + std::string(subkey);
}

void BoardRegistry::Flush() { store_.Flush(); }

std::vector<std::string> BoardRegistry::ReadValueNames(std::string_view subkey) const {
    auto key = store_.OpenKey(KeyPath(subkey));
    return key ? store_.ValueNames(*key) : std::vector<std::string>{};
}

std::string BoardRegistry::ReadSetting(std::string_view subkey, std::string_view name) const {
    auto key = store_.OpenKey(KeyPath(subkey));
    if (!key) return {};
    // A missing value and a stored empty text both come back as "", so callers that test for empty
    // treat them alike.
    return store_.ReadText(*key, name).value_or(std::string());
}

void BoardRegistry::WriteSetting(std::string_view subkey, std::string_view name, std::string_view value) {
    Write(subkey, name, value);
    Flush();
}

void BoardRegistry::Write(std::string_view subkey, std::string_view name, std::string_view value) {
    auto key = store_.CreateKey(KeyPath(subkey));
    // A key that cannot be opened or made drops the write without any report to the caller.
    if (!key) return;
    store_.DeleteValue(*key, name);
    store_.WriteText(*key, name, value);
}

std::vector<NameValueList> BoardRegistry::BuiltInBoards(char decimalSeparator) {
    std::vector<NameValueList> records;
    for (const BuiltInBoard& board : kBuiltInBoards) {
        NameValueList record;
        record.Add(kBoardId, board.id);
        record.Add(kBoardName, std::string("Board ") + board.id);
        record.Add(kBoardCpuId, kBuiltInCpuId);
        record.Add(kBoardCrystalSpeed, WithSeparator(board.mhz, decimalSeparator));
        record.Add(kBoardRamSize, board.ramKBytes);
        record.Add(kBoardFlashSize, board.flashKBytes);
        records.push_back(std::move(record));
    }
    return records;
}

void BoardRegistry::WriteBuiltInBoards() {
    // The three value lists are filled in only when empty, so the user's own lists survive.
    if (ReadSetting("", kCrystalSpeeds).empty()) Write("", kCrystalSpeeds, QuotedCrystalList(separator_));
    if (ReadSetting("", kRamSizes).empty()) Write("", kRamSizes, "32,128,256,512");
    if (ReadSetting("", kFlashSizes).empty()) Write("", kFlashSizes, "0,128,256,512");
    // Each built-in board is written under its ID at every call. A user's change to one of them is
    // therefore undone at the next Load, while boards with other IDs are left alone.
    for (const NameValueList& record : BuiltInBoards(separator_))
        Write(kBoardsKey, record.Value(kBoardId), record.CommaText());
    if (ReadSetting(kCpusKey, kBuiltInCpuId).empty()) {
        NameValueList cpu;
        cpu.Add(kCpuId, kBuiltInCpuId);
        cpu.Add(kCpuName, kBuiltInCpuName);
        Write(kCpusKey, kBuiltInCpuId, cpu.CommaText());
    }
    Flush();  // one write of the file for the whole step
}

BoardLists BoardRegistry::Load() {
    BoardLists lists;
    // Has to come before the reads below, so that a new store already has its default lists and
    // boards when they are loaded.
    WriteBuiltInBoards();
    const std::vector<std::string> boardNames = ReadValueNames(kBoardsKey);
    lists.ramSizes = FromCommaText(ReadSetting("", kRamSizes));
    lists.flashSizes = FromCommaText(ReadSetting("", kFlashSizes));

    bool repaired = false;
    for (const std::string& item : FromCommaText(ReadSetting("", kCrystalSpeeds))) {
        Frequency frequency = ParseFrequency(item, separator_);
        // An item that cannot be read stays in the list unchanged and only sets the flag, so a
        // later write does not lose it.
        if (!frequency.mhz) {
            lists.crystalError = true;
            lists.crystalSpeeds.push_back(item);
            continue;
        }
        repaired = repaired || frequency.repairedAt != 0;
        lists.crystalSpeeds.push_back(frequency.text);
    }
    // The list goes back to the store only if some item was repaired; unreadable items are written
    // back as they were.
    if (repaired) WriteSetting("", kCrystalSpeeds, ToCommaText(lists.crystalSpeeds));

    for (const std::string& name : boardNames) {
        NameValueList record = NameValueList::FromCommaText(ReadSetting(kBoardsKey, name));
        if (record.Empty()) continue;
        // A repaired board speed is changed in the loaded record only. Unlike the crystal list it
        // is not written back here; it reaches the store when SaveToRegistry writes the records.
        Frequency frequency = ParseFrequency(record.Value(kBoardCrystalSpeed), separator_);
        if (!frequency.mhz)
            lists.crystalError = true;
        else if (frequency.repairedAt != 0)
            record.Set(kBoardCrystalSpeed, frequency.text);
        // Added in the same step as the board, after the empty records are skipped, so an index
        // from FindBoardId fits both vectors.
        lists.boardIds.push_back(record.Value(kBoardId));
        // Items in braces are evaluated from left to right, so the name is read before the record
        // is moved from. Swapping the two fields would break this.
        lists.boards.push_back({record.Value(kBoardName), std::move(record)});
    }

    for (const std::string& name : ReadValueNames(kCpusKey)) {
        NameValueList record = NameValueList::FromCommaText(ReadSetting(kCpusKey, name));
        if (record.Empty()) continue;
        lists.cpus.push_back({record.Value(kCpuName), std::move(record)});
    }

    const std::string last = ReadSetting("", kLastBoardUsed);
    // The first board is selected unless a name equals the stored text exactly, case included;
    // without boards the index is -1.
    lists.selected = lists.boards.empty() ? -1 : 0;
    for (std::size_t i = 0; i < lists.boards.size(); ++i) {
        if (lists.boards[i].name == last) {
            lists.selected = static_cast<int>(i);
            break;
        }
    }
    return lists;
}

// Boards and processors missing from the lists disappear from the store, though a removed built-in
// board returns at the next Load. Values are named by the ID inside each record, and empty records
// are skipped.
void BoardRegistry::SaveToRegistry(const BoardLists& lists, bool storeLastBoard,
                                   std::string_view lastBoardText) {
    // Deleting and rewriting happen in memory; the one flush at the end
    // replaces both keys together, so a failure cannot lose the user's boards.
    store_.DeleteKey(KeyPath(kBoardsKey));
    if (auto boards = store_.CreateKey(KeyPath(kBoardsKey)))
        for (const BoardEntry& board : lists.boards)
            if (!board.record.Empty()) store_.WriteText(*boards, board.record.Value(kBoardId), board.record.CommaText());
    store_.DeleteKey(KeyPath(kCpusKey));
    if (auto cpus = store_.CreateKey(KeyPath(kCpusKey)))
        for (const CpuEntry& cpu : lists.cpus)
            if (!cpu.record.Empty()) store_.WriteText(*cpus, cpu.record.Value(kCpuId), cpu.record.CommaText());
    if (auto root = store_.CreateKey(root_)) {
        auto write = [&](const char* name, const std::vector<std::string>& items) {
            store_.DeleteValue(*root, name);
            store_.WriteText(*root, name, ToCommaText(items));
        };
        write(kCrystalSpeeds, lists.crystalSpeeds);
        write(kRamSizes, lists.ramSizes);
        write(kFlashSizes, lists.flashSizes);
        // When the flag is off, the earlier choice stays stored. Load compares this text with the
        // board names, so it should be a name and not an ID.
        if (storeLastBoard) {
            store_.DeleteValue(*root, kLastBoardUsed);
            store_.WriteText(*root, kLastBoardUsed, lastBoardText);
        }
    }
    Flush();
}

}  // namespace vl::boardsetup
