#include "cc_retry.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cc_addrdir.h"
#include "cc_crypt.h"
#include "enciphered_library.h"
#include "cc_reloc.h"
#include "emit_frontend_fixture.h"
#include "recording_message_boxes.h"
#include "test_data.h"

namespace {

class NoFixupNeighbours : public FixupNeighbours {
public:
    bool NoBouncers() override { return false; }
    symbol* LookupGlobalSymbol(const char*) override { return nullptr; }
    bool ReadingProgramSource() override { return true; }
    bool FindLibraryDeclaration(const char*, LibraryDeclaration&) override { return false; }
    void PatchFarJump(const JumpFixup&, ADDR24, uint16_t) override {}
};

// A line table and a statement compiler state that keep what was recorded
// since the last snapshot apart, as the real ones do.
class RecordingNeighbours : public RetryNeighbours {
public:
    void SetSymbolMark() override { ++marks; }
    void RollBackSymbols() override { ++symbolRollbacks; }
    void LineTableSnapshot() override {
        lineTable.insert(lineTable.end(), recent.begin(), recent.end());
        recent.clear();
    }
    void LineTableRollback() override { recent.clear(); }
    void CheckpointRomOutput() override { ++checkpoints; }
    void RollbackRomOutput() override { ++listingRollbacks; }
    void SaveStatementState() override { savedState = statementState; }
    void RestoreStatementState() override { statementState = savedState; }

    std::vector<std::string> Entries() const {
        std::vector<std::string> all = lineTable;
        all.insert(all.end(), recent.begin(), recent.end());
        return all;
    }

    int marks = 0;
    int symbolRollbacks = 0;
    int checkpoints = 0;
    int listingRollbacks = 0;
    int statementState = 0;
    int savedState = 0;
    std::vector<std::string> lineTable;
    std::vector<std::string> recent;
};

class RetryTest : public ::testing::Test {
protected:
    explicit RetryTest(const char* program = "a;\nb;\nc;\n") : fe(program) {}

    void SetUp() override {
        fe.retry.to = &retry;
        fe.opcodes.forward = &fixups;
        fe.emission.window.SetWindowPage(14);
        fe.emission.TargetCpuWord = kCpuTarvex;
        fixups.FixupsEnabled = 1;
        fe.frontEnd.BeginCompilation(false);
    }

    // Root code at 0x4000 (size bytes), continued at 0x6000 and 0x8000.
    void Regions(int32_t size, int32_t secondSize = 0x1000) {
        OriginRegions& regions = fe.emission.Regions();
        EmitCache& root = *fe.emission.slots.RootCodeCache;
        OriginDirective& first = regions.DeclareRegion("r1", 1, 0x4000, size, root);
        OriginDirective& second = regions.DeclareRegion("r2", 1, 0x6000, secondSize, root);
        OriginDirective& third = regions.DeclareRegion("r3", 1, 0x8000, 0x1000, root);
        first.followOn = &second;
        second.followOn = &third;
        regions.SelectOriginRegion(first);
        fe.emission.SelectCodeCache(0x4000);
    }

    // One statement: its text up to ';' (reading the next line when the
    // current one is done), `bytes` code bytes, a line-table entry, what
    // `after` does with the statement's start address, and the room check
    // at its end.
    std::string Statement(int bytes, const std::function<void(ADDR24 start)>& after = {}) {
        ScanState& scan = fe.frontEnd.scan;
        if ((!scan.ScanCursor || !*scan.ScanCursor) && !fe.frontEnd.NextParserLine()) return "";
        std::string text;
        while (*scan.ScanCursor && *scan.ScanCursor != ';') text += *scan.ScanCursor++;
        if (*scan.ScanCursor == ';') ++scan.ScanCursor;
        char entry[64];
        std::snprintf(entry, sizeof entry, "%s@%X", text.c_str(), static_cast<unsigned>(fe.emission.CurrentCodeAddress()));
        neighbours.recent.push_back(entry);
        const ADDR24 start = fe.emission.CurrentCodeAddress();
        for (int i = 0; i < bytes; ++i) fe.emission.EmitCodeByte(static_cast<uint8_t>(text.empty() ? 0 : text[0]));
        if (after) after(start);
        ++neighbours.statementState;
        fe.emission.slots.CurrentCodeCache->CheckRoom();
        return text;
    }
    std::string Retried(int bytes, const std::function<void(ADDR24 start)>& after = {}) {
        return retry.CompileStatementWithRetry([&] { return Statement(bytes, after); });
    }
    uint8_t ImageAt(uint32_t physical) {
        fe.emission.slots.RootCodeCache->Flush();
        return fe.image.ByteAt(physical);
    }

    fake::FrontEndEmission fe;
    AddressDirectories directories{fe.emission};
    NoFixupNeighbours fixupNeighbours;
    FixupTables fixups{fe.emission, directories, fe.frontEnd.diagnostics, fe.frontEnd.reporter, fixupNeighbours};
    RecordingNeighbours neighbours;
    StatementRetry retry{fe.emission, fixups, fe.frontEnd.reporter, neighbours, fe.Reading()};
};

TEST_F(RetryTest, AStatementThatLeavesTooLittleRoomIsCompiledAgainInTheFollowOnRegion) {
    Regions(0x100);
    EXPECT_EQ(Retried(0x40), "a");
    EXPECT_EQ(Retried(0x40), "b");
    EXPECT_EQ(Retried(0x40), "c");
    EXPECT_EQ(fe.lines.lines, std::vector<std::string>{"jp 24576"});
    EXPECT_EQ(neighbours.Entries(), (std::vector<std::string>{"a@4000", "b@6000", "c@6040"}));
    EXPECT_EQ(ImageAt(0x4000), 'a');
    EXPECT_EQ(ImageAt(0x403F), 'a');
    EXPECT_EQ(ImageAt(0x4040), 0);  // b's first bytes never reached the image
    EXPECT_EQ(ImageAt(0x6000), 'b');
    EXPECT_EQ(ImageAt(0x6040), 'c');
    EXPECT_EQ(neighbours.listingRollbacks, 1);
    EXPECT_EQ(neighbours.symbolRollbacks, 1);
    EXPECT_EQ(neighbours.statementState, 3);  // b counted once
    EXPECT_EQ(retry.StatementDepth, 0);
    EXPECT_EQ(fe.frontEnd.diagnostics.list.entryCount, 0);
}

TEST_F(RetryTest, ARestoreBringsBackExactlyTheSavedReading) {
    Regions(0x1000);
    fe.frontEnd.NextParserLine();
    fe.frontEnd.blocks.blockStack.push_back({1, 2, 3});
    fixups.ReferenceSymbol("before", 0x4000, kFixGlobal);
    retry.SaveState(1);
    const ReadingState saved = ReadingState::Capture(fe.Reading());
    const ADDR24 address = fe.emission.CurrentCodeAddress();

    Statement(0x10);
    Statement(0x10);  // reads on into the next line
    fe.frontEnd.blocks.blockStack.clear();
    fixups.ReferenceSymbol("during", 0x4010, kFixOpcodeHook | kFixGlobal);
    retry.RestoreState();

    EXPECT_TRUE(ReadingState::Capture(fe.Reading()) == saved);
    EXPECT_EQ(fe.emission.CurrentCodeAddress(), address);
    EXPECT_EQ(fixups.FindGlobal("during"), nullptr);
    EXPECT_EQ(fixups.PendingGlobalNames(), std::vector<std::string>{"before"});
    fe.emission.slots.RootCodeCache->PutByteAt(0x400F, 0xC3);  // the hook of a taken-back site waits no more
    EXPECT_EQ(neighbours.marks, 1);
    EXPECT_FALSE(retry.AtSavedDepth());  // one restore per snapshot
    EXPECT_EQ(Statement(0), "a");
}

// Each statement's snapshot reuses the last one's memory; it must hold only
// what a fresh capture of the new reading holds.
TEST_F(RetryTest, ASnapshotTakenAgainHoldsOnlyTheNewReading) {
    Regions(0x1000);
    fe.frontEnd.NextParserLine();
    fe.frontEnd.blocks.blockStack = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    retry.SaveState(1);
    Statement(0x10);
    Statement(0x10);  // reads on into the next line
    fe.frontEnd.blocks.blockStack = {{10, 11, 12}};
    retry.SaveState(1);
    const ReadingState fresh = ReadingState::Capture(fe.Reading());

    EXPECT_EQ(Statement(0x10), "c");
    fe.frontEnd.blocks.blockStack.clear();
    retry.RestoreState();
    EXPECT_TRUE(ReadingState::Capture(fe.Reading()) == fresh);
    EXPECT_EQ(Statement(0), "c");
    EXPECT_EQ(fe.frontEnd.blocks.blockStack.size(), 1u);
}

// The pending global names a restore brings back are those of the last
// snapshot, whatever changed them between the two snapshots; a statement
// between them that changed nothing leaves them as the first one saw them.
struct PendingChange {
    const char* name;
    void (*change)(FixupTables&);
    std::vector<std::string> atSecondSnapshot;  // newest first
};

const PendingChange kPendingChanges[] = {
    {"Nothing", [](FixupTables&) {}, {"first"}},
    {"ANewReference", [](FixupTables& f) { f.ReferenceSymbol("second", 0x4002, kFixGlobal); }, {"second", "first"}},
    {"TakenByTheLibraryLinker",
     [](FixupTables& f) {
         std::string name;
         f.PopPendingGlobal(name);
     },
     {}},
    {"TakenAndReferencedAgain",
     [](FixupTables& f) {
         std::string name;
         f.PopPendingGlobal(name);
         f.ReferenceSymbol("second", 0x4002, kFixGlobal);
     },
     {"second"}},
};

void PrintTo(const PendingChange& change, std::ostream* out) { *out << change.name; }

class RetryPendingNamesTest : public RetryTest, public ::testing::WithParamInterface<PendingChange> {};

TEST_P(RetryPendingNamesTest, ARestoreBringsBackTheNamesOfTheLastSnapshot) {
    Regions(0x1000);
    fixups.ReferenceSymbol("first", 0x4000, kFixGlobal);
    retry.SaveState(1);
    GetParam().change(fixups);
    retry.SaveState(1);

    // The statement takes every waiting name and leaves one of its own.
    std::string name;
    while (fixups.PopPendingGlobal(name)) {
    }
    fixups.ReferenceSymbol("during", 0x4004, kFixGlobal);
    retry.RestoreState();
    EXPECT_EQ(fixups.PendingGlobalNames(), GetParam().atSecondSnapshot);

    // The next snapshot holds what the restore put back and what came since.
    fixups.ReferenceSymbol("third", 0x4006, kFixGlobal);
    retry.SaveState(1);
    while (fixups.PopPendingGlobal(name)) {
    }
    retry.RestoreState();
    std::vector<std::string> expected{"third"};
    expected.insert(expected.end(), GetParam().atSecondSnapshot.begin(), GetParam().atSecondSnapshot.end());
    EXPECT_EQ(fixups.PendingGlobalNames(), expected);
}

INSTANTIATE_TEST_SUITE_P(EachChange, RetryPendingNamesTest, ::testing::ValuesIn(kPendingChanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RetryTest, TooLittleRoomBeforeAStatementMovesOnWithoutARetry) {
    Regions(0x100);
    for (int i = 0; i < 0x90; ++i) fe.emission.EmitCodeByte(0);
    EXPECT_EQ(Retried(0x40), "a");
    EXPECT_EQ(neighbours.Entries(), std::vector<std::string>{"a@6000"});
    EXPECT_EQ(neighbours.listingRollbacks, 0);
}

TEST_F(RetryTest, ACStatementInsideAssemblyIsCompiledOnceWithoutASnapshot) {
    Regions(0x100);
    fe.frontEnd.scan.SourceMode = kSourceCInAsm;
    EXPECT_EQ(Retried(0x40), "a");
    EXPECT_EQ(Retried(0x90), "b");
    EXPECT_EQ(neighbours.checkpoints, 0);
    EXPECT_EQ(neighbours.Entries(), (std::vector<std::string>{"a@4000", "b@4040"}));
    EXPECT_TRUE(fe.lines.lines.empty());
}

TEST_F(RetryTest, AWatchCompileSetsNoSymbolMark) {
    Regions(0x1000);
    fe.frontEnd.reporter.WatchCompileMode = 1;
    Retried(0x10);
    EXPECT_EQ(neighbours.marks, 0);
    EXPECT_EQ(neighbours.checkpoints, 1);
}

TEST_F(RetryTest, ASecondOverflowOfTheSameStatementSwitchesInPlace) {
    Regions(0x100, 0x100);
    Retried(0x40);
    int compiles = 0;
    const std::string text = retry.CompileStatementWithRetry([&] { return Statement(++compiles == 1 ? 0x40 : 0xD0); });
    EXPECT_EQ(text, "b");
    EXPECT_EQ(compiles, 2);
    EXPECT_EQ(neighbours.listingRollbacks, 1);
    EXPECT_EQ(fe.lines.lines, (std::vector<std::string>{"jp 24576", "jp 32768"}));
    EXPECT_EQ(fe.emission.CurrentCodeAddress(), 0x8000u);
}

// The ways a local name gets its address: a C label, a generated or
// assembler label, a literal's label that is dropped at once.
struct LocalDefinition {
    const char* name;
    void (*define)(FixupTables&, ADDR24);
};

const LocalDefinition kLocalDefinitions[] = {
    {"DefineSymbol", [](FixupTables& f, ADDR24 a) { f.DefineSymbol("L", a, kFixLocal); }},
    {"DefineLocalLabel", [](FixupTables& f, ADDR24 a) { f.DefineLocalLabel("L", a); }},
    {"DefineAndReleaseSymbol", [](FixupTables& f, ADDR24 a) { f.DefineAndReleaseSymbol("L", a, kFixLocal); }},
};

void PrintTo(const LocalDefinition& definition, std::ostream* out) { *out << definition.name; }

class RetryLocalLabelTest : public RetryTest, public ::testing::WithParamInterface<LocalDefinition> {};

// A label waited for by a jump of an earlier statement, defined by a
// statement that crosses the region's margin and is compiled again in the
// follow-on region: the earlier jump must reach the label where it ends up,
// and the statement's own jump to it too, with no message.
TEST_P(RetryLocalLabelTest, AnEarlierJumpReachesALabelWhoseStatementIsCompiledAgain) {
    Regions(0x100);
    EXPECT_EQ(Retried(0x40, [&](ADDR24 start) { fixups.ReferenceSymbol("L", start + 0x10, kFixLocal); }), "a");
    EXPECT_EQ(Retried(0x90,
                      [&](ADDR24 start) {
                          fixups.ReferenceSymbol("L", start + 1, kFixLocal);
                          GetParam().define(fixups, start + 0x20);
                      }),
              "b");
    EXPECT_EQ(neighbours.listingRollbacks, 1);
    EXPECT_EQ(neighbours.Entries(), (std::vector<std::string>{"a@4000", "b@6000"}));
    const auto word = [&](uint32_t physical) { return ImageAt(physical) | ImageAt(physical + 1) << 8; };
    EXPECT_EQ(word(0x4010), 0x6020);  // the earlier statement's jump
    EXPECT_EQ(word(0x6001), 0x6020);  // the statement's own
    EXPECT_EQ(ImageAt(0x4041), 0);    // nothing patched where the statement first stood
    EXPECT_EQ(fe.frontEnd.diagnostics.list.entryCount, 0);
}

INSTANTIATE_TEST_SUITE_P(EachDefinition, RetryLocalLabelTest, ::testing::ValuesIn(kLocalDefinitions),
                         [](const auto& info) { return std::string(info.param.name); });

class RetryConditionTest : public RetryTest {
protected:
    RetryConditionTest() : RetryTest("x;\n#if 0\na = 1;\n#else\na = 2;\n#endif\ny;\n") {}
};

TEST_F(RetryConditionTest, AStatementReadAcrossConditionalLinesKeepsTheirDepth) {
    Regions(0x100);
    EXPECT_EQ(Retried(0x40), "x");
    EXPECT_EQ(Retried(0x40), "a = 2");
    EXPECT_EQ(Retried(0x40), "y");
    EXPECT_EQ(Statement(0), "");
    EXPECT_EQ(fe.frontEnd.conditions.CondDepth, 0);
    EXPECT_EQ(neighbours.Entries(), (std::vector<std::string>{"x@4000", "a = 2@6000", "y@6040"}));
    EXPECT_EQ(fe.frontEnd.diagnostics.list.entryCount, 0);
}

class RetryReadAheadTest : public RetryTest {
protected:
    RetryReadAheadTest() : RetryTest("#define f(v) v\nx; f\nb;\n") {}
};

TEST_F(RetryReadAheadTest, AStatementEndingInAFunctionLikeNameIsReadAgainWithTheLineReadAhead) {
    Regions(0x100);
    EXPECT_EQ(Retried(0x40), "x");
    EXPECT_TRUE(fe.frontEnd.reader.LogicalLine.linePrepared);
    EXPECT_EQ(Retried(0x40), " f");
    EXPECT_EQ(neighbours.listingRollbacks, 1);
    EXPECT_EQ(Retried(0x10), "b");
    EXPECT_EQ(neighbours.Entries(), (std::vector<std::string>{"x@4000", " f@6000", "b@6040"}));
}


// ---- statements read from library module bodies ----

namespace library {

// Every statement of a program that needs abs from Math.LIB, the name
// pending in the fixup tables as the compiler leaves it; the texts in the
// order compiled.
class LibraryRun : public RetryTest {
protected:
    explicit LibraryRun(const char* program = "#use math.lib\nx;\n") : RetryTest(program) {}

    void SetUp() override {
        std::filesystem::copy(TestDataDirectory() / "libs", fe.folder.Path(),
                              std::filesystem::copy_options::recursive);
    }

    // Root regions of the size, each followed by the next: in regions of
    // 0x100 bytes every statement of 0x40 bytes but a region's first is
    // compiled twice.
    void RegionChain(int count, int32_t size) {
        OriginRegions& regions = fe.emission.Regions();
        EmitCache& root = *fe.emission.slots.RootCodeCache;
        OriginDirective* previous = nullptr;
        for (int i = 0; i < count; ++i) {
            OriginDirective& region =
                regions.DeclareRegion("r" + std::to_string(i), 1, static_cast<ADDR24>(0x2000 + i * (size + 0x100)),
                                      size, root);
            if (previous) previous->followOn = &region;
            previous = &region;
        }
        regions.SelectOriginRegion(*regions.List().front());
        fe.emission.SelectCodeCache(0x2000);
    }

    std::vector<std::string> Run(int32_t regionSize = 0x100) {
        EXPECT_EQ(fe.frontEnd.ReadLibraryDirectory(fe.folder.Path() + "/"), 0);
        RetryTest::SetUp();
        fe.moduleLinks.to = &fixups;
        fixups.ReferenceSymbol("abs", 0x2000, kFixGlobal);
        RegionChain(20, regionSize);
        std::vector<std::string> texts;
        // Bounded: a retry that reads the same text again and again must fail, not hang.
        for (int guard = 0; guard < 200 && (!fe.frontEnd.scan.EndOfInput ||
                                            (fe.frontEnd.scan.ScanCursor && *fe.frontEnd.scan.ScanCursor));
             ++guard) {
            const std::string text = Retried(0x40);
            if (text.empty() && fe.frontEnd.scan.EndOfInput) break;
            texts.push_back(text);
        }
        return texts;
    }

    void Encipher(const std::string& relative) {
        const std::filesystem::path library = fe.folder.Path() + "/" + relative;
        const std::filesystem::path plain = std::filesystem::path(library).replace_extension(".src");
        std::filesystem::rename(library, plain);
        WriteEncipheredCopy(plain.string(), fe.settings.LibraryKey, library.extension().string(), "enciphered");
        std::filesystem::remove(plain);
        ASSERT_TRUE(isEncryptedFile(library.c_str()));
    }
};

// A statement that reads ahead onto a #use line: the retry reads that line
// again and starts the library's headers again.
class UseReadAhead : public LibraryRun {
protected:
    UseReadAhead() : LibraryRun("z;\na;\n#use math.lib\nx;\n") {}

    // "a;", then the next line read ahead: the #use is handled on the way.
    std::string StatementReadingAhead() {
        ScanState& scan = fe.frontEnd.scan;
        if (!scan.ScanCursor || !*scan.ScanCursor) fe.frontEnd.NextParserLine();
        const std::string text = scan.ScanCursor;
        fe.frontEnd.NextParserLine();
        readAhead.push_back(scan.ScanCursor ? scan.ScanCursor : "");
        for (int i = 0; i < 0x40; ++i) fe.emission.EmitCodeByte('a');
        fe.emission.slots.CurrentCodeCache->CheckRoom();
        return text;
    }

    std::vector<std::string> readAhead;
};

}  // namespace library

namespace library {

TEST_F(UseReadAhead, AUseLineReadByARetriedStatementIsReadAgain) {
    ASSERT_EQ(fe.frontEnd.ReadLibraryDirectory(fe.folder.Path() + "/"), 0);
    RetryTest::SetUp();
    Regions(0x100);
    EXPECT_EQ(Retried(0x40), "z");
    EXPECT_EQ(retry.CompileStatementWithRetry([&] { return StatementReadingAhead(); }), "a;");
    ASSERT_EQ(readAhead.size(), 2u);  // compiled twice
    EXPECT_EQ(readAhead[1], readAhead[0]);
    EXPECT_NE(readAhead[1], "x;");

    std::vector<std::string> rest;
    for (std::string text = Statement(0); !text.empty(); text = Statement(0)) rest.push_back(text);
    EXPECT_EQ(std::count(rest.begin(), rest.end(), "x"), 1);
    EXPECT_EQ(std::count(rest.begin(), rest.end(), "int clamp(int value, int low, int high)"), 1);
    EXPECT_EQ(fe.frontEnd.diagnostics.list.entryCount, 0);
}

// The #use headers, the program, then the body of abs and labs.
const std::vector<std::string> kStatements = {
    "int abs(int value)", "long labs(long value)", "int min(int a, int b)", "int max(int a, int b)",
    "int clamp(int value, int low, int high)", "x", "", "", "", "", "int abs(int value)", "{",
    "return value < 0 ? -value : value", "}", "", "", "", "long labs(long value)", "{",
    "return value < 0 ? -value : value", "}", "",
};

TEST_F(LibraryRun, InOneLargeRegionNothingIsRetried) {
    EXPECT_EQ(Run(0x1800), kStatements);
    EXPECT_EQ(neighbours.listingRollbacks, 0);
}

TEST_F(LibraryRun, APlainLibraryBodyIsReadAgainIdentically) {
    EXPECT_EQ(Run(), kStatements);
    // Every statement but a region's first overflows it, those that cross
    // into the next header or module body too.
    EXPECT_GT(neighbours.listingRollbacks, static_cast<int>(kStatements.size()) / 2);
    EXPECT_EQ(neighbours.Entries().size(), kStatements.size());
    EXPECT_EQ(fe.frontEnd.diagnostics.list.entryCount, 0);
}

TEST_F(LibraryRun, AnEncryptedLibraryBodyIsReadAgainIdentically) {
    Encipher("lib/Math.LIB");
    EXPECT_EQ(Run(), kStatements);
    EXPECT_GT(neighbours.listingRollbacks, static_cast<int>(kStatements.size()) / 2);
    EXPECT_EQ(fe.frontEnd.diagnostics.list.entryCount, 0);
}

}  // namespace library

}  // namespace
