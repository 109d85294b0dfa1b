#include "exec_harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "text_pattern.h"

namespace fs = std::filesystem;

namespace {

constexpr uint16_t kWindowStart = 0xE000;
// Test port values of the BIOS and Exec.lib.
constexpr uint8_t kPortLineLow = 0xF0, kPortLineHigh = 0xF1;
constexpr uint8_t kPortRecordLow = 0xF2, kPortRecordHigh = 0xF3;
constexpr uint8_t kPortTrap = 0xFE, kPortExit = 0xFF;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// The listing: "PP:AAAA[ n] -> bytes" with continuation lines of bytes;
// the trailer's "*XXXXivec_base" gives the interrupt vector base.
void ReadListing(const std::string& path, std::vector<RomRecord>& records, uint16_t* vectorBase) {
    std::istringstream in(ReadText(path));
    std::string line;
    static const text_pattern::Pattern head(R"(^([0-9a-fA-F]{2}):([0-9a-fA-F]{4})\[\s*[0-9a-fA-F]+\] ->(.*)$)");
    static const text_pattern::Pattern vectors(R"(^\*([0-9A-Fa-f]{4})ivec_base)");
    text_pattern::Captures match;
    const auto addBytes = [&](const std::string& text) {
        std::istringstream bytes(text);
        std::string pair;
        while (bytes >> pair) records.back().bytes.push_back(static_cast<uint8_t>(std::stoul(pair, nullptr, 16)));
    };
    bool inRecord = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (head.Matches(line, &match)) {
            records.push_back({static_cast<uint8_t>(std::stoul(match[1], nullptr, 16)),
                               static_cast<uint16_t>(std::stoul(match[2], nullptr, 16)),
                               {}});
            addBytes(match[3]);
            inRecord = true;
        } else if (!line.empty() && line[0] == '*') {
            inRecord = false;
            if (vectorBase && vectors.Finds(line, &match))
                *vectorBase = static_cast<uint16_t>(std::stoul(match[1], nullptr, 16));
        } else if (inRecord && !line.empty() && line[0] == ' ') {
            addBytes(line);
        }
    }
}

// The map's function and label lines: "    01a7  29  name ..." or " ff:e000  29  name ...",
// and the same form of its global and static data lines.
void ReadMap(const std::string& path, std::map<std::string, uint32_t>& symbols,
             std::map<std::string, uint32_t>& data) {
    std::istringstream in(ReadText(path));
    std::string line;
    static const text_pattern::Pattern entry(R"(^\s+(?:([0-9a-fA-F]{2}):)?([0-9a-fA-F]{4})\s+(?:\d+|\*)\s+(\S+)\s)");
    text_pattern::Captures match;
    std::map<std::string, uint32_t>* section = nullptr;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("// Function mapping", 0) == 0) section = &symbols;
        if (line.rfind("// Global", 0) == 0) section = &data;
        if (line.rfind("// Parameter", 0) == 0) section = nullptr;
        if (!section || !entry.Finds(line, &match)) continue;
        const uint32_t page = match.Took(1) ? std::stoul(match[1], nullptr, 16) : 0;
        (*section)[match[3]] = page << 16 | std::stoul(match[2], nullptr, 16);
    }
}

// "folder/file.c([1,1],[7,0]@[4,5])->**: 28a" or "...->0e: e123".
void ReadLineTable(const std::string& path, std::vector<StatementAddress>& statements) {
    std::istringstream in(ReadText(path));
    std::string line;
    static const text_pattern::Pattern entry(
        R"(^(.*)\(\[\d+,\d+\],\[\d+,\d+\]@\[(\d+),(\d+)\]\)->(\*\*|[0-9a-fA-F ]+):\s*([0-9a-fA-F]+)\s*$)");
    text_pattern::Captures match;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!entry.Matches(line, &match)) continue;
        const uint32_t page = match[4] == "**" ? 0 : std::stoul(match[4], nullptr, 16);
        statements.push_back({fs::path(match[1]).filename().string(), std::stoi(match[2]), std::stoi(match[3]),
                              static_cast<uint32_t>(page << 16 | std::stoul(match[5], nullptr, 16))});
    }
}

uint32_t PhysicalOf(uint8_t page, uint16_t address) {
    if (address < kWindowStart) return address;
    return (address + (static_cast<uint32_t>(page) << 12)) & 0xFFFFF;
}

void LoadRecords(Z180Model& model, const CompiledProgram& program) {
    for (const RomRecord& record : program.records)
        model.LoadPhysical(PhysicalOf(record.page, record.address), record.bytes);
}

// ld sp, hl / ix / iy / nn and ld sp, (nn).
bool LoadsStackPointer(const Z180Model& model, uint16_t pc) {
    const uint8_t op = model.Peek(pc);
    const uint8_t next = model.Peek(static_cast<uint16_t>(pc + 1));
    if (op == 0xF9 || op == 0x31) return true;
    if (op == 0xDD || op == 0xFD) return next == 0xF9;
    return op == 0xED && next == 0x7B;
}

const char* TrapName(int trap) {
    switch (trap) {
        case kTrapBound: return "a bound check failed (bound_e)";
        case kTrapArrayBound: return "an array bound check failed (abound_e)";
        case kTrapNoRoutine: return "a run-time routine without a body was called";
        case kTrapStrayInterrupt: return "an interrupt the board does not use came";
        default: return "an unknown trap";
    }
}

}  // namespace

std::optional<uint16_t> CompiledProgram::Symbol(const std::string& symbol) const {
    const auto found = symbols.find(symbol);
    if (found == symbols.end()) return std::nullopt;
    return static_cast<uint16_t>(found->second);
}

std::optional<uint16_t> CompiledProgram::Variable(const std::string& name) const {
    const auto found = data.find(name);
    if (found == data.end()) return std::nullopt;
    return static_cast<uint16_t>(found->second);
}

std::optional<StatementAddress> CompiledProgram::StatementOn(int line) const {
    std::optional<StatementAddress> found;
    for (const StatementAddress& statement : statements)
        if (statement.file == name && statement.line >= line && (!found || statement.line < found->line ||
                                                                  (statement.line == found->line && statement.column < found->column)))
            found = statement;
    return found;
}

std::string ExecRun::Describe() const {
    std::string text = program + ": ";
    switch (end) {
        case End::NotCompiled: return text + "did not compile:\n" + diagnostics;
        case End::Exit: text += "ran to its end"; break;
        case End::Trap: text += TrapName(trap) + std::string(", called from ") + Hex(trapCaller, 4); break;
        case End::StepLimit: text += "ran away: stopped at the step limit (" + std::to_string(steps) + " steps)"; break;
        case End::StackIntoData: text += "its stack ran into the data"; break;
        case End::Halt: text += "halted"; break;
    }
    text += " at " + Hex(page, 2) + ":" + Hex(pc, 4);
    for (int line : failedLines) text += "\n  " + program + ":" + std::to_string(line) + ": check failed";
    if (!records.empty()) {
        text += "\n  recorded:";
        for (uint16_t value : records) text += " " + Hex(value, 4);
    }
    return text;
}

ExecHarness::ExecHarness() {
    std::string pattern = (fs::temp_directory_path() / "vlw-exec-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    folder_ = pattern + "/";
    const std::string source = VLW_SOURCE_DIR;
    fs::copy(source + "/tests/data/target", folder_ + "program", fs::copy_options::recursive);
    fs::copy_file(source + "/tests/exec/Exec.lib", folder_ + "program/lib/Exec.lib");
    std::ofstream(folder_ + "program/Lib.dir", std::ios::app) << "lib/Exec.lib\tchecks of the execution tests\n";
}

void ExecHarness::UseSettings(const std::string& lines) {
    std::ofstream(folder_ + "vlw.cfg", std::ios::binary) << lines;
    ownSettings_ = true;
}

// A program that needs settings of its own has them beside it, in a
// settings file named after it (NAME.cfg); its compile runs where a copy of
// them lies.
bool ExecHarness::UseSettingsBeside(const std::string& sourcePath, const std::string& compileFolder) {
    const fs::path settings = fs::path(sourcePath).replace_extension(".cfg");
    if (!fs::exists(settings)) return false;
    fs::copy_file(settings, compileFolder + "vlw.cfg", fs::copy_options::overwrite_existing);
    return true;
}

ExecHarness::~ExecHarness() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

CompiledProgram ExecHarness::CompileText(const std::string& fileName, const std::string& text) {
    const std::string folder = folder_ + "text" + std::to_string(compiles_) + "/";
    fs::create_directories(folder);
    std::ofstream(folder + fileName, std::ios::binary) << text;
    return Compile(folder + fileName);
}

CompiledProgram ExecHarness::Compile(const std::string& sourcePath) {
    CompiledProgram program;
    program.name = fs::path(sourcePath).filename().string();
    const std::string out = folder_ + "out" + std::to_string(compiles_++) + "/";
    const std::string log = out + "vlwcc.log";
    fs::create_directories(out);
    // The settings file is looked for in the current folder.
    const bool ownSettings = ownSettings_ || UseSettingsBeside(sourcePath, out);
    const std::string enter = ownSettings ? "cd '" + (ownSettings_ ? folder_ : out) + "' && " : "";
    const std::string command = enter + "VLW_PROGRAM_DIR='" + folder_ + "program/' '" + VLWCC_PATH +
                                "' --cpu " + cpu_ + " --out '" + out + "' '" + sourcePath + "' >'" + out + "stdout.log' 2>'" +
                                log + "'";
    const int status = std::system(command.c_str());
    program.diagnostics = ReadText(log);
    const std::string stem = fs::path(sourcePath).stem().string();
    if (status != 0 || !fs::exists(out + stem + ".rom")) return program;
    ReadListing(out + "TarvexBios.rom", program.records, nullptr);
    uint16_t vectorBase = 0;
    ReadListing(out + stem + ".rom", program.records, &vectorBase);
    ReadMap(out + "TarvexBios.map", program.symbols, program.data);
    ReadMap(out + stem + ".map", program.symbols, program.data);
    ReadLineTable(out + stem + ".brk", program.statements);
    // The Z180 start-up code follows the 256 bytes of the interrupt vector table.
    program.startup = static_cast<uint16_t>(vectorBase + 0x100);
    if (cpu_ == "tarvex") {
        program.compiled = true;
        return program;
    }
    program.compiled = program.Symbol("bios_program").has_value();
    if (!program.compiled) program.diagnostics += "the BIOS has no bios_program\n";
    return program;
}

std::unique_ptr<Z180Model> ExecHarness::Load(const CompiledProgram& program) {
    auto model = std::make_unique<Z180Model>();
    LoadRecords(*model, program);
    return model;
}

ExecRun ExecHarness::Run(const CompiledProgram& program, long stepLimit) {
    ExecRun run;
    run.program = program.name;
    run.diagnostics = program.diagnostics;
    if (!program.compiled) return run;
    Z180Model model;
    LoadRecords(model, program);
    if (model.Peek(program.startup) != 0x3E || model.Peek(program.startup + 2) != 0xED) {
        run.diagnostics += "no start-up code at " + Hex(program.startup, 4) + "\n";
        return run;
    }
    // The loader's part: the BIOS finds the program's start-up code here.
    model.PokeWord(*program.Symbol("bios_program"), program.startup);

    bool ended = false;
    uint16_t low = 0;
    model.testPort = [&](uint8_t port, uint8_t value) {
        switch (port) {
            case kPortLineLow: case kPortRecordLow: low = value; break;
            case kPortLineHigh: run.failedLines.push_back(low | value << 8); break;
            case kPortRecordHigh: run.records.push_back(static_cast<uint16_t>(low | value << 8)); break;
            case kPortTrap:
                run.end = ExecRun::End::Trap;
                run.trap = value;
                run.trapCaller = model.PeekWord(model.Get(regSP));
                ended = true;
                break;
            case kPortExit:
                run.end = ExecRun::End::Exit;
                ended = true;
                break;
            default: break;
        }
    };
    model.Set(regPC, 0);
    run.end = ExecRun::End::StepLimit;
    // The stack runs into the data when pushes and calls take it below the
    // bank area; a stack pointer loaded there (a slice's own stack in its
    // buffer) is the program's choice.
    uint16_t lastSp = model.Get(regSP);
    bool stackLoaded = true;
    for (; run.steps < stepLimit && !ended; ++run.steps) {
        if (model.AtInstruction()) {
            const int floor = (model.cbar & 0x0F) << 12;
            if (model.Halted()) {
                run.end = ExecRun::End::Halt;
                break;
            }
            const uint16_t sp = model.Get(regSP);
            if (floor != 0 && sp < floor && lastSp >= floor && !stackLoaded) {
                run.end = ExecRun::End::StackIntoData;
                break;
            }
            lastSp = sp;
            stackLoaded = LoadsStackPointer(model, model.Get(regPC));
        }
        model.Step();
    }
    run.pc = model.Get(regPC);
    run.page = run.pc >= kWindowStart ? model.cbr : 0;
    return run;
}

std::string ExecProgramPath(const std::string& fileName) {
    return std::string(VLW_SOURCE_DIR) + "/tests/exec/programs/" + fileName;
}

RoutineResult CallRoutine(Z180Model& model, uint16_t address, const RoutineCall& call, long stepLimit) {
    constexpr uint16_t kReturn = 0xFFF0;
    constexpr uint16_t kStackTop = 0xDF00;
    uint16_t sp = kStackTop;
    for (uint16_t word : call.stack) {
        sp -= 2;
        model.PokeWord(sp, word);
    }
    sp -= 2;
    model.PokeWord(sp, kReturn);
    RoutineResult result;
    result.spBefore = static_cast<uint16_t>(sp + 2);
    model.Set(regSP, sp);
    model.Set(regHL, call.hl);
    model.Set(regDE, call.de);
    model.Set(regBC, call.bc);
    model.Set(regAF, call.af);
    model.Set(regPC, address);
    for (std::size_t i = 0; i < call.inlineBytes.size(); ++i) model.Poke(static_cast<uint16_t>(kReturn + i), call.inlineBytes[i]);
    const uint16_t stop = static_cast<uint16_t>(kReturn + call.inlineBytes.size());
    for (long step = 0; step < stepLimit; ++step) {
        if (model.Get(regPC) == stop && model.AtInstruction()) {
            result.returned = true;
            break;
        }
        model.Step();
    }
    result.hl = model.Get(regHL);
    result.de = model.Get(regDE);
    result.bc = model.Get(regBC);
    result.af = model.Get(regAF);
    result.sp = model.Get(regSP);
    return result;
}
