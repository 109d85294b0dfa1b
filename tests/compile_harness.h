// Compiles a text as the compiler does and hands back what came out: the
// bytes of every code region, the assembly lines code generation and emission
// wrote (with their addresses), the line-table entries, the diagnostics, and
// access to the global symbols and the macros.
//
// The harness prepares each compile itself (until the compile driver exists):
// the tables set up, the caches at their start, the BIOS cache set for a BIOS
// and the program set after it; on the Z180 it places code and data in
// regions of its own, as the driver will. A program is compiled after the
// fixture BIOS (tests/data/target/bios/TarvexBios.c), whose libraries (a
// temporary copy of tests/data/target) are the ones a program may use.
//
//   CompileHarness harness;
//   CompileOptions options;                  // Z180, a program, warnings on
//   options.cpu = kCpuTarvex;
//   CompileResult r = harness.Compile("#asm\n nop\n#endasm\n", options);
//   r.Code("rootcode")                       // "00 C9" from the region's start to its end of fill
//   r.Count(408), r.diagnostics[0].line      // diagnostics
//   r.entries, r.lines                       // line table, generated lines
//   harness.Macro("_BOARD_TYPE_"), harness.Global("blink")
//
// The harness keeps its compiler between calls, as the environment does:
// macros and board values of a BIOS compile stay for the programs after it.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cc_cpuword.h"
#include "cc_parseglue.h"
#include "cc_parsestate.h"
#include "cc_settings.h"
#include "envsettings.h"

struct CompilerSettings;  // the settings file's values
class Compiler;
class CompileSession;

// The board as ReadBoardInfo finds it; every read is counted.
struct FakeBoard {
    BoardIdentity info;
    bool idBlockAccepted = true;
    int reads = 0;
};

struct CompileOptions {
    int cpu = kCpuZ180;        // kCpuZ180 or kCpuTarvex
    bool bios = false;         // the text is a BIOS; else a program after the fixture BIOS
    uint16_t runFlags = 0x60;  // run flags: 0x02 index, 0x04 pointer, 0x08 stack checks, 0x10 size, 0x20/0x40 warnings
    uint8_t outputFlags = 0;   // the compile driver's output flags
    // The project's own macros (a BIOS compile defines them first).
    std::map<std::string, std::string> projectDefines;
    // Changes to the front end's settings before the compile.
    std::function<void(FrontEndSettings&)> settings;
    // Changes to the settings file's values before the compile.
    std::function<void(CompilerSettings&)> config;
    // The memory map's data top (also where a BIOS's root variables start)
    // and the compiler setting "free" (the common area's size).
    uint16_t dataTop = 0xDFFF;
    uint16_t freeSize = 0x100;
};

struct CompiledRegion {
    std::string name;
    int kind = 0;
    uint32_t start = 0;          // ADDR24 as declared
    std::vector<uint8_t> bytes;  // from the low end up to where filling stopped
};

struct CompiledLine {
    uint32_t address = 0;  // the current code address when the line was written
    std::string text;
};

struct CompiledEntry {
    std::string file;
    uint16_t line = 0;
    uint16_t column = 0;
    uint32_t address = 0;
};

struct CompiledDiagnostic {
    int number = 0;  // 0 when the text carries none
    int kind = 0;    // the diagnostics list's kind
    std::string file;
    int line = 0;
    int column = 0;
    std::string text;
};

struct CompileResult {
    std::vector<CompiledRegion> regions;
    std::vector<CompiledLine> lines;
    std::vector<CompiledEntry> entries;
    std::vector<CompiledDiagnostic> diagnostics;

    const CompiledRegion* Region(const std::string& name) const;
    // The region's bytes as hex pairs ("00 C3 05 00"); empty when there is no such region.
    std::string Code(const std::string& name) const;
    int Count(int number) const;
    std::string Messages() const;  // every diagnostic text, one a line
};

class CompileHarness {
public:
    CompileHarness();
    ~CompileHarness();
    CompileHarness(const CompileHarness&) = delete;
    CompileHarness& operator=(const CompileHarness&) = delete;

    // A program is compiled after the fixture BIOS (compiled again for each program).
    CompileResult Compile(const std::string& text, const CompileOptions& options = {});

    // The macro's text after the last compile, or none.
    std::optional<std::string> Macro(const std::string& name) const;
    // The address of a global symbol after the last compile, or none.
    std::optional<uint32_t> Global(const std::string& name) const;

    // The parser's state after the last compile (attributes, board values, stacks).
    const ParseState& Parser() const;
    // The libraries the BIOS compiles named with #use, kept across compiles.
    const std::vector<std::string>& BiosLibraries() const;
    // The root-variable cache's current address after the last compile.
    uint32_t RootVariableAddress() const;
    // The compiler itself, as the last compile left it (the main file is
    // main.c in the fixture's folder).
    Compiler& TheCompiler();
    // The session the harness compiles in.
    CompileSession& Session();

    // The environment and the board, kept between compiles; the environment
    // reads the loader baud rates and the project's options from the two
    // stores before it.
    CommunicationSettings communication;
    ProjectOptions project;
    EnvironmentOwner environment{communication, project};
    FakeBoard board;
    // The folder holding the fixture's copy (Lib.dir, bios/, lib/).
    const std::string& ProgramDirectory() const;

    class World;

private:
    CompileResult Run(const std::string& text, const CompileOptions& options, bool bios);
    std::unique_ptr<World> world_;
};

// Options for a Tarvex compile, everything else at its default.
CompileOptions TarvexOptions();
// Options for a compile on the processor, with "No Bouncers" as given.
CompileOptions CpuOptions(int cpu, bool noBouncers = false);

// Expected byte layouts name addresses relative to a region: each "@NN" in
// the layout becomes the little-endian 16-bit address NN (hex) bytes past
// `start`.
std::string AtRegion(const std::string& layout, uint32_t start);
