// The target selection, memory map and start-up code over a real emission
// context and real symbol tables, with the settings, the environment, the
// clock and the BIOS symbols as plain values a test sets.
#pragma once
#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cc_macro.h"
#include "cc_memmap.h"
#include "cc_pp.h"
#include "cc_stab.h"
#include "cc_startup.h"
#include "cc_target.h"
#include "emit_fixture.h"
#include "macro_reports.h"

namespace fake {

// The symbol tables' reports as errors of the emission world's reporter.
class LayoutSymbolServices final : public SymbolReporter, public SymbolEnvironment {
public:
    // The reporter is kept by reference, so it has to outlive this object; LayoutWorld ensures
    // that by declaring `w` first.
    explicit LayoutSymbolServices(MessageReporter& reporter) : reporter_(reporter) {}
    uint16_t CurrentLine() const override { return 1; }
    uint16_t CurrentColumn() const override { return 1; }
    const filenm_rec* CurrentCompiledFile() const override { return nullptr; }
    // Two bytes for whatever symbol is asked about, regardless of its type.
    int16_t DeclaredSize(const symbol&) const override { return 2; }

protected:
    // The message number and the severity are dropped: serious warnings and status boxes end up as
    // errors too, so tests can tell them apart only by text.
    void VReportError(MessageId, const std::string& text) override { Report(text); }
    void VReportSeriousWarning(MessageId, const std::string& text) override { Report(text); }
    void VShowStatusBox(MessageId, const std::string& text) override { Report(text); }

private:
    // Passing the text as an argument of "%s" keeps a percent sign in it from being read as a
    // format.
    void Report(const std::string& text) { reporter_.ReportError("%s", text.c_str()); }
    MessageReporter& reporter_;
};

class MapBiosSymbols : public BiosSymbolLookup {
public:
    int32_t LookupBiosSymbol(const char* name, int32_t defaultValue) override {
        // `killAll` wins over `values`: even a name the test has set gets the caller's default. It
        // is separate from ValueEnvironment's flag of the same name, so a test that wants both
        // sets both.
        if (killAll) return defaultValue;
        // Looked up with find, since operator[] would add a zero entry for each unknown name.
        auto found = values.find(name);
        return found == values.end() ? defaultValue : found->second;
    }
    std::map<std::string, int32_t> values;
    bool killAll = false;
};

// Named like the rows of the settings file.
struct LayoutRecord {
    int16_t heap = 0, astk = 0xd0, free = 0, rams = 0x80, logr = 0, logx = 0, ptr = 0;
};

class ValueEnvironment : public StartupEnvironment {
public:
    // std::array leaves its bytes uninitialised by default; without the fill, bytes a test never
    // set would be indeterminate.
    ValueEnvironment() { block.fill(0); }
    bool AssumeTarvex() override { return assumeTarvex; }
    bool NoBouncers() override { return noBouncers; }
    bool IncludeTimeStamp() override { return includeTimeStamp; }
    bool IncludeBios() override { return includeBios; }
    bool KillAllMode() override { return killAll; }
    bool PointerCheckOn() override { return pointerCheck; }
    uint16_t OutputKind() override { return outputKind; }
    uint16_t CompilerVersion() override { return 0x0721; }
    // Points into `block` itself, so a later SetBlockWord shows through a pointer already handed
    // out.
    const uint8_t* ParameterBlock() override { return block.data(); }
    ADDR24 PageMapAddress() override { return pageMap; }

    // Stores the low byte first: SetBlockWord(4, 0x1234) puts 0x34 at 4 and 0x12 at 5. The offset
    // is not checked, so it must be at most kParameterBlockSize - 2.
    void SetBlockWord(int offset, uint16_t value) {
        block[offset] = static_cast<uint8_t>(value);
        block[offset + 1] = static_cast<uint8_t>(value >> 8);
    }

    bool assumeTarvex = false, noBouncers = false, includeTimeStamp = false, includeBios = true;
    bool killAll = false, pointerCheck = false;
    uint16_t outputKind = 0;
    ADDR24 pageMap = 0;
    std::array<uint8_t, StartupCode::kParameterBlockSize> block;
};

class FixedClock : public UtcClock {
public:
    UtcTime Now() override { return time; }
    UtcTime time;
};

// The three hooks share one list, so a test can check their order as well as their arguments; a
// word of 2 gives "set2", "dis2" or "len2".
class RecordingTables : public TargetTableHooks {
public:
    void SelectInstructionSet(int cpuWord) override { calls.push_back("set" + std::to_string(cpuWord)); }
    void SelectDisassemblerTables(int cpuWord) override { calls.push_back("dis" + std::to_string(cpuWord)); }
    void SelectInstructionLengthTables(int cpuWord) override { calls.push_back("len" + std::to_string(cpuWord)); }
    std::vector<std::string> calls;
};

// The board's and the link's flags as plain values.
class BoardFlagValues final : public BoardLinkFlags {
public:
    uint8_t FlashIdFlag() const override { return flashIdFlag; }
    bool UseTcp() const override { return useTcp; }
    uint8_t flashIdFlag = 1;
    bool useTcp = false;
};

// Members are built in declaration order and wired by reference, so each one must stay below those
// it is given.
struct LayoutWorld {
    LayoutWorld() { symbols.SetUp(400, true); }

    // A global function (or "name::" label) placed at the address.
    symbol* PlaceFunction(const char* name, ADDR24 address) {
        // The 3 is what sets this apart from PlaceVariable, which passes 0. The address is
        // assigned after declaring, replacing whatever the declaration left there.
        symbol* entry = symbols.DeclareSymbol(name, 3, 2, 0, kKindStatic, nullptr, 0);
        entry->address = address;
        return entry;
    }
    symbol* PlaceVariable(const char* name, ADDR24 address) {
        symbol* entry = symbols.DeclareSymbol(name, 0, 2, 0, kKindStatic, nullptr, 0);
        entry->address = address;
        return entry;
    }
    // Writes the word directly instead of going through `selection`, so `tables` records no call.
    void UseTarvex() { w.emission.TargetCpuWord = kCpuTarvex; }
    void UseZ180() { w.emission.TargetCpuWord = kCpuZ180; }

    EmitWorld w;
    LayoutSymbolServices symbolServices{w.reporter};
    // One object serves as both the reporter and the environment of the tables.
    SymbolTables symbols{symbolServices, symbolServices, CharClassMasks(w.scan.CharClassTable)};
    MapBiosSymbols bios;
    RecordedReports macroReports;
    MacroDefinitions macros{macroReports};
    LayoutRecord record;
    RecordLayoutSettings<LayoutRecord> settings{record};
    ValueEnvironment environment;
    FixedClock clock;
    MemoryMap map;
    // Shares `map`, `settings` and `w.emission` with `builder`, which also takes this object and
    // so has to follow it.
    StartupCode startup{{.emission = w.emission, .symbols = symbols, .bios = bios, .reporter = w.reporter,
                         .map = map, .settings = settings, .environment = environment, .clock = clock}};
    BoardFlagValues board;
    MemoryMapBuilder builder{map, settings, w.emission, startup, board};
    RecordingTables tables;
    TargetSelection selection{w.emission, macros, tables};
};

}  // namespace fake
