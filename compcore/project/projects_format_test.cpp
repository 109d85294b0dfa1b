/*
 * Checks the project file's sections in both directions: text in a file turned into settings by
 * Load, and settings turned back into text by Save, SaveAs or a single writer. Many tests write a
 * small file through LoadWith, which leaves the loaded values in the fixture, and then look at
 * those values or save through a second project object that shares the fixture's module and
 * environment. Others start from the factory file or call the parameter parser directly. The round
 * trip uses two fixtures, so that what arrives in the second has passed through the file.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "fixed_text.h"
#include "project_fixture.h"
#include "test_data.h"

namespace {

std::string TestData(const std::string& relative) { return (TestDataDirectory() / relative).string(); }

// Whole files are compared, so the order of the keys and the line ends count as well as the
// values.
TEST(ProjectFormat, FactoryDefaultsIntoANewFileEqualTheGoldenFile) {
    ProjectFixture fx;
    fx.SetFixedPaths();
    fx.Project("new.vlp")->WriteFactoryDefaults();
    EXPECT_EQ(ReadWholeFile(fx.PathOf("new.vlp")), ReadWholeFile(TestData("project/factory.vlp")));
}

TEST(ProjectFormat, LoadingTheFactoryFileGivesTheFactoryValues) {
    ProjectFixture fx;
    fx.SetFixedPaths();
    auto project = fx.Project("new.vlp");
    // Creates the file and loads it too; the checks below read the live settings, not the file.
    project->CreateDefaultFile();

    const CommSettings& comm = fx.communication.GetCommSettings();
    EXPECT_EQ(comm.Port, 1);
    EXPECT_EQ(comm.CurrentBaudRate, 115200);
    EXPECT_EQ(comm.StopBits, 2);
    EXPECT_EQ(comm.TcpPort, 4244);
    EXPECT_EQ(comm.SerialResponseTimeout, 100);
    EXPECT_EQ(comm.EthernetResponseTimeout, 8000);
    EXPECT_EQ(comm.SerialRetryCount, 10);
    EXPECT_EQ(comm.SerialPollInterval, 3000);
    EXPECT_EQ(comm.EthernetPollInterval, 30000);
    EXPECT_EQ(comm.VerifyDsr, 1);
    EXPECT_EQ(fx.communication.GetLoaderBaudRates(), (LoaderBaudRates{2400, 57600, 115200}));

    // Starts from the default options and sets just what the factory file turns on, so a further
    // option changed by loading fails the comparison.
    ProjectOptions factory;
    factory.EnableBreakpoints = factory.EnableAsmSingleStep = factory.EnableWatchExpressions = 1;
    factory.MaxBreakpoints = 32;
    factory.MaxWatchExpressions = 8;
    factory.IncludeRst = 1;
    factory.IncludeBios = 1;
    EXPECT_EQ(fx.options, factory);

    EXPECT_EQ(fx.targetless.BoardId, 0x0101);
    EXPECT_EQ(fx.targetless.CpuId, 2000);
    EXPECT_EQ(fx.targetless.CrystalHz, 29491200);
    EXPECT_EQ(fx.targetless.RamKBytes, 128);
    EXPECT_EQ(fx.targetless.FlashKBytes, 256);
    EXPECT_EQ(fx.files.ColdLoaderFileName, "bios\\coldload.bin");
    EXPECT_EQ(fx.files.PilotBiosFileName, "bios\\pilot.bin");
    EXPECT_EQ(fx.frontEnd.MaxErrors, 10);
    EXPECT_EQ(fx.frontEnd.MaxSeriousWarnings, 5);
    EXPECT_EQ(fx.frontEnd.MaxTrivialWarnings, 5);
    CompilerOptions compiler = fx.compiler.GetCompilerOptions();
    EXPECT_EQ(compiler.warn, 2);
    EXPECT_EQ(compiler.index, 1);
    EXPECT_EQ(compiler.typeChecks.tcdmtn, 1);
}

// A project of one section's keys (the rest missing) loaded into the fixture.
void LoadWith(ProjectFixture& fx, const std::string& content) {
    fx.SetFixedPaths();
    auto project = fx.Project("p.vlp", content);
    ASSERT_TRUE(project->Load());
}

// Covers how limit texts become numbers: 7 splits into 3 and 4, the odd one going to the trivial
// half; "12abc" counts as 12; "abc" and an empty text leave the limit as it was; 70000 wraps at 16
// bits to 4464.
TEST(ProjectFormat, MessageLimitsFromTheirTexts) {
    struct Case {
        const char* errors;
        const char* warnings;
        int maxErrors, serious, trivial;
    };
    const Case cases[] = {
        {"25", "7", 25, 3, 4},
        {"abc", "-3", 99, -1, -2},
        {"", "12abc", 99, 6, 6},
        {"70000", "1", 70000 - 65536, 0, 1},
    };
    for (const Case& c : cases) {
        ProjectFixture fx;
        // 99 comes from no text in the table, so an untouched limit can be recognised.
        fx.frontEnd.MaxErrors = 99;
        LoadWith(fx, std::string("[Compiler Options]\nMax Errors Shown=") + c.errors +
                         "\nMax Warnings Shown=" + c.warnings + "\n");
        EXPECT_EQ(fx.frontEnd.MaxErrors, c.maxErrors) << c.errors;
        EXPECT_EQ(fx.frontEnd.MaxSeriousWarnings, c.serious) << c.warnings;
        EXPECT_EQ(fx.frontEnd.MaxTrivialWarnings, c.trivial) << c.warnings;
    }
}

TEST(ProjectFormat, MaxWarningsIsSavedAsTheSumOfItsHalves) {
    ProjectFixture fx;
    LoadWith(fx, "[Compiler Options]\nMax Warnings Shown=7\n");
    // A new project object without a Load of its own: what it saves comes from the settings in the
    // fixture.
    TVLProject(fx.PathOf("p.vlp"), fx.module, fx.environment).Save();
    EXPECT_EQ(fx.Value("p.vlp", "Compiler Options", "Max Warnings Shown"), "7");
}

// Lower case is accepted on loading, and an unknown or empty letter gives level 2. The letter is
// saved from the level, not from the text read, so "x" comes back as "A".
TEST(ProjectFormat, WarningLetterChoosesTheLevelAndIsSavedInCapitals) {
    struct Case {
        const char* letter;
        int16_t warn;
        const char* saved;
    };
    const Case cases[] = {{"N", 0, "N"}, {"n", 0, "N"}, {"s", 1, "S"}, {"x", 2, "A"}, {"", 2, "A"}};
    for (const Case& c : cases) {
        ProjectFixture fx;
        LoadWith(fx, std::string("[Compiler Options]\nAll Serious None=") + c.letter + "\n");
        EXPECT_EQ(fx.compiler.GetCompilerOptions().warn, c.warn) << c.letter;
        TVLProject(fx.PathOf("p.vlp"), fx.module, fx.environment).Save();
        EXPECT_EQ(fx.Value("p.vlp", "Compiler Options", "All Serious None"), c.saved) << c.letter;
    }
}

TEST(ProjectFormat, LoadingClearsStackAndRomcAndKeepsTheOtherCompilerSettings) {
    ProjectFixture fx;
    // Values other than zero, so that clearing the two can be seen; lit shows that an unrelated
    // setting survives.
    fx.compilerSettings.stack = 1;
    fx.compilerSettings.romc = 3;
    fx.compilerSettings.lit = 1234;
    LoadWith(fx, "[Compiler Options]\nRTC Indices=0\nOptimize For Size=7\nPointers=0\n");
    CompilerOptions options = fx.compiler.GetCompilerOptions();
    EXPECT_EQ(options.stack, 0);
    EXPECT_EQ(options.romc, 0);
    EXPECT_EQ(options.lit, 1234);
    EXPECT_EQ(options.index, 0);
    EXPECT_EQ(options.size, 1);
    EXPECT_EQ(options.typeChecks.tcptr, 0);
    EXPECT_EQ(options.typeChecks.tcprot, 1);
}

// A stop bits value other than 2 loads as 0. The BIOS rate reaches the current rate as well as the
// loader rates.
TEST(ProjectFormat, CommunicationValuesAsLoaded) {
    struct Case {
        const char* stopBits;
        int32_t loaded;
    };
    for (const Case& c : {Case{"1", 0}, Case{"2", 2}, Case{"0", 0}, Case{"3", 0}}) {
        ProjectFixture fx;
        LoadWith(fx, std::string("[COMM]\nstop bits=") + c.stopBits + "\nbios baud=38400\n");
        EXPECT_EQ(fx.communication.GetCommSettings().StopBits, c.loaded) << c.stopBits;
        EXPECT_EQ(fx.communication.GetCommSettings().CurrentBaudRate, 38400);
        EXPECT_EQ(fx.communication.GetLoaderBaudRates().Bios, 38400);
    }
}

TEST(ProjectFormat, MissingSectionsLoadTheReadDefaults) {
    ProjectFixture fx;
    // Old values are put in first to show that an empty file overwrites them and does not merely
    // leave zeros in place.
    fx.targetless.BoardId = 0x0101;
    CopyFixedText(fx.targetless.BoardName, "old board");
    fx.files.BiosFileName = "old.lib";
    LoadWith(fx, "");
    EXPECT_EQ(fx.options.IncludeBios, 0);
    EXPECT_EQ(fx.options.IncludeRst, 1);
    EXPECT_EQ(fx.targetless.BoardId, 0);
    EXPECT_EQ(fx.targetless.CpuId, 0);
    EXPECT_EQ(fx.targetless.CrystalHz, 0);
    EXPECT_EQ(fx.targetless.RamKBytes, 0);
    EXPECT_EQ(fx.targetless.FlashKBytes, 0);
    EXPECT_EQ(FixedText(fx.targetless.BoardName), "");
    EXPECT_EQ(fx.files.BiosFileName, "");
    EXPECT_EQ(fx.files.ColdLoaderFileName, "bios\\coldload.bin");
}

// Loading puts the built-in name into the settings, and saving writes the settings, so the empty
// entry in the file is replaced.
TEST(ProjectFormat, AnEmptyColdLoaderNameIsSavedAsTheBuiltInName) {
    ProjectFixture fx;
    LoadWith(fx, "[Velmora Files]\nCold Loader File=\nPilot BIOS File=my\\pilot.bin\n");
    EXPECT_EQ(fx.files.ColdLoaderFileName, "bios\\coldload.bin");
    EXPECT_EQ(fx.files.PilotBiosFileName, "my\\pilot.bin");
    TVLProject(fx.PathOf("p.vlp"), fx.module, fx.environment).Save();
    EXPECT_EQ(fx.Value("p.vlp", "Velmora Files", "Cold Loader File"), "bios\\coldload.bin");
}

TEST(ProjectFormat, CrystalSpeedsAreExactAndWrittenBack) {
    struct Case {
        const char* megahertz;
        int32_t hertz;
    };
    const Case cases[] = {{"29.4912", 29491200}, {"18.432", 18432000}, {"14.7456", 14745600},
                          {"7.3728", 7372800},   {"3.6864", 3686400}};
    for (const Case& c : cases) {
        ProjectFixture fx;
        LoadWith(fx, std::string("[Targetless Compile]\nCrystal Speed MHz=") + c.megahertz + "\n");
        EXPECT_EQ(fx.targetless.CrystalHz, c.hertz) << c.megahertz;
        TVLProject(fx.PathOf("p.vlp"), fx.module, fx.environment).WriteTargetless();
        std::string written = fx.Value("p.vlp", "Targetless Compile", "Crystal Speed MHz");
        // Compared as numbers, because the writer uses four decimals and 18.432 comes back as
        // "18.4320".
        EXPECT_EQ(std::stold(written), std::stold(c.megahertz)) << written;
    }
    ProjectFixture fx;
    LoadWith(fx, "[Targetless Compile]\nCrystal Speed MHz=29.4912\n");
    TVLProject(fx.PathOf("p.vlp"), fx.module, fx.environment).WriteTargetless();
    EXPECT_EQ(fx.Value("p.vlp", "Targetless Compile", "Crystal Speed MHz"), "29.4912");
}

// The digits 257 without a prefix still mean 0x257, which is 599, while the CPU ID is decimal.
TEST(ProjectFormat, BoardIdIsHexadecimalWithOrWithoutPrefix) {
    ProjectFixture fx;
    LoadWith(fx, "[Targetless Compile]\nBoard ID=257\nCPU ID=2100\n");
    EXPECT_EQ(fx.targetless.BoardId, 0x257);
    EXPECT_EQ(fx.targetless.CpuId, 2100);
    TVLProject(fx.PathOf("p.vlp"), fx.module, fx.environment).WriteTargetless();
    EXPECT_EQ(fx.Value("p.vlp", "Targetless Compile", "Board ID"), "0x0257");
}

TEST(ProjectFormat, TargetlessParametersStopAtTheFirstMissingNumber) {
    // Five different numbers, so each check tells whether a field was stored, cleared or left
    // alone.
    TargetlessBoardConfig record{7, 8, 9, 10, 11, {}};
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ParseTargetlessParameters("zz:1:2:3:4", record));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "TTI PARAMETERS ERROR: boardType\n");
    EXPECT_EQ(record.BoardId, 0);
    EXPECT_EQ(record.CpuId, 8);
    EXPECT_EQ(record.FlashKBytes, 11);

    testing::internal::CaptureStdout();
    // The first two numbers are taken, the crystal becomes 0 and the sizes keep 10 and 11.
    EXPECT_FALSE(ParseTargetlessParameters("0x10:2000:x:1:2", record));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "TTI PARAMETERS ERROR: crystalSpeed\n");
    EXPECT_EQ(record.BoardId, 0x10);
    EXPECT_EQ(record.CpuId, 2000);
    EXPECT_EQ(record.CrystalHz, 0);
    EXPECT_EQ(record.RamKBytes, 10);

    // A text that ends early is never read past its end.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ParseTargetlessParameters("257", record));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "TTI PARAMETERS ERROR: cpuId\n");

    // Leading blank, signs and prefix are all accepted: -0x1 in base 16 is -1. A crystal of 1e30
    // MHz is held at the largest int32_t.
    EXPECT_TRUE(ParseTargetlessParameters(" -0x1:+2000:1e30:128:256", record));
    EXPECT_EQ(record.BoardId, -1);
    EXPECT_EQ(record.CrystalHz, INT32_MAX);
    EXPECT_EQ(record.FlashKBytes, 256);
}

// The numbers set here differ from the readers' defaults, so a key that is lost or misspelt on one
// side shows up as a difference.
TEST(ProjectFormat, RoundTripOfEveryValueThroughSaveAsAndLoad) {
    ProjectFixture fx;
    fx.SetFixedPaths();
    CommSettings comm;
    comm.SerialResponseTimeout = 150;
    comm.EthernetResponseTimeout = 9000;
    comm.SerialPollInterval = 2500;
    comm.EthernetPollInterval = 25000;
    comm.SerialRetryCount = 4;
    comm.EthernetRetryCount = 2;
    comm.Port = 3;
    // Equal to the BIOS rate set below, because loading derives the current rate from that one.
    comm.CurrentBaudRate = 19200;
    comm.StopBits = 0;
    comm.UseTcp = 1;
    comm.VerifyDsr = 0;
    CopyFixedText(comm.NetworkAddress, "10.10.6.100");
    comm.TcpPort = 4245;
    CopyFixedText(comm.TcpName, "board.example");
    fx.communication.SetCommSettings(comm);
    fx.communication.SetLoaderBaudRates(4800, 38400, 19200);

    CompilerOptions compiler = fx.compiler.GetCompilerOptions();
    compiler.warn = 1;
    compiler.index = 0;
    compiler.ptr = 0;
    compiler.size = 1;
    compiler.typeChecks = {0, 0, 0};
    fx.compiler.SetCompilerOptions(compiler);
    fx.frontEnd.MaxErrors = 20;
    // The sum 9 is what the file holds, and it splits into 4 and 5 again; 5 and 4 would come back
    // the other way round.
    fx.frontEnd.MaxSeriousWarnings = 4;
    fx.frontEnd.MaxTrivialWarnings = 5;

    ProjectOptions options;
    options.RestrictWatchExpressions = 1;
    options.InRam = 1;
    options.EnableBreakpoints = 0;
    options.EnableAsmSingleStep = 0;
    options.EnableWatchExpressions = 0;
    options.MaxBreakpoints = 40000;
    options.MaxWatchExpressions = 12;
    options.UseLibFile = 1;
    options.UseBiosFile = 1;
    options.IncludeRst = 0;
    options.IncludeBios = 1;
    fx.options = options;
    fx.files = {"my/bios.c", "my/lib.dir", "my/cold.bin", "my/pilot.bin", ""};
    fx.targetless = {0xFF01, 2100, 18432000, 512, 1024, {}};
    CopyFixedText(fx.targetless.BoardName, "A board of ours");

    auto project = fx.Project("start.vlp");
    // Set directly, without a parse: SaveAs writes the line, and the list checked at the end comes
    // from the second project's Load.
    project->DefinesText = "A=1;B=x\\;y";
    project->SaveAs(fx.PathOf("saved.vlp"));

    ProjectFixture back;
    back.SetFixedPaths();
    auto again = std::make_unique<TVLProject>(fx.PathOf("saved.vlp"), back.module, back.environment);
    ASSERT_TRUE(again->Load());
    CommSettings expected = comm;
    expected.CurrentBaudRate = 19200;  // the BIOS rate
    EXPECT_EQ(back.communication.GetCommSettings(), expected);
    EXPECT_EQ(back.communication.GetLoaderBaudRates(), (LoaderBaudRates{4800, 38400, 19200}));
    CompilerOptions loaded = back.compiler.GetCompilerOptions();
    EXPECT_EQ(loaded.warn, 1);
    EXPECT_EQ(loaded.index, 0);
    EXPECT_EQ(loaded.ptr, 0);
    EXPECT_EQ(loaded.size, 1);
    EXPECT_EQ(loaded.typeChecks.tcprot, 0);
    EXPECT_EQ(loaded.typeChecks.tcptr, 0);
    EXPECT_EQ(loaded.typeChecks.tcdmtn, 0);
    EXPECT_EQ(back.frontEnd.MaxErrors, 20);
    EXPECT_EQ(back.frontEnd.MaxSeriousWarnings, 4);
    EXPECT_EQ(back.frontEnd.MaxTrivialWarnings, 5);
    EXPECT_EQ(back.options, options);
    EXPECT_EQ(back.files.BiosFileName, "my/bios.c");
    EXPECT_EQ(back.files.LibraryDirectoryFileName, "my/lib.dir");
    EXPECT_EQ(back.files.ColdLoaderFileName, "my/cold.bin");
    EXPECT_EQ(back.files.PilotBiosFileName, "my/pilot.bin");
    // Compares the bytes of the whole record, including those after the end of the board name.
    EXPECT_EQ(0, std::memcmp(&back.targetless, &fx.targetless, sizeof fx.targetless));
    EXPECT_EQ(again->DefinesText, "A=1;B=x\\;y");
    EXPECT_EQ(again->DefineList, (std::vector<std::string>{"A", "1", "B", "x;y"}));
}

TEST(ProjectFormat, OutputFileIsWrittenButNotRead) {
    ProjectFixture fx;
    fx.SetFixedPaths();
    fx.stdio = {"log.txt", 0, 1, 1};
    fx.Project("p.vlp")->WriteOutputFile();
    EXPECT_EQ(fx.Value("p.vlp", "Output File", "Output File Name"), "log.txt");
    EXPECT_EQ(fx.Value("p.vlp", "Output File", "Log STDIO"), "1");
    // Back to the defaults, so that anything Load took from the section would be noticed.
    fx.stdio = StdioSettings{};
    ASSERT_TRUE(fx.Project("p.vlp")->Load());
    EXPECT_EQ(fx.stdio, StdioSettings{});
}

}  // namespace
