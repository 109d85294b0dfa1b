// How an undo record's first cell is laid out: byte 0 is the record's id
// (UndoRecordId); ids below 16 keep the record's length in cells in bytes
// 2-3, the line records keep a 12-bit line in the id's low 4 bits and byte 1.
#pragma once
#include <cstdint>

#include "bufline.h"

namespace undo_cells {

inline int IdOf(uint32_t cell) { return static_cast<int>(cell & 0xFF); }
inline int Byte1(uint32_t cell) { return static_cast<int>((cell >> 8) & 0xFF); }
inline int High16(uint32_t cell) { return static_cast<int>(cell >> 16); }
inline uint32_t MakeCell(int id, int byte1, int high16) {
    return (static_cast<uint32_t>(id) & 0xFF) | ((static_cast<uint32_t>(byte1) & 0xFF) << 8) |
           (static_cast<uint32_t>(high16) << 16);
}

inline bool IsMarkerId(int id) { return id >= kUndoMarker && id < kUndoMarker + 16; }
inline bool IsDelLineId(int id) { return id >= kUndoDelLine && id < kUndoDelLine + 16; }
inline bool IsXorLineId(int id) { return id >= kUndoXorLine && id < kUndoXorLine + 16; }
inline bool IsWideBlock(int id) { return id == kUndoDelBlockWide || id == kUndoInsBlockWide; }
inline bool IsDelBlock(int id) { return id == kUndoDelBlock || id == kUndoDelBlockWide; }
inline bool IsBlock(int id) { return id >= kUndoDelBlock && id <= kUndoInsBlockWide; }

// A line number packed as 12 bits: high 4 in the id, low 8 in byte 1.
inline int PackedLine(uint32_t cell) { return ((IdOf(cell) & 0x0F) << 8) | Byte1(cell); }

}  // namespace undo_cells
