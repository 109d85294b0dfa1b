// Whole compiles with vlwcc over the examples, on both processors, each in
// its own copy of the install tree. The fixture's routines only return, so
// the outputs are judged by their formats and by what must hold between
// them: HEX files against their images, listings against the reader, the
// image CRC against its rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "text_pattern.h"

namespace fs = std::filesystem;

namespace {

const std::string kExamples = std::string(VLW_SOURCE_DIR) + "/examples/";

struct ExampleCase {
    const char* name;  // file in examples/, without ".c"
    const char* cpu;
};

void PrintTo(const ExampleCase& c, std::ostream* out) { *out << c.name << " on " << c.cpu; }

std::string CaseName(const testing::TestParamInfo<ExampleCase>& info) {
    return std::string(info.param.name) + "_" + info.param.cpu;
}

// The record of the program's start-up code: it ends with the 84-byte
// program parameter block, the 2-byte CRC field and the 4-byte time stamp;
// the block's stack words (offsets 36 and 38) hold the stack's start, on a
// 4 KB boundary (0xA000 for the fixture's Tarvex, 0xD000 for the Z180), and
// 0xDFFF.
const ListedRecord* StartupRecord(const ListingScan& scan) {
    constexpr std::size_t kTail = 84 + 2 + 4;
    const uint8_t stackWords[] = {0x00, 0xFF, 0xDF};
    for (const ListedRecord& record : scan.records) {
        if (record.bytes.size() < kTail) continue;
        const std::size_t block = record.bytes.size() - kTail;
        const auto stack = record.bytes.begin() + static_cast<std::ptrdiff_t>(block) + 36;
        if (stack[0] == stackWords[0] && (stack[1] & 0x0F) == 0 && std::equal(stack + 2, stack + 4, stackWords + 1))
            return &record;
    }
    return nullptr;
}

// The listing laid out as the image writer lays it: later records (the
// patches of forward references) write over earlier ones.
std::map<uint32_t, uint8_t> ListedBytes(const ListingScan& scan) {
    std::map<uint32_t, uint8_t> bytes;
    for (const ListedRecord& record : scan.records)
        for (std::size_t i = 0; i < record.bytes.size(); ++i)
            bytes[record.physical + static_cast<uint32_t>(i)] = record.bytes[i];
    return bytes;
}

// Every listed byte of the program stands in the image at its physical
// address (the image starts at physical 0: code in flash with the BIOS),
// except the CRC field the writer fills in.
void ExpectListingInImage(const ListingScan& scan, const std::string& image, uint32_t crcField) {
    for (const auto& [at, byte] : ListedBytes(scan)) {
        if (at == crcField || at == crcField + 1) continue;
        ASSERT_LT(at, image.size());
        EXPECT_EQ(static_cast<uint8_t>(image[at]), byte) << "physical " << at;
    }
}

// The CRC over the whole image with its CRC field and time stamp read as
// zeros, stored low byte first in the field (FF FF without a time stamp).
void ExpectImageCrc(const std::string& image, uint32_t crcField, uint32_t stamp) {
    ASSERT_LT(stamp + 3, image.size());
    uint16_t crc = 0;
    for (uint32_t i = 0; i < image.size(); ++i) {
        const bool zeroed = (i >= crcField && i < crcField + 2) || (i >= stamp && i < stamp + 4);
        crc = Crc16(crc, zeroed ? 0 : static_cast<uint8_t>(image[i]));
    }
    const uint16_t stored = static_cast<uint8_t>(image[crcField]) | static_cast<uint8_t>(image[crcField + 1]) << 8;
    const bool stamped = image.substr(stamp, 4) != std::string(4, '\xFF');
    EXPECT_EQ(stored, stamped ? crc : 0xFFFF);
}

class ExampleCompile : public testing::TestWithParam<ExampleCase> {};

TEST_P(ExampleCompile, CompilesCleanlyAndItsOutputsHoldTogether) {
    const ExampleCase& c = GetParam();
    InstallCopy install;
    const std::string source = std::string(c.name) + ".c";
    fs::copy_file(kExamples + source, install.WorkDirectory() + source);
    const ToolRun run = RunVlwcc(install, {"--cpu", c.cpu, "--out", "out", source});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(DiagnosticLines(run.err).empty()) << run.err;

    const std::string out = install.WorkDirectory() + "out/";
    for (const std::string& base : {std::string("TarvexBios"), std::string(c.name)})
        for (const char* extension : {".map", ".brk", ".rom", ".BDL", ".HDL"})
            EXPECT_TRUE(fs::exists(out + base + extension)) << base << extension;
    for (const char* extension : {".bin", ".HEX"}) EXPECT_TRUE(fs::exists(out + c.name + extension)) << extension;

    // Each HEX file is sound and gives back its image.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {out + c.name + ".HEX", out + c.name + ".bin"},
        {out + c.name + ".HDL", out + c.name + ".BDL"},
        {out + "TarvexBios.HDL", out + "TarvexBios.BDL"},
    };
    for (const auto& [hex, image] : pairs) {
        EXPECT_TRUE(HexProblems(hex).empty()) << testing::PrintToString(HexProblems(hex));
        EXPECT_EQ(ObjcopyHexToBinary(hex, out + "objcopy.bin"), ReadWholeFile(image)) << hex;
    }

    // Both listings re-scan to their end.
    const ListingScan bios = ScanListingFile(out + "TarvexBios.rom");
    EXPECT_FALSE(bios.malformed);
    EXPECT_FALSE(bios.records.empty());
    const ListingScan program = ScanListingFile(out + std::string(c.name) + ".rom");
    ASSERT_FALSE(program.malformed);
    ASSERT_FALSE(program.records.empty());

    // The image CRC, at the places the start-up code keeps its field and stamp.
    const ListedRecord* startup = StartupRecord(program);
    ASSERT_NE(startup, nullptr) << "no start-up code record";
    const uint32_t stamp = startup->physical + static_cast<uint32_t>(startup->bytes.size()) - 4;
    const uint32_t crcField = stamp - 2;
    const std::string image = ReadWholeFile(out + c.name + ".BDL");
    ExpectListingInImage(program, image, crcField);
    ExpectImageCrc(image, crcField, stamp);
}

const ExampleCase kExampleCases[] = {
    {"blink", "tarvex"},
    {"blink", "z180"},
    {"two_functions", "tarvex"},
    {"two_functions", "z180"},
    {"arithmetic", "tarvex"},
    {"arithmetic", "z180"},
    {"xmem_function", "tarvex"},
    {"xmem_function", "z180"},
    {"costatement", "tarvex"},
    {"costatement", "z180"},
    {"map_items", "tarvex"},
    {"map_items", "z180"},
};

INSTANTIATE_TEST_SUITE_P(Examples, ExampleCompile, testing::ValuesIn(kExampleCases), CaseName);

// A program that reads the BIOS's names for the start-up code's parameter
// block and time stamp compiles cleanly, and its code loads from the bytes
// the start-up code holds them in.
class ParameterBlockNames : public testing::TestWithParam<const char*> {};

TEST_P(ParameterBlockNames, AProgramReadingThemLoadsFromTheStartupCode) {
    InstallCopy install;
    install.AddWorkFile("pp.c",
                        "unsigned long stamp; char first;\n"
                        "void main() { stamp = vl_timestamp; first = prog_param[0]; }\n");
    const ToolRun run = RunVlwcc(install, {"--cpu", GetParam(), "--out", "out", "pp.c"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(DiagnosticLines(run.err).empty()) << run.err;

    const ListingScan program = ScanListingFile(install.WorkDirectory() + "out/pp.rom");
    ASSERT_FALSE(program.malformed);
    const ListedRecord* startup = StartupRecord(program);
    ASSERT_NE(startup, nullptr) << "no start-up code record";
    const uint16_t stamp = static_cast<uint16_t>(startup->logical + startup->bytes.size() - 4);
    const uint16_t block = static_cast<uint16_t>(stamp - 2 - 84);
    std::vector<uint8_t> code;
    for (const auto& [at, byte] : ListedBytes(program)) code.push_back(byte);
    auto loads = [&code](std::vector<uint8_t> opcode, uint16_t address) {
        opcode.push_back(static_cast<uint8_t>(address));
        opcode.push_back(static_cast<uint8_t>(address >> 8));
        return std::search(code.begin(), code.end(), opcode.begin(), opcode.end()) != code.end();
    };
    EXPECT_TRUE(loads({0x3A}, block)) << "ld a, (prog_param)";
    EXPECT_TRUE(loads({0xED, 0x5B}, stamp)) << "ld de, (vl_timestamp)";
}

INSTANTIATE_TEST_SUITE_P(BothProcessors, ParameterBlockNames, testing::Values("tarvex", "z180"));

}  // namespace

namespace {

// The text with every mention of the temporary folder replaced by "/TMP/".
std::string WithFixedFolder(std::string text, const std::string& root) {
    for (std::size_t at = text.find(root); at != std::string::npos; at = text.find(root, at + 5))
        text.replace(at, root.size(), "/TMP/");
    return text;
}

// Compares an output with its golden copy; VLW_E2E_UPDATE=1 writes the copy.
void ExpectGolden(const std::string& actual, const std::string& goldenName) {
    const std::string path = std::string(VLW_SOURCE_DIR) + "/tests/e2e/golden/" + goldenName;
    if (const char* update = std::getenv("VLW_E2E_UPDATE"); update && std::string(update) == "1") {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    ASSERT_TRUE(fs::exists(path)) << path;
    EXPECT_EQ(actual, ReadWholeFile(path)) << goldenName;
}

// The map and breakpoint files of programs that have every kind of map item
// (functions, globals, statics, a structure local, macros, calls), checked
// line by line against copies reviewed by hand.
class GoldenOutputs : public testing::TestWithParam<ExampleCase> {};

// Each record "FILE([line,column],[line,column]@[...])": the file exists
// and the span's end lies after its start.
void ExpectSpansThatEndAfterTheyStart(const std::string& breakpoints) {
    const text_pattern::Pattern record(R"(^(.*)\(\[(\d+),(\d+)\],\[(\d+),(\d+)\]@)");
    std::istringstream lines(breakpoints);
    for (std::string line; std::getline(lines, line);) {
        text_pattern::Captures m;
        if (!record.Finds(line, &m)) continue;
        EXPECT_TRUE(fs::exists(m[1])) << line;
        const std::pair start(std::stoi(m[2]), std::stoi(m[3]));
        const std::pair end(std::stoi(m[4]), std::stoi(m[5]));
        EXPECT_LT(start, end) << line;
    }
}

TEST_P(GoldenOutputs, MapAndBreakpointFiles) {
    const ExampleCase& c = GetParam();
    const std::string name = c.name;
    const std::string cpu = c.cpu;
    InstallCopy install;
    fs::copy_file(kExamples + name + ".c", install.WorkDirectory() + name + ".c");
    const ToolRun run = RunVlwcc(install, {"--cpu", cpu, "--out", "out", name + ".c"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string out = install.WorkDirectory() + "out/" + name;
    ExpectGolden(WithFixedFolder(ReadWholeFile(out + ".map"), install.Root()), name + "_" + cpu + ".map");
    ExpectGolden(WithFixedFolder(ReadWholeFile(out + ".brk"), install.Root()), name + "_" + cpu + ".brk");
    ExpectSpansThatEndAfterTheyStart(ReadWholeFile(out + ".brk"));
    // The program starts in premain, which its library gives it: the
    // program's map has the call graph from there (its golden copy shows
    // it); the BIOS's map lists its own way into the initialisation chain.
    const std::string bios = ReadWholeFile(install.WorkDirectory() + "out/TarvexBios.map");
    EXPECT_NE(bios.find("   bios_init "), std::string::npos) << bios;
    EXPECT_NE(ReadWholeFile(out + ".map").find("// Function call graph.\r\npremain\r\n   main\r\n"), std::string::npos);
}

const ExampleCase kGoldenCases[] = {
    {"two_functions", "tarvex"}, {"two_functions", "z180"}, {"blink", "tarvex"},
    {"blink", "z180"},           {"map_items", "tarvex"},   {"map_items", "z180"},
};

INSTANTIATE_TEST_SUITE_P(Programs, GoldenOutputs, testing::ValuesIn(kGoldenCases), CaseName);

}  // namespace

namespace {

// A BIOS whose root code region (program code included) ends at 0x200, with
// a follow-on region at 0x1000.
std::string BiosWithSmallCodeRegion(const InstallCopy& install) {
    std::string text = ReadWholeFile(install.ProgramDirectory() + "bios/TarvexBios.c");
    const std::string region = "#rcodorg rootcode 0x0 0x0000 0x6000 apply\n";
    const std::size_t at = text.find(region);
    if (at == std::string::npos) return {};
    text.replace(at, region.size(),
                 "#rcodorg rootcode 0x0 0x0000 0x200 apply\n#rcodorg rootnext 0x0 0x1000 0x1000 follows rootcode\n");
    return text;
}

TEST(FollowOnRegion, ProgramCodeGoesOnInTheFollowingRegionAfterItsJump) {
    InstallCopy install;
    const std::string bios = BiosWithSmallCodeRegion(install);
    ASSERT_FALSE(bios.empty()) << "the fixture BIOS no longer declares its root code region as expected";
    install.AddWorkFile("smallbios.c", bios);
    std::string program = "#nodebug\nint x;\n\nroot void main()\n{\n";
    for (int i = 0; i < 120; ++i) program += "\tx = " + std::to_string(i) + ";\n";
    program += "}\n";
    install.AddWorkFile("overflow.c", program);
    const ToolRun run = RunVlwcc(install, {"--cpu", "tarvex", "--bios", "smallbios.c", "--out", "out", "overflow.c"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("program: result 0"), std::string::npos) << run.out;
    EXPECT_TRUE(DiagnosticLines(run.err).empty()) << run.err;

    const std::string out = install.WorkDirectory() + "out/overflow";
    const ListingScan scan = ScanListingFile(out + ".rom");
    ASSERT_FALSE(scan.malformed);
    // No two records disagree about a byte. Records do repeat: the statement
    // that crossed the margin is compiled again, and the bytes buffered
    // before it are written once more at the same addresses.
    std::map<uint32_t, uint8_t> first;
    for (const ListedRecord& record : scan.records)
        for (std::size_t i = 0; i < record.bytes.size(); ++i) {
            const uint32_t at = record.physical + static_cast<uint32_t>(i);
            const auto [it, isNew] = first.emplace(at, record.bytes[i]);
            EXPECT_TRUE(isNew || it->second == record.bytes[i]) << "records disagree at " << at;
        }
    // The first region ends with a jump to the follow-on region, where the code goes on.
    const std::map<uint32_t, uint8_t> listed = ListedBytes(scan);
    auto last = listed.lower_bound(0x200);
    ASSERT_NE(last, listed.begin());
    --last;
    ASSERT_GE(last->first, 2u);
    EXPECT_EQ(listed.count(last->first - 2) ? listed.at(last->first - 2) : -1, 0xC3);
    EXPECT_EQ(listed.count(last->first - 1) ? listed.at(last->first - 1) : -1, 0x00);
    EXPECT_EQ(last->second, 0x10);
    EXPECT_EQ(listed.count(0x1000), 1u) << "nothing in the follow-on region";
    // The listing's bytes are the image's.
    const ListedRecord* startup = StartupRecord(scan);
    ASSERT_NE(startup, nullptr);
    const uint32_t stamp = startup->physical + static_cast<uint32_t>(startup->bytes.size()) - 4;
    const std::string image = ReadWholeFile(out + ".BDL");
    ExpectListingInImage(scan, image, stamp - 2);
    ExpectImageCrc(image, stamp - 2, stamp);
}

}  // namespace

namespace {

// The address of a function or label in a map file, or none.
std::optional<uint32_t> MapAddress(const std::string& map, const std::string& name) {
    std::istringstream lines(map);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string address, size, function;
        if (!(fields >> address >> size >> function) || function != name) continue;
        if (address.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) continue;
        return static_cast<uint32_t>(std::stoul(address, nullptr, 16));
    }
    return std::nullopt;
}

uint32_t WordAt(const std::string& image, uint32_t at) {
    return static_cast<uint8_t>(image[at]) | static_cast<uint32_t>(static_cast<uint8_t>(image[at + 1])) << 8;
}

class InitialisationChain : public testing::TestWithParam<const char*> {};

// The costatement example's function blocks are set up before it runs:
// bios_init on the Tarvex (which the program's premain calls), dkStartup on
// the Z180 (whose start-up code calls main without premain; both in the
// BIOS's map) enters the BIOS's initialisation chain, whose
// end the program's compile turned into a jump into the program's chain, and
// that calls funcblk_init (in the program's map) with a record of each block
// behind the call: its address and start state 2, then three zero bytes.
TEST_P(InitialisationChain, CostatementBlocksAreSetUpThroughFuncblkInit) {
    const std::string cpu = GetParam();
    const bool tarvex = cpu == "tarvex";
    InstallCopy install;
    fs::copy_file(kExamples + "costatement.c", install.WorkDirectory() + "costatement.c");
    const ToolRun run = RunVlwcc(install, {"--cpu", cpu, "--out", "out", "costatement.c"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(DiagnosticLines(run.err).empty()) << run.err;

    const std::string out = install.WorkDirectory() + "out/";
    const std::optional<uint32_t> chainEntry =
        MapAddress(ReadWholeFile(out + "TarvexBios.map"), tarvex ? "bios_init" : "dkStartup");
    const std::optional<uint32_t> init = MapAddress(ReadWholeFile(out + "costatement.map"), "funcblk_init");
    ASSERT_TRUE(chainEntry.has_value());
    ASSERT_TRUE(init.has_value());
    const std::string image = ReadWholeFile(out + "costatement.BDL");
    ASSERT_GT(image.size(), *init);

    // bios_init: call _GLOBAL_INIT; dkStartup sets the MMU (pop hl, two out0,
    // push hl: 8 bytes), starts the board's tick (a call: 3 bytes), then
    // jp _GLOBAL_INIT.
    const uint32_t chainCall = *chainEntry + (tarvex ? 0 : 11);
    ASSERT_EQ(static_cast<uint8_t>(image[chainCall]), tarvex ? 0xCD : 0xC3);
    const uint32_t biosChain = WordAt(image, chainCall + 1);
    // The BIOS's chain saves the bank register (the Z180 reads it with in0),
    // then jumps far (Tarvex) or near (Z180) into the program's chain.
    const std::string save = tarvex ? "\xED\x77\xF5" : "\xED\x38\x38\xF5";
    ASSERT_EQ(image.substr(biosChain, save.size()), save);
    const uint32_t bridge = biosChain + static_cast<uint32_t>(save.size());
    ASSERT_EQ(static_cast<uint8_t>(image[bridge]), tarvex ? 0xC7 : 0xC3);
    if (tarvex) {
        EXPECT_EQ(static_cast<uint8_t>(image[bridge + 3]), 0x00);  // page of root code
    }
    const uint32_t programChain = WordAt(image, bridge + 1);
    ASSERT_LT(programChain + 16, image.size());

    // The program's chain: call funcblk_init (on the Tarvex with room for a far call).
    ASSERT_EQ(static_cast<uint8_t>(image[programChain]), 0xCD);
    EXPECT_EQ(WordAt(image, programChain + 1), *init);
    const uint32_t table = programChain + (tarvex ? 4 : 3);
    // The example's two costatements, each with a block of its own in root data.
    const uint32_t first = WordAt(image, table), second = WordAt(image, table + 3);
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(static_cast<uint8_t>(image[table + 2]), 2);
    EXPECT_EQ(static_cast<uint8_t>(image[table + 5]), 2);
    EXPECT_EQ(image.substr(table + 6, 3), std::string(3, '\0'));
}

INSTANTIATE_TEST_SUITE_P(BothProcessors, InitialisationChain, testing::Values("tarvex", "z180"));

}  // namespace

namespace {

// An address of the parameter block (page << 16 | logical) as a physical
// one: below the extended-memory window (0xE000 with the default settings)
// the logical address itself, inside it the logical address on its page.
uint32_t PhysicalOf(uint32_t addr24) {
    const uint32_t logical = addr24 & 0xFFFF, page = addr24 >> 16;
    return logical < 0xE000 ? logical : (logical + page * 4096) & 0xFFFFF;
}

bool Written(const std::vector<PackageSegment>& segments, uint32_t from, uint32_t to) {
    for (const PackageSegment& segment : segments)
        if (from >= segment.start && to <= segment.start + segment.length) return true;
    return false;
}

// A written range inside [from, to) ends at `to`.
bool WrittenUpTo(const std::vector<PackageSegment>& segments, uint32_t from, uint32_t to) {
    for (const PackageSegment& segment : segments)
        if (segment.start >= from && segment.start + segment.length == to) return true;
    return false;
}

class DownloadPackage : public testing::TestWithParam<const char*> {};

// With romc = 3 in the settings file, vlwcc --files writes the download
// package: its header holds the layout of the compile that made it (the
// physical form of the parameter block the image carries), the ranges it
// names hold code, and its records are the image's written ranges. Without
// --files the compile is for the board, which has no package whatever romc says.
TEST_P(DownloadPackage, FilesWithRomc3WriteThePackageOfThatCompile) {
    InstallCopy install;
    fs::copy_file(kExamples + "xmem_function.c", install.WorkDirectory() + "xmem_function.c");
    std::ofstream(install.ProgramDirectory() + "vlw.cfg") << "romc  = 3\n";
    const ToolRun forBoard = RunVlwcc(install, {"--cpu", GetParam(), "--out", "board", "xmem_function.c"});
    ASSERT_EQ(forBoard.status, 0) << forBoard.out << forBoard.err;
    EXPECT_FALSE(fs::exists(install.WorkDirectory() + "board/xmem_function.DLP"));
    EXPECT_TRUE(fs::exists(install.WorkDirectory() + "board/xmem_function.BDL"));

    const ToolRun run = RunVlwcc(install, {"--cpu", GetParam(), "--files", "--out", "out", "xmem_function.c"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(DiagnosticLines(run.err).empty()) << run.err;
    const std::string out = install.WorkDirectory() + "out/xmem_function.";
    for (const char* extension : {"BIN", "HEX", "DLP", "rom"}) EXPECT_TRUE(fs::exists(out + extension)) << extension;
    for (const char* extension : {"BDL", "HDL"}) EXPECT_FALSE(fs::exists(out + extension)) << extension;
    const std::string package = ReadWholeFile(out + "DLP");
    ASSERT_GE(package.size(), 128u);
    const std::vector<PackageSegment> segments = ReadPackage(package, ReadWholeFile(out + "BIN"));
    ASSERT_FALSE(segments.empty());

    const ListingScan listing = ScanListingFile(out + "rom");
    ASSERT_FALSE(listing.malformed);
    const ListedRecord* startup = StartupRecord(listing);
    ASSERT_NE(startup, nullptr) << "no start-up code record";
    const std::string block(startup->bytes.end() - (84 + 2 + 4), startup->bytes.end() - (2 + 4));
    struct Field {
        const char* name;
        std::size_t header, block;
    };
    for (const Field& f : {Field{"root code end", 4, 4}, Field{"xmem code start", 8, 8},
                           Field{"xmem code end", 12, 12}, Field{"xdata start", 24, 24}, Field{"xdata end", 28, 28}})
        EXPECT_EQ(Little32(package, f.header), PhysicalOf(Little32(block, f.block))) << f.name;

    const uint32_t rootStart = Little32(package, 0), rootEnd = Little32(package, 4);
    const uint32_t xmemStart = Little32(package, 8), xmemEnd = Little32(package, 12);
    EXPECT_LT(rootStart, rootEnd);
    EXPECT_LT(xmemStart, xmemEnd) << "the example has an xmem function";
    EXPECT_TRUE(Written(segments, rootStart, rootEnd)) << std::hex << rootStart << "-" << rootEnd;
    // The extended-memory region may begin with the BIOS's part (on the
    // Tarvex), which the program's image does not hold: the program's code
    // ends the range.
    EXPECT_TRUE(WrittenUpTo(segments, xmemStart, xmemEnd)) << std::hex << xmemStart << "-" << xmemEnd;
}

INSTANTIATE_TEST_SUITE_P(BothProcessors, DownloadPackage, testing::Values("tarvex", "z180"));

}  // namespace
