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
#include <utility>

class MacroDefinitions;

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

// The macros a project has its compiles define: its own definitions and
// those of the debug kernel. They are entered into the compiler's macro
// table when a BIOS's compile starts (the programs after it keep them).
class ProjectDefines {
public:
    virtual ~ProjectDefines() = default;
    // Defines (or removes) the macros; always true.
    virtual bool ApplyDefines(MacroDefinitions& macros) const = 0;
    // A compile without a project: it defines nothing.
    static const ProjectDefines& None();
};

// Definitions given as names and values (the command-line compiler's "-D").
class MacroDefineList final : public ProjectDefines {
public:
    explicit MacroDefineList(std::map<std::string, std::string> definitions) : definitions_(std::move(definitions)) {}
    bool ApplyDefines(MacroDefinitions& macros) const override;

private:
    std::map<std::string, std::string> definitions_;
};

// What the caller of one compile asks of it besides the settings and the
// main file: the values that may differ from one compile to the next. The
// compiler, the compile driver and the entry points each read their own
// fields from the call that starts the compile; nothing of it is stored on
// them before.
struct CompileRequest {
    // The open editor that shows the main file; null: the file on disk.
    SourceEditBuffer* editor = nullptr;
    // The project whose macros a BIOS's compile defines before its text is read.
    const ProjectDefines* projectDefines = &ProjectDefines::None();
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
