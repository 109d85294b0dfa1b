// A compile session: the whole compile built in one place, through
// constructors — the compiler, the compile driver, the compiler's entry
// points and the statement line table the debugger reads — and kept as long
// as the environment keeps its compiler (the BIOS's symbols, macros and
// caches stay for the programs compiled after it). The command-line
// compiler, the tests and the environment each make one session and compile
// through it, and read what a compile left through it alone.
//
//   CompileSession session({.settings = settings, .config = config, .environment = environment,
//                           .boxes = boxes, .board = board, .progress = progress, .link = link,
//                           .programDirectory = "/opt/vlw/",
//                           .biosSourcePath = "/opt/vlw/bios/TarvexBios.c", .outputFolder = "out/"});
//   const MacroDefineList defines({{"LEDS", "4"}});      // what the BIOS's compile defines
//   uint16_t r = session.CompileBios(kCompileToFiles, {.projectDefines = &defines});  // bit 2 set on failure
//   r = session.CompileProgram("/w/blink.c", kCompileToFiles);
//   session.CompileDiagnostics();  // the last compile's diagnostics
//   session.Lines();           // the statement line table (what the ".brk" file holds)
//   session.FunctionStarts();  // the code start of every function compiled, in order
//   session.WatchCompile();    // the debugger's watch expressions compile through it
//
// The board, the link and the progress box are the caller's: the
// environment gives its own, a tool without a board the absent ones it
// keeps itself (vlwcc), a test its doubles. The optional collaborators
// default to the session's own: the link room's line table, the product's
// compile hooks, and no editors (a watch expression's function is read from
// its file). A test may put its own line table and compile hooks in their
// place.
//
// The compile objects live behind the session (made in its source file), so
// that this header names them without their headers. Tests that check what
// a compile left inside the compiler reach the parts through the probe
// beside the tests (compile_session_probe.h).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cc_addr24.h"
#include "cc_mmuview.h"
#include "cc_request.h"
#include "cc_scan.h"

class BoardInfoSource;
class CompileHooks;
class CompileLineTable;
class CompileStatus;
class Diagnostics;
class DisassemblerHost;
class EditorLinesLookup;
class EnvironmentOwner;
class LineTable;
class MLibMaster;
class ProgramSymbolMap;
class SymbolTables;
class TargetLink;
class WatchCompilePort;
struct CompilerSettings;
struct FrontEndSettings;

namespace vl {
class MessageBoxes;
class ProgressText;
}  // namespace vl

struct CompileSessionLinks {
    FrontEndSettings& settings;
    CompilerSettings& config;  // the settings file's values
    EnvironmentOwner& environment;
    vl::MessageBoxes& boxes;
    // What the board says of itself, the progress box the compile's status
    // lines and polls go to, and the link its bytes go to the board over.
    BoardInfoSource& board;
    vl::ProgressText& progress;
    TargetLink& link;
    // The folder whose library directory file names the libraries.
    std::string programDirectory{};
    // The BIOS source (the environment's BIOS file).
    std::string biosSourcePath{};
    // Where the outputs go: empty for the main file's folder.
    std::string outputFolder{};
    // The language module's extra letters, which the compiler's scanner
    // takes as letters of identifiers (none: the plain letters only).
    CharClassHooks letters{};
    // Optional: null for the session's own.
    CompileLineTable* lineTable = nullptr;
    CompileHooks* hooks = nullptr;
    // The open editors: a library modified in one is told of, a watch
    // expression's function is read from its editor.
    EditorLinesLookup* editors = nullptr;
};

// What the compile information dialog shows of the last compile.
struct CompileInformation {
    CompilerMmuView mmu;
    // The window of the last compile (turns extended-memory addresses into physical ones).
    Addr24Window window;
    uint32_t boardType = 0;  // the value of "_BOARD_TYPE_"
};

class CompileSession {
public:
    explicit CompileSession(const CompileSessionLinks& links);
    ~CompileSession();
    CompileSession(const CompileSession&) = delete;
    CompileSession& operator=(const CompileSession&) = delete;

    // Compiles the BIOS source as the BIOS: the request's, else the one the
    // links gave. The result word of the entry points: 0 or 1 when it
    // compiled, bit value 2 added on failure.
    uint16_t CompileBios(uint16_t mode = kCompileToTarget, const CompileRequest& request = {});
    // Compiles a program (after the BIOS when the environment asks for the
    // BIOS first). The request carries what may change from one compile to
    // the next (the editor, the project's macros, the link kind).
    uint16_t CompileProgram(const std::string& path, uint16_t mode = kCompileToTarget,
                            const CompileRequest& request = {});

    // Reads the library directory file and the libraries' indexes before
    // the first compile: 0 when the compiler is ready.
    uint16_t PrepareCompilerEnvironment();

    // Whether the BIOS must be built and loaded again before a program.
    bool IsBiosReloadNeeded() const;
    void SetBiosReloadNeeded(bool needed);
    void ForceBiosReload();
    bool HaveLibrariesChanged();
    bool HaveBiosBuildSettingsChanged(const BiosProjectOptions& project);
    void SaveBiosBuildSettings(const BiosProjectOptions& project);
    // The flash blocks written so far are forgotten (a download starts).
    void ClearFlashBlockMap();
    // Closes the listing file a compile left open.
    void CloseOpenListing();

    // The last compile's diagnostics; the message window trims and empties the list.
    Diagnostics& CompileDiagnostics();
    CompileStatus& Status();
    LineTable& Lines();
    // Takes the program's exit address from the last compile's symbols (the
    // program symbol map's ResetProgramSymbols).
    void ResetProgramSymbols();
    // The compiler's symbol table and the names the disassembler reads
    // from the last compile (its window, xmem entry stubs, root data page).
    const SymbolTables& Symbols() const;
    DisassemblerHost& DisassemblerSymbolHost();
    // kCpuZ180 or kCpuTarvex: the processor the last compile was for.
    int32_t TargetCpuWord() const;
    CompileInformation Information() const;
    // The code start of every function compiled, in order of compilation.
    const std::vector<ADDR24>& FunctionStarts() const;
    void ClearFunctionStarts();
    // The logical address of "__xexit__"; the one the program symbol map
    // recorded last when the program has none.
    uint16_t ProgramExitAddress() const;
    // The board's flash size in bytes as the compiler's "FLASH_SIZE" macro
    // gives it (in 4096-byte units), 0 when it gives none.
    uint32_t FlashSizeBytes();

    // The function descriptions of the libraries (null before the indexes
    // are read) and the key their encrypted files are read with.
    const MLibMaster* LibraryDescriptions() const;
    std::string LibraryKey() const;
    // The file is an encrypted library file (its framing and cipher block
    // check out).
    bool IsEncryptedLibraryFile(const std::string& file) const;

    WatchCompilePort& WatchCompile();

private:
    friend class CompileSessionProbe;

    struct Parts;
    uint16_t CompileMain(const std::string& path, bool bios, uint16_t mode, const CompileRequest& request);

    EnvironmentOwner& environment_;
    std::unique_ptr<Parts> parts_;
};
