// cBufLine: the line table and undo history under every editable view.
//
// The buffer holds 1 to 10000 lines; each is a record of the paged store
// (cTextBuf). A changed line is stored again and its table entry pointed at
// the new record, so undo and redo only swap entries back and forth. The undo
// history is a chain of cells from the shared uAlloc; when other buffers take
// its oldest blocks over, the history silently gets shorter.
//
// Changes for undo: the view brackets every change of lines first..last with
// BeginChange(first, last) and EndChange(newLast), and sets a marker with
// the caret position (SetMarker) before each command or run of typing; the
// records between two markers undo as one step. While replaying (loading,
// copying, undoing, redoing) line operations record nothing, do not touch the
// modified flag and do not move the last edited line.
//
// No record may be locked (LockLine) while SetLine runs.
#pragma once
#include <cstdint>
#include <vector>

#include "textbuf.h"
#include "textpos.h"
#include "undoalloc.h"

struct LineEntry {
    uint32_t offset = 0;    // the record in the page file
    uint16_t capacity = 0;  // bytes the record owns: length + 1, or 513
    bool operator==(const LineEntry&) const = default;
};

// Where a buffer tells that its modified flag changed. The shell posts it to
// the main window (a queued call); tests record it.
class BufferNotices {
public:
    virtual ~BufferNotices() = default;
    virtual void PostModified(bool modified) = 0;
};

class NoBufferNotices final : public BufferNotices {
public:
    void PostModified(bool) override {}
};

// Record ids of the undo history.
enum UndoRecordId : int {
    kUndoDelBlock = 1,       // lines as they were before a change
    kUndoInsBlock = 2,       // lines a change produced
    kUndoDelBlockWide = 3,   // as kUndoDelBlock, for offsets past 24 bits
    kUndoInsBlockWide = 4,   // as kUndoInsBlock, for offsets past 24 bits
    kUndoMarker = 16,        // 16 + (index >> 8): where the caret goes
    kUndoCleanMark = 32,     // the buffer was not modified before this
    kUndoDelLine = 48,       // 48 + (line >> 8): one line removed
    kUndoXorLine = 80,       // 80 + (line >> 8): one line's offset changed
};

class cBufLine : public cTextBuf {
public:
    static constexpr int kMaxLines = 10000;
    static constexpr int kCachePages = 8;

    // alloc, notices and boxes must outlive the buffer. Throws xSystem 2082
    // when the line table cannot be allocated.
    cBufLine(uAlloc& alloc, BufferNotices& notices, vl::MessageBoxes& boxes, int tableCapacity = 256);
    ~cBufLine() override;

    int LinesUsed() const { return static_cast<int>(table_.size()); }
    // The line's text in the cache, or null (no such line, or a lock is held).
    char* LockLine(int line);
    // Releases the line; with changed, its pages are written back later and
    // (outside replaying) the buffer becomes modified.
    void UnlockLine(int line, bool changed);
    // Stores the text as the line's new record; answers the characters stored
    // (512 for a full record), 0 for a line that does not exist.
    int SetLine(int line, const char* text, bool keepFull);
    // Opens n entries at `at` (to be set by the caller). False, with nothing
    // changed, beyond 10000 lines, at > LinesUsed or when the table cannot grow.
    bool OpenLines(int at, int n);
    void RemoveLines(int first, int n);
    uint16_t LineCapacity(int line) const;
    bool IsLastEditedLine(int line) const { return line == lastEditedLine_; }
    LineEntry Entry(int line) const;

    bool IsModified() const { return modified_; }
    void SetModified();
    void ClearModified();  // outside replaying also forgets the undo history
    void ClearUndo();

    void BeginChange(int first, int last);
    void EndChange(int last);
    void SetMarker(int32_t position);
    // Undo one step: the marker's packed position, or -1 when nothing was undone.
    int32_t Undo();
    // Redo one step: the position of the marker it stopped on, or -1.
    int32_t Redo();
    // Whether Undo would change the lines, and whether there is something to redo.
    bool CanUndo() const;
    bool CanRedo() const { return undoTop_ > 0; }

    // Grows with every change of the lines (also by undo and redo), never
    // with a lock; views compare it to learn that the text changed.
    uint32_t EditCount() const { return editCount_; }


protected:
    void SetReplaying(bool replaying) { replaying_ = replaying; }

private:
    friend class BufLineProbe;

    const uint32_t* Cell(int n) const;
    uint32_t* Cell(int n);
    void SetCell(int n, uint32_t value);
    int RecordLength(int n) const;  // 0 when cell n is not valid
    bool IsComplete(int n) const;
    bool IsMarkerAt(int n) const;
    int32_t MarkerPosition(int n) const;
    void AddCells(int count);
    void DropCells(int count);
    void BeginRecord(int cells);
    void WriteBlock(int id, int first, const std::vector<LineEntry>& entries);
    void WriteTableBlock(int id, int first, int count);
    LineEntry BlockEntry(int n, int index, bool wide) const;
    void UndoRecordAt(int n);
    void RedoRecordAt(int n);
    void RestoreLines(int n, bool wide);
    void SetEntryFromRecord(int line, uint32_t offset);
    void Touch() { ++editCount_; }
    void RefreshBlocks() const;
    const std::vector<int>& RecordStarts() const;

    uAlloc& alloc_;
    BufferNotices& notices_;
    UndoChain chain_;
    int undoTop_ = 0;
    int delFirst_ = 0;
    int changeCount_ = 0;
    LineEntry saved_;
    std::vector<LineEntry> table_;
    int tableCapacity_ = 0;
    bool modified_ = false;
    bool replaying_ = false;
    int lastEditedLine_ = -1;
    uint32_t editCount_ = 0;

    // The chain's blocks newest first, valid while the pool's generation
    // stays; and the starts of the complete records from cell 0 (the last
    // entry is where they end), valid until a record is written too.
    mutable std::vector<int16_t> blocks_;
    mutable uint32_t blocksGeneration_ = 0;
    mutable bool blocksKnown_ = false;
    mutable std::vector<int> recordStarts_;
    mutable uint32_t startsGeneration_ = 0;
    mutable bool startsKnown_ = false;
};
