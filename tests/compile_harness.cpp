/*
 * Compiles C texts with a real compile session in a temporary copy of the fixture and returns the
 * code bytes, generated lines, statement entries and diagnostics as plain data. World owns the
 * session and also serves as its hooks, board and line table, so the session reports back into
 * World while it runs. A program compile first compiles the BIOS in the same World; the addresses
 * the BIOS ends at are where the program starts, so that order must stay. Settings and symbols
 * live on in World between compiles, and the accessors at the end read them there.
 */
#include "compile_harness.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cc_goentry.h"
#include "compile_session.h"
#include "compile_session_probe.h"
#include "driver_doubles.h"
#include "xerr.h"
#include "resources.h"
#include "temp_folder.h"
#include "test_data.h"

namespace {

constexpr uint16_t kXmemWindowStart = 0xE000;
constexpr uint16_t kRootCodeSize = 0x6000;
// The upper byte is the page and the lower 16 bits the address in the window: 0x10 * 0x1000 +
// 0xE000 gives physical 0x1E000.
constexpr ADDR24 kZ180XmemStart = 0x10E000;
// From page 0x10 of the window (physical 0x1E000) to the end of the board's
// 256 KB flash.
constexpr int32_t kZ180XmemSize = 0x40000 - 0x1E000;
constexpr int32_t kRootDataSize = 0x1000;

int NumberOf(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) continue;
        if (i > 0 && std::isdigit(static_cast<unsigned char>(text[i - 1]))) continue;
        std::size_t end = i;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        if (end < text.size() && text[end] == ':') return std::stoi(text.substr(i, end - i));
        i = end;
    }
    return 0;
}

}  // namespace

// ---- results ----

const CompiledRegion* CompileResult::Region(const std::string& name) const {
    for (const CompiledRegion& region : regions)
        if (region.name == name) return &region;
    return nullptr;
}

// Two upper-case hex digits a byte, parted by blanks: 0x3E, 0x05 gives "3E 05". An unknown region
// and a region without bytes both give an empty text.
std::string CompileResult::Code(const std::string& name) const {
    const CompiledRegion* region = Region(name);
    if (!region) return {};
    std::string text;
    char field[4];
    for (uint8_t b : region->bytes) {
        std::snprintf(field, sizeof field, "%02X", b);
        if (!text.empty()) text += ' ';
        text += field;
    }
    return text;
}

// Diagnostics whose message holds no number are stored with 0, so Count(0) counts those.
int CompileResult::Count(int number) const {
    int count = 0;
    for (const CompiledDiagnostic& d : diagnostics)
        if (d.number == number) ++count;
    return count;
}

std::string CompileResult::Messages() const {
    std::string text;
    for (const CompiledDiagnostic& d : diagnostics) text += d.text + "\n";
    return text;
}

// ---- the compiler, wired by the compile driver ----

class CompileHarness::World final : private CompileHooks, private BoardInfoSource, private CompileLineTable {
public:
    // The fixture must be in the folder before the library directory is read from it.
    World(EnvironmentOwner& environment, FakeBoard& board) : environment_(environment), board_(board) {
        CopyFixture();
        compiler.frontEnd.ReadLibraryDirectory(folder.Path());
    }

    CompileResult Compile(const std::string& text, const CompileOptions& options, bool bios);
    // No value means the macro is not defined, which differs from one defined with an empty text.
    std::optional<std::string> Macro(const std::string& name) {
        const char* text = compiler.frontEnd.macros.GetMacroText(name.c_str());
        if (!text) return std::nullopt;
        return std::string(text);
    }
    std::optional<uint32_t> Global(const std::string& name) const {
        const symbol* entry = compiler.symbols.PeekSymbol(compiler.symbols.global, name.c_str());
        if (!entry) return std::nullopt;
        return entry->address;
    }
    const std::string& Directory() const { return folder.Path(); }

private:
    CompileResult Collect();
    // Compiles add their main file to the folder, so they work on a copy and leave the fixture as
    // it was.
    void CopyFixture() {
        const std::filesystem::path from = FixtureDirectory();
        std::filesystem::copy(from, folder.Path(), std::filesystem::copy_options::recursive);
    }
    void DeclareImplicitRegions(bool bios);

    // ---- CompileHooks ----
    void GeneratedLine(uint32_t address, const char* text) override { lines_.push_back({address, text}); }
    std::size_t GeneratedLineCount() override { return lines_.size(); }
    void CutGeneratedLines(std::size_t count) override { lines_.resize(count); }
    // Only one mark is kept, and a new checkpoint replaces it. A rollback needs a checkpoint made
    // since the lines were last cleared, because resize would otherwise add empty lines. The line
    // table's snapshot below works the same way.
    void CheckpointGeneratedLines() override { savedLines_ = lines_.size(); }
    void RollbackGeneratedLines() override { lines_.resize(savedLines_); }
    // The harness places code and data in regions of its own: the BIOS's
    // xmem code at a fixed place, a program's after the BIOS's.
    void PlaceImplicitRegions(Compiler& c, bool bios) override {
        // Set before the regions are declared, because DeclareImplicitRegions starts the xmem
        // region at this cache's current address. The Tarvex BIOS gets no implicit regions; its
        // programs and both stages for other processors do.
        c.emission.slots.XmemCodeCache->SetAddress(bios ? kZ180XmemStart : programXmem_);
        if (!c.emission.IsTarvex() || !bios) DeclareImplicitRegions(bios);
    }

    // ---- BoardInfoSource ----
    BoardIdentity ReadBoardInfo() override {
        // Counted so that a test can tell how often the board was asked.
        ++board_.reads;
        return board_.info;
    }
    bool CheckIdBlock(const IdBlock&) override { return board_.idBlockAccepted; }

    // ---- CompileLineTable: only the statements are kept ----
    void LineTableReset() override {}
    void LineTableBeginSource(const std::string&, int, int, uint32_t) override {}
    void LineTableEndSource(int, int, uint32_t) override {}
    void LineTableAddStatement(const std::string& file, uint16_t line, uint16_t column, uint32_t address) override {
        entries_.push_back({file, line, column, address});
    }
    void LineTableWrite(std::ostream&) override {}
    std::size_t LineTableCount() override { return entries_.size(); }
    void CutLineTable(std::size_t count) override { entries_.resize(count); }
    void LineTableSnapshot() override { savedEntries_ = entries_.size(); }
    void LineTableRollback() override { entries_.resize(savedEntries_); }

    EnvironmentOwner& environment_;
    FakeBoard& board_;
    TempFolder folder;
    std::vector<CompiledLine> lines_;
    std::vector<CompiledEntry> entries_;
    std::size_t savedLines_ = 0;
    std::size_t savedEntries_ = 0;
    // Where a program's root code, root data and xmem code start. Each BIOS compile overwrites all
    // three with the addresses it ended at; a program compile only reads them.
    ADDR24 programRootCode_ = 0;
    ADDR24 programRootData_ = kXmemWindowStart - 1;
    ADDR24 programXmem_ = kZ180XmemStart;

    // Boxes are answered quietly: the harness reads the diagnostics instead.
    class QuietBoxes final : public vl::MessageBoxes {
    public:
        // A box with just an OK button is acknowledged and every other question gets No, so no
        // compile waits for a user.
        int Show(const vl::MessageBoxRequest& request) override {
            return request.buttons == vl::BoxButtons::Ok ? vl::kAnswerOk : vl::kAnswerNo;
        }
    };
    QuietBoxes boxes_;
    NoProgress progress_;
    NoLink link_;

public:
    FrontEndSettings settings;
    CompilerSettings config;
    // Members are initialised in the order of declaration. The session takes references to the
    // settings, boxes, progress, link and folder, so it must stay below them, and the compiler
    // reference, taken out of the session, must stay below the session.
    CompileSession session{{.settings = settings,
                            .config = config,
                            .environment = environment_,
                            .boxes = boxes_,
                            .board = *this,
                            .progress = progress_,
                            .link = link_,
                            .programDirectory = folder.Path(),
                            .lineTable = this,
                            .hooks = this}};
    Compiler& compiler = CompileSessionProbe::CompilerOf(session);
};

// Regions the compile driver makes where the BIOS declares none.
void CompileHarness::World::DeclareImplicitRegions(bool bios) {
    EmissionContext& emission = compiler.emission;
    OriginRegions& regions = emission.Regions();
    EmitCache& root = *emission.slots.RootCodeCache;
    const ADDR24 rootStart = root.CurrentAddress();
    // The size is what remains up to offset 0x6000, not a full 0x6000. If the BIOS's root code
    // ends at 0x1200, the program's region gets 0x4E00 bytes.
    OriginDirective& code = regions.DeclareRegion(bios ? "rootcode" : "programcode", kKindRootCode, rootStart,
                                                  kRootCodeSize - static_cast<int32_t>(rootStart & 0xFFFF), root);
    regions.SelectOriginRegion(code);
    EmitCache& xmem = *emission.slots.XmemCodeCache;
    OriginDirective& xcode = regions.DeclareRegion(bios ? "xmemcode" : "programxmem", kKindXmemCode,
                                                   xmem.CurrentAddress(), kZ180XmemSize, xmem);
    regions.SelectOriginRegion(xcode);
    EmitCache& vars = *emission.slots.RootVarCache;
    OriginDirective& data = regions.DeclareRegion(bios ? "rootdata" : "programdata", kKindRootVariables,
                                                  vars.CurrentAddress(), kRootDataSize, vars);
    regions.SelectOriginRegion(data);
}

// Reads the compiler's state as the last compile left it, so it has to run before another compile
// starts. Regions that do not fill upward, or that have no cache, are listed without bytes.
CompileResult CompileHarness::World::Collect() {
    EmissionContext& emission = compiler.emission;
    CompileResult result;
    for (const auto& region : emission.Regions().List()) {
        CompiledRegion out{region->name, region->kind, region->start, {}};
        const EmitCache* cache = region->cache;
        if (region->FillsUpward() && cache) {
            const ADDR24 low = emission.Regions().LowEnd(*region);
            // While a cache is still on this region, the cache holds the up-to-date end; once it
            // has moved to another region, the end is the one stored in the region.
            const ADDR24 end = region->cache->Region() == region.get() ? cache->CurrentAddress()
                                                                          : region->currentAddress;
            // These addresses hold a page and a window offset, so they are compared, stepped and
            // turned into physical ones through the window instead of by plain arithmetic.
            for (ADDR24 a = low; emission.window.Addr24Less(a, end); a = emission.window.Addr24Add(a, 1))
                out.bytes.push_back(compiler.image.ByteAt(emission.window.Addr24ToPhysical(a)));
        }
        result.regions.push_back(std::move(out));
    }
    result.lines = lines_;
    result.entries = entries_;
    for (const sError* e = compiler.frontEnd.diagnostics.list.head.get(); e; e = e->next.get())
        result.diagnostics.push_back({NumberOf(e->message), e->kind, e->file, e->line, e->column, e->message});
    return result;
}

// Runs one stage, BIOS or program. The steps build on each other: options go into the settings
// first, then the file is begun, regions are reset, the start addresses are chosen, and the
// results are collected after EndFile.
CompileResult CompileHarness::World::Compile(const std::string& text, const CompileOptions& options, bool bios) {
    // The settings and the configuration belong to World and are not reset here, so what a
    // callback changes stays in force for later compiles of the same harness.
    if (options.settings) options.settings(settings);
    config.free = static_cast<int16_t>(options.freeSize);
    // Runs after the free size is set, so a callback may override it.
    if (options.config) options.config(config);
    environment_.SetCompilingBios(bios);
    lines_.clear();
    entries_.clear();
    // The harness's programs need no "main".
    const MacroDefineList defines(options.projectDefines);
    // The input holds only a pointer to the defines, so that local list must live until
    // RunCompilation returns.
    const CompileInput input{.mainFile = folder.AddFile(bios ? "bios.c" : "main.c", text),
                             .outputFileFlags = options.outputFlags,
                             .request = {.projectDefines = &defines, .referenceProgramEntry = false}};
    // The harness lays out no memory map: the common area takes its data
    // top from the options (and the free area's size, set above).
    compiler.memoryMap.DataTop = options.dataTop;
    // The BIOS is compiled again before each program: its file start also
    // starts afresh what the debugger keeps of functions.
    compiler.BeginFile(options.cpu == kCpuTarvex);
    // Each compile places its own regions.
    if (!bios) compiler.emission.Regions().ResetOriginRegions();
    // The BIOS starts its root code at 0 and its root data at the data top from the options; a
    // program goes on from where the BIOS stopped.
    const ADDR24 rootCode = bios ? 0 : programRootCode_;
    const ADDR24 rootData = bios ? static_cast<ADDR24>(options.dataTop) : programRootData_;
    // A fatal error or a compiler limit ends the compile; it is listed with
    // the other diagnostics.
    compiler.RunCompilation(input, rootCode, rootData, 0, options.runFlags);
    compiler.EndFile();
    if (bios) {
        const CacheSlots& s = compiler.emission.slots;
        // Taken before the program's compile moves the caches on.
        programRootCode_ = s.RootCodeCache->CurrentAddress();
        programRootData_ = s.RootVarCache->CurrentAddress();
        programXmem_ = s.XmemCodeCache->CurrentAddress();
    }
    return Collect();
}

// ---- the harness ----

CompileHarness::CompileHarness() : world_(std::make_unique<World>(environment, board)) {}
// Defined here because deleting World needs its full definition, which only this file has.
CompileHarness::~CompileHarness() = default;

const std::string& CompileHarness::ProgramDirectory() const { return world_->Directory(); }

Compiler& CompileHarness::TheCompiler() { return world_->compiler; }
CompileSession& CompileHarness::Session() { return world_->session; }

CompileResult CompileHarness::Run(const std::string& text, const CompileOptions& options, bool bios) {
    return world_->Compile(text, options, bios);
}

// With options.bios the text itself is compiled as the BIOS and nothing follows. Otherwise both
// stages run with the same options, so the option callbacks are called twice. Regions, lines and
// entries in the result are the program's alone; only the diagnostics of both are joined.
CompileResult CompileHarness::Compile(const std::string& text, const CompileOptions& options) {
    if (options.bios) return Run(text, options, true);
    // Read anew for each program from the temporary folder, so a test that changes this copy sees
    // the change in its next compile. If the file cannot be opened, the BIOS text is empty.
    std::ifstream biosFile(ProgramDirectory() + "/bios/TarvexBios.c", std::ios::binary);
    std::stringstream biosText;
    biosText << biosFile.rdbuf();
    CompileResult biosResult = Run(biosText.str(), options, true);
    CompileResult result = Run(text, options, false);
    // The BIOS's diagnostics come first, as in the environment's message window.
    result.diagnostics.insert(result.diagnostics.begin(), biosResult.diagnostics.begin(),
                              biosResult.diagnostics.end());
    return result;
}

std::optional<std::string> CompileHarness::Macro(const std::string& name) const { return world_->Macro(name); }
std::optional<uint32_t> CompileHarness::Global(const std::string& name) const { return world_->Global(name); }
const ParseState& CompileHarness::Parser() const { return world_->compiler.parseState; }
const std::vector<std::string>& CompileHarness::BiosLibraries() const { return world_->compiler.directiveRecord.biosLibraries; }
uint32_t CompileHarness::RootVariableAddress() const {
    return world_->compiler.emission.slots.RootVarCache->CurrentAddress();
}

CompileOptions TarvexOptions() {
    CompileOptions options;
    options.cpu = kCpuTarvex;
    return options;
}

CompileOptions CpuOptions(int cpu, bool noBouncers) {
    CompileOptions options;
    options.cpu = cpu;
    // The flag is captured by value, because the callback runs long after this function has
    // returned.
    options.settings = [noBouncers](FrontEndSettings& s) { s.NoBouncers = noBouncers; };
    return options;
}

// Replaces each "@" and the two hex digits after it by the address that many bytes past start, low
// byte first. AtRegion("CD @10", 0x12F8) adds 0x10 to get 0x1308 and returns "CD 08 13". Only the
// low 16 bits are written, and an "@" without a hex digit after it makes stoul throw.
std::string AtRegion(const std::string& layout, uint32_t start) {
    std::string out;
    for (std::size_t i = 0; i < layout.size(); ++i) {
        if (layout[i] != '@') {
            out += layout[i];
            continue;
        }
        const uint32_t address = start + static_cast<uint32_t>(std::stoul(layout.substr(i + 1, 2), nullptr, 16));
        char bytes[8];
        std::snprintf(bytes, sizeof bytes, "%02X %02X", address & 0xFF, (address >> 8) & 0xFF);
        out += bytes;
        // Skips the two digits; the loop's own step passes the "@".
        i += 2;
    }
    return out;
}
