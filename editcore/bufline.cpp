/*
 * Keeps an editable buffer's table of line records and its undo history, stored as records of
 * 32-bit cells with the newest at cell 0. BeginChange keeps the old table entries of a change and
 * EndChange records the new ones; a marker set beforehand bounds the undo step. Undo walks from
 * the cursor undoTop_ toward older records up to the next marker, and Redo walks back toward cell
 * 0, so the cells below undoTop_ are the redo part, which a new record discards. The cells lie in
 * blocks of a shared pool and may vanish at the old end, so records are checked for completeness
 * first.
 */
#include "bufline.h"
#include "undo_cells.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "message_ids.h"
#include "xerr.h"

namespace {

constexpr int kCells = uAlloc::kCellsPerBlock;
constexpr uint32_t kNarrowOffsetLimit = 0x1000000;  // offsets a block entry keeps exactly
// The index is split over the record id and one byte. 0xFFF gives id 16 + 15 = 31, the last id
// before kUndoCleanMark.
constexpr int kMaxMarkerIndex = 0xFFF;

}  // namespace

using namespace undo_cells;

cBufLine::cBufLine(uAlloc& alloc, BufferNotices& notices, vl::MessageBoxes& boxes, int tableCapacity)
    : cTextBuf(kCachePages, boxes), alloc_(alloc), notices_(notices) {
    tableCapacity_ = std::max(tableCapacity, 1);
    try {
        table_.reserve(static_cast<std::size_t>(tableCapacity_));
    } catch (const std::bad_alloc&) {
        THROW_AT(xSystem, kMsgNoLineTable);
    }
    LineEntry first;
    first.offset = StoreLine("", false, &first.capacity);
    table_.push_back(first);
}

cBufLine::~cBufLine() { ClearUndo(); }

// ---- lines ----

char* cBufLine::LockLine(int line) {
    if (line < 0 || line >= LinesUsed()) return nullptr;
    return LockText(table_[static_cast<std::size_t>(line)].offset);
}

void cBufLine::UnlockLine(int line, bool changed) {
    if (line < 0 || line >= LinesUsed()) return;
    UnlockText(table_[static_cast<std::size_t>(line)].offset, nullptr, changed);
    if (!changed) return;
    // Text typed in place leaves the table entry as it was, so the edit count has to grow here for
    // the views to notice.
    Touch();
    if (!replaying_) SetModified();
}

int cBufLine::SetLine(int line, const char* text, bool keepFull) {
    if (line < 0 || line >= LinesUsed()) return 0;
    LineEntry& entry = table_[static_cast<std::size_t>(line)];
    entry.offset = StoreLine(text, keepFull, &entry.capacity);
    Touch();
    if (!replaying_) {
        lastEditedLine_ = line;
        SetModified();
    }
    // The capacity counts the terminating zero, so a full record of 513 bytes answers 512.
    return entry.capacity - 1;
}

bool cBufLine::OpenLines(int at, int n) {
    if (at < 0 || n < 0 || at > LinesUsed() || LinesUsed() + n > kMaxLines) return false;
    // Memory is reserved before the insert, so a failed allocation leaves the table unchanged.
    // With 200 lines, a capacity of 256 and n = 100, room is made for 556 entries; the extra 256
    // spare the next calls a reallocation.
    if (LinesUsed() + n > tableCapacity_) {
        const int grown = LinesUsed() + n + 256;
        try {
            table_.reserve(static_cast<std::size_t>(grown));
        } catch (const std::bad_alloc&) {
            return false;
        }
        tableCapacity_ = grown;
    }
    table_.insert(table_.begin() + at, static_cast<std::size_t>(n), LineEntry{});
    Touch();
    if (!replaying_) SetModified();
    return true;
}

void cBufLine::RemoveLines(int first, int n) {
    first = std::clamp(first, 0, LinesUsed());
    n = std::clamp(n, 0, LinesUsed() - first);
    table_.erase(table_.begin() + first, table_.begin() + first + n);
    Touch();
    if (!replaying_) SetModified();
}

uint16_t cBufLine::LineCapacity(int line) const {
    if (line < 0 || line >= LinesUsed()) return 0;
    return table_[static_cast<std::size_t>(line)].capacity;
}

LineEntry cBufLine::Entry(int line) const {
    if (line < 0 || line >= LinesUsed()) return {};
    return table_[static_cast<std::size_t>(line)];
}

// ---- modified state ----

void cBufLine::SetModified() {
    // Posts only when the flag really flips, so repeated edits send one notice.
    if (!modified_) notices_.PostModified(true);
    modified_ = true;
}

void cBufLine::ClearModified() {
    if (modified_) notices_.PostModified(false);
    modified_ = false;
    // Undoing a clean mark also comes through here. The history must survive that, because Undo is
    // still walking it and Redo needs it afterwards.
    if (!replaying_) ClearUndo();
}

void cBufLine::ClearUndo() {
    while (chain_.block != 0) alloc_.GiveBackHead(chain_);
    chain_.firstCell = 0;
    undoTop_ = 0;
    lastEditedLine_ = -1;
}

// ---- cells ----

void cBufLine::RefreshBlocks() const {
    // The generation tells whether the pool's chains may have changed since the list was built;
    // while it stays the same, the walk along the chain is saved.
    if (blocksKnown_ && blocksGeneration_ == alloc_.Generation()) return;
    blocks_.clear();
    for (int16_t block = chain_.block; block != 0; block = alloc_.NextOlder(block)) blocks_.push_back(block);
    blocksGeneration_ = alloc_.Generation();
    blocksKnown_ = true;
}

// Cell n counts from the newest cell, across blocks. Null means the chain ends before n, which is
// how the callers notice lost history.
const uint32_t* cBufLine::Cell(int n) const {
    if (chain_.block == 0 || n < 0) return nullptr;
    RefreshBlocks();
    const std::size_t at = static_cast<std::size_t>(chain_.firstCell + n);
    const std::size_t block = at / kCells;
    if (block >= blocks_.size()) return nullptr;
    return alloc_.Cells(blocks_[block]) + at % kCells;
}

const std::vector<int>& cBufLine::RecordStarts() const {
    if (startsKnown_ && startsGeneration_ == alloc_.Generation()) return recordStarts_;
    recordStarts_.clear();
    int p = 0;
    for (; IsComplete(p); p += RecordLength(p)) recordStarts_.push_back(p);
    // The end of the last complete record is added too, so Redo can look up a cursor that stands
    // behind all records.
    recordStarts_.push_back(p);
    startsGeneration_ = alloc_.Generation();
    startsKnown_ = true;
    return recordStarts_;
}

uint32_t* cBufLine::Cell(int n) { return const_cast<uint32_t*>(std::as_const(*this).Cell(n)); }

void cBufLine::SetCell(int n, uint32_t value) {
    // Cells of a record longer than the whole pool are simply lost; the
    // record then reads as incomplete.
    if (uint32_t* cell = Cell(n)) *cell = value;
}

// Ids from 16 up are single cells whose upper half holds data; the block ids below 16 keep their
// length there. The 0 for a missing cell or a bad length ends every loop that steps by this value.
int cBufLine::RecordLength(int n) const {
    const uint32_t* cell = Cell(n);
    if (!cell) return 0;
    const int id = IdOf(*cell);
    if (id >= 16) return 1;
    const int length = static_cast<int16_t>(High16(*cell));
    return length > 0 ? length : 0;
}

// History is lost from its oldest end, so when the last cell of a record is there, the cells
// before it are too.
bool cBufLine::IsComplete(int n) const {
    const int length = RecordLength(n);
    return length > 0 && Cell(n + length - 1) != nullptr;
}

bool cBufLine::IsMarkerAt(int n) const {
    const uint32_t* cell = Cell(n);
    return cell && IsMarkerId(IdOf(*cell));
}

// Joins what SetMarker split: index 300 was stored as id 17 and byte 44, and (1 << 8) | 44 is 300
// again. Cell n must exist.
int32_t cBufLine::MarkerPosition(int n) const {
    const uint32_t cell = *Cell(n);
    const int index = ((IdOf(cell) - kUndoMarker) << 8) | Byte1(cell);
    return PackPosition(static_cast<int16_t>(High16(cell)), index);
}

// Moves the start of the chain toward newer cells, taking new head blocks until count cells fit
// before firstCell. With firstCell 10 and count 30, one block is taken and firstCell becomes
// kCells - 20.
void cBufLine::AddCells(int count) {
    if (chain_.block == 0) chain_.firstCell = 0;
    int first = chain_.firstCell;
    while (first < count) {
        if (alloc_.TakeBlock(chain_)) first = 0;  // our only block came back empty
        first += kCells;
    }
    chain_.firstCell = static_cast<int16_t>(first - count);
}

void cBufLine::DropCells(int count) {
    if (chain_.block == 0) {
        chain_.firstCell = 0;
        return;
    }
    // Drops the newest cells: each head block that is passed completely goes back to the pool, and
    // firstCell ends up inside the first block that remains.
    int first = chain_.firstCell + count;
    while (first >= kCells && chain_.block != 0) {
        alloc_.GiveBackHead(chain_);
        first -= kCells;
    }
    chain_.firstCell = static_cast<int16_t>(chain_.block == 0 ? 0 : first);
}

// Discards the redo part and makes room for a record at cell 0.
void cBufLine::BeginRecord(int cells) {
    // The cached starts must go, since the new record shifts all older ones. With undoTop_ 3 and a
    // new record of 2 cells, a record that began at cell 3 begins at cell 2 afterwards.
    startsKnown_ = false;
    DropCells(undoTop_);
    undoTop_ = 0;
    AddCells(cells);
}

// ---- record writers ----

void cBufLine::WriteBlock(int id, int first, const std::vector<LineEntry>& entries) {
    // One offset that needs more than 24 bits makes the whole block wide, so that entries keep an
    // even stride. Three entries take 5 cells narrow and 8 wide, and the id moves from 1 to 3 or
    // from 2 to 4.
    const bool wide = std::any_of(entries.begin(), entries.end(),
                                  [](const LineEntry& e) { return e.offset >= kNarrowOffsetLimit; });
    if (wide) id += kUndoDelBlockWide - kUndoDelBlock;
    const int count = static_cast<int>(entries.size());
    const int cells = 2 + count * (wide ? 2 : 1);
    BeginRecord(cells);
    SetCell(0, MakeCell(id, 0, cells));
    SetCell(1, (static_cast<uint32_t>(first) & 0xFFFF) | (static_cast<uint32_t>(count) << 16));
    for (int i = 0; i < count; ++i) {
        const LineEntry& e = entries[static_cast<std::size_t>(i)];
        if (wide) {
            SetCell(2 + 2 * i, e.offset);
            SetCell(3 + 2 * i, e.capacity);
        } else {
            SetCell(2 + i, (e.offset & 0xFFFFFF) | (static_cast<uint32_t>(e.capacity & 0xFF) << 24));
        }
    }
}

void cBufLine::WriteTableBlock(int id, int first, int count) {
    count = std::clamp(count, 0, LinesUsed() - first);
    std::vector<LineEntry> entries(table_.begin() + first, table_.begin() + first + count);
    WriteBlock(id, first, entries);
}

LineEntry cBufLine::BlockEntry(int n, int index, bool wide) const {
    LineEntry entry;
    if (wide) {
        entry.offset = *Cell(n + 2 + 2 * index);
        entry.capacity = static_cast<uint16_t>(*Cell(n + 3 + 2 * index));
    } else {
        const uint32_t cell = *Cell(n + 2 + index);
        entry.offset = cell & 0xFFFFFF;
        entry.capacity = static_cast<uint16_t>(cell >> 24);
    }
    return entry;
}

void cBufLine::BeginChange(int first, int last) {
    // Written before the change's own records, so Undo, which goes newest first, reaches it last
    // and clears the flag after the lines are back.
    if (!modified_) {
        BeginRecord(1);
        SetCell(0, MakeCell(kUndoCleanMark, 0, 0));
    }
    delFirst_ = first;
    changeCount_ = last - first + 1;
    // A single line waits in saved_, because only EndChange can tell which compact form fits.
    if (changeCount_ == 1)
        saved_ = Entry(first);
    else
        WriteTableBlock(kUndoDelBlock, first, changeCount_);
}

// last is the last line the change produced. The old lines are recorded before the new ones, so
// Undo removes the new lines first and then puts the old ones in their place.
void cBufLine::EndChange(int last) {
    if (changeCount_ == 1) {
        const LineEntry now = Entry(last);
        if (last == delFirst_) {
            if (now.offset == saved_.offset) return;  // edited in place
            // Twelve bits of line number and the low 16 bits of the offsets fit one cell if the
            // upper halves agree. Offsets 0x12340 and 0x12400 give 0x0740, and XOR with it turns
            // either one into the other.
            if (last < 4096 && (now.offset >> 16) == (saved_.offset >> 16)) {
                BeginRecord(1);
                SetCell(0, MakeCell(kUndoXorLine + (last >> 8), last & 0xFF,
                                    static_cast<int>((now.offset ^ saved_.offset) & 0xFFFF)));
                return;
            }
            WriteBlock(kUndoDelBlock, delFirst_, {saved_});
        } else if (delFirst_ > 4095 || saved_.offset > 0xFFFF) {
            WriteBlock(kUndoDelBlock, delFirst_, {saved_});
        } else {
            BeginRecord(1);
            SetCell(0, MakeCell(kUndoDelLine + (delFirst_ >> 8), delFirst_ & 0xFF,
                                static_cast<int>(saved_.offset)));
        }
    }
    WriteTableBlock(kUndoInsBlock, delFirst_, last - delFirst_ + 1);
}

void cBufLine::SetMarker(int32_t position) {
    const int index = std::min(PositionIndex(position), kMaxMarkerIndex);
    const uint32_t marker =
        MakeCell(kUndoMarker + (index >> 8), index & 0xFF, static_cast<uint16_t>(PositionLine(position)));
    // After an undo the cursor stands on a marker. Replacing it writes no new record, so the redo
    // part stays until a real change comes.
    if (IsComplete(undoTop_) && IsMarkerAt(undoTop_)) {
        *Cell(undoTop_) = marker;  // consecutive markers merge
        return;
    }
    BeginRecord(1);
    SetCell(0, marker);
    lastEditedLine_ = -1;
}

// ---- undo and redo ----

void cBufLine::SetEntryFromRecord(int line, uint32_t offset) {
    LineEntry& entry = table_[static_cast<std::size_t>(line)];
    entry.offset = offset;
    int length = 0;
    if (const char* text = LockText(offset)) {
        // The one-cell records hold no capacity, so it is taken from the text: "abc" gives 4, even
        // if its record was stored full.
        length = static_cast<int>(strnlen(text, kFullCapacity - 1));
        UnlockText(offset, nullptr, false);
    }
    entry.capacity = static_cast<uint16_t>(length + 1);
    Touch();
}

void cBufLine::RestoreLines(int n, bool wide) {
    const uint32_t head = *Cell(n + 1);
    const int first = static_cast<int16_t>(head & 0xFFFF);
    const int count = static_cast<int16_t>(head >> 16);
    // If the lines cannot be opened, nothing is filled in, as the indexes below would miss the
    // table.
    if (!OpenLines(first, count)) return;
    for (int i = 0; i < count; ++i) table_[static_cast<std::size_t>(first + i)] = BlockEntry(n, i, wide);
}

void cBufLine::UndoRecordAt(int n) {
    const uint32_t cell = *Cell(n);
    const int id = IdOf(cell);
    if (IsBlock(id)) {
        const uint32_t head = *Cell(n + 1);
        if (IsDelBlock(id))
            RestoreLines(n, IsWideBlock(id));
        else
            RemoveLines(static_cast<int16_t>(head & 0xFFFF), static_cast<int16_t>(head >> 16));
    } else if (id == kUndoCleanMark) {
        ClearModified();
    } else if (IsDelLineId(id)) {
        const int line = PackedLine(cell);
        if (line <= LinesUsed() && OpenLines(line, 1)) SetEntryFromRecord(line, static_cast<uint32_t>(High16(cell)));
    } else if (IsXorLineId(id)) {
        const int line = PackedLine(cell);
        if (line < LinesUsed())
            SetEntryFromRecord(line, Entry(line).offset ^ static_cast<uint32_t>(High16(cell)));
    }
}

// Mirrors UndoRecordAt with removing and restoring swapped. The XOR step is the same in both
// directions. Markers match no branch and change nothing.
void cBufLine::RedoRecordAt(int n) {
    const uint32_t cell = *Cell(n);
    const int id = IdOf(cell);
    if (IsBlock(id)) {
        const uint32_t head = *Cell(n + 1);
        if (IsDelBlock(id))
            RemoveLines(static_cast<int16_t>(head & 0xFFFF), static_cast<int16_t>(head >> 16));
        else
            RestoreLines(n, IsWideBlock(id));
    } else if (id == kUndoCleanMark) {
        SetModified();
    } else if (IsDelLineId(id)) {
        RemoveLines(PackedLine(cell), 1);
    } else if (IsXorLineId(id)) {
        const int line = PackedLine(cell);
        if (line < LinesUsed())
            SetEntryFromRecord(line, Entry(line).offset ^ static_cast<uint32_t>(High16(cell)));
    }
}

int32_t cBufLine::Undo() {
    replaying_ = true;
    int32_t result = -1;
    int start = undoTop_;
    // The marker under the cursor opens the step already undone or a step still empty, so the
    // search starts behind it.
    if (IsComplete(start) && IsMarkerAt(start)) start += RecordLength(start);
    int end = start;
    while (IsComplete(end) && !IsMarkerAt(end)) end += RecordLength(end);
    // Nothing is changed until the older marker is found. A step whose far end was lost with its
    // blocks is therefore left alone instead of being half undone.
    if (IsComplete(end) && IsMarkerAt(end)) {
        for (int p = start; p < end; p += RecordLength(p)) UndoRecordAt(p);
        undoTop_ = end;
        result = MarkerPosition(end);
    }
    replaying_ = false;
    lastEditedLine_ = -1;
    return result;
}

bool cBufLine::CanUndo() const {
    int start = undoTop_;
    if (IsComplete(start) && IsMarkerAt(start)) start += RecordLength(start);
    int end = start;
    while (IsComplete(end) && !IsMarkerAt(end)) end += RecordLength(end);
    return end > start && IsComplete(end) && IsMarkerAt(end);
}

int32_t cBufLine::Redo() {
    replaying_ = true;
    while (undoTop_ > 0) {
        // The complete record that ends just before the cursor.
        const std::vector<int>& starts = RecordStarts();
        // Records can only be measured forward, so the previous one is found in the sorted starts.
        // With starts 0, 7, 12, 13 and the cursor at 12, the rounds replay the records at 7 and
        // then 0.
        auto at = std::lower_bound(starts.begin(), starts.end(), undoTop_);
        if (at == starts.end() || *at != undoTop_ || at == starts.begin()) break;
        const int p = *(at - 1);
        undoTop_ = p;
        RedoRecordAt(p);
        if (IsMarkerAt(p)) break;
    }
    // Stopping at cell 0 without a marker there means the newest step was redone, and the answer
    // is -1.
    const int32_t result = IsComplete(undoTop_) && IsMarkerAt(undoTop_) ? MarkerPosition(undoTop_) : -1;
    replaying_ = false;
    lastEditedLine_ = -1;
    return result;
}
