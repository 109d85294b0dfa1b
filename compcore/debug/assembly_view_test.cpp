#include "assembly_view.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Rows of a window the drag writes into.
struct Rows {
    std::map<int, std::string> text;
    std::string operator()(int row) const { return text.at(row); }
    void Apply(const std::vector<CycleSumDrag::RowChange>& changes) {
        for (const auto& change : changes) text[change.row] = change.text;
    }
};

Rows EightRows() {
    Rows rows;
    for (int row = 0; row < 8; ++row) rows.text[row] = "   400" + std::to_string(row) + " 00         nop";
    return rows;
}

TEST(CycleSumDrag, TheSumFollowsTheMouseDownward) {
    Rows rows = EightRows();
    const Rows original = rows;
    const std::vector<int> cycles = {3, 3, 3, 4, 6, 9, 2, 2};
    CycleSumDrag drag;
    auto text = [&](int row) { return rows(row); };
    rows.Apply(drag.Press(3, text));
    rows.Apply(drag.Move(6, cycles, text));
    // Rows 3 to 5 (4 + 6 + 9) at the end of row 5, its last character in column 43.
    ASSERT_EQ(rows.text[5].size(), 44u);
    EXPECT_EQ(rows.text[5].substr(42), "19");
    EXPECT_EQ(rows.text[5].substr(0, 20), original.text.at(5).substr(0, 20));
    // Dragging back one row moves the total (4 + 6) onto the new last row and
    // gives the row it left its own text back.
    rows.Apply(drag.Move(5, cycles, text));
    EXPECT_EQ(rows.text[5], original.text.at(5));
    EXPECT_EQ(rows.text[4].substr(42), "10");
    // Up to row 4 or the anchor: the last sum stays.
    EXPECT_TRUE(drag.Move(4, cycles, text).empty());
    EXPECT_TRUE(drag.Move(3, cycles, text).empty());
    drag.Release();
    EXPECT_TRUE(drag.Move(7, cycles, text).empty());  // no longer selecting
    // The next press takes the sum away.
    rows.Apply(drag.Press(1, text));
    EXPECT_EQ(rows.text, original.text);
    EXPECT_TRUE(drag.Press(2, text).empty()) << "no sum is left to take away";
}

TEST(CycleSumDrag, RowsWithoutAPlainCountMarkTheSum) {
    EXPECT_EQ(CycleSumDrag::SumText({2, 0, 5}, 0, 2), "  *7");
    EXPECT_EQ(CycleSumDrag::SumText({2, 4, 5}, 0, 1), "6");
}

TEST(ParseDasmAddress, PageQualifiedAndRootForms) {
    EXPECT_EQ(ParseDasmAddress("0e:e123"), MakeAddr24(0x0E, 0xE123));
    EXPECT_EQ(ParseDasmAddress("0e:*e123"), MakeAddr24(0x0E, 0xE123));
    EXPECT_EQ(ParseDasmAddress("1234"), MakeAddr24(0, 0x1234));
    EXPECT_EQ(ParseDasmAddress("E000"), MakeAddr24(0, 0xDEF0));
    EXPECT_EQ(ParseDasmAddress("xyz"), std::nullopt);
    EXPECT_EQ(ParseDasmAddress(""), std::nullopt);
}

}  // namespace
