/*
 * Drag state and address parsing for the assembly window, kept apart from drawing. Press fixes the
 * anchor row, Move totals the rows from there to the one above the mouse, and both return text
 * changes for the caller to apply. The text hidden by the sum is kept so that the next change can
 * restore it.
 */
#include "assembly_view.h"

#include <cstdio>

std::string CycleSumDrag::SumText(const std::vector<int>& cycles, int first, int last) {
    int sum = 0;
    bool unknown = false;
    for (int row = first; row <= last; ++row) {
        // Rows outside the list count as 0 and so mark the sum too.
        const int count = row >= 0 && row < static_cast<int>(cycles.size()) ? cycles[static_cast<size_t>(row)] : 0;
        if (count == 0) unknown = true;
        sum += count;
    }
    char text[24];
    std::snprintf(text, sizeof text, unknown ? "  *%d" : "%d", sum);
    return text;
}

std::vector<CycleSumDrag::RowChange> CycleSumDrag::Press(int row, const RowText& rowText) {
    std::vector<RowChange> changes;
    selecting_ = true;
    if (sumShown_) changes.push_back({sumRow_, savedText_});
    sumShown_ = false;
    anchorRow_ = sumRow_ = lastRow_ = row;
    savedText_ = rowText(row);
    return changes;
}

std::vector<CycleSumDrag::RowChange> CycleSumDrag::Move(int row, const std::vector<int>& cycles,
                                                        const RowText& rowText) {
    // A sum needs at least two rows: with anchor 3, row 5 totals rows 3 and 4, while row 4 changes
    // nothing.
    if (!selecting_ || row == lastRow_ || anchorRow_ >= row - 1) return {};
    const int last = row - 1;
    const std::string sum = SumText(cycles, anchorRow_, last);
    // The sum row is never row m - 1 here (it is the last mouse row's
    // predecessor, or the anchor row), so row m - 1 still shows its own text.
    std::vector<RowChange> changes{{sumRow_, savedText_}};
    const std::string original = rowText(last);
    std::string copy = original;
    // For "19" the cut is 44 - 2 = 42; the resize trims a longer row or pads a shorter one.
    const size_t cut = static_cast<size_t>(kSumColumn) - sum.size();
    copy.resize(cut, ' ');
    copy += sum;
    changes.push_back({last, copy});
    savedText_ = original;
    sumRow_ = last;
    lastRow_ = row;
    sumShown_ = true;
    return changes;
}

std::optional<ADDR24> ParseDasmAddress(const std::string& text) {
    unsigned page = 0, logical = 0;
    if (std::sscanf(text.c_str(), "%2x:*%4x", &page, &logical) == 2 ||
        std::sscanf(text.c_str(), "%2x:%4x", &page, &logical) == 2)
        return MakeAddr24(static_cast<uint8_t>(page), static_cast<uint16_t>(logical));
    if (std::sscanf(text.c_str(), "%4x", &logical) == 1)
        return MakeAddr24(0, static_cast<uint16_t>(logical >= 0xDEF0 ? 0xDEF0 : logical));
    return std::nullopt;
}
