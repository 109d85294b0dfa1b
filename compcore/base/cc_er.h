// The diagnostics list. A compile keeps going after a problem: each error or
// warning is formatted once, tagged with the name of the file it came from
// and kept in one list, sorted by line inside each file. The message window
// displays that list, and the compile driver asks it whether the compile
// failed. Two limits are enforced here: at 1000 entries further errors are
// refused, and during a watch-expression compile the first diagnostic is
// thrown as an xWatch rather than listed.
//
// The list of files read during the compile lives here as well, since a file
// is recorded at the moment it becomes the current file for diagnostics.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "cc_settings.h"
#include "message_ids.h"

enum DiagnosticKind : int16_t {
    kDiagnosticSummary = -1,  // the message window's own "more were found" lines
    kDiagnosticError = 0,
    kDiagnosticTrivialWarning = 1,
    kDiagnosticSeriousWarning = 2,
};

// sError::flags: the entry belongs to the main program file, so the message
// window moves it when the program's editor text is edited.
inline constexpr uint8_t kDiagnosticInMainProgram = 0x01;

inline constexpr int kDiagnosticListLimit = 1000;
inline constexpr std::size_t kDiagnosticMessageLimit = 179;
inline constexpr std::size_t kDiagnosticFileNameLimit = 259;
inline constexpr const char* kNoFurtherInformation = "No further information available.";

// Entries made while this is the current file name go to the end of the list.
inline constexpr const char* kUnorderedFileName = "ERROR";

// One diagnostic.
struct sError {
    int16_t line = 1;
    uint8_t column = 1;
    uint8_t flags = 0;
    int16_t kind = kDiagnosticError;
    std::string message;  // at most kDiagnosticMessageLimit characters
    std::string help;
    std::string file;  // the current file name when the entry was made; empty: none
    std::unique_ptr<sError> next;
};

struct DiagnosticList {
    std::unique_ptr<sError> head;
    int16_t entryCount = 0;
    int16_t warningCount = 0;  // warnings made by AddWarning
    int16_t seriousCount = 0;
    int16_t trivialCount = 0;
    int16_t windowCursor = 0;  // the message window's current entry; the window owns it
    std::string currentFileName;
    uint8_t mainProgramFlag = 0;
};

// One source file read in this compilation. Symbols point at the record of
// the file that declared them, so records live until the list is cleared.
struct filenm_rec {
    std::string name;
    filenm_rec* next = nullptr;
};

// The files read, oldest first; the tail is the file being compiled. A name is
// recorded again each time it becomes current.
class CompiledFileList {
public:
    CompiledFileList() = default;
    CompiledFileList(const CompiledFileList&) = delete;
    CompiledFileList& operator=(const CompiledFileList&) = delete;
    ~CompiledFileList() { Clear(); }

    filenm_rec* Append(const std::string& name);
    void Clear();
    filenm_rec* Tail() const { return tail_; }

private:
    friend class CompiledFileListProbe;
    filenm_rec* head_ = nullptr;
    filenm_rec* tail_ = nullptr;
};

// The preprocessor's position macros; __FILE__ follows the newest file read.
class PositionMacros {
public:
    virtual ~PositionMacros() = default;
    virtual void UpdatePositionMacros(int lineOnly, int line, int fileFlag) = 0;
};

// The message window as the diagnostics list sees it.
class MessageWindowCursor {
public:
    virtual ~MessageWindowCursor() = default;
    // Forgets the window's current entry; nothing when no message window exists.
    virtual void ClearCurrentEntry() = 0;
};

// Splits a text at its first BEL BEL pair into the message and the help text
// (kNoFurtherInformation when there is none). Neither part goes beyond the
// text's first 1023 characters. A null text changes nothing.
void SplitHelpText(const char* text, std::string& message, std::string* help);

class Diagnostics {
public:
    // Both neighbours are optional. Without position macros __FILE__ is not
    // kept up (a list used without a preprocessor, as by the library tools);
    // without a message window there is no current entry to forget.
    explicit Diagnostics(const FrontEndSettings& settings, PositionMacros* positionMacros = nullptr,
                         MessageWindowCursor* messageWindow = nullptr)
        : settings_(settings), positionMacros_(positionMacros), messageWindow_(messageWindow) {}

    // 0 when listed, 1 when refused (list full, or a fatal stop).
    int AddError(int16_t line, int16_t column, const char* format, ...) __attribute__((format(printf, 4, 5)));
    // Answers 1 for a refused warning, 0 for one listed or one the limit dropped.
    int AddWarning(int serious, int16_t line, int16_t column, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    // Whether AddWarning would list a warning now (neither refused nor dropped).
    bool WarningWouldList() const;
    void InsertDiagnostic(std::unique_ptr<sError> entry);

    // The list and the counters as a compilation starts them.
    void Reset();
    void ClearDiagnostics();
    // Bit 0: entries; bit 1: entries other than warnings. 0 clean, 1 warnings only, 3 errors.
    uint16_t GetDiagnosticStatus() const;

    const std::string& GetDiagnosticFileName() const { return list.currentFileName; }
    // None: string 739. Also records the name as a compiled file.
    void SetDiagnosticFileName(const char* name, uint8_t mainProgramFlag);
    void AddCompiledFileName(const std::string& name);
    void ClearCompiledFileNames() { compiledFiles.Clear(); }
    // The record of the file being compiled, or none before the first.
    filenm_rec* CurrentCompiledFile() const { return compiledFiles.Tail(); }

    DiagnosticList list;
    CompiledFileList compiledFiles;

    // Set back to zero by Reset when a compile begins.
    int16_t CompileErrorCount = 0;  // every AddError call, also refused ones
    int16_t FatalStop = 0;          // while set everything is refused
    int32_t ListLimitBypass = 0;    // lets block-balance errors past the 1000 entries
    void SetListLimitBypass(bool on) { ListLimitBypass = on ? 1 : 0; }
    int16_t WatchExpressionMode = 0;  // diagnostics raise xWatch instead of listing

private:
    std::string ComposeWithFileName(MessageId formatNumber, const std::string& message) const;
    void ListOrRaise(MessageId formatNumber, int16_t kind, int16_t line, int16_t column, const std::string& message);
    void ListText(int16_t kind, int16_t line, int16_t column, const std::string& text);
    bool IsFull() const { return list.entryCount >= kDiagnosticListLimit; }
    bool IsInCurrentFile(const sError& entry) const;
    bool KeepsLineOrder(const sError& entry) const;

    const FrontEndSettings& settings_;
    PositionMacros* positionMacros_;
    MessageWindowCursor* messageWindow_;
};
