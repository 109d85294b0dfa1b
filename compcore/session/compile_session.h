// A compile session: the whole compile built in one place, through
// constructors — the compiler, the compile driver, the compiler's entry
// points and the statement line table the debugger reads — and kept as long
// as the environment keeps its compiler (the BIOS's symbols, macros and
// caches stay for the programs compiled after it). The command-line
// compiler, the tests and the environment each make one session and compile
// through it.
//
//   CompileSession session({.settings = settings, .config = config, .environment = environment,
//                           .boxes = boxes, .programDirectory = "/opt/vlw/",
//                           .biosSourcePath = "/opt/vlw/bios/TarvexBios.c", .outputFolder = "out/"});
//   uint16_t r = session.CompileBios();                 // the result word: bit 2 set on failure
//   r = session.CompileProgram("/w/blink.c", kCompileToFiles, {.projectDefines = {{"LEDS", "4"}}});
//   session.CompileDiagnostics();  // the last compile's diagnostics
//   session.Lines();           // the statement line table (what the ".brk" file holds)
//   session.Map();             // the map file's records; session.ProgramSymbols() the BIOS symbols
//   session.OutputFiles();     // the files the last compile left beside its output name
//
// The optional collaborators default to the session's own: no board (the
// board's records read empty), no progress text, no link (compiling to the
// board is then a fault), and the link room's line table. A test may put its
// own line table and compile hooks in their place. TheCompiler(), Driver() and
// Entry() reach the parts for what the façade does not cover.
//
// The compile objects live behind the session (made in its source file), so
// that this header names them without their headers: a caller that reaches
// into TheCompiler(), Driver() or Entry() includes cc_goentry.h itself.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cc_request.h"

class BoardInfoSource;
class CompileDriver;
class CompileEntryPoints;
class CompileHooks;
class CompileLineTable;
class Compiler;
class Diagnostics;
class EnvironmentOwner;
class LineTable;
class MapFile;
class ProgramSymbolMap;
class TargetLink;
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
    // The folder whose library directory file names the libraries.
    std::string programDirectory{};
    // The BIOS source (the environment's BIOS file).
    std::string biosSourcePath{};
    // Where the outputs go: empty for the main file's folder.
    std::string outputFolder{};
    // Optional: null for the session's own.
    BoardInfoSource* board = nullptr;
    vl::ProgressText* progress = nullptr;
    TargetLink* link = nullptr;
    CompileLineTable* lineTable = nullptr;
    CompileHooks* hooks = nullptr;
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

    const Diagnostics& CompileDiagnostics() const;
    LineTable& Lines();
    const MapFile& Map() const;
    ProgramSymbolMap& ProgramSymbols();
    // The files in the output folder named after the last compile's main
    // file (any extension), sorted.
    std::vector<std::string> OutputFiles() const;

    Compiler& TheCompiler();
    CompileDriver& Driver();
    CompileEntryPoints& Entry();

private:
    struct Parts;
    uint16_t CompileMain(const std::string& path, bool bios, uint16_t mode, const CompileRequest& request);

    EnvironmentOwner& environment_;
    std::unique_ptr<Parts> parts_;
};
