// cTextRingCore: the text of an output pane, a ring of fixed-width rows
// allocated once. Rows are written in place or appended; appending to a full
// ring overwrites the oldest row, so a long output costs no more memory than
// the ring. Rotation only moves the start index: row r is stored in slot
// (start + r) % capacity.
#pragma once
#include <string>
#include <vector>

#include "textdisplay_core.h"

class cTextRingCore : public cTextDisplayCore {
public:
    static constexpr int kMaxRingBytes = 0x400000;

    // rows and columns are positive 16-bit counts; a ring larger than
    // kMaxRingBytes holds fewer rows instead.
    cTextRingCore(TextSurface& surface, TextWindowsState& shared, CharClassMasks classes, vl::MessageBoxes& boxes,
                  int rows, int columns, int minimumRows);

    const char* LockLine(int row) override;
    void UnlockLine(int) override {}
    int LineCount() override { return rowsInUse_ + 1; }

    virtual void Clear();
    virtual void AppendLine(const char* text);
    // Writes a row (at most columns - 1 characters); a null text, a negative
    // row or one at or beyond the capacity is ignored.
    void SetLine(int row, const char* text);
    void SetRowsInUse(int count);
    // The selection's text, lines joined with LF.
    std::string SelectedText();

    int Capacity() const { return capacity_; }

private:
    friend class TextRingCoreProbe;

    void ClearRing();
    char* Slot(int row);

    std::vector<char> ring_;
    int columns_;
    int capacity_;
    int ringStart_ = 0;
    int minimumRows_;
    int rowsInUse_;
};
