/*
 * Checks the macro texts and warnings that the predefined macros leave behind. Each test sets
 * plain fields of a fake compile setting or a board record, runs the definitions, and reads the
 * results back by name. The flag tests depend on whether the table was emptied first, since a BIOS
 * compile clears it and a program compile does not.
 */
#include "cc_predef.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pp_fixture.h"

namespace {

// Stands in for the compile driver. A test changes a field between two calls to imitate a second
// compile with other settings.
struct CompileSetting : PredefinedMacroSources {
    bool bios = false;
    bool includeBios = true;
    bool targetless = false;
    int commandMode = 0;
    int cpu = 1;
    std::string mainPath = "/src/main.c";
    bool CompilingBios() override { return bios; }
    bool IncludeBiosActive() override { return includeBios; }
    bool TargetlessBuildActive() override { return targetless; }
    int CommandModeWord() override { return commandMode; }
    int TargetCpuWord() override { return cpu; }
    std::string MainSourcePath() override { return mainPath; }
};

// The member order matters: diagnostics is built from settings, and predefined takes references to
// the members above it. Its constructor also asks macros for the key of __LINE__, so macros has to
// exist by then, which a base class ensures.
class PredefinedTest : public ::testing::Test, public PreprocessorFixture {
protected:
    std::string Text(const char* name) {
        // A null text becomes a visible marker, so an undefined macro differs from one defined as
        // empty and a failed comparison prints readably.
        const char* text = macros.GetMacroText(name);
        return text ? text : "<undefined>";
    }
    std::map<std::string, std::string> Values(const std::vector<const char*>& names) {
        std::map<std::string, std::string> values;
        for (const char* name : names) values[name] = Text(name);
        return values;
    }

    FrontEndSettings settings;
    Diagnostics diagnostics{settings};
    CompileSetting setting;
    FixedClockForTests clock;
    PredefinedMacros predefined{macros, expander, setting, diagnostics, clock};
};

TEST_F(PredefinedTest, BiosCompileForTheTarvex) {
    // Defined beforehand to show that a BIOS compile empties the table.
    macros.DefineMacro("LEFT_OVER", "1");
    setting.bios = true;
    setting.cpu = 1;
    predefined.DefinePredefinedMacros();
    const std::map<std::string, std::string> expected = {
        {"Z180", "0"},   {"K77", "1"},     {"I8086", "2"},   {"I80186", "3"},
        {"I80286", "4"}, {"I80386", "5"},  {"TARGETCPU", "K77"}, {"NO_BIOS", "0"},
        {"DEBUG_RST", "1"}, {"_TARGETLESS_COMPILE_", "0"}, {"LEFT_OVER", "<undefined>"},
    };
    // The pointers refer to keys of expected, which stays unchanged while they are used.
    std::vector<const char*> names;
    for (const auto& [name, value] : expected) names.push_back(name.c_str());
    EXPECT_EQ(Values(names), expected);
    // Nothing was defined twice, as the table had just been cleared, so no warning 537 appears.
    EXPECT_TRUE(reports.texts.empty());
    // TARGETCPU compared with K77 in an expression expands to 1 == 1.
    EXPECT_EQ(ExpandProgram({"TARGETCPU == K77"})[0].substr(0, 6), "1 == 1");
}

TEST_F(PredefinedTest, ProgramCompileKeepsWhatTheBiosLeft) {
    setting.bios = true;
    setting.cpu = 0;
    predefined.DefinePredefinedMacros();
    EXPECT_EQ(Text("TARGETCPU"), "Z180");

    // The second run skips the clearing, so it meets the definitions of the first.
    setting.bios = false;
    setting.cpu = 1;  // not looked at outside a BIOS compile
    setting.includeBios = false;
    setting.commandMode = 1;
    setting.targetless = true;
    predefined.DefinePredefinedMacros();
    EXPECT_EQ(Text("TARGETCPU"), "Z180");
    // The flags that changed keep their first values, each with warning 537.
    EXPECT_EQ(Values({"NO_BIOS", "DEBUG_RST", "_TARGETLESS_COMPILE_"}),
              (std::map<std::string, std::string>{{"NO_BIOS", "0"}, {"DEBUG_RST", "1"}, {"_TARGETLESS_COMPILE_", "0"}}));
    // One warning for each flag, and none for the CPU macros, which a program compile does not
    // define again.
    EXPECT_EQ(reports.Numbers(), (std::vector<std::string>{"W537", "W537", "W537"}));
}

TEST_F(PredefinedTest, FlagValuesOfAFreshTable) {
    // Needed to reach the TARGETCPU branch at all; the undefined result then comes from the CPU
    // word 7, which lies past the last index, 5.
    setting.bios = true;
    setting.includeBios = false;
    setting.commandMode = 1;
    setting.targetless = true;
    setting.cpu = 7;  // names no processor: TARGETCPU stays undefined
    predefined.DefinePredefinedMacros();
    EXPECT_EQ(Values({"NO_BIOS", "DEBUG_RST", "_TARGETLESS_COMPILE_", "TARGETCPU"}),
              (std::map<std::string, std::string>{{"NO_BIOS", "1"},
                                                  {"DEBUG_RST", "0"},
                                                  {"_TARGETLESS_COMPILE_", "1"},
                                                  {"TARGETCPU", "<undefined>"}}));
}

TEST_F(PredefinedTest, DefiningEmptiesTheSlotsOfAnInterruptedLine) {
    macros.DefineMacro("M", "1");
    // Imitates a line abandoned in the middle of an expansion: the slot points at M, M counts as
    // in use, and the depth is above zero.
    expander.ActiveMacroSlots[1] = macros.LookupMacro("M");
    expander.HighestMacroSlot = 1;
    macros.LookupMacro("M")->inUse = 2;
    expander.ExpansionDepth = 4;
    // The setting is no BIOS compile, so M survives in the table and can be looked up again below.
    predefined.DefinePredefinedMacros();
    EXPECT_EQ(macros.LookupMacro("M")->inUse, 0);
    EXPECT_EQ(expander.HighestMacroSlot, 0);
    EXPECT_EQ(expander.ExpansionDepth, 0);
}

TEST_F(PredefinedTest, PositionMacros) {
    setting.mainPath = "C:\\work\\main.c";
    predefined.UpdatePositionMacros(0, 0, 0);
    EXPECT_EQ(Text("__DATE__"), "\"Mar 05 2001\"");
    EXPECT_EQ(Text("__TIME__"), "\"14:07:09\"");
    // Within the macro text itself each backslash of the path stands twice, so the C++ literal
    // needs four.
    EXPECT_EQ(Text("__FILE__"), "\"C:\\\\work\\\\main.c\"");
    // The call for the main source leaves __LINE__ alone; it first appears with a line-only call.
    EXPECT_EQ(Text("__LINE__"), "<undefined>");

    predefined.UpdatePositionMacros(1, 10, 0);
    EXPECT_EQ(Text("__LINE__"), "10");

    // A further file read: __FILE__ follows it, date and time stay.
    diagnostics.AddCompiledFileName("/lib/stdio.lib");
    predefined.UpdatePositionMacros(0, 0, 1);
    EXPECT_EQ(Text("__FILE__"), "\"/lib/stdio.lib\"");
    EXPECT_EQ(Text("__DATE__"), "\"Mar 05 2001\"");
    // With no compiled file left there is no current one, and __FILE__ becomes an empty literal
    // instead of keeping the last name.
    diagnostics.ClearCompiledFileNames();
    predefined.UpdatePositionMacros(0, 0, 1);
    EXPECT_EQ(Text("__FILE__"), "\"\"");
    // __FILE__ took three different values without a warning, because position macros are replaced
    // and not defined again.
    EXPECT_TRUE(reports.texts.empty());
}

TEST_F(PredefinedTest, BoardMacrosOfATargetlessBuild) {
    BoardMacroRecord board;
    board.productId = 0x2100;
    // Gives 48, which appears unchanged as _FREQ_DIV_19200_ and multiplied back to 29491200 as
    // _CRYSTAL_SPEED_.
    board.crystalDivisor = 29491200 / 614400;
    // 4 units become 32 in _RAM_SIZE_, and the 8 flash units below become 64.
    board.ramUnits = 128 / 32;
    board.flashUnits = 256 / 32;
    board.memoryMode = 1;
    // fromBoard is still false, so the ID block and sector macros must stay undefined.
    DefineBoardMacros(macros, board);
    EXPECT_EQ(Values({"_FREQ_DIV_19200_", "_CRYSTAL_SPEED_", "_RAM_SIZE_", "_FLASH_SIZE_", "_BOARD_TYPE_", "_RAM_",
                      "_FLASH_", "_USE115KBAUD_", "_ID_BLOCK_SIZE_", "_SECTOR_SIZE_"}),
              (std::map<std::string, std::string>{{"_FREQ_DIV_19200_", "48"},
                                                  {"_CRYSTAL_SPEED_", "29491200"},
                                                  {"_RAM_SIZE_", "32"},
                                                  {"_FLASH_SIZE_", "64"},
                                                  {"_BOARD_TYPE_", "8448"},
                                                  {"_RAM_", "1"},
                                                  {"_FLASH_", "<undefined>"},
                                                  {"_USE115KBAUD_", "0"},
                                                  {"_ID_BLOCK_SIZE_", "<undefined>"},
                                                  {"_SECTOR_SIZE_", "<undefined>"}}));
}

TEST_F(PredefinedTest, BoardMacrosReadFromTheBoard) {
    BoardMacroRecord board;
    board.fromBoard = true;
    // Printed in decimal with the suffix L, 16384L, as is the pointer, 245760L; the sector size
    // gets no suffix.
    board.idBlockSize = 0x4000;
    board.idBlockPointer = 0x3C000;
    board.sectorSize = 4096;
    board.use115kBaud = true;
    board.crystalDivisor = 200;  // unsigned: 122880000
    DefineBoardMacros(macros, board);
    // _FLASH_ is defined because the record's memory mode was left at its default, 0.
    EXPECT_EQ(Values({"_ID_BLOCK_SIZE_", "_ID_BLOCK_PTR_", "_SECTOR_SIZE_", "_USE115KBAUD_", "_CRYSTAL_SPEED_",
                      "_FLASH_"}),
              (std::map<std::string, std::string>{{"_ID_BLOCK_SIZE_", "16384L"},
                                                  {"_ID_BLOCK_PTR_", "245760L"},
                                                  {"_SECTOR_SIZE_", "4096"},
                                                  {"_USE115KBAUD_", "1"},
                                                  {"_CRYSTAL_SPEED_", "122880000"},
                                                  {"_FLASH_", "1"}}));
}

}  // namespace
