// Records of the environment that the project loads and saves and that the
// shell, the link and the compiler read: the standard-output log settings,
// the file names the environment remembers, the board described for
// compiling without one attached, and the window state of files (recent and
// open). The shell keeps one current copy of each and hands it to its users.
// Beside them, the environment's switches that a compile reads, with the one
// object that changes them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "commsettings.h"

// The longest path text the environment keeps (a 260-byte buffer less its terminator).
inline constexpr std::size_t kMaxPathText = 259;

// Settings of the standard-output window; the debugger options dialog changes them.
struct StdioSettings {
    std::string LogFileName = "VL.OUT";  // at most kMaxPathText characters
    uint8_t AutoOpen = 1;
    uint8_t LogToFile = 0;
    uint8_t AppendToLog = 0;

    bool operator==(const StdioSettings&) const = default;
};

// File names the environment works with, each at most kMaxPathText
// characters. The registry fills them at start-up; a loaded project replaces
// the first four.
struct EnvironmentFileSettings {
    std::string BiosFileName;  // the project's own BIOS source ("BIOS File")

    std::string LibraryDirectoryFileName;
    std::string ColdLoaderFileName;
    std::string PilotBiosFileName;
    // The project to load at the next start.
    std::string ProjectPath;
    // The environment's BIOS source in the program directory's bios/
    // ("DefaultBIOS"); no project replaces it.
    std::string DefaultBiosName = "TarvexBios.c";

    bool operator==(const EnvironmentFileSettings&) const = default;
};

// The board to compile for when none is attached. It crosses to the
// board-setup library byte for byte: five 32-bit numbers and the name, 276
// bytes without padding. The name need not end in a terminator when it
// fills all 256 bytes.
struct TargetlessBoardConfig {
    int32_t BoardId;
    int32_t CpuId;
    int32_t CrystalHz;
    int32_t RamKBytes;
    int32_t FlashKBytes;
    char BoardName[256];
};
static_assert(sizeof(TargetlessBoardConfig) == 276, "the record crosses a library boundary");

// Options of the environment that belong to the project: loading a project
// sets them, the commands and option dialogs change them, the compiler and
// the shell read them.
struct ProjectOptions {
    uint8_t RestrictWatchExpressions = 0;
    int16_t InRam = 0;  // 0 or 1 as loaded
    uint8_t EnableBreakpoints = 0;
    uint8_t EnableAsmSingleStep = 0;
    uint8_t EnableWatchExpressions = 0;
    uint16_t MaxBreakpoints = 0;
    uint16_t MaxWatchExpressions = 0;
    uint8_t UseLibFile = 0;
    uint8_t UseBiosFile = 0;
    uint8_t IncludeRst = 0;
    uint8_t IncludeBios = 0;

    bool operator==(const ProjectOptions&) const = default;
};

// The environment's switches and settings that a compile reads.
struct EnvironmentState {
    // The BIOS goes into the images; also the pointer write-check switch.
    uint8_t IncludeBiosFlag = 1;
    // Set by the compile commands before each compile. 0: the program gets
    // its debug code and is debugged after the download. 1: "Include RST 28"
    // is unticked, so the program is built and downloaded with no debug code
    // ("DEBUG_RST" reads "0", "#debug" behaves like "#nodebug"). 2: what such
    // a build leaves once the program is on the board; still no debug code.
    int32_t CompileState = 0;
    // The BIOS the environment compiled is loaded in the board.
    bool IsBiosLoaded = false;

    // The compile flags of the compile command.
    bool CompilingBios = false;
    bool CompileBiosFirst = false;
    bool TargetlessBuildActive = false;
    uint16_t MemoryMode = 0;  // 0 flash, 1 RAM, 2 mixed

    // The board described without being attached.
    struct TargetlessBoard {
        int32_t boardId = 0;
        int32_t cpuId = 0;
        int32_t crystalHz = 0;
        int32_t ramKBytes = 0;
        int32_t flashKBytes = 0;
        std::string name;
    } targetless;
};

// The one owner of the environment's state: the compile commands, the compile
// driver and the session change it through here; everything else is given
// State(), which cannot change it. Two settings a compile reads that have a
// store of their own come along as views of that store: the loader baud
// rates (the communication settings) and the project's options.
class EnvironmentOwner {
public:
    EnvironmentOwner(const CommunicationSettings& communication, const ProjectOptions& project)
        : communication_(communication), project_(project) {}
    EnvironmentOwner(const EnvironmentOwner&) = delete;
    EnvironmentOwner& operator=(const EnvironmentOwner&) = delete;

    const EnvironmentState& State() const { return state_; }
    const LoaderBaudRates& LoaderRates() const { return communication_.GetLoaderBaudRates(); }
    const ProjectOptions& Project() const { return project_; }

    void SetIncludeBios(bool included) { state_.IncludeBiosFlag = included ? 1 : 0; }
    void SetCompileState(int32_t state) { state_.CompileState = state; }
    void SetBiosLoaded(bool loaded) { state_.IsBiosLoaded = loaded; }
    void SetCompilingBios(bool compiling) { state_.CompilingBios = compiling; }
    void SetCompileBiosFirst(bool first) { state_.CompileBiosFirst = first; }
    void SetTargetlessBuild(bool active) { state_.TargetlessBuildActive = active; }
    void SetMemoryMode(uint16_t mode) { state_.MemoryMode = mode; }
    void SetTargetlessBoard(EnvironmentState::TargetlessBoard board) { state_.targetless = std::move(board); }

private:
    const CommunicationSettings& communication_;
    const ProjectOptions& project_;
    EnvironmentState state_;
};

// The state of one file window: its file, its frame rectangle, whether it was
// maximized, its first visible line and its caret.
struct FileWindowRecord {
    std::string Path;  // at most kMaxPathText characters
    int32_t X = 0;
    int32_t Y = 0;
    int32_t W = 0;  // 0: no recorded size
    int32_t H = 0;
    int16_t Maximized = 0;
    int16_t TopRow = 0;
    int16_t CursorRow = 0;
    int16_t CursorCol = 0;

    bool operator==(const FileWindowRecord&) const = default;
};

// The recently closed files: nine slots and an order text of slot letters,
// most recent first ("A" names the first slot).
class RecentFileList {
public:
    static constexpr int kCapacity = 9;

    // The order text; each letter from "A" to "I" at most once.
    const std::string& Order() const { return order_; }
    // Takes the letters "A" to "I" of the text, each at its first place,
    // and drops every other character: the order indexes the slots, so it
    // never names a slot that does not exist or one slot twice.
    void SetOrder(std::string_view letters);

    // Slot 0 to kCapacity - 1; other indexes give slot 0.
    FileWindowRecord& Slot(int index);
    const FileWindowRecord& Slot(int index) const;

    int GetRecentFileCount() const { return static_cast<int>(order_.size()); }
    // The record of the slot that the position's letter names; a position
    // outside the list gives the first entry (slot "A" when the list is empty).
    const FileWindowRecord& GetRecentFile(int position) const;

    // The path at the position; empty when the position is not below the count.
    std::string GetRecentFilePath(int position) const;
    // The position of the entry that names the file (paths resolved as on
    // disk and compared exactly, the last match from the end); -1 when none.
    int FindRecentFile(std::string_view path) const;
    // The entry leaves the order; its slot keeps its contents.
    void RemoveRecentFile(int position);
    // A file already listed keeps its place and its position is returned.
    // A new one becomes the most recent (position 0), taking the first free
    // slot or, with all slots taken, the slot of the oldest entry. Only the
    // path is stored here; the caller sets the rest of the record through
    // GetRecentFile(0). Returns 0 for a new file.
    int AddRecentFile(std::string_view path);

    // Empties the order and every slot.
    void Clear();

    static int SlotOfLetter(char letter) { return letter - 'A'; }
    static char LetterOfSlot(int slot) { return static_cast<char>('A' + slot); }

private:
    std::string order_;
    FileWindowRecord slots_[kCapacity];
};
