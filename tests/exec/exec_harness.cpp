/*
 * Turns a source text into a run on a processor model: it starts the compile driver in a shell,
 * reads the listing, map and line table that come out, loads the bytes into a fresh model and
 * steps it until an end condition is met. The readers fill a CompiledProgram, which Run hands to
 * one stepping loop, a template that reaches the Z180 and the Tarvex through a small adapter each.
 * While it runs, the program reports through writes to test ports, which a handler turns into the
 * fields of ExecRun. CallOn reuses the adapters to call a single routine on a loaded model. A
 * program has to be compiled before its start-up address and symbols mean anything, and the
 * numbering of the output folders rests on the harness's compile counter.
 */
#include "exec_harness.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "text_pattern.h"

namespace fs = std::filesystem;

namespace {

// Logical addresses from here up are seen through the page register; below it the page plays no
// part, so the code here takes the page as 0 there.
constexpr uint16_t kWindowStart = 0xE000;
// Test port values of the BIOS and Exec.lib.
constexpr uint8_t kPortLineLow = 0xF0, kPortLineHigh = 0xF1;
// A 16-bit value comes as two writes, the low byte first; the write to the high port completes it.
constexpr uint8_t kPortRecordLow = 0xF2, kPortRecordHigh = 0xF3;
constexpr uint8_t kPortTrap = 0xFE, kPortExit = 0xFF;

// A file that cannot be opened gives an empty text, not an error, so a missing log or line table
// just yields nothing to read.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The digits are a minimum width, filled with zeros: Hex(0x28A, 4) gives "028A".
std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// A range that runs past the end of the text is false, which lets callers test a short line
// without checking its length first. A count of 0 is true, so callers that need digits check for
// emptiness themselves.
bool IsHexText(const std::string& text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return false;
    for (std::size_t i = at; i < at + count; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// Signs and blanks are refused as well as the empty text, so std::stoi finds digits from the first
// character on.
bool IsDecimalText(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A record's first line, "PP:AAAA[ n] -> bytes": its page, its address and
// where its bytes begin. Listings of large programs have many thousands of
// these lines, so they are read by hand rather than by a pattern.
bool ReadRecordHead(const std::string& line, uint8_t& page, uint16_t& address, std::size_t& bytesAt) {
    // The order of the tests matters: the length is known to be at least 8 before positions 2 and
    // 7 are indexed. For "00:01A7[ 3] -> 3E 01 C9" the bracket is at 7, the page is 0 and the
    // address 0x01A7.
    if (!IsHexText(line, 0, 2) || line.size() < 8 || line[2] != ':' || !IsHexText(line, 3, 4) || line[7] != '[')
        return false;
    // In the example above the closing bracket is at 10, the four characters "] ->" end at 13 and
    // bytesAt becomes 14.
    const std::size_t close = line.find(']', 8);
    if (close == std::string::npos || line.compare(close, 4, "] ->") != 0) return false;
    // The count is checked only for its form. Its value is not used: the bytes that follow, with
    // their continuation lines, decide the record's length.
    std::size_t count = 8;
    while (count < close && line[count] == ' ') ++count;
    if (count == close || !IsHexText(line, count, close - count)) return false;
    page = static_cast<uint8_t>(std::stoul(line.substr(0, 2), nullptr, 16));
    address = static_cast<uint16_t>(std::stoul(line.substr(3, 4), nullptr, 16));
    bytesAt = close + 4;
    return true;
}

// The listing: "PP:AAAA[ n] -> bytes" with continuation lines of bytes;
// the trailer's "*XXXXivec_base" gives the interrupt vector base and
// "*XXXXscod_base" where the start-up code begins.
void ReadListing(const std::string& path, std::vector<RomRecord>& records, uint16_t* vectorBase,
                 uint16_t* startupBase = nullptr) {
    // Records are appended to those already in the vector, so several listings can be read into
    // one list. A null base pointer means that the caller does not want that trailer value.
    std::istringstream in(ReadText(path));
    std::string line;
    static const text_pattern::Pattern vectors(R"(^\*([0-9A-Fa-f]{4})ivec_base)");
    static const text_pattern::Pattern startup(R"(^\*([0-9A-Fa-f]{4})scod_base)");
    text_pattern::Captures match;
    // Adds to the last record, so one must exist; the callers below make sure of it by pushing a
    // record first or by testing inRecord.
    const auto addBytes = [&](const std::string& text, std::size_t from) {
        std::istringstream bytes(text.substr(from));
        std::string pair;
        while (bytes >> pair) records.back().bytes.push_back(static_cast<uint8_t>(std::stoul(pair, nullptr, 16)));
    };
    // Tells continuation lines from other indented lines: bytes are taken only after a record's
    // first line and until a trailer line.
    bool inRecord = false;
    uint8_t page = 0;
    uint16_t address = 0;
    std::size_t bytesAt = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (ReadRecordHead(line, page, address, bytesAt)) {
            records.push_back({page, address, {}});
            addBytes(line, bytesAt);
            inRecord = true;
        } else if (!line.empty() && line[0] == '*') {
            // From here on an indented line is no longer data, until the next record begins.
            inRecord = false;
            if (vectorBase && vectors.Finds(line, &match))
                *vectorBase = static_cast<uint16_t>(std::stoul(match[1], nullptr, 16));
            if (startupBase && startup.Finds(line, &match))
                *startupBase = static_cast<uint16_t>(std::stoul(match[1], nullptr, 16));
        } else if (inRecord && !line.empty() && line[0] == ' ') {
            // A continuation line has no address of its own; its bytes follow directly on those
            // the record has so far.
            addBytes(line, 0);
        }
    }
}

// The map's function and label lines: "    01a7  29  name ..." or " ff:e000  29  name ...",
// and the same form of its global and static data lines.
void ReadMap(const std::string& path, std::map<std::string, uint32_t>& symbols,
             std::map<std::string, uint32_t>& data) {
    std::istringstream in(ReadText(path));
    std::string line;
    // Group 1 is the page and may be absent, group 2 the address, group 3 the name. The size
    // column may be a number or "*", and a blank has to follow the name.
    static const text_pattern::Pattern entry(R"(^\s+(?:([0-9a-fA-F]{2}):)?([0-9a-fA-F]{4})\s+(?:\d+|\*)\s+(\S+)\s)");
    text_pattern::Captures match;
    // Null while the lines belong to no wanted section. A heading switches it, and entries under
    // the parameter heading are dropped, as they would otherwise land among the global data.
    std::map<std::string, uint32_t>* section = nullptr;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("// Function mapping", 0) == 0) section = &symbols;
        if (line.rfind("// Global", 0) == 0) section = &data;
        if (line.rfind("// Parameter", 0) == 0) section = nullptr;
        if (!section || !entry.Finds(line, &match)) continue;
        // A line without a page counts as page 0, so "01a7" is stored as 0x0001A7 and "ff:e000" as
        // 0xFFE000. A name that is already there is overwritten.
        const uint32_t page = match.Took(1) ? std::stoul(match[1], nullptr, 16) : 0;
        (*section)[match[3]] = page << 16 | std::stoul(match[2], nullptr, 16);
    }
}

// "folder/file.c([1,1],[7,0]@[4,5])->**: 28a" or "...->0e: e123", read by
// hand: a large program has a line for each of its statements.
std::optional<StatementAddress> ReadStatementLine(const std::string& line) {
    // The search starts from the last "@[" and works outwards, so a folder name with brackets in
    // it does not mislead it. For "folder/file.c([1,1],[7,0]@[4,5])->**: 28a" the position is
    // "4,5", and the file name ends before the "([" in front of it.
    const std::size_t at = line.rfind("@[");
    const std::size_t arrow = line.find("])->", at);
    const std::size_t open = at == std::string::npos ? std::string::npos : line.rfind("([", at);
    if (at == std::string::npos || arrow == std::string::npos || open == std::string::npos) return std::nullopt;
    const std::string position = line.substr(at + 2, arrow - at - 2);
    const std::size_t comma = position.find(',');
    if (comma == std::string::npos || !IsDecimalText(position.substr(0, comma)) ||
        !IsDecimalText(position.substr(comma + 1)))
        return std::nullopt;
    // The 4 skips "])->"; what lies between it and the colon is the page.
    const std::size_t colon = line.find(':', arrow + 4);
    if (colon == std::string::npos) return std::nullopt;
    std::string page = line.substr(arrow + 4, colon - arrow - 4);
    std::string address = line.substr(colon + 1);
    // A text of nothing but blanks becomes empty, which the tests below refuse.
    const auto trim = [](std::string& text) {
        text.erase(0, text.find_first_not_of(' '));
        text.erase(text.find_last_not_of(' ') + 1);
    };
    trim(page);
    trim(address);
    if (address.empty() || !IsHexText(address, 0, address.size())) return std::nullopt;
    if (page != "**" && (page.empty() || !IsHexText(page, 0, page.size()))) return std::nullopt;
    // "**" stands where code has no page and becomes page 0. So "**: 28a" gives 0x00028A, and "0e:
    // e123" gives 0x0EE123.
    const uint32_t pageNumber = page == "**" ? 0 : std::stoul(page, nullptr, 16);
    return StatementAddress{fs::path(line.substr(0, open)).filename().string(), std::stoi(position.substr(0, comma)),
                            std::stoi(position.substr(comma + 1)),
                            static_cast<uint32_t>(pageNumber << 16 | std::stoul(address, nullptr, 16))};
}

// Lines that do not have the form of a statement are passed over without a message.
void ReadLineTable(const std::string& path, std::vector<StatementAddress>& statements) {
    std::istringstream in(ReadText(path));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (auto statement = ReadStatementLine(line)) statements.push_back(*statement);
    }
}

// The page counts in units of 4 KB and the sum wraps at 20 bits. Page 0x0E with address 0xE123
// gives 0xE123 + 0xE000 = 0x1C123; page 0xFF with 0xE000 gives 0x10D000, which wraps to 0x0D000.
uint32_t PhysicalOf(uint8_t page, uint16_t address) {
    if (address < kWindowStart) return address;
    return (address + (static_cast<uint32_t>(page) << 12)) & 0xFFFFF;
}

// Places each record by its physical address, worked out here, so the loading needs no page
// register to be set for it.
template <class Model>
void LoadRecords(Model& model, const CompiledProgram& program) {
    for (const RomRecord& record : program.records)
        model.LoadPhysical(PhysicalOf(record.page, record.address), record.bytes);
}

// ld sp, hl / ix / iy / nn and ld sp, (nn).
template <class Model>
bool LoadsStackPointer(const Model& model, uint16_t pc) {
    // Looks at the instruction at pc before it runs. RunModel keeps the answer until the next
    // instruction boundary, where the new stack pointer can be seen.
    const uint8_t op = model.Peek(pc);
    const uint8_t next = model.Peek(static_cast<uint16_t>(pc + 1));
    if (op == 0xF9 || op == 0x31) return true;
    // 0xDD and 0xFD are the prefixes for IX and IY, so the byte behind them decides; 0xED 0x7B is
    // the load from memory.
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


// What a run needs of each model.
struct Z180Run {
    // The adapter only refers to the model, which must outlive it. RunModel and CallOn use the
    // same set of members on either adapter.
    Z180Model& model;
    uint16_t Sp() const { return model.Get(regSP); }
    uint16_t Pc() const { return model.Get(regPC); }
    void SetPc(uint16_t pc) { model.Set(regPC, pc); }
    bool AtInstruction() const { return model.AtInstruction(); }
    bool Halted() const { return model.Halted(); }
    // The stack's floor: the bank area's start.
    int StackFloor() const { return (model.cbar & 0x0F) << 12; }
    // The CBR matters only in the window. Below it the page is reported as 0, to agree with the
    // addresses in the map and the line table.
    uint8_t Page(uint16_t pc) const { return pc >= kWindowStart ? model.cbr : 0; }
    bool Step() {
        model.Step();
        return true;
    }
    // The Z180 start-up code begins by setting the MMU: ld a, n / out0.
    bool StartupAt(uint16_t address) const {
        // The ld a, n takes two bytes, so the opcode of the out0 is looked for at address + 2.
        return model.Peek(address) == 0x3E && model.Peek(static_cast<uint16_t>(address + 2)) == 0xED;
    }
};

struct TarvexRun {
    TarvexModel& model;
    uint16_t Sp() const { return model.Regs().sp; }
    uint16_t Pc() const { return model.Regs().pc; }
    void SetPc(uint16_t pc) { model.Regs().pc = pc; }
    // Each step counts as an instruction boundary here, so the checks in RunModel are made before
    // every one.
    bool AtInstruction() const { return true; }
    // With this a Tarvex run does not end as End::Halt.
    bool Halted() const { return false; }
    // The stack segment's start, once the BIOS has set one.
    int StackFloor() const { return model.StackSegmentStart() < kWindowStart ? model.StackSegmentStart() : 0; }
    // Gives the XPC for any address, also below the window; RunModel therefore drops the page
    // itself when it compares with watched addresses.
    uint8_t Page(uint16_t) const { return model.Regs().xpc; }
    // Any result other than Ran is passed on as false, which RunModel reports as an unknown
    // instruction.
    bool Step() { return model.Step() == TarvexModel::StepResult::Ran; }
    // The Tarvex start-up code begins with a call of the BIOS's dkStartup.
    bool StartupAt(uint16_t address) const { return model.Peek(address) == 0xCD; }
};

// Needs a program whose compiled flag is set: that flag guarantees the bios_program symbol
// dereferenced below. The result goes into run, whose name and diagnostics the caller has already
// filled in.
template <class Model, class Adapter>
void RunModel(Model& model, Adapter machine, const CompiledProgram& program, long stepLimit,
              const std::set<uint32_t>& watched, ExecRun& run) {
    LoadRecords(model, program);
    // On this return run.end is still NotCompiled, so Describe prints the diagnostics along with
    // the line added here.
    if (!machine.StartupAt(program.startup)) {
        run.diagnostics += "no start-up code at " + Hex(program.startup, 4) + "\n";
        return;
    }
    // The loader's part: the BIOS finds the program's start-up code here.
    model.PokeWord(*program.Symbol("bios_program"), program.startup);

    bool ended = false;
    // Shared by the line and the record ports, so the two halves of a value have to be sent with
    // no other low byte in between.
    uint16_t low = 0;
    // The handler refers to locals of this call, so the model must not be stepped after RunModel
    // returns. Run keeps to that by dropping the model straight afterwards.
    model.testPort = [&](uint8_t port, uint8_t value) {
        switch (port) {
            case kPortLineLow: case kPortRecordLow: low = value; break;
            case kPortLineHigh: run.failedLines.push_back(low | value << 8); break;
            case kPortRecordHigh: run.records.push_back(static_cast<uint16_t>(low | value << 8)); break;
            case kPortTrap:
                run.end = ExecRun::End::Trap;
                run.trap = value;
                // The word on top of the stack is taken as the return address of the routine that
                // wrote to the port, so that routine must have nothing else pushed at this point.
                run.trapCaller = model.PeekWord(machine.Sp());
                ended = true;
                break;
            case kPortExit:
                run.end = ExecRun::End::Exit;
                run.exitCaller = model.PeekWord(machine.Sp());
                // The exit counts as coming from the start-up code when the return address lies 1
                // to 255 bytes after its beginning. With start-up code at 0x2000, a caller of
                // 0x2010 counts, while 0x2000 and 0x2100 do not.
                run.exitFromStartup = run.exitCaller > program.startup && run.exitCaller - program.startup < 0x100;
                ended = true;
                break;
            default: break;
        }
    };
    machine.SetPc(0);
    // Set in advance: it stays when the loop runs out of steps, and every other way out replaces
    // it.
    run.end = ExecRun::End::StepLimit;
    // The stack runs into the data when pushes and calls take it below its
    // floor; a stack pointer loaded there (a slice's own stack in its
    // buffer) is the program's choice.
    uint16_t lastSp = machine.Sp();
    // Starts as true so that the stack pointer found at the first check is not taken for an
    // overrun.
    bool stackLoaded = true;
    // The set is only asked about an address whose 16 bits some watched
    // address has: a lookup at every step would cost a quarter of a run.
    std::vector<bool> watchedOffsets(0x10000);
    // Only the low 16 bits are marked, so a marked offset may still belong to another page; the
    // set itself settles that below.
    for (uint32_t at : watched) watchedOffsets[at & 0xFFFF] = true;
    for (; run.steps < stepLimit && !ended; ++run.steps) {
        // Between boundaries the PC may point into the middle of an instruction, where neither its
        // opcode nor a watched address could be recognised.
        if (machine.AtInstruction()) {
            const int floor = machine.StackFloor();
            if (machine.Halted()) {
                run.end = ExecRun::End::Halt;
                break;
            }
            const uint16_t sp = machine.Sp();
            // A floor of 0 means that none is known yet. With a floor of 0xD000, a push that takes
            // SP from 0xD000 to 0xCFFE ends the run. A load of 0xC100 does not, and neither do
            // later pushes there, since lastSp is then already below the floor.
            if (floor != 0 && sp < floor && lastSp >= floor && !stackLoaded) {
                run.end = ExecRun::End::StackIntoData;
                break;
            }
            lastSp = sp;
            // Must come after the check above, which needs the answer for the instruction that has
            // just run; this one is for the instruction about to run.
            stackLoaded = LoadsStackPointer(model, machine.Pc());
            if (const uint16_t pc = machine.Pc(); watchedOffsets[pc]) {
                // Builds the key in the form of the map's symbols, page << 16 | address, with page
                // 0 below the window, so values from CompiledProgram::symbols can be watched as
                // they are.
                const uint32_t at = (pc >= kWindowStart ? static_cast<uint32_t>(machine.Page(pc)) << 16 : 0) | pc;
                if (watched.count(at)) run.watchedStack.emplace_back(at, sp);
            }
        }
        if (!machine.Step()) {
            run.end = ExecRun::End::UnknownInstruction;
            break;
        }
    }
    run.pc = machine.Pc();
    run.page = machine.Page(run.pc);
}

}  // namespace

// The page is cut off: a symbol stored as 0xFFE000 comes back as 0xE000. Code that needs the page
// reads the symbols map directly.
std::optional<uint16_t> CompiledProgram::Symbol(const std::string& symbol) const {
    const auto found = symbols.find(symbol);
    if (found == symbols.end()) return std::nullopt;
    return static_cast<uint16_t>(found->second);
}

// Looks in the data map only, so a function's name is not found here; the page is cut off as in
// Symbol.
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

// A program that did not compile returns early, because it has no address to show. The other ends
// share the tail with the address, the failed checks and the recorded values.
std::string ExecRun::Describe() const {
    std::string text = program + ": ";
    switch (end) {
        case End::NotCompiled: return text + "did not compile:\n" + diagnostics;
        case End::Exit:
            text += exitFromStartup ? "ran to its end"
                                    : "reached the exit from " + Hex(exitCaller, 4) + ", not from the start-up code";
            break;
        case End::Trap: text += TrapName(trap) + std::string(", called from ") + Hex(trapCaller, 4); break;
        case End::StepLimit: text += "ran away: stopped at the step limit (" + std::to_string(steps) + " steps)"; break;
        case End::StackIntoData: text += "its stack ran into the data"; break;
        case End::Halt: text += "halted"; break;
        case End::UnknownInstruction: text += "stopped at an instruction the processor does not have"; break;
    }
    text += " at " + Hex(page, 2) + ":" + Hex(pc, 4);
    for (int line : failedLines) text += "\n  " + program + ":" + std::to_string(line) + ": check failed";
    if (!records.empty()) {
        text += "\n  recorded:";
        for (uint16_t value : records) text += " " + Hex(value, 4);
    }
    return text;
}

ExecHarness::ExecHarness(ExecCpu cpu) : cpu_(cpu) {
    // mkdtemp writes the unique name over the six X characters in place, which is why it gets the
    // string's own buffer. Without a folder nothing else can work, so a failure ends the process.
    std::string pattern = (fs::temp_directory_path() / "vlw-exec-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    folder_ = pattern + "/";
    const std::string source = VLW_SOURCE_DIR;
    // The fixture is copied, so what a test changes in its program directory stays out of the
    // source tree and out of other harnesses.
    fs::copy(source + "/tests/data/target", folder_ + "program", fs::copy_options::recursive);
    fs::copy_file(source + "/tests/exec/Exec.lib", folder_ + "program/lib/Exec.lib");
    // Appended, not rewritten: the libraries already listed have to stay known next to Exec.lib.
    std::ofstream(folder_ + "program/Lib.dir", std::ios::app) << "lib/Exec.lib\tchecks of the execution tests\n";
}

// Each call replaces the settings of the one before. From then on compiles run in folder_, and a
// settings file beside a program is no longer looked at.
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
    // Overwrites a copy that is already in the folder, so the settings beside the source win.
    fs::copy_file(settings, compileFolder + "vlw.cfg", fs::copy_options::overwrite_existing);
    return true;
}

// The overload with an error code keeps the destructor from throwing; a folder that cannot be
// removed is left behind.
ExecHarness::~ExecHarness() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

// Takes the counter's present value; Compile then raises it, so the next text gets a new folder,
// and two texts with the same file name do not collide.
CompiledProgram ExecHarness::CompileText(const std::string& fileName, const std::string& text) {
    const std::string folder = folder_ + "text" + std::to_string(compiles_) + "/";
    fs::create_directories(folder);
    std::ofstream(folder + fileName, std::ios::binary) << text;
    return Compile(folder + fileName);
}

CompiledProgram ExecHarness::Compile(const std::string& sourcePath) {
    CompiledProgram program;
    program.name = fs::path(sourcePath).filename().string();
    // The counter rises even when the compile fails, so no two compiles share an output folder.
    const std::string out = folder_ + "out" + std::to_string(compiles_++) + "/";
    const std::string log = out + "vlwcc.log";
    fs::create_directories(out);
    // The settings file is looked for in the current folder.
    const bool ownSettings = ownSettings_ || UseSettingsBeside(sourcePath, out);
    // The harness's own settings lie in folder_, those beside the program were copied to the
    // output folder. With this change of folder in front, sourcePath has to be absolute to be
    // found.
    const std::string enter = ownSettings ? "cd '" + (ownSettings_ ? folder_ : out) + "' && " : "";
    const std::string command = enter + "VLW_PROGRAM_DIR='" + folder_ + "program/' '" + VLWCC_PATH +
                                "' --cpu " + (cpu_ == ExecCpu::Tarvex ? "tarvex" : "z180") + " --out '" + out + "' '" + sourcePath + "' >'" + out + "stdout.log' 2>'" +
                                log + "'";
    const int status = std::system(command.c_str());
    program.diagnostics = ReadText(log);
    const std::string stem = fs::path(sourcePath).stem().string();
    // Returns with compiled still false and the driver's messages in diagnostics. The listing is
    // asked for as well as the status, because everything below is read from the output files.
    if (status != 0 || !fs::exists(out + stem + ".rom")) return program;
    // The BIOS comes first, which gives the order of the records. Its trailer values are not asked
    // for, as the start-up address has to come from the program's listing.
    ReadListing(out + "TarvexBios.rom", program.records, nullptr);
    uint16_t vectorBase = 0, startupBase = 0;
    ReadListing(out + stem + ".rom", program.records, &vectorBase, &startupBase);
    ReadMap(out + "TarvexBios.map", program.symbols, program.data);
    // Read after the BIOS's map, so for a name that is in both the program's address stays.
    ReadMap(out + stem + ".map", program.symbols, program.data);
    ReadLineTable(out + stem + ".brk", program.statements);
    // The Z180 start-up code follows the 256 bytes of the interrupt vector
    // table; the Tarvex's follows the BIOS.
    program.startup = cpu_ == ExecCpu::Tarvex ? startupBase : static_cast<uint16_t>(vectorBase + 0x100);
    // A compile without bios_program counts as failed, since RunModel has to store the start-up
    // address there.
    program.compiled = program.Symbol("bios_program").has_value();
    if (!program.compiled) program.diagnostics += "the BIOS has no bios_program\n";
    return program;
}

// The variant keeps the source's file name, because StatementOn and the reports go by it, and the
// name of the settings file must still match. The settings are copied along so that Compile finds
// them beside the new text.
CompiledProgram ExecHarness::CompileVariant(const std::string& sourcePath, ExecFrame frame) {
    const fs::path source(sourcePath);
    const std::string folder = folder_ + "variant" + std::to_string(compiles_) + "/";
    fs::create_directories(folder);
    std::ofstream(folder + source.filename().string(), std::ios::binary) << ExecFrameVariant(ReadText(sourcePath), frame);
    const fs::path settings = fs::path(sourcePath).replace_extension(".cfg");
    if (fs::exists(settings)) fs::copy_file(settings, folder + settings.filename().string());
    return Compile(folder + source.filename().string());
}

// The caller owns the model. Neither this nor LoadTarvex looks at the harness's processor, so the
// caller picks the one that fits the compile.
std::unique_ptr<Z180Model> ExecHarness::Load(const CompiledProgram& program) {
    auto model = std::make_unique<Z180Model>();
    LoadRecords(*model, program);
    return model;
}

std::unique_ptr<TarvexModel> ExecHarness::LoadTarvex(const CompiledProgram& program) {
    auto model = std::make_unique<TarvexModel>();
    LoadRecords(*model, program);
    return model;
}

// Every run gets a new model, so nothing one run leaves in memory or registers reaches the next. A
// program that did not compile comes back at once with End::NotCompiled.
ExecRun ExecHarness::Run(const CompiledProgram& program, long stepLimit, const std::set<uint32_t>& watched) {
    ExecRun run;
    run.program = program.name;
    run.diagnostics = program.diagnostics;
    if (!program.compiled) return run;
    if (cpu_ == ExecCpu::Tarvex) {
        TarvexModel model;
        RunModel(model, TarvexRun{model}, program, stepLimit, watched, run);
    } else {
        Z180Model model;
        RunModel(model, Z180Run{model}, program, stepLimit, watched, run);
    }
    return run;
}

std::string ExecProgramPath(const std::string& fileName) {
    return std::string(VLW_SOURCE_DIR) + "/tests/exec/programs/" + fileName;
}

namespace {

// The two functions carry the registers in and out, since the models name them differently; the
// stack, the return address and the stepping are common to both.
template <class Model, class Adapter>
RoutineResult CallOn(Model& model, Adapter machine, uint16_t address, const RoutineCall& call, long stepLimit,
                     const std::function<void(uint16_t hl, uint16_t de, uint16_t bc, uint16_t af, uint16_t sp)>& set,
                     const std::function<void(RoutineResult&)>& get) {
    constexpr uint16_t kReturn = 0xFFF0;
    constexpr uint16_t kStackTop = 0xDF00;
    uint16_t sp = kStackTop;
    // Words are pushed as a caller would push them, downwards from kStackTop: the first lands at
    // 0xDEFE, the second at 0xDEFC, and the return address then goes to 0xDEFA.
    for (uint16_t word : call.stack) {
        sp -= 2;
        model.PokeWord(sp, word);
    }
    sp -= 2;
    model.PokeWord(sp, kReturn);
    RoutineResult result;
    // The stack pointer as it was before the return address was pushed. With two words pushed it
    // is 0xDEFC: a plain return ends there and StackBytesTaken gives 0, while a routine that also
    // removes both words ends at 0xDF00 and gives 4.
    result.spBefore = static_cast<uint16_t>(sp + 2);
    set(call.hl, call.de, call.bc, call.af, sp);
    machine.SetPc(address);
    for (std::size_t i = 0; i < call.inlineBytes.size(); ++i) model.Poke(static_cast<uint16_t>(kReturn + i), call.inlineBytes[i]);
    // A routine that reads bytes from behind its call moves its return address past them. With
    // three inline bytes the run must therefore stop at 0xFFF3, not at 0xFFF0.
    const uint16_t stop = static_cast<uint16_t>(kReturn + call.inlineBytes.size());
    for (long step = 0; step < stepLimit; ++step) {
        // Tested before the step, so what lies at the stop address is not executed.
        if (machine.Pc() == stop && machine.AtInstruction()) {
            result.returned = true;
            break;
        }
        // After a failed step or at the step limit returned stays false, but the registers are
        // still read out and show how far the routine came.
        if (!machine.Step()) break;
    }
    get(result);
    return result;
}

}  // namespace

// Only SP, HL, DE, BC and AF are set; other registers and the memory keep what earlier calls on
// this model left in them.
RoutineResult CallRoutine(Z180Model& model, uint16_t address, const RoutineCall& call, long stepLimit) {
    return CallOn(
        model, Z180Run{model}, address, call, stepLimit,
        [&](uint16_t hl, uint16_t de, uint16_t bc, uint16_t af, uint16_t sp) {
            model.Set(regSP, sp);
            model.Set(regHL, hl);
            model.Set(regDE, de);
            model.Set(regBC, bc);
            model.Set(regAF, af);
        },
        [&](RoutineResult& r) {
            r.hl = model.Get(regHL);
            r.de = model.Get(regDE);
            r.bc = model.Get(regBC);
            r.af = model.Get(regAF);
            r.sp = model.Get(regSP);
        });
}

// The routine runs with the BIOS's mapping: the stack and the root data in
// the RAM, as in a program.
RoutineResult CallRoutine(TarvexModel& model, uint16_t address, const RoutineCall& call, long stepLimit) {
    model.SetInternalIo(TarvexModel::kStackSegPort, 0x90 - 0x0A);
    model.SetInternalIo(TarvexModel::kDataSegPort, 0x80 - 0x0C);
    model.SetInternalIo(TarvexModel::kSegSizePort, 0xCA);
    return CallOn(
        model, TarvexRun{model}, address, call, stepLimit,
        [&](uint16_t hl, uint16_t de, uint16_t bc, uint16_t af, uint16_t sp) {
            TarvexModel::Registers& r = model.Regs();
            r.sp = sp;
            r.hl = hl;
            r.de = de;
            r.bc = bc;
            r.af = af;
        },
        [&](RoutineResult& result) {
            const TarvexModel::Registers& r = model.Regs();
            result.hl = r.hl;
            result.de = r.de;
            result.bc = r.bc;
            result.af = r.af;
            result.sp = r.sp;
        });
}

// The #useix line of a program taken out, or a large array declared first
// in every function: a line "{" that follows a line ending in ")".
std::string ExecFrameVariant(const std::string& text, ExecFrame frame) {
    if (frame == ExecFrame::AsWritten) return text;
    std::istringstream in(text);
    std::string result, line, previous;
    while (std::getline(in, line)) {
        std::string trimmed = line;
        while (!trimmed.empty() && (trimmed.back() == '\r' || trimmed.back() == ' ' || trimmed.back() == '\t'))
            trimmed.pop_back();
        // Only blanks at the end were trimmed, so the directive has to begin in the first column
        // to be recognised.
        if (frame == ExecFrame::StackPointer && trimmed == "#useix") {
            result += "\n";  // the lines keep their numbers
            previous = trimmed;
            continue;
        }
        result += line;
        // The array goes on the brace's own line, so the line numbers of failed checks still fit
        // the source. The lines "main()" and "{" become "main()" and "{ char
        // exec_large_frame[200];"; a brace on the same line as the function's head is left alone.
        if (frame == ExecFrame::Large && trimmed == "{" && !previous.empty() && previous.back() == ')')
            result += " char exec_large_frame[200];";
        result += "\n";
        // Blank lines are not remembered, so they may stand between a function's head and its
        // brace.
        if (!trimmed.empty()) previous = trimmed;
    }
    return result;
}
