// What the assembly window computes without drawing: the clock-cycle sum
// shown while the mouse drags down its rows, and the address typed into the
// disassemble-at dialog.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cc_addr24.h"
#include "message_ids.h"

// The cycle sum of a drag over the assembly rows. The rows come from the
// window (`rowText`), the clock counts from the cycle list the disassembly
// fills (0: a row without a plain count). Each step answers the rows whose
// text changes, which the window writes and repaints.
class CycleSumDrag {
public:
    // The sum text's last character stands just before this column.
    static constexpr int kSumColumn = 44;

    struct RowChange {
        int row;
        std::string text;
    };
    using RowText = std::function<std::string(int row)>;

    // The button went down with the caret on `row`: a shown sum goes.
    std::vector<RowChange> Press(int row, const RowText& rowText);
    // The mouse is on `row` with the button held.
    std::vector<RowChange> Move(int row, const std::vector<int>& cycles, const RowText& rowText);
    void Release() { selecting_ = false; }

    bool Selecting() const { return selecting_; }

    // "%d", or "  *%d" when a row of the range has no plain count.
    static std::string SumText(const std::vector<int>& cycles, int first, int last);

private:
    bool selecting_ = false;
    bool sumShown_ = false;
    int anchorRow_ = 0;
    int sumRow_ = 0;
    int lastRow_ = 0;
    std::string savedText_;
};

// The address of the dialog's text: "pp:*llll" or "pp:llll" (page and
// logical address) or "llll" (page 0, at most 0xDEF0). Nothing when the
// text is none of these.
std::optional<ADDR24> ParseDasmAddress(const std::string& text);
