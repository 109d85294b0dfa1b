// The compile that vlwcc runs holds the real part at each of its seams: each
// case compiles a small program through vlwcc, on every processor it applies
// to, and checks what only the real part gives: the messages (each as
// "file:line:column: number"), and the files, the bytes they hold and the
// places the listing and the map file show.
//
// A case may compile with a BIOS of its own (the fixture BIOS with some texts
// replaced, written as bios.c), with a settings file in the working folder,
// with further arguments, and with the program directory prepared first (a
// library of its own added, say); an expected message may name a line of
// that BIOS as {bios:TEXT}, the first line that holds TEXT.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cc_settings.h"
#include "e2e_support.h"
#include "enciphered_library.h"
#include "text_pattern.h"

namespace {

namespace fs = std::filesystem;

// An address as the map and the listing write it: a page and a logical
// address; below the window the page is 0.
struct Placed24 {
    uint8_t page = 0;
    uint16_t logical = 0;
    uint32_t Physical() const { return logical >= 0xE000 ? (page * 4096u + logical) & 0xFFFFF : logical; }
    bool operator==(const Placed24& other) const { return Physical() == other.Physical(); }
};

void PrintTo(const Placed24& place, std::ostream* out) {
    char text[16];
    std::snprintf(text, sizeof text, "%02x:%04x", place.page, place.logical);
    *out << text;
}

// What one processor's compile left: its run and readers of its files.
class CompiledCase {
public:
    CompiledCase(std::string cpu, ToolRun run, std::string folder)
        : cpu(std::move(cpu)), run(std::move(run)), folder_(std::move(folder)) {}

    const std::string cpu;
    const ToolRun run;

    bool Tarvex() const { return cpu == "tarvex"; }
    std::string File(const std::string& name) const { return folder_ + name; }
    bool Wrote(const std::string& name) const { return fs::exists(File(name)); }

    // A function, label or variable of the program's map.
    Placed24 Address(const std::string& name) const {
        static const text_pattern::Pattern line(R"(^ *(?:([0-9a-f]{2}):)?([0-9a-f]{4}) +\S+ +(\S+) )");
        std::istringstream map(ReadWholeFile(File("p.map")));
        for (std::string text; std::getline(map, text);) {
            text_pattern::Captures m;
            if (!line.Finds(text, &m) || m[3] != name) continue;
            return {static_cast<uint8_t>(m.Took(1) ? std::stoul(m[1], nullptr, 16) : 0),
                    static_cast<uint16_t>(std::stoul(m[2], nullptr, 16))};
        }
        ADD_FAILURE() << "the map of " << cpu << " has no " << name;
        return {};
    }

    // The bytes the program's listing wrote from the address on (the last
    // write of a byte counts).
    std::vector<uint8_t> Bytes(const Placed24& from, std::size_t count) const {
        if (image_.empty())
            for (const ListedRecord& record : ScanListingFile(File("p.rom")).records)
                for (std::size_t i = 0; i < record.bytes.size(); ++i)
                    image_[Placed24{static_cast<uint8_t>(record.page), static_cast<uint16_t>(record.logical + i)}.Physical()] =
                        record.bytes[i];
        std::vector<uint8_t> bytes;
        for (std::size_t i = 0; i < count; ++i) {
            const auto found = image_.find(Placed24{from.page, static_cast<uint16_t>(from.logical + i)}.Physical());
            bytes.push_back(found == image_.end() ? 0 : found->second);
        }
        return bytes;
    }

    uint16_t WordAt(const Placed24& at) const {
        const std::vector<uint8_t> bytes = Bytes(at, 2);
        return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    }

    // Where the jump or call at the address arrives, followed through the
    // far forms a compile writes in root code: the Tarvex's long jump, and
    // the Z180's bank switch ("ld a, page", "out0 (0x38), a", "jp address").
    Placed24 Landing(const Placed24& at) const {
        const std::vector<uint8_t> b = Bytes(at, 8);
        const uint16_t target = static_cast<uint16_t>(b[1] | b[2] << 8);
        if (b[0] == 0xC7 || b[0] == 0xCF) return {b[3], target};  // ljp, lcall
        if (b[0] == 0x3E && b[2] == 0xED && b[3] == 0x39 && b[4] == 0x38 && b[5] == 0xC3)
            return {b[1], static_cast<uint16_t>(b[6] | b[7] << 8)};
        if (b[0] != 0xC3 && b[0] != 0xCD) {
            ADD_FAILURE() << "no jump or call at " << testing::PrintToString(at);
            return {};
        }
        // A plain jump stays on the page it runs in; into root code it may go on.
        if (target >= 0xE000) return {at.page, target};
        const Placed24 root{0, target};
        const uint8_t next = Bytes(root, 1)[0];
        return next == 0xC7 || next == 0x3E ? Landing(root) : root;
    }

private:
    std::string folder_;
    mutable std::map<uint32_t, uint8_t> image_;
};

struct ServiceCase {
    const char* name;
    std::string program;  // p.c
    std::vector<std::string> cpus;
    std::vector<std::string> diagnostics;  // every one, in order
    int status = 0;
    // What the files show; none: the messages say it all.
    std::function<void(const CompiledCase&)> check;
    // Texts of the fixture BIOS replaced (each everywhere) for a BIOS of the case's own.
    std::vector<std::pair<std::string, std::string>> biosEdits;
    std::string settings;  // vlw.cfg of the working folder; empty: none
    std::vector<std::string> arguments;  // before the program's name
    // Changes to the copy of the program directory before the compile.
    std::function<void(const InstallCopy&)> prepare;
};

void PrintTo(const ServiceCase& c, std::ostream* out) { *out << c.name; }

std::string ServiceCaseName(const testing::TestParamInfo<ServiceCase>& info) { return info.param.name; }

// Each diagnostic of vlwcc's standard error as "file:line:column: number".
std::vector<std::string> ServiceDiagnostics(const std::string& err) {
    static const text_pattern::Pattern diagnostic(
        R"(^(?:error|serious warning|trivial warning|warning) (\S+:\d+:\d+: \d+):)");
    std::vector<std::string> placed;
    for (const std::string& line : DiagnosticLines(err)) {
        text_pattern::Captures m;
        if (diagnostic.Finds(line, &m)) placed.push_back(m[1]);
    }
    return placed;
}

constexpr const char* kSmallProgram = "int g;\nvoid f() { g = g + 1; }\nmain() { g = 0; f(); }\n";

// The outputs of a compile to files with one value of "romc": those the
// README lists are there, the others are not.
std::function<void(const CompiledCase&)> WritesOnly(std::vector<std::string> written,
                                                    std::vector<std::string> absent) {
    return [written, absent](const CompiledCase& c) {
        for (const std::string& name : written) EXPECT_TRUE(c.Wrote(name)) << name;
        for (const std::string& name : absent) EXPECT_FALSE(c.Wrote(name)) << name;
        for (const auto& entry : fs::directory_iterator(c.File("")))
            EXPECT_NE(entry.path().filename().string()[0], '.') << "a temporary stayed: " << entry.path();
    };
}

// The flat image of a compile to files begins with the BIOS's root code, as
// the BIOS's own compile made it.
void BeginsWithTheBios(const CompiledCase& c) {
    const ListingScan listing = ScanListingFile(c.File("p.rom"));
    ASSERT_FALSE(listing.malformed);
    ASSERT_EQ(listing.trailer.count("scod_base"), 1u);
    const uint32_t biosEnd = listing.trailer.at("scod_base");
    ASSERT_GT(biosEnd, 0u);
    const std::string image = ReadWholeFile(c.File("p.BIN"));
    const std::string bios = ReadWholeFile(c.File("TarvexBios.BIN"));
    ASSERT_GE(image.size(), biosEnd);
    ASSERT_GE(bios.size(), biosEnd);
    EXPECT_EQ(image.substr(0, biosEnd), bios.substr(0, biosEnd));
    ASSERT_FALSE(listing.records.empty());
    EXPECT_EQ(listing.records[0].physical, 0u) << "the listing starts with the BIOS";
}

// A library read enciphered: one function it describes, one it does not.
void AddEncipheredLibrary(const InstallCopy& install) {
    const std::string plain = install.ProgramDirectory() + "lib/Secret.src";
    std::ofstream(plain, std::ios::binary) << "/*** BeginHeader secret_fn */\nvoid secret_fn(void);\n/*** EndHeader */\n"
                                              "void secret_fn(void) { }\n"
                                              "/*** BeginHeader told_fn */\nvoid told_fn(void);\n/*** EndHeader */\n"
                                              "void told_fn(void) { }\n"
                                              "/*** BeginHeader */\n/*** EndHeader */\n"
                                              "/* START FUNCTION DESCRIPTION ********************************\n"
                                              "told_fn                   <Secret.lib>\n\n"
                                              "SYNTAX:       void told_fn(void);\n\n"
                                              "DESCRIPTION:  Does nothing, openly.\n"
                                              "END DESCRIPTION **********************************************/\n";
    WriteEncipheredCopy(plain, FrontEndSettings{}.LibraryKey, "lib", "enciphered");
    fs::remove(plain);
    std::ofstream(install.ProgramDirectory() + "Lib.dir", std::ios::app) << "lib/Secret.lib\tenciphered\n";
}

std::string ReplacedEverywhere(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// "{bios:TEXT}" becomes the number of the first line of the BIOS holding TEXT.
std::string WithBiosLines(std::string expected, const std::string& bios) {
    static const text_pattern::Pattern reference(R"(\{bios:([^}]*)\})");
    text_pattern::Captures m;
    while (reference.Finds(expected, &m)) {
        std::istringstream lines(bios);
        int number = 1;
        std::string line;
        while (std::getline(lines, line) && line.find(m[1]) == std::string::npos) ++number;
        expected.replace(expected.find(m[0]), m[0].size(), std::to_string(number));
    }
    return expected;
}

// An extended-memory function that runs over more than one page before its
// end: the statements between a label at its start and a line at its end.
std::string LongXmemFunction(const std::string& start, const std::string& end) {
    std::string text = "#useix\nint g;\nxmem void big() {\n#asm\n" + start + "\n#endasm\n";
    for (int i = 0; i < 500; ++i) text += "    g = g + " + std::to_string(i % 7 + 1) + ";\n";
    return text + "#asm\n" + end + "\n#endasm\n}\n";
}

std::vector<uint8_t> Load16(uint8_t opcode, uint16_t value) {
    return {opcode, static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
}

const ServiceCase kServiceCases[] = {
    // A compile to files writes what the README lists for each "romc" value
    // (the BIOS's files beside the program's); the flat image carries the
    // BIOS it was compiled against, with no board to read it from.
    {.name = "FilesRomc0",
     .program = kSmallProgram,
     .cpus = {"tarvex", "z180"},
     .diagnostics = {},
     .check =
         [](const CompiledCase& c) {
             WritesOnly({"p.BIN", "p.HEX", "p.rom", "TarvexBios.BIN", "TarvexBios.HEX"}, {"p.BPF", "p.DLP"})(c);
             BeginsWithTheBios(c);
         },
     .settings = "romc = 0\n",
     .arguments = {"--files"}},
    {.name = "FilesRomc1",
     .program = kSmallProgram,
     .cpus = {"tarvex", "z180"},
     .diagnostics = {},
     .check = WritesOnly({"p.BPF", "p.HEX", "p.rom"}, {"p.BIN", "p.DLP"}),
     .settings = "romc = 1\n",
     .arguments = {"--files"}},
    {.name = "FilesRomc2",
     .program = kSmallProgram,
     .cpus = {"tarvex", "z180"},
     .diagnostics = {},
     .check = WritesOnly({"p.map", "p.brk"}, {"p.rom", "p.BIN", "p.BPF", "p.HEX", "p.DLP"}),
     .settings = "romc = 2\n",
     .arguments = {"--files"}},
    {.name = "FilesRomc3",
     .program = kSmallProgram,
     .cpus = {"tarvex", "z180"},
     .diagnostics = {},
     .check = WritesOnly({"p.BIN", "p.HEX", "p.DLP", "p.rom"}, {"p.BPF"}),
     .settings = "romc = 3\n",
     .arguments = {"--files"}},
    // The map shows a function of an enciphered library under a mask unless
    // the library describes it.
    {.name = "EncipheredLibraryNamesMasked",
     .program = "#use Secret.lib\nmain() { secret_fn(); told_fn(); }\n",
     .cpus = {"tarvex", "z180"},
     .diagnostics = {},
     .check =
         [](const CompiledCase& c) {
             const std::string map = ReadWholeFile(c.File("p.map"));
             EXPECT_EQ(map.find("secret_fn"), std::string::npos) << map;
             EXPECT_NE(map.find("####"), std::string::npos) << map;
             EXPECT_NE(map.find("told_fn"), std::string::npos) << map;
         },
     .prepare = AddEncipheredLibrary},
    // A known target on another page than the jump: the far form, as "goto" gets.
    {.name = "AsmJumpBackAcrossPages",
     .program = LongXmemFunction("back::", "there:: jp back") + "main() { g = 0; big(); }\n",
     .cpus = {"tarvex", "z180"},
     .diagnostics = {},
     .check =
         [](const CompiledCase& c) {
             ASSERT_NE(c.Address("there").Physical() >> 12, c.Address("back").Physical() >> 12)
                 << "the function no longer spans two pages";
             EXPECT_EQ(c.Landing(c.Address("there")), c.Address("back"));
         }},
    // A call from xmem code on another page, and from root code, into xmem
    // code reaches it by a long call.
    {.name = "AsmCallIntoXmemCode",
     .program = "#useix\nxmem void xf2() { }\n" + LongXmemFunction("", "farcall:: call xf2") +
                "void rootf() {\n#asm\nrootcall:: call xf2\n#endasm\n}\nmain() { big(); rootf(); }\n",
     .cpus = {"tarvex"},
     .diagnostics = {},
     .check =
         [](const CompiledCase& c) {
             for (const char* call : {"farcall", "rootcall"}) {
                 SCOPED_TRACE(call);
                 EXPECT_EQ(c.Bytes(c.Address(call), 1)[0], 0xCF);
                 EXPECT_EQ(c.Landing(c.Address(call)), c.Address("xf2"));
             }
         }},
    // A long call from xmem code to a root function no xmem code stands behind.
    {.name = "LcallOfARootFunction",
     .program = "#useix\nint g;\nvoid rf() { g = 1; }\nxmem void xf() {\n#asm\n    lcall rf\n#endasm\n}\n"
                "main() { xf(); }\n",
     .cpus = {"tarvex"},
     .diagnostics = {"p.c:6:5: 3036"}},
    // The at-names: the frame's distance from the stack pointer (locals of 6
    // bytes under an IX frame), where a returned structure goes (past the
    // 2 bytes of parameters above the IX frame's 4), and an array's size.
    {.name = "AtNamesOfTheFunctionAndTheSymbol",
     .program = "#useix\nint garr[7];\nstruct pair { int a; long b; } sp;\n"
                "nodebug int f(int pa) {\n int loc[3];\n loc[1] = pa;\n#asm\n"
                "atsp:: ld hl, @SP\natlength:: ld hl, garr+@LENGTH\n#endasm\n return loc[1];\n}\n"
                "struct pair g2(int q) {\n struct pair r;\n r.a = q;\n#asm\natretval:: ld hl, @RETVAL\n#endasm\n"
                " return r;\n}\nmain() { f(1); sp = g2(3); }\n",
     .cpus = {"tarvex", "z180"},
     .diagnostics = {},
     .check =
         [](const CompiledCase& c) {
             EXPECT_EQ(c.Bytes(c.Address("atsp"), 3), Load16(0x21, 6));
             EXPECT_EQ(c.Bytes(c.Address("atretval"), 3), Load16(0x21, 6));
             EXPECT_EQ(c.Bytes(c.Address("atlength"), 3), Load16(0x21, c.Address("garr").logical + 14));
         }},
    // Character escapes as a C character constant reads them.
    {.name = "AsmCharacterEscapes",
     .program = "void e() {\n#asm\nbinary:: ld a, '\\B101'\nhex:: ld a, '\\X41'\noctal:: ld a, '\\101'\n#endasm\n}\n"
                "main() { e(); }\n",
     .cpus = {"tarvex", "z180"},
     .diagnostics = {},
     .check =
         [](const CompiledCase& c) {
             EXPECT_EQ(c.Bytes(c.Address("binary"), 2), (std::vector<uint8_t>{0x3E, 0x05}));
             EXPECT_EQ(c.Bytes(c.Address("hex"), 2), (std::vector<uint8_t>{0x3E, 0x41}));
             EXPECT_EQ(c.Bytes(c.Address("octal"), 2), (std::vector<uint8_t>{0x3E, 0x41}));
         }},
    // A firsttime function is called with the costatement's data block.
    {.name = "FirsttimeCallInACostatement",
     .program = "#useix\nint r;\nfirsttime int once(void *data, int x) { return x; }\n"
                "main() {\n for (;;) {\n  costate {\n   r = once(3);\n   waitfor(r == 3);\n  }\n  break;\n }\n}\n",
     .cpus = {"tarvex", "z180"},
     .diagnostics = {}},
    // A BIOS without the program's exit routine is told when it is compiled.
    {.name = "BiosWithoutExitRoutine",
     .program = "int g;\nmain() { g = 1; }\n",
     .cpus = {"tarvex", "z180"},
     .diagnostics = {"bios.c:{bios:#pragma CompileProgram}:22: 3037"},
     .biosEdits = {{"__xexit__", "__yexit__"}}},
    // The pointer check's page map lies where the BIOS's first xmem region
    // starts; code of a debug region there goes on behind it.
    {.name = "PageMapUnderDebugRegion",
     .program = "int g;\nxmem void f1() { g = g + 1; }\nnodebug xmem void f2() { g = g + 10; }\n"
                "xmem void f3() { g = g + 100; }\nmain() { g = 0; f1(); f2(); f3(); }\n",
     .cpus = {"tarvex"},
     .diagnostics = {},
     .check =
         [](const CompiledCase& c) {
             const uint32_t map = Placed24{0x10, 0xE000}.Physical();
             for (const char* function : {"f1", "f3"}) {
                 const uint32_t start = c.Address(function).Physical();
                 EXPECT_TRUE(start >= map + 256 || start + 32 <= map) << function << " lies under the page map";
             }
         },
     .biosEdits = {{"#xcodorg xmemcode 0x10 0xE000 0x62000 apply\n",
                    "#xcodorg xmemcode 0x10 0xE000 0x62000 apply debug\n#xcodorg xnd 0x80 0xE000 0x1000 nodebug\n"}},
     .settings = "ptr = 1\n"},
    // A chain named like a placed variable or function is refused where it
    // is named, and the global keeps its place.
    {.name = "ChainNamedLikeAVariable",
     .program = "int zeta;\nmain() { zeta = 1; }\n#makechain zeta\n",
     .cpus = {"tarvex", "z180"},
     .diagnostics = {"p.c:3:15: 491"},
     .status = 1,
     .check = [](const CompiledCase& c) { EXPECT_GE(c.Address("zeta").logical, 0xC000); }},
    {.name = "ChainNamedLikeAFunction",
     .program = "int zeta;\nvoid yy() { zeta = 1; }\nmain() { yy(); }\n#makechain yy\n",
     .cpus = {"tarvex", "z180"},
     .diagnostics = {"p.c:4:13: 491"},
     .status = 1},
    // A function defined twice: the message stands at the second definition,
    // as does that of a label named like a function placed before it.
    {.name = "FunctionDefinedTwice",
     .program = "int g;\nvoid yy() { g = 1; }\nvoid yy() { g = 1; }\nmain() { yy(); }\n",
     .cpus = {"tarvex", "z180"},
     .diagnostics = {"p.c:3:12: 491"},
     .status = 1},
    {.name = "LabelNamedLikeAFunction",
     .program = "int g;\nvoid yy() { g = 1; }\n#asm\nyy::\n nop\n#endasm\nmain() { yy(); }\n",
     .cpus = {"tarvex", "z180"},
     .diagnostics = {"p.c:4:1: 3035", "p.c:4:1: 787"},
     .status = 1},
};

class CompileService : public testing::TestWithParam<ServiceCase> {};

TEST_P(CompileService, GivesWhatTheRealPartGives) {
    const ServiceCase& c = GetParam();
    for (const std::string& cpu : c.cpus) {
        SCOPED_TRACE(cpu);
        InstallCopy install;
        install.AddWorkFile("p.c", c.program);
        if (c.prepare) c.prepare(install);
        std::vector<std::string> arguments = {"--cpu", cpu, "--out", "out"};
        std::string bios;
        if (!c.biosEdits.empty()) {
            bios = ReadWholeFile(install.ProgramDirectory() + "bios/TarvexBios.c");
            for (const auto& [from, to] : c.biosEdits) {
                ASSERT_NE(bios.find(from), std::string::npos) << "the fixture BIOS no longer holds " << from;
                bios = ReplacedEverywhere(bios, from, to);
            }
            install.AddWorkFile("bios.c", bios);
            arguments.insert(arguments.end(), {"--bios", "bios.c"});
        }
        if (!c.settings.empty()) install.AddWorkFile("vlw.cfg", c.settings);
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.push_back("p.c");
        const ToolRun run = RunVlwcc(install, arguments);
        std::vector<std::string> expected;
        for (const std::string& diagnostic : c.diagnostics) expected.push_back(WithBiosLines(diagnostic, bios));
        EXPECT_EQ(ServiceDiagnostics(run.err), expected) << run.err;
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.check) c.check(CompiledCase(cpu, run, install.WorkDirectory() + "out/"));
    }
}

INSTANTIATE_TEST_SUITE_P(Vlwcc, CompileService, testing::ValuesIn(kServiceCases), ServiceCaseName);

}  // namespace
