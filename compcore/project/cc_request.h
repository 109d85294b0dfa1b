// What a caller hands one compile besides the settings: the open editor the
// compile reads instead of the file, the values that may change from one
// compile to the next, the compile's mode, and the project's options a BIOS
// build depends on. Kept apart from the compiler's own headers so that the
// compile session's callers and the editor windows need none of them.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

// The project's options that a BIOS build depends on (as the project file loads them).
struct BiosProjectOptions {
    uint16_t inRam = 0;
    uint8_t useBiosFile = 0;
    std::string biosFile;
};

// CompileMode.
enum : uint16_t {
    kCompileToTarget = 0,
    kCompileToFiles = 1,
};

// The open editor that shows the main file (the environment's
// SourceEditFrame): when its buffer has unsaved changes, the compile reads
// the buffer instead of the file.
class SourceEditBuffer {
public:
    virtual ~SourceEditBuffer() = default;
    virtual std::string FileName() = 0;
    virtual bool Modified() = 0;
    virtual void WriteToStream(std::ostream& out) = 0;
    // Writes the text beside the file under the extension ".bak"; a failure
    // is not reported.
    virtual void WriteBackup() = 0;
};

// What the caller of one compile asks of it besides the settings and the
// main file: the values that may differ from one compile to the next. The
// compiler, the compile driver and the entry points each read their own
// fields from the call that starts the compile; nothing of it is stored on
// them before.
struct CompileRequest {
    // The open editor that shows the main file; null: the file on disk.
    SourceEditBuffer* editor = nullptr;
    // The project's own macros, defined before the main file is read.
    std::map<std::string, std::string> projectDefines{};
    // A program's compile takes its entry ("main") and reports it when it
    // is missing; off, a program without an entry compiles quietly.
    bool referenceProgramEntry = true;
    // The compile driver's: the board is reached over TCP, not a serial line.
    bool useTcp = false;
    // The image files': a flat ".bin" starts at physical address 0 (the gap
    // below the code filled with zeros); off, at the lowest address written.
    bool zeroPadBinFile = true;
    // The entry points': the program runs in RAM (the memory mode), and the
    // BIOS compiled first: its source (empty: the one the entry points were
    // made with) and the editor that shows it (null: the file on disk).
    uint16_t inRam = 0;
    std::string biosSourcePath{};
    SourceEditBuffer* biosEditor = nullptr;
    // Where the BIOS compile writes its outputs when the BIOS source's own
    // folder cannot be written (an installation the user may not change);
    // empty: beside the source in any case.
    std::string biosOutputFolder{};
};
