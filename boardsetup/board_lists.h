// The board and processor lists of the board-setup dialog, kept in the
// settings store under "<base>Targetless Compiler": the built-in boards
// (written at every showing, so they come back with their own values), the
// boards the user added, processor records, the values offered for crystal,
// RAM and flash, the board last chosen with OK and the folders of TTI files.
// Every operation opens its key, acts and writes the store's file at once,
// since the environment keeps its own settings in the same file.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comma_text.h"
#include "registry.h"

namespace vl::boardsetup {

// Item names of a board record and of a processor record.
inline constexpr char kBoardId[] = "BI";
inline constexpr char kBoardName[] = "BN";
inline constexpr char kBoardCpuId[] = "BCI";
inline constexpr char kBoardRamSize[] = "BRS";
inline constexpr char kBoardFlashSize[] = "BFS";
inline constexpr char kBoardCrystalSpeed[] = "BCS";
inline constexpr char kCpuId[] = "CI";
inline constexpr char kCpuName[] = "CN";

// Value names in "Targetless Compiler" and its subkeys.
inline constexpr char kBoardsKey[] = "Boards";
inline constexpr char kCpusKey[] = "CPUs";
inline constexpr char kLastBoardUsed[] = "Last Board Used";
inline constexpr char kCrystalSpeeds[] = "Crystal Speeds";
inline constexpr char kRamSizes[] = "RAM Sizes";
inline constexpr char kFlashSizes[] = "Flash Sizes";
inline constexpr char kOpenFolderTti[] = "InitialOpenDirTTI";
inline constexpr char kSaveFolderTti[] = "InitialSaveDirTTI";

// The processor every built-in board has.
inline constexpr char kBuiltInCpuId[] = "2000";
inline constexpr char kBuiltInCpuName[] = "Tarvex 2000";
inline constexpr int kBuiltInBoardCount = 31;

// A board as the dialog lists it: its display name and its record.
struct BoardEntry {
    std::string name;
    NameValueList record;
};
struct CpuEntry {
    std::string name;
    NameValueList record;
};

// Everything the dialog shows of the stored lists.
struct BoardLists {
    std::vector<BoardEntry> boards;
    std::vector<std::string> boardIds;  // each board's "BI", parallel to `boards`
    std::vector<CpuEntry> cpus;
    std::vector<std::string> crystalSpeeds, ramSizes, flashSizes;
    int selected = -1;  // index into `boards`
    // A stored crystal text could not be read (it stays as stored); the
    // dialog shows the crystal speed error once.
    bool crystalError = false;

    // Index of the board whose ID text matches (without case), or -1.
    int FindBoardId(std::string_view idText) const;
};

class BoardRegistry {
public:
    // `base` is the environment's settings root ending in "\".
    BoardRegistry(RegistryStore& store, std::string_view base, char decimalSeparator);

    // Value names of "Targetless Compiler" (or of its subkey), in stored order.
    std::vector<std::string> ReadValueNames(std::string_view subkey) const;
    // Reads one stored text; an absent key or name reads as "".
    std::string ReadSetting(std::string_view subkey, std::string_view name) const;
    // Deletes the value and writes it anew (the key is made when missing).
    void WriteSetting(std::string_view subkey, std::string_view name, std::string_view value);

    // The default lists where missing or empty, every built-in board (always),
    // processor 2000 where missing or empty.
    void WriteBuiltInBoards();
    // Writes the built-in boards, then reads everything the dialog shows.
    BoardLists Load();
    // Replaces "Boards" and "CPUs" with the dialog's lists and writes the
    // three value lists, all in one write of the file; "Last Board Used"
    // only when `storeLastBoard`.
    void SaveToRegistry(const BoardLists& lists, bool storeLastBoard, std::string_view lastBoardText);

    // The built-in board records in their order (BI, BN, BCI, BCS, BRS, BFS).
    static std::vector<NameValueList> BuiltInBoards(char decimalSeparator);

private:
    std::string KeyPath(std::string_view subkey) const;
    // WriteSetting without writing the file.
    void Write(std::string_view subkey, std::string_view name, std::string_view value);
    void Flush();

    RegistryStore& store_;
    std::string root_;
    char separator_;
};

}  // namespace vl::boardsetup
