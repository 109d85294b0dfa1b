/*
 * Drives a line table with hand-made statement positions and code addresses, then checks its text
 * dump and its lookups in both directions. A statement stays open until the next one in the same
 * file, or the end of the source, closes its span and turns it into a pending record. A snapshot
 * commits pending records, while a rollback or a cut drops them and opens the earlier statement
 * again. Most tests therefore record, take a snapshot and only then dump or look up.
 */
#include "line_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

class LineTableTest : public ::testing::Test {
protected:
    LineTableTest() {
        window.SetWindowPage(0xE);  // extended-memory window from 0xE000
        // The table records nothing until it has been reset once, so the fixture does this before
        // a test body runs.
        table.LineTableReset();
    }

    Lines Dump() const {
        std::ostringstream out;
        table.LineTableWrite(out);
        Lines lines;
        std::string text = out.str();
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = text.find("\r\n", start);
            EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
            // EXPECT_NE reports the failure but does not leave the loop. Without this break, npos
            // + 2 would wrap round to 1 and the loop would go over the same text again and again.
            if (end == std::string::npos) break;
            lines.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        return lines;
    }

    // Begin("a.c",1,1,0x4000); 5:3@0x4000, 5:9@0x4005, 8:3@0x4010; End(12,1,0x4020).
    void RecordFourStatements() {
        table.LineTableBeginSource("a.c", 1, 1, 0x4000);
        table.LineTableAddStatement("a.c", 5, 3, 0x4000);
        table.LineTableAddStatement("a.c", 5, 9, 0x4005);
        table.LineTableAddStatement("a.c", 8, 3, 0x4010);
        table.LineTableEndSource(12, 1, 0x4020);
    }

    // Begin 5:3@0x4000; 5:3@0x4004, 7:1@0x4008; End 9:1@0x4010.
    void RecordSameStartStatements() {
        // The first statement repeats the position at which the source was opened, which yields
        // two spans that both start at 5:3.
        table.LineTableBeginSource("a.c", 5, 3, 0x4000);
        table.LineTableAddStatement("a.c", 5, 3, 0x4004);
        table.LineTableAddStatement("a.c", 7, 1, 0x4008);
        table.LineTableEndSource(9, 1, 0x4010);
    }

    Addr24Window window;
    LineTable table{window};
};

TEST_F(LineTableTest, SpansOfStatementsOnOneAndOnLaterLines) {
    RecordFourStatements();
    table.LineTableSnapshot();
    // A span ends just before the next statement: 5:9 ends the one before it at [5,8], and 8:3, on
    // a later line, ends its predecessor at [8,0]. The first statement on a new line has its span
    // start at column 1, so 5:3 covers [5,1]. The end of the source counts one line further, so
    // End(12,1) gives [13,0].
    EXPECT_EQ(Dump(), (Lines{"a total of 4 breakpoints", "a.c([1,1],[5,0]@[1,1])->**:4000",
                             "a.c([5,1],[5,8]@[5,3])->**:4000", "a.c([5,9],[8,0]@[5,9])->**:4005",
                             "a.c([8,1],[13,0]@[8,3])->**:4010"}));
}

TEST_F(LineTableTest, SpansWithEqualStartsKeepCommitOrderAndAReversedSpanIsKept) {
    RecordSameStartStatements();
    table.LineTableSnapshot();
    // The opening position 5:3 is closed by a statement at 5:3, so its span ends at column 2,
    // before it starts. The source's opening keeps its own column as span start and is not moved
    // to column 1.
    EXPECT_EQ(Dump(), (Lines{"a total of 3 breakpoints", "a.c([5,3],[5,2]@[5,3])->**:4000",
                             "a.c([5,3],[7,0]@[5,3])->**:4004", "a.c([7,1],[10,0]@[7,1])->**:4008"}));
}

TEST_F(LineTableTest, WindowAddressesShowTheirPageAndEachClassKeepsItsOwnStartAddress) {
    table.LineTableBeginSource("x.c", 1, 1, 0x4000);
    table.LineTableAddStatement("x.c", 2, 1, MakeAddr24(0x0E, 0xE123));  // an xmem function begins
    table.LineTableAddStatement("x.c", 3, 1, MakeAddr24(0x0E, 0xE130));
    table.LineTableAddStatement("x.c", 9, 1, 0x4100);                   // back in root code
    table.LineTableSnapshot();
    // A record carries the address of the statement it describes, not of the one that closes it:
    // 2:1 shows e:e123 although 3:1 at e:e130 made the record. Addresses below the window print **
    // in place of a page. Statement 9:1 is still open, so it has no line here.
    EXPECT_EQ(Dump(), (Lines{"a total of 3 breakpoints", "x.c([1,1],[2,0]@[1,1])->**:4000",
                             "x.c([2,1],[3,0]@[2,1])-> e:e123", "x.c([3,1],[9,0]@[3,1])-> e:e130"}));
}

TEST_F(LineTableTest, FilesAreListedInByteOrder) {
    table.LineTableBeginSource("b.c", 1, 1, 0x4000);
    table.LineTableEndSource(2, 1, 0x4000);  // no statement since the start: no record
    table.LineTableBeginSource("b.c", 1, 1, 0x4000);
    table.LineTableAddStatement("b.c", 2, 1, 0x4000);
    // Opening another source drops the statement still open at 2:1 of b.c without a record, which
    // leaves one record for each file.
    table.LineTableBeginSource("B.c", 1, 1, 0x4002);
    table.LineTableAddStatement("B.c", 2, 1, 0x4002);
    table.LineTableSnapshot();
    // B.c was recorded last but comes first, as 'B' is 0x42 and 'b' is 0x62.
    EXPECT_EQ(Dump(), (Lines{"a total of 2 breakpoints", "B.c([1,1],[2,0]@[1,1])->**:4002",
                             "b.c([1,1],[2,0]@[1,1])->**:4000"}));
}

TEST_F(LineTableTest, AStatementInAnotherFileClosesNoSpanAndMakesThatFileCurrent) {
    table.LineTableBeginSource("a.c", 1, 1, 0x4000);
    table.LineTableAddStatement("a.c", 2, 1, 0x4000);
    // The return value is the record just completed, that is, the previous statement's. A change
    // of file completes none, so the result is null and a.c 2:1 gets no record.
    EXPECT_EQ(table.LineTableAddStatement("lib.c", 40, 1, 0x4010), nullptr);
    const MBrkptInfo* next = table.LineTableAddStatement("lib.c", 41, 1, 0x4014);
    ASSERT_NE(next, nullptr);
    EXPECT_STREQ(next->source.fileName.Text(), "lib.c");
    EXPECT_EQ(next->source.statementLine, 40);
    EXPECT_EQ(next->object.codeAddress, 0x4010u);
}

TEST_F(LineTableTest, ARetriedStatementKeepsOneRecord) {
    table.LineTableBeginSource("a.c", 1, 1, 0x4000);
    table.LineTableSnapshot();
    table.LineTableAddStatement("a.c", 2, 1, 0x4000);
    table.LineTableSnapshot();
    table.LineTableAddStatement("a.c", 3, 1, 0x4004);  // overflowed its region
    // The rollback removes the pending record of 2:1 and also makes 2:1 the open statement again.
    // If it restored only the records, the next call would close 3:1 at 0x4004 and list that
    // statement twice.
    table.LineTableRollback();
    table.LineTableAddStatement("a.c", 3, 1, 0x5000);  // compiled again in the next one
    table.LineTableEndSource(3, 9, 0x5008);
    table.LineTableSnapshot();
    EXPECT_EQ(Dump(), (Lines{"a total of 3 breakpoints", "a.c([1,1],[2,0]@[1,1])->**:4000",
                             "a.c([2,1],[3,0]@[2,1])->**:4000", "a.c([3,1],[4,8]@[3,1])->**:5000"}));
}

// Records committed one statement at a time in an order that jumps back and
// forth in the source and in memory, with many equal starts and addresses,
// and lookups between the commits: the dump lists them by file and span
// start, equal starts in commit order, and an address finds the record
// committed first at it.
TEST_F(LineTableTest, RecordsCommittedOutOfOrderTakeTheirPlaceInBothIndexes) {
    // A fixed seed makes the sequence the same on each run. The arithmetic is unsigned, so
    // overflow wraps by definition, and next(bound) yields 0 to bound - 1.
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % bound;
    };
    // These pointers are read after the loop, so the table must not move a record when later ones
    // are added.
    std::vector<const MBrkptInfo*> made;  // commit order
    table.LineTableBeginSource("a.c", 1, 1, 0x4000);
    for (int i = 0; i < 400; ++i) {
        const char* file = next(6) == 0 ? "lib.c" : "a.c";
        const auto line = static_cast<uint16_t>(1 + next(30));
        const auto column = static_cast<uint16_t>(1 + next(3));
        // Only 60 addresses are possible, 0x4000 to 0x4076 in steps of two, so more than 200
        // records are certain to share some.
        const ADDR24 address = 0x4000 + 2 * next(60);
        if (const MBrkptInfo* record = table.LineTableAddStatement(file, line, column, address))
            made.push_back(record);
        if (next(4) != 0) table.LineTableSnapshot();  // now and then two records in one commit
        // The results are ignored. The point is that commits made after an index has been read
        // must still end up in the right place.
        if (next(40) == 0) table.LookupCodeAddress("a.c", 1, 1);  // lookups between the commits
        if (next(80) == 0) Dump();
    }
    table.LineTableSnapshot();
    ASSERT_GT(made.size(), 200u);

    std::vector<const MBrkptInfo*> sourceOrder = made;
    // The sort has to be stable, because records with equal file and span start are expected in
    // commit order.
    std::stable_sort(sourceOrder.begin(), sourceOrder.end(), [](const MBrkptInfo* a, const MBrkptInfo* b) {
        const MBrkptSrcKey& x = a->source;
        const MBrkptSrcKey& y = b->source;
        if (const int files = std::strcmp(x.fileName.Text(), y.fileName.Text()); files != 0) return files < 0;
        return std::pair(x.spanStartLine, x.spanStartColumn) < std::pair(y.spanStartLine, y.spanStartColumn);
    });
    Lines expected{"a total of " + std::to_string(made.size()) + " breakpoints"};
    for (const MBrkptInfo* record : sourceOrder) {
        const MBrkptSrcKey& k = record->source;
        char line[128];
        // The addresses drawn lie below the window at 0xE000, so ** can stand in the format as a
        // constant.
        std::snprintf(line, sizeof line, "%s([%u,%u],[%u,%u]@[%u,%u])->**:%04x", k.fileName.Text(), k.spanStartLine,
                      k.spanStartColumn, k.spanEndLine, k.spanEndColumn, k.statementLine, k.statementColumn,
                      static_cast<unsigned>(record->object.codeAddress));
        expected.push_back(line);
    }
    EXPECT_EQ(Dump(), expected);

    for (const MBrkptInfo* record : made) {
        const ADDR24 address = record->object.codeAddress;
        // The vector is in commit order, so the first match from the front is the record the table
        // has to return for a shared address.
        const MBrkptInfo* first = *std::find_if(made.begin(), made.end(), [address](const MBrkptInfo* r) {
            return r->object.codeAddress == address;
        });
        uint16_t line = 0;
        uint8_t column = 0;
        MVString file;
        ASSERT_EQ(table.LookupSourcePosition(address, line, column, file), 1);
        EXPECT_EQ(line, first->source.statementLine) << std::hex << address;
        EXPECT_EQ(column, first->source.statementColumn) << std::hex << address;
        EXPECT_TRUE(file == first->source.fileName) << std::hex << address;
    }
}

TEST_F(LineTableTest, ResetEmptiesTheTableAndNothingIsRecordedBeforeTheFirstReset) {
    Addr24Window otherWindow;
    // This table is deliberately not reset, so the calls below must leave it empty even though
    // they form a complete source.
    LineTable fresh{otherWindow};
    fresh.LineTableBeginSource("a.c", 1, 1, 0x4000);
    EXPECT_EQ(fresh.LineTableAddStatement("a.c", 2, 1, 0x4004), nullptr);
    fresh.LineTableEndSource(3, 1, 0x4008);
    fresh.LineTableSnapshot();
    EXPECT_EQ(fresh.LineTableRecordCount(), 0u);

    RecordFourStatements();
    table.LineTableSnapshot();
    // This statement is left uncommitted, so the reset is tried on a table that holds more than
    // committed records.
    table.LineTableAddStatement("a.c", 20, 1, 0x4030);
    table.LineTableReset();
    EXPECT_EQ(table.LineTableRecordCount(), 0u);
    EXPECT_EQ(Dump(), (Lines{"a total of 0 breakpoints"}));
}

// Code compiled on trial and dropped: a statement begun inside it is taken
// back, and the statement open before the trial stays open at its address.
TEST_F(LineTableTest, ACutTakesBackTheRecordsOfADroppedTrial) {
    table.LineTableBeginSource("a.c", 1, 1, 0x4000);
    table.LineTableAddStatement("a.c", 2, 1, 0x4000);
    table.LineTableSnapshot();
    table.LineTableAddStatement("a.c", 3, 1, 0x4004);
    // The count includes pending records: one is committed and one is pending here, so the mark is
    // 2.
    const std::size_t mark = table.LineTableRecordCount();
    table.LineTableCutRecords(mark);  // nothing made since: nothing changes
    table.LineTableAddStatement("a.c", 3, 5, 0x4008);
    table.LineTableAddStatement("a.c", 3, 7, 0x400A);
    EXPECT_EQ(table.LineTableRecordCount(), mark + 2);
    // Dropping the two trial records also brings back 3:1 at 0x4004 as the open statement. The
    // next call at 4:1 then closes it as [3,1] to [4,0], with no trace of 3:5 or 3:7.
    table.LineTableCutRecords(mark);
    EXPECT_EQ(table.LineTableRecordCount(), mark);
    table.LineTableAddStatement("a.c", 4, 1, 0x4008);
    table.LineTableEndSource(4, 9, 0x4010);
    table.LineTableSnapshot();
    EXPECT_EQ(Dump(), (Lines{"a total of 4 breakpoints", "a.c([1,1],[2,0]@[1,1])->**:4000",
                             "a.c([2,1],[3,0]@[2,1])->**:4000", "a.c([3,1],[4,0]@[3,1])->**:4004",
                             "a.c([4,1],[5,8]@[4,1])->**:4008"}));
}

TEST_F(LineTableTest, ACutNeverTakesBackCommittedRecords) {
    table.LineTableBeginSource("a.c", 1, 1, 0x4000);
    table.LineTableAddStatement("a.c", 2, 1, 0x4000);
    const std::size_t mark = table.LineTableRecordCount();
    table.LineTableAddStatement("a.c", 3, 1, 0x4004);
    table.LineTableSnapshot();
    table.LineTableAddStatement("a.c", 4, 1, 0x4008);
    // The mark is 1, but two records have been committed since the source began. The cut stops at
    // the committed ones and removes only the record of 3:1 that the statement at 4:1 had made.
    table.LineTableCutRecords(mark);
    EXPECT_EQ(table.LineTableRecordCount(), 2u) << "both committed records stay, the pending one goes";
    table.LineTableAddStatement("a.c", 5, 1, 0x400C);  // statement 3 is open again
    table.LineTableSnapshot();
    EXPECT_EQ(Dump().back(), "a.c([3,1],[5,0]@[3,1])->**:4004");
}

// ---- lookups ----

TEST_F(LineTableTest, CodeAddressOfAPositionInsideASpan) {
    RecordFourStatements();
    EXPECT_EQ(table.LookupCodeAddress("a.c", 6, 1), InvalidAddress) << "pending records are never seen";
    table.LineTableSnapshot();
    struct Case {
        const char* file;
        uint16_t line, column;
        ADDR24 address;
    };
    for (const Case& c : {Case{"a.c", 6, 1, 0x4005}, Case{"a.c", 5, 2, 0x4000}, Case{"a.c", 1, 1, 0x4000},
                          Case{"a.c", 12, 80, 0x4010}, Case{"a.c", 13, 1, 0}, Case{"b.c", 5, 2, 0}})
        EXPECT_EQ(table.LookupCodeAddress(c.file, c.line, c.column), c.address) << c.file << " " << c.line;
}

TEST_F(LineTableTest, AReversedSpanHoldsNoPosition) {
    RecordSameStartStatements();
    table.LineTableSnapshot();
    // Two spans start at 5:3. The reversed one, ending at 5:2, contains nothing, so the answer
    // comes from the second, [5,3] to [7,0], at 0x4004.
    EXPECT_EQ(table.LookupCodeAddress("a.c", 5, 3), 0x4004u);
    EXPECT_EQ(table.LookupCodeAddress("a.c", 5, 2), InvalidAddress);
}

TEST_F(LineTableTest, SourcePositionOfAnAddress) {
    RecordFourStatements();
    uint16_t line = 99;
    uint8_t column = 99;
    MVString file("untouched");
    // The outputs start with values no record holds, so the check on line below shows that a
    // failed lookup leaves it alone.
    EXPECT_EQ(table.LookupSourcePosition(0x4010, line, column, file), 0) << "pending records are never seen";
    EXPECT_EQ(line, 99);
    table.LineTableSnapshot();

    ASSERT_EQ(table.LookupSourcePosition(0x4010, line, column, file), 1);
    EXPECT_EQ(line, 8);
    EXPECT_EQ(column, 3);
    EXPECT_STREQ(file.Text(), "a.c");
    ASSERT_EQ(table.LookupSourcePosition(0x4000, line, column, file), 1);
    EXPECT_EQ(line, 1) << "of two statements at one address, the one committed first";
    EXPECT_EQ(column, 1);
    // Only the exact start of a statement matches. 0x4001 lies within the code of the statements
    // at 0x4000 and still finds nothing.
    EXPECT_EQ(table.LookupSourcePosition(0x4001, line, column, file), 0);
}

TEST_F(LineTableTest, AddressesAreComparedByPhysicalAddress) {
    table.LineTableBeginSource("x.c", 1, 1, MakeAddr24(0x10, 0xE000));
    table.LineTableAddStatement("x.c", 2, 1, MakeAddr24(0x10, 0xE010));
    table.LineTableEndSource(3, 1, MakeAddr24(0x10, 0xE020));
    table.LineTableSnapshot();
    uint16_t line = 0;
    uint8_t column = 0;
    MVString file;
    // Page 0x10 at 0xE010 and page 0x11 at 0xD010 name the same byte.
    EXPECT_EQ(table.LookupSourcePosition(MakeAddr24(0x11, 0xD010), line, column, file), 0)
        << "0xD010 lies below the window: physical 0xD010";
    // A page counts 0x1000 bytes: 0x0F * 0x1000 + 0xF010 and 0x10 * 0x1000 + 0xE010 are both
    // 0x1E010. The lookup therefore finds statement 2:1 under a different page.
    ASSERT_EQ(table.LookupSourcePosition(MakeAddr24(0x0F, 0xF010), line, column, file), 1);
    EXPECT_EQ(line, 2);
}

}  // namespace

// A table whose text is several times the block the writer hands out at once:
// every record arrives once, in order, none cut between blocks.
TEST_F(LineTableTest, ALargeTableIsWrittenWholeAndInOrder) {
    constexpr int kStatements = 6000;
    table.LineTableBeginSource("a_long_source_file_name.c", 1, 1, 0x4000);
    for (int i = 0; i < kStatements; ++i)
        table.LineTableAddStatement("a_long_source_file_name.c", static_cast<uint16_t>(2 + i), 1,
                                    static_cast<ADDR24>(0x4000 + 2 * i));
    table.LineTableEndSource(static_cast<uint16_t>(kStatements + 1), 1, 0x4000 + 2 * kStatements);
    table.LineTableSnapshot();
    const Lines lines = Dump();
    // The dump holds the heading, the record of the source's opening and one record per statement.
    // Statement i is therefore found at index i + 2.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kStatements + 2));
    EXPECT_EQ(lines.front(), "a total of " + std::to_string(kStatements + 1) + " breakpoints");
    for (int i = 0; i < kStatements; ++i) {
        char expected[96];
        std::snprintf(expected, sizeof expected, "a_long_source_file_name.c([%d,1],[%d,0]@[%d,1])->**:%04x",
                      2 + i, 3 + i, 2 + i, 0x4000 + 2 * i);
        ASSERT_EQ(lines[static_cast<std::size_t>(i) + 2], expected) << "record " << i;
    }
}
