// The line table behind the statement retry: statements compiled again in a
// follow-on region keep one record each, at the address where they landed.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cc_addrdir.h"
#include "cc_reloc.h"
#include "cc_retry.h"
#include "emit_frontend_fixture.h"
#include "line_table.h"

namespace {

// Statement names no symbol and no library function, so both lookups can answer that nothing was
// found.
class NoFixupNeighbours : public FixupNeighbours {
public:
    bool NoBouncers() override { return false; }
    symbol* LookupGlobalSymbol(const char*) override { return nullptr; }
    bool ReadingProgramSource() override { return true; }
    bool FindLibraryDeclaration(const char*, LibraryDeclaration&) override { return false; }
    void PatchFarJump(const JumpFixup&, ADDR24, uint16_t) override {}
};

// The retry's neighbours as the compile driver connects them: the line
// table's part goes to the table, the rest is not looked at here.
class LineTableNeighbours : public RetryNeighbours {
public:
    explicit LineTableNeighbours(LineTable& table) : table_(table) {}
    void SetSymbolMark() override {}
    void RollBackSymbols() override {}
    void LineTableSnapshot() override { table_.LineTableSnapshot(); }
    void LineTableRollback() override { table_.LineTableRollback(); }
    void CheckpointRomOutput() override {}
    void RollbackRomOutput() override {}
    void SaveStatementState() override {}
    void RestoreStatementState() override {}

private:
    LineTable& table_;
};

// Joins the emitter, fixup tables, line table and retry over a source of three one-statement
// lines, so a record can be followed from the moment it is made to the dump.
class LineTableRetryTest : public ::testing::Test {
protected:
    LineTableRetryTest() : fe("a;\nb;\nc;\n") {}

    void SetUp() override {
        // The front end is constructed before the retry and the fixups, so it can only be pointed
        // at them here, ahead of BeginCompilation.
        fe.retry.to = &retry;
        fe.opcodes.forward = &fixups;
        fe.emission.window.SetWindowPage(14);
        fe.emission.TargetCpuWord = kCpuTarvex;
        fixups.FixupsEnabled = 1;
        fe.frontEnd.BeginCompilation(false);
        table.LineTableReset();
        // The source opens at 1:1 and 0x4000, exactly where the first statement begins. That
        // opening gets a record of its own, with the reversed span [1,1] to [1,0].
        table.LineTableBeginSource("main.c", 1, 1, 0x4000);

        // Root code at 0x4000 (0x100 bytes), continued at 0x6000.
        OriginRegions& regions = fe.emission.Regions();
        EmitCache& root = *fe.emission.slots.RootCodeCache;
        OriginDirective& first = regions.DeclareRegion("r1", 1, 0x4000, 0x100, root);
        OriginDirective& second = regions.DeclareRegion("r2", 1, 0x6000, 0x1000, root);
        // Without a follow-on region a statement that does not fit in r1 would have nowhere to be
        // compiled again.
        first.followOn = &second;
        regions.SelectOriginRegion(first);
        fe.emission.SelectCodeCache(0x4000);
    }

    // One statement of 0x40 code bytes, recorded where it begins.
    void Statement() {
        ScanState& scan = fe.frontEnd.scan;
        if ((!scan.ScanCursor || !*scan.ScanCursor) && !fe.frontEnd.NextParserLine()) return;
        const uint16_t line = scan.CurrentLine();
        const uint16_t column = scan.CurrentColumn();
        // The position and address are read before the cursor moves and before a byte is emitted,
        // so the record names the statement's start.
        table.LineTableAddStatement("main.c", line, column, fe.emission.CurrentCodeAddress());
        while (*scan.ScanCursor && *scan.ScanCursor != ';') ++scan.ScanCursor;
        if (*scan.ScanCursor == ';') ++scan.ScanCursor;
        for (int i = 0; i < 0x40; ++i) fe.emission.EmitCodeByte(0);
        // Room is checked only after the bytes and the record are made. When the region has run
        // out, a record is already pending and the table must take it back before the statement
        // runs again.
        fe.emission.slots.CurrentCodeCache->CheckRoom();
    }

    std::string Dump() const {
        std::ostringstream out;
        table.LineTableWrite(out);
        return out.str();
    }

    // Members are built in this order and refer to earlier ones: the retry comes last because it
    // takes the emission, fixups and neighbours.
    fake::FrontEndEmission fe;
    AddressDirectories directories{fe.emission};
    NoFixupNeighbours fixupNeighbours;
    FixupTables fixups{fe.emission, directories, fe.frontEnd.diagnostics, fe.frontEnd.reporter, fixupNeighbours};
    LineTable table{fe.emission.window};
    LineTableNeighbours neighbours{table};
    StatementRetry retry{fe.emission, fixups, fe.frontEnd.reporter, neighbours, fe.Reading()};
};

TEST_F(LineTableRetryTest, ARetriedStatementKeepsOneRecordAtItsNewAddress) {
    for (int i = 0; i < 3; ++i) retry.CompileStatementWithRetry([&] { Statement(); });
    table.LineTableEndSource(4, 1, fe.emission.CurrentCodeAddress());
    table.LineTableSnapshot();
    // Statement a takes 0x4000 to 0x403F. Statement b would start at 0x4040 but is expected at
    // 0x6000, and c follows 0x40 bytes later at 0x6040. No record at 0x4040 may remain.
    EXPECT_EQ(Dump(),
              "a total of 4 breakpoints\r\n"
              "main.c([1,1],[1,0]@[1,1])->**:4000\r\n"
              "main.c([1,1],[2,0]@[1,1])->**:4000\r\n"
              "main.c([2,1],[3,0]@[2,1])->**:6000\r\n"
              "main.c([3,1],[5,0]@[3,1])->**:6040\r\n");
    EXPECT_EQ(fe.frontEnd.diagnostics.list.entryCount, 0);
}

}  // namespace
