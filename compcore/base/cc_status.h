// The compiler's status channel and its version record. Status lines go to the
// progress box, or to a message box for what the user must acknowledge; the
// IDE silences them while it compiles the BIOS ahead of a program.
#pragma once
#include <cstdint>

#include "message_ids.h"
#include "msgbox.h"
#include "progress.h"

class CompileStatus {
public:
    // Without a progress box, status lines that are not boxes show nowhere.
    explicit CompileStatus(vl::MessageBoxes& boxes, vl::ProgressText* progress = nullptr)
        : boxes_(boxes), progress_(progress) {}

    // Formats the line (at most 1023 characters); box flag nonzero: a message
    // box captioned by string 16, else the progress box's text. Nothing while
    // suppressed.
    void ShowCompileStatus(uint8_t boxFlag, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Whether a progress line would show anywhere (so that it is worth making).
    bool ShowsProgress() const { return !CompileStatusSuppressed && progress_; }
    void SuppressCompileStatus() { CompileStatusSuppressed = 1; }
    void ResumeCompileStatus() { CompileStatusSuppressed = 0; }

    uint8_t CompileStatusSuppressed = 0;

private:
    friend class CompositionProbe;
    vl::MessageBoxes& boxes_;
    vl::ProgressText* progress_;
};

struct CompilerVersionRecord {
    const char* name;
    uint16_t major;
    uint16_t minor;
    uint16_t revision;
    const char* suffix;
};

inline constexpr CompilerVersionRecord kCompilerVersion{"vlw", 7, 2, 1, "P"};
inline constexpr const char* kReleaseYear = "2001";

// The packed version: major << 8 | minor << 4 | revision (0x721).
constexpr uint16_t GetCompilerVersion() {
    return static_cast<uint16_t>(kCompilerVersion.major << 8 | kCompilerVersion.minor << 4 |
                                 kCompilerVersion.revision);
}
constexpr uint16_t GetVersionMajor() { return kCompilerVersion.major; }
constexpr uint16_t GetVersionMinor() { return kCompilerVersion.minor; }
constexpr uint16_t GetVersionRevision() { return kCompilerVersion.revision; }
constexpr const char* GetVersionSuffix() { return kCompilerVersion.suffix; }
constexpr const char* GetReleaseYear() { return kReleaseYear; }
