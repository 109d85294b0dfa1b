// Code generation, the inline assembler and emission wired together as the
// compiler wires them: bytes through the real assembler into the real code
// caches, forward references through the real fixup tables. For tests that
// check the bytes generated code ends up as.
//
// How to use it:
//   RealEmitWorld w(kCpuZ180);            // or kCpuTarvex; root code at 0x4000
//   OperandMover& m = w.mover;             // or build any code generator part over w.links
//   ... generate code ...
//   w.CodeHex()        -> "21 06 00 39": every code byte from the origin to the
//                         current code address (as in the caches and the image)
//   w.Bytes(a, b)      -> the bytes of [a, b); w.ByteAt(a) one byte
//   w.lines            -> every assembly line and label ("name:") that code
//                         generation or emission wrote, in order
//   w.Assemble("...")  -> user assembly text, as in an #asm block
//   w.CloseScopes()    -> end of compilation: unresolved names reported
//   w.Count(784), w.Messages() -> the diagnostics
// Choices to change before generating: w.switches (No Bouncers, DATAWAITSUSED),
// w.parsing (the function being compiled), w.facts (what the parser tells the
// control transfers: a function in xmem, a comparison at the top of the
// expression), w.bios (BIOS symbols; empty, so every lookup answers its
// default), w.XmemRegion(...) for extended memory.
// Fields that matter: w.emission (caches, window), w.fixups, w.stubs,
// w.transfers (jumps and calls of code generation, of the assembler and of
// the fixups' far patches), w.assembler, w.state (code generation state; the HL look-back is off until
// w.state.lookBack.enabled is set, and it decodes with the real disassembler),
// w.driver (line-table entries of user assembly in debug blocks).
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "cc_addrdir.h"
#include "cc_asm.h"
#include "cc_asmemit.h"
#include "cc_asmstandin.h"
#include "cc_callemit.h"
#include "cc_calls.h"
#include "cc_cgasm.h"
#include "cc_cgemit.h"
#include "cc_cgstate.h"
#include "cc_conditions.h"
#include "cc_emit.h"
#include "cc_image.h"
#include "cc_loadst.h"
#include "cc_reloc.h"
#include "cc_stubs.h"
#include "codegen_fixture.h"
#include "hex_text.h"
#include "number_evaluator.h"
#include "recording_message_boxes.h"

namespace realemit {

// Code generation's output into the assembler, each line and label also
// written down.
class RecordingCodeOutput : public CodeOutput {
public:
    RecordingCodeOutput(CodeOutput& inner, std::vector<std::string>& lines) : inner_(inner), lines_(lines) {}
    void EmitCodeByte(uint8_t byte) override { inner_.EmitCodeByte(byte); }
    void EmitAsmLine(const char* line) override {
        lines_.emplace_back(line);
        inner_.EmitAsmLine(line);
    }
    void DefineLabelHere(const char* name) override {
        lines_.push_back(std::string(name) + ":");
        inner_.DefineLabelHere(name);
    }

private:
    CodeOutput& inner_;
    std::vector<std::string>& lines_;
};

// Emission's generated lines (region and page jumps, stubs), written down
// before the assembler takes them.
class RecordingLineEntry : public GeneratedLineEntry {
public:
    RecordingLineEntry(GeneratedLineEntry& inner, std::vector<std::string>& lines) : inner_(inner), lines_(lines) {}
    int EmitAsmText(const char* line) override {
        lines_.emplace_back(line);
        return inner_.EmitAsmText(line);
    }

private:
    GeneratedLineEntry& inner_;
    std::vector<std::string>& lines_;
};

// The compile driver's services without a BIOS symbol table, map file or
// line table: a BIOS symbol answers the default, the map file takes nothing,
// and line-table entries are kept in order for the test to read.
class DefaultAsmDriver final : public AsmDriverServices {
public:
    explicit DefaultAsmDriver(const Diagnostics& diagnostics) : diagnostics_(diagnostics) {}

    int32_t LookupBiosSymbol(const char*, int32_t defaultValue) override { return defaultValue; }
    void MapFileAddFunction(const char*, uint32_t, bool) override {}
    void MapFileSetFunctionEnd(const char*, uint32_t) override {}
    void MapFileAddCall(const char*) override {}
    void LineTableAddStatement(uint16_t line, uint16_t column, uint32_t address) override {
        lineEntries.push_back({line, column, address});
    }
    bool DataWaitsUsed() override { return dataWaitsUsed; }
    std::string CurrentFileName() override { return diagnostics_.GetDiagnosticFileName(); }

    struct LineEntry {
        uint16_t line;
        uint16_t column;
        uint32_t address;
    };
    std::vector<LineEntry> lineEntries;
    bool dataWaitsUsed = false;

private:
    const Diagnostics& diagnostics_;
};

// What the parser tells the control transfers, set by the test.
class TransferFacts : public TransferParsing {
public:
    bool FunctionInXmem() override { return inXmemFunction; }
    bool TopIsComparison() override { return comparison; }
    void ClearTopIsComparison() override { comparison = false; }
    void CheckNotVoid(const object&) override {}

    bool inXmemFunction = false;
    bool comparison = false;
};

// What the fixup tables ask of the compile, answered by code generation as
// the compiler answers it: a jump resolved into extended memory is written
// again by the control transfers in its far form, and a label or patched
// jump at the current address turns the HL look-back off. The program's
// source is always the one read, and no library declares anything.
class CodeGenFixupNeighbours : public FixupNeighbours {
public:
    // The mover and the transfers may be built after this object, before
    // the first definition.
    CodeGenFixupNeighbours(CompileSwitches& switches, RoutineSymbols& symbols, OperandMover& mover,
                           ControlTransfers& transfers)
        : switches_(switches), symbols_(symbols), mover_(mover), transfers_(transfers) {}

    // "No Bouncers" exists on the Tarvex only.
    bool NoBouncers() override { return switches_.TargetIsTarvex() && switches_.NoBouncers(); }
    symbol* LookupGlobalSymbol(const char* name) override { return symbols_.LookupGlobalSymbol(name); }
    bool ReadingProgramSource() override { return true; }
    bool FindLibraryDeclaration(const char*, LibraryDeclaration&) override { return false; }
    void PatchFarJump(const JumpFixup& jump, ADDR24 target, uint16_t) override { transfers_.PatchJump(jump, target); }
    void CodeReachableAt(ADDR24 address) override { mover_.CodeReachableAt(address); }

private:
    CompileSwitches& switches_;
    RoutineSymbols& symbols_;
    OperandMover& mover_;
    ControlTransfers& transfers_;
};

}  // namespace realemit

class RealEmitWorld : private AsmTokenizer {
public:
    static constexpr uint16_t kWindowStart = 0xE000;
    static constexpr ADDR24 kDefaultOrigin = 0x4000;

    // A converter, when given, is the operand moves' (the expression rigs make one over this world's mover).
    explicit RealEmitWorld(int cpu = kCpuZ180, ADDR24 origin = kDefaultOrigin, OperandConverter* converter = nullptr)
        : mover(links, {.decoder = &decoder, .converter = converter}), decoder(switches), origin_(origin) {
        const bool tarvex = cpu == kCpuTarvex;
        run.neighbours.tarvex = tarvex;
        switches.tarvex = tarvex;
        symbols.SetUp(SymbolTables::kDefaultSymbols, true);
        tags.AllocateTagTables();
        emission.window.SetWindowPage(kWindowStart / 0x1000);
        emission.TargetCpuWord = tarvex ? kCpuTarvex : kCpuZ180;
        assembler.SelectInstructionSet(cpu);
        fixups.InitFixupTables();
        fixups.FixupsEnabled = 1;
        EmitCache& root = *emission.slots.RootCodeCache;
        OriginDirective& code =
            emission.Regions().DeclareRegion("rootcode", kKindRootCode, origin, kWindowStart - origin, root);
        emission.Regions().SelectOriginRegion(code);
        emission.SelectCodeCache(origin);
    }
    RealEmitWorld(const RealEmitWorld&) = delete;
    RealEmitWorld& operator=(const RealEmitWorld&) = delete;

    // An extended-memory code region (page:logical start, size), bound to
    // the xmem code cache; SelectXmem() makes it the current code cache.
    void XmemRegion(ADDR24 start, int32_t size) {
        EmitCache& xmem = *emission.slots.XmemCodeCache;
        OriginDirective& region = emission.Regions().DeclareRegion("xmemcode", kKindXmemCode, start, size, xmem);
        emission.Regions().SelectOriginRegion(region);
    }
    void SelectXmem() { emission.SelectCodeCache(emission.slots.XmemCodeCache->CurrentAddress()); }
    void SelectRoot() { emission.SelectCodeCache(emission.slots.RootCodeCache->CurrentAddress()); }
    // The condition words set for the code emitted so far, as code that left
    // a truth value in HL sets them.
    void MarkConditionWords() { ConditionFacts(emission, stubs.conditions).Mark(); }

    // Assembles user text as an #asm block of the compiler does: each line
    // at the scan cursor in assembly source mode, its statements through the
    // assembler's line entry.
    void Assemble(const std::string& text, bool debug = false) {
        const int16_t savedMode = scan.SourceMode;
        scan.SetSourceMode(kSourceAsm);
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            scan.ScanCursor = scan.LineStart = scan.PositionBase = line.data();
            assembler.AssembleScanLine(debug);
            start = end + 1;
        }
        scan.ScanCursor = scan.LineStart = scan.PositionBase = nullptr;
        scan.SetSourceMode(savedMode);
    }

    // End of the compilation's scopes: what is still unresolved is reported.
    void CloseScopes() { fixups.CloseFixupScope(3); }

    ADDR24 Origin() const { return origin_; }
    ADDR24 Here() const { return emission.CurrentCodeAddress(); }

    // A byte already put, wherever it is now: in a cache's buffer or in the image.
    uint8_t ByteAt(ADDR24 address) {
        const CacheSlots& s = emission.slots;
        for (EmitCache* cache : {s.CurrentCodeCache, s.RootCodeCache, s.XmemCodeCache, s.WatchCodeCache,
                                 s.ConstantsCache})
            if (cache && cache->WindowIndex(address) >= 0) return cache->ReadByte(address);
        return image.ByteAt(emission.window.Addr24ToPhysical(address));
    }
    std::vector<uint8_t> Bytes(ADDR24 from, ADDR24 to) {
        std::vector<uint8_t> bytes;
        for (ADDR24 a = from; emission.window.Addr24Less(a, to); a = emission.window.Addr24Add(a, 1))
            bytes.push_back(ByteAt(a));
        return bytes;
    }
    // The code from the origin (or `from`) to the current code address.
    std::vector<uint8_t> Code() { return Bytes(origin_, Here()); }
    std::vector<uint8_t> CodeSince(ADDR24 from) { return Bytes(from, Here()); }
    std::string CodeHex() { return hex_text::Row(Code()); }

    // The texts of the listed diagnostics, in order.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const sError* e = diagnostics.list.head.get(); e; e = e->next.get()) texts.push_back(e->message);
        return texts;
    }
    // How many listed diagnostics carry the number.
    int Count(int number) const {
        const std::string tag = std::to_string(number) + ":";
        int count = 0;
        for (const std::string& text : Messages()) {
            const std::size_t at = text.find(tag);
            if (at != std::string::npos && (at == 0 || !std::isdigit(static_cast<unsigned char>(text[at - 1]))))
                ++count;
        }
        return count;
    }

    // ---- the front end, symbols and diagnostics ----
    FrontEndSettings settings;
    vl::RecordingMessageBoxes boxes;
    PreprocessOnlyFrontEnd run{settings, NumberEvaluator::Factory(), boxes, nullptr, this};
    CompilerFrontEnd& frontEnd = run.frontEnd;
    Diagnostics& diagnostics = frontEnd.diagnostics;
    MessageReporter& reporter = frontEnd.reporter;
    ScanState& scan = frontEnd.scan;
    UnsizedSymbolServices symbolServices{reporter, scan, diagnostics};
    SymbolTables symbols{symbolServices, symbolServices, CharClassMasks(scan.CharClassTable)};
    int16_t inFunctionScope = 0;
    TagTables tags{inFunctionScope};

    // Every assembly line and label written, in order.
    std::vector<std::string> lines;

    // ---- emission (its links to the assembler and the fixups are
    // forwarders to members built further down) ----
    AssemblerPadding padding{assembler};
    AssemblerLineEntry assemblerLines{assembler, diagnostics};
    realemit::RecordingLineEntry generatedLines{assemblerLines, lines};
    FixupOpcodeHook opcodeHook{fixups};
    SwitchInPlace retry;
    FixedMemoryConfiguration memory;
    EmissionContext emission{{.reporter = reporter, .scan = scan, .image = image, .target = image,
                              .lines = generatedLines, .opcodeHook = opcodeHook, .retry = retry, .padding = padding,
                              .memory = memory}};
    MemoryImage image{emission.window};
    AddressDirectories directories{emission};
    StandInSwitches switches;
    GlobalRoutineSymbols routines{symbols};
    realemit::CodeGenFixupNeighbours fixupNeighbours{switches, routines, mover, transfers};
    FixupTables fixups{emission, directories, diagnostics, reporter, fixupNeighbours};
    StubsAndLiterals stubs{emission, fixups, fixupNeighbours};

    // ---- the assembler ----
    EmissionAsmHost host{emission, fixups, directories};
    realemit::DefaultAsmDriver driver{diagnostics};
    NoParserServices parser;
    Assembler assembler{{.scan = scan, .diagnostics = diagnostics, .reporter = reporter, .symbols = symbols,
                         .tags = tags, .macros = frontEnd.macros, .emission = host, .fixups = host,
                         .transfer = transfers, .parser = parser, .driver = driver}};

    // ---- code generation ----
    CodeGenState state;
    AssemblerCodeOutput assemblerOutput{assembler, host};
    realemit::RecordingCodeOutput output{assemblerOutput, lines};
    CacheEmissionServices emissionServices{emission, fixups, stubs, transfers};
    StandInParsing parsing;
    StandInBios bios;
    CodeGenLinks links{.state = state, .output = output, .emission = emissionServices, .parsing = parsing,
                       .switches = switches, .reporter = reporter, .diagnostics = diagnostics, .bios = bios,
                       .tags = tags, .symbols = routines};
    OperandMover mover;
    CacheTransferServices transferServices{emission, directories, stubs.conditions};
    realemit::TransferFacts facts;
    ControlTransfers transfers{links, transferServices, facts};
    DisassemblerDecoder decoder;  // the HL look-back's decoder

private:
    // ---- AsmTokenizer: the front end's reader reaches the assembler's tokenizer ----
    void StartTokens(const char* text) override { assembler.StartTokens(text); }
    int NextAsmToken() override { return assembler.NextAsmToken(); }
    int LookupRegisterToken() override { return assembler.LookupRegisterToken(); }

    ADDR24 origin_;
};
