// The BIOS's names for the start-up code's copy of the parameter block
// ("prog_param") and its time stamp ("vl_timestamp"): after a compile through
// the driver they name the bytes the start-up code wrote, the program's code
// loads from there, and so does BIOS code that refers to them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "cc_fioz8.h"
#include "cc_goentry.h"
#include "driver_doubles.h"
#include "driver_rig.h"
#include "temp_folder.h"

namespace {

// Loads both names: "ld de,(vl_timestamp)" and "ld a,(prog_param)".
constexpr const char* kProgram =
    "unsigned long stamp; char first;\n"
    "void main() { stamp = vl_timestamp; first = prog_param[0]; }\n";

// BIOS code that takes both addresses: "ld hl, prog_param", "ld de, vl_timestamp".
constexpr const char* kBiosReader =
    "#asm\n"
    "bios_reads_block::\n"
    "\tld hl, prog_param\n"
    "\tld de, vl_timestamp\n"
    "\tret\n"
    "#endasm\n";

// The fixture BIOS, with the Include BIOS option on (the start-up code is
// written), on the processor the parameter names, each compile for the board.
class ParameterBlockTest : public ::testing::TestWithParam<bool>, protected DriverRig {
protected:
    ParameterBlockTest() {
        std::filesystem::copy(FixtureDirectory(), folder.Path(), std::filesystem::copy_options::recursive);
        settings.AssumeTarvexCpu = GetParam();
        environment.SetIncludeBios(true);
        // Compiled for a board that is not attached, as vlwcc does: the
        // image files are written in place of the download.
        environment.SetTargetlessBuild(true);
        environment.SetTargetlessBoard({0x0101, GetParam() ? 2100 : 2000, 29491200, 128, 256, "factory"});
    }

    // The fixture BIOS with the text put in just before its last line.
    uint16_t CompileBios(const std::string& extra = {}) {
        std::ifstream file(entry.biosSourcePath, std::ios::binary);
        std::stringstream read;
        read << file.rdbuf();
        std::string text = read.str();
        const std::size_t last = text.rfind("#pragma CompileProgram");
        text.insert(last, extra);
        environment.SetCompilingBios(true);
        const uint16_t result =
            entry.CompileMainProgram(folder.AddFile("bios/TestBios.c", text), kCompileToTarget, request);
        environment.SetCompilingBios(false);
        return result;
    }
    uint16_t CompileProgram(const std::string& name, const std::string& text) {
        return entry.CompileMainProgram(folder.AddFile(name, text), kCompileToTarget, request);
    }
    CompileRequest request;

    uint16_t Global(const char* name) {
        const symbol* entry = compiler.symbols.PeekSymbol(compiler.symbols.global, name);
        return entry ? Addr24Offset(entry->address) : 0;
    }
    std::vector<uint8_t> ImageBytes(uint16_t address, std::size_t count) {
        std::vector<uint8_t> bytes;
        for (std::size_t i = 0; i < count; ++i) bytes.push_back(compiler.image.ByteAt(address + i));
        return bytes;
    }
    // Whether the image's root code holds the bytes with the address after them.
    bool CodeRefersTo(std::vector<uint8_t> opcode, uint16_t address) {
        opcode.push_back(static_cast<uint8_t>(address));
        opcode.push_back(static_cast<uint8_t>(address >> 8));
        const std::vector<uint8_t> code = ImageBytes(0, 0x2000);
        return std::search(code.begin(), code.end(), opcode.begin(), opcode.end()) != code.end();
    }
    std::string Messages() const { return DiagnosticMessages(compiler); }

    // Both names lie on the block and the stamp of the start-up code just
    // written: the 84 bytes of the parameter block, then the 2-byte CRC
    // field, then the 4-byte stamp that ends the start-up area.
    void ExpectNamesOnTheWrittenStartupCode() {
        const MemoryMap& map = driver.Map();
        const uint16_t block = Global("prog_param"), stamp = Global("vl_timestamp");
        EXPECT_GT(block, map.StartupAreaStart);
        EXPECT_EQ(stamp, block + 84 + 2);
        EXPECT_EQ(stamp + 4, map.AfterStartupArea);
        EXPECT_EQ(map.TimeStampAddress, stamp);
        EXPECT_EQ(map.CrcFieldAddress, block + 84);
        const auto parameters = compiler.mmu.ToBytes();
        EXPECT_EQ(ImageBytes(block, 84), std::vector<uint8_t>(parameters.begin(), parameters.end()));
        const std::vector<uint8_t> written = ImageBytes(map.StartupAreaEnd - 3, 4);
        EXPECT_EQ(ImageBytes(stamp, 4), written);
        EXPECT_NE(written, std::vector<uint8_t>(4, 0));
    }
};

TEST_P(ParameterBlockTest, AProgramLoadsTheBlockAndTheStampTheStartupCodeWrote) {
    ASSERT_EQ(CompileBios(), 0) << Messages();
    ASSERT_EQ(CompileProgram("pp.c", kProgram), 0) << Messages();
    ExpectNamesOnTheWrittenStartupCode();
    EXPECT_TRUE(CodeRefersTo({0x3A}, Global("prog_param")));          // ld a, (nn)
    EXPECT_TRUE(CodeRefersTo({0xED, 0x5B}, Global("vl_timestamp")));  // ld de, (nn)
}

TEST_P(ParameterBlockTest, BiosCodeGetsTheAddressesOfTheProgramsAfterIt) {
    ASSERT_EQ(CompileBios(kBiosReader), 0) << Messages();
    const uint16_t reader = Global("bios_reads_block");
    ASSERT_NE(reader, 0);
    ASSERT_EQ(CompileProgram("pp.c", kProgram), 0) << Messages();
    ExpectNamesOnTheWrittenStartupCode();
    const uint16_t block = Global("prog_param"), stamp = Global("vl_timestamp");
    const std::vector<uint8_t> expected = {0x21, static_cast<uint8_t>(block), static_cast<uint8_t>(block >> 8),
                                           0x11, static_cast<uint8_t>(stamp), static_cast<uint8_t>(stamp >> 8)};
    EXPECT_EQ(ImageBytes(reader, 6), expected);
}

TEST_P(ParameterBlockTest, EveryProgramAfterTheBiosFindsThem) {
    ASSERT_EQ(CompileBios(), 0) << Messages();
    ASSERT_EQ(CompileProgram("other.c", "int n;\nvoid main() { n = 1; }\n"), 0) << Messages();
    ASSERT_EQ(CompileProgram("pp.c", kProgram), 0) << Messages();
    ExpectNamesOnTheWrittenStartupCode();
}

// On the Z180 xmem code makes the start-up code point the restart vector at
// the universal bouncer; the block stays where the map put it, and the
// start-up code ends where the program's code begins: the listing shows it
// as one record of its size at the start of its area.
TEST_P(ParameterBlockTest, WithXmemCodeTheStartupCodeKeepsToItsArea) {
    config.ccsvrm = 1;  // keep the listing to read it back
    ASSERT_EQ(CompileBios(), 0) << Messages();
    ASSERT_EQ(CompileProgram("pp.c", std::string(kProgram) + "xmem void far(void) { first = 2; }\n"), 0)
        << Messages();
    ExpectNamesOnTheWrittenStartupCode();
    const MemoryMap& map = driver.Map();
    char record[20];
    std::snprintf(record, sizeof record, ":%04x[%3x] -> ", static_cast<unsigned>(map.StartupAreaStart),
                  static_cast<unsigned>(map.StartupCodeSize));
    std::ifstream listing(folder.Path() + "pp.rom", std::ios::binary);
    ASSERT_TRUE(listing);
    const std::string text((std::istreambuf_iterator<char>(listing)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(record), std::string::npos) << record;
}

// Without the BIOS in the image no start-up code is written; the names still
// resolve (to the start of the program's start-up area), with no diagnostic.
TEST_P(ParameterBlockTest, WithoutTheBiosIncludedTheNamesStillResolve) {
    environment.SetIncludeBios(false);
    request.referenceProgramEntry = false;
    ASSERT_EQ(CompileBios(), 0) << Messages();
    ASSERT_EQ(CompileProgram("pp.c", kProgram), 0) << Messages();
    const MemoryMap& map = driver.Map();
    EXPECT_EQ(Global("prog_param"), map.StartupAreaStart);
    EXPECT_EQ(Global("vl_timestamp"), map.StartupAreaStart + 86);
    EXPECT_TRUE(CodeRefersTo({0x3A}, map.StartupAreaStart));
}

INSTANTIATE_TEST_SUITE_P(BothProcessors, ParameterBlockTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tarvex" : "Z180"; });

}  // namespace
