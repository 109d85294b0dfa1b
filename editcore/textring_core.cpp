/*
 * Keeps the pane's rows in one flat buffer, each row with a byte more than its columns for the
 * terminator, and finds a row's slot through a moving start index. Writing goes through SetLine,
 * which raises the number of rows in use when needed; AppendLine turns the ring once it is full.
 * Reading goes through LockLine, which also answers for one empty row past the last.
 */
#include "textring_core.h"

#include <algorithm>
#include <cstring>

cTextRingCore::cTextRingCore(TextSurface& surface, TextWindowsState& shared, CharClassMasks classes,
                             vl::MessageBoxes& boxes, int rows, int columns, int minimumRows)
    : cTextDisplayCore(surface, shared, classes, boxes), columns_(columns), capacity_(rows) {
    const long long bytes = static_cast<long long>(columns + 1) * rows;
    // 30000 rows of 200 columns would take 6030000 bytes, so the capacity becomes 4194304 / 201 =
    // 20867 rows.
    if (bytes > kMaxRingBytes) capacity_ = kMaxRingBytes / (columns + 1);
    ring_.assign(bytes > kMaxRingBytes ? kMaxRingBytes : static_cast<std::size_t>(bytes), ' ');
    minimumRows_ = std::min(minimumRows, capacity_);
    // Set before ClearRing, because SetRowsInUse compares with it and here returns at once.
    rowsInUse_ = minimumRows_;
    ClearRing();
}

char* cTextRingCore::Slot(int row) {
    // With a capacity of 100 and a start of 1, row 99 is in slot 0.
    const int slot = (row + ringStart_) % capacity_;
    return ring_.data() + static_cast<std::size_t>(slot) * (columns_ + 1);
}

const char* cTextRingCore::LockLine(int row) {
    if (row >= 0 && row < rowsInUse_) return Slot(row);
    return row == rowsInUse_ ? "" : nullptr;
}

void cTextRingCore::ClearRing() {
    ClearHighlights(false);
    for (int slot = 0; slot < capacity_; ++slot) {
        char* at = ring_.data() + static_cast<std::size_t>(slot) * (columns_ + 1);
        std::memset(at, ' ', columns_);
        at[columns_] = '\0';
    }
    ringStart_ = 0;
    SetRowsInUse(minimumRows_);
}

void cTextRingCore::Clear() {
    ClearRing();
    Surface().InvalidateAll();
}

void cTextRingCore::SetRowsInUse(int count) {
    // A count outside the minimum and the capacity is ignored, not clamped.
    if (count < minimumRows_ || count > capacity_ || count == rowsInUse_) return;
    rowsInUse_ = count;
    UpdateScrollRange();
}

void cTextRingCore::SetLine(int row, const char* text) {
    if (!text || row < 0 || row >= capacity_) return;
    if (row >= rowsInUse_) SetRowsInUse(row + 1);
    char* slot = Slot(row);
    // A bounded copy whose count includes the terminator: columns - 1 characters.
    const std::size_t length = strnlen(text, columns_ - 1);
    std::memcpy(slot, text, length);
    // Zeroes the rest of the slot, so nothing of a longer earlier text remains.
    std::memset(slot + length, 0, columns_ + 1 - length);
    InvalidateRange(PackPosition(row, 0), PackPosition(row, columns_));
}

void cTextRingCore::AppendLine(const char* text) {
    if (rowsInUse_ < capacity_) {
        SetLine(rowsInUse_, text);
    } else {
        // Row 0 is the oldest; it must be written before the start moves on, which makes its slot
        // the last row.
        SetLine(0, text);
        ringStart_ = (ringStart_ + 1) % capacity_;
        ShiftHighlights(-1);
        Surface().InvalidateAll();
    }
    SetCaret(PackPosition(rowsInUse_ - 1, 0));
}

std::string cTextRingCore::SelectedText() {
    const int32_t from = SelectionStart();
    const int32_t to = SelectionEnd();
    std::string copy;
    for (int row = PositionLine(from); row < PositionLine(to); ++row) {
        const char* text = LockLine(row);
        if (!text) continue;
        // The selection may start beyond the row's text, so the index is cut to its length.
        if (row == PositionLine(from)) text += std::min<std::size_t>(PositionIndex(from), std::strlen(text));
        copy += text;
        copy += '\n';
    }
    if (const char* text = LockLine(PositionLine(to))) {
        const int length = static_cast<int>(std::strlen(text));
        const int start = PositionLine(from) == PositionLine(to) ? std::min(PositionIndex(from), length) : 0;
        const int end = std::min(PositionIndex(to), length);
        if (end > start) copy.append(text + start, end - start);
    }
    return copy;
}
