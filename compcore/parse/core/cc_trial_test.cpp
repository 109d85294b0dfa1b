// The code trial over the real emission: dropped code leaves no fixup site,
// no spill mark and no record behind.
#include "cc_trial.h"

#include <gtest/gtest.h>

#include "cc_retry.h"
#include "expr_fixture.h"

namespace {

// Keeps bare counts instead of real tables. The nonzero starts, 3 and 7, tell a cut back to the
// mark from a cut to empty.
class CountingRecords : public TrialRecords {
public:
    std::size_t LineTableCount() override { return lineEntries; }
    void CutLineTable(std::size_t count) override { lineEntries = count; }
    std::size_t ListingLineCount() override { return listingLines; }
    void CutListingLines(std::size_t count) override { listingLines = count; }
    std::size_t lineEntries = 3;
    std::size_t listingLines = 7;
};

struct TrialRig : ExprRig {
    explicit TrialRig(int cpu = kCpuZ180) : ExprRig(cpu) {}
    // The links are references into this rig, so the rig must outlive each trial built from them.
    TrialLinks Links() {
        return {.emission = w.emission,
                .fixups = w.fixups,
                .codegen = w.state,
                .records = records,
                .parse = parseState};
    }
    object Extern(const char* name) { return MakeObject::FromSymbol(*Global(name, kTypeInt, 0, 0)); }

    CountingRecords records;
};

// A leftover site would show only when the symbol gets its address, so the test writes new code
// over the dropped bytes, defines "e" as 0x1234 and expects the code unchanged.
TEST(CodeTrial, ADroppedReferenceLeavesNoSiteAndTheDefinitionChangesNoByte) {
    for (int cpu : {kCpuZ180, kCpuTarvex}) {
        TrialRig r(cpu);
        r.w.mover.LoadHlConstant(1);
        const std::string before = r.w.CodeHex();
        {
            CodeTrial trial(r.Links());
            EXPECT_EQ(r.w.fixups.FixupsEnabled, 0);
            object e = r.Extern("e");
            r.w.mover.LoadPrimary(e);
            EXPECT_NE(r.w.CodeHex(), before);
            trial.Drop();
        }
        EXPECT_EQ(r.w.fixups.FixupsEnabled, 1);
        EXPECT_EQ(r.w.CodeHex(), before);
        r.w.mover.LoadHlConstant(2);  // code over the dropped bytes
        const std::string after = r.w.CodeHex();
        EXPECT_EQ(r.w.fixups.FindLocal("e"), nullptr);
        EXPECT_EQ(r.w.fixups.FindGlobal("e"), nullptr);
        r.w.fixups.DefineSymbol("e", 0x1234, kRefLocal | kRefGlobal);
        EXPECT_EQ(r.w.CodeHex(), after);
        EXPECT_TRUE(r.w.Messages().empty());
    }
}

// Loading "e" needs the primary register, which still holds the pending value, so that value is
// pushed: the operand moves to the stack and the offset goes from 0 to -2. The drop must undo both
// along with the code.
TEST(CodeTrial, ASpilledPendingOperandIsPendingAgainAfterTheDrop) {
    TrialRig r;
    object left = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocPrimary, false);
    r.w.mover.LoadHlConstant(5);
    r.w.mover.SetPendingPrimary(left, false);
    const std::string before = r.w.CodeHex();
    {
        CodeTrial trial(r.Links());
        object e = r.Extern("e");
        r.w.mover.LoadPrimary(e);  // saves the pending value first
        EXPECT_EQ(left.location, kLocStack);
        EXPECT_EQ(r.w.state.RunningStackOffset, -2);
        trial.Drop();
    }
    EXPECT_EQ(r.w.CodeHex(), before);
    EXPECT_EQ(left.location, kLocPrimary);
    EXPECT_EQ(r.w.state.pending.operand, &left);
    EXPECT_EQ(r.w.state.RunningStackOffset, 0);
    // Taking the operand succeeds only if the generator again regards this very object as pending.
    EXPECT_EQ(r.w.mover.TakePendingPrimary(left), &left);
}

TEST(CodeTrial, RecordsAreCutBackToTheMarkAndTheSwitchComesBackOnAnException) {
    TrialRig r;
    // Set explicitly, so that the 1 expected at the end can only come from the trial's destructor.
    r.w.fixups.FixupsEnabled = 1;
    try {
        CodeTrial trial(r.Links());
        // Stands for two entries added to each record during the trial: 3 becomes 5 and 7 becomes
        // 9.
        r.records.lineEntries = 5;
        r.records.listingLines = 9;
        trial.Drop();
        EXPECT_EQ(r.records.lineEntries, 3u);
        EXPECT_EQ(r.records.listingLines, 7u);
        // Thrown while the trial is still in scope, so unwinding runs its destructor before the
        // handler is entered.
        throw CommitCode{};
    } catch (const CommitCode&) {
    }
    EXPECT_EQ(r.w.fixups.FixupsEnabled, 1);
}

// Here the rig itself serves as the records, so real statement marks add the entries that the drop
// removes.
TEST(CodeTrial, AStatementMarkedInADroppedTrialLeavesNoEntryAndNoMarkState) {
    ExprRig r;
    r.parseState.FunctionAttributes.first = kCodeStep;
    r.util.MarkStatement(1, 1);
    ASSERT_EQ(r.entries.size(), 1u);
    {
        CodeTrial trial({.emission = r.w.emission, .fixups = r.w.fixups, .codegen = r.w.state, .records = r,
                         .parse = r.parseState});
        r.util.MarkStatement(2, 1);
        EXPECT_EQ(r.entries.size(), 2u);
        trial.Drop();
    }
    EXPECT_EQ(r.entries.size(), 1u);
    EXPECT_EQ(r.parseState.LastMarkLine, 1);
    // One byte since the first mark: the next mark needs no "nop" before it.
    r.w.emission.EmitCodeByte(0x78);
    const ADDR24 before = r.w.Here();
    r.util.MarkStatement(3, 1);
    // A single 0xEF and no padding shows that the mark was judged against the restored restart
    // address, not the one left by the dropped statement.
    EXPECT_EQ(r.w.Bytes(before, r.w.Here()), std::vector<uint8_t>{0xEF});
    ASSERT_EQ(r.entries.size(), 2u);
}

// Without a call to Drop, leaving the scope keeps the bytes: opcode 0x21 loads HL, followed by
// 0x1234 with its low byte first.
TEST(CodeTrial, KeptCodeStays) {
    TrialRig r;
    {
        CodeTrial trial(r.Links());
        r.w.mover.LoadHlConstant(0x1234);
    }
    EXPECT_EQ(r.w.CodeHex(), "21 34 12");
}

}  // namespace
