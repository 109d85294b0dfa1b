// Reads the undo history of a line buffer record by record, and counts the
// free blocks of the undo pool: states a test checks that no command of the
// editor shows.
#pragma once
#include <cstdint>
#include <vector>

#include "bufline.h"
#include "undo_cells.h"

enum class UndoRecordKind { DelBlock, InsBlock, Marker, CleanMark, DelLine, XorLine, Unknown };

// One undo record as the walker sees it.
struct UndoRecordView {
    UndoRecordKind kind = UndoRecordKind::Unknown;
    int id = 0;
    int cells = 0;
    bool complete = false;
    bool wide = false;               // block records in the wide form
    int line = 0;                    // first line of a block, the line of the others
    int count = 0;                   // lines of a block
    std::vector<LineEntry> entries;  // a block's lines
    int32_t position = -1;           // a marker's packed position
    uint32_t value = 0;              // DelLine: offset; XorLine: the XOR value
};

class BufLineProbe {
public:
    // The undo history from the newest record, up to the first incomplete one.
    static std::vector<UndoRecordView> UndoRecords(const cBufLine& buffer) {
        using namespace undo_cells;
        std::vector<UndoRecordView> records;
        for (int n = 0; buffer.RecordLength(n) > 0;) {
            const uint32_t cell = *buffer.Cell(n);
            UndoRecordView view;
            view.id = IdOf(cell);
            view.cells = buffer.RecordLength(n);
            view.complete = buffer.IsComplete(n);
            if (IsBlock(view.id)) {
                view.kind = IsDelBlock(view.id) ? UndoRecordKind::DelBlock : UndoRecordKind::InsBlock;
                view.wide = IsWideBlock(view.id);
                if (view.complete) {
                    const uint32_t head = *buffer.Cell(n + 1);
                    view.line = static_cast<int16_t>(head & 0xFFFF);
                    view.count = static_cast<int16_t>(head >> 16);
                    for (int i = 0; i < view.count; ++i) view.entries.push_back(buffer.BlockEntry(n, i, view.wide));
                }
            } else if (IsMarkerId(view.id)) {
                view.kind = UndoRecordKind::Marker;
                view.position = buffer.MarkerPosition(n);
                view.line = PositionLine(view.position);
            } else if (view.id == kUndoCleanMark) {
                view.kind = UndoRecordKind::CleanMark;
            } else if (IsDelLineId(view.id) || IsXorLineId(view.id)) {
                view.kind = IsDelLineId(view.id) ? UndoRecordKind::DelLine : UndoRecordKind::XorLine;
                view.line = PackedLine(cell);
                view.value = static_cast<uint32_t>(High16(cell));
            }
            records.push_back(view);
            if (!view.complete) break;
            n += view.cells;
        }
        return records;
    }
};

class UndoPoolProbe {
public:
    // Blocks not in any chain.
    static int FreeBlocks(const uAlloc& pool) {
        int count = 0;
        for (int16_t i = pool.slots_[uAlloc::kFirst].next; i != uAlloc::kLast; i = pool.slots_[i].next)
            if (pool.slots_[i].pPrevNext == &pool.dummyLink_) ++count;
        return count;
    }
};
