// The paged temporary text store under every editor buffer.
//
// Each stored line is a zero-terminated record appended to an unlinked page
// file in $TMPDIR (else /tmp). Records are reached through a small
// direct-mapped cache of 512-byte pages; a record may run across one page
// boundary, and the spare slot after the last one lets such a record be
// addressed as one C string. Records never move and the file only grows, so
// an offset stays valid for the life of the store (undo relies on that).
//
// Page-file read and write failures mark the store damaged and show one
// notice (message 6200); callers ask IsDamaged() before trusting the text.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "msgbox.h"

class cTextBuf {
public:
    static constexpr uint32_t kPageSize = 512;
    static constexpr int kMaxLineLength = 512;     // characters of one record
    static constexpr uint16_t kFullCapacity = 513; // bytes of a full record

    // pages: cache pages wanted. Throws xFileOpen 5022 when the page file
    // cannot be made, xNoMem when the cache cannot be allocated.
    // Boxes: where a damaged page file is reported.
    cTextBuf(int pages, vl::MessageBoxes& boxes);
    virtual ~cTextBuf();
    cTextBuf(const cTextBuf&) = delete;
    cTextBuf& operator=(const cTextBuf&) = delete;

    // Hands out the next `bytes` bytes at the end of the file.
    uint32_t Reserve(uint32_t bytes);
    // Appends a record of the text up to its first NUL, CR or LF (at most 512
    // characters). capacity receives the bytes the record owns: length + 1,
    // or 513 for a full record or with keepFull.
    uint32_t StoreLine(const char* text, bool keepFull, uint16_t* capacity);
    // The record at the offset as one C string in the cache; null while
    // another record is locked.
    char* LockText(uint32_t offset);
    // Releases the lock of the offset. With markChanged, first copies text
    // (when given; it must fit the record) over the record, marks its pages
    // dirty and answers the record's length + 1; otherwise 0. An offset that
    // is not the locked one changes nothing and answers 0.
    int UnlockText(uint32_t offset, const char* text, bool markChanged);

    bool IsDamaged() const { return damaged_; }

private:
    friend class TextBufProbe;

    struct PageEntry {
        uint32_t page = 0;
        uint8_t flags = 0;
    };
    static constexpr uint8_t kValid = 1;
    static constexpr uint8_t kDirty = 2;

    void OpenPageFile();
    void ReportDamage();  // marks the store damaged; the notice shows once
    char* SlotBytes(int slot) { return cache_.data() + static_cast<std::size_t>(slot) * kPageSize; }
    int SpareSlot() const { return mask_ + 1; }
    void LoadPage(uint32_t offset, int slot);
    void MovePage(int from, int to);
    void ReadPage(uint32_t page, int slot);
    void FlushSlot(int slot);

    uint32_t used_ = 0;
    uint32_t reserved_ = 0;
    int64_t lockedOffset_ = -1;
    std::string fileName_;
    int file_ = -1;
    int slotCount_ = 0;
    std::vector<PageEntry> pageTable_;
    std::vector<char> cache_;  // slotCount_ pages and one guard NUL
    int mask_ = 0;
    bool damaged_ = false;
    vl::MessageBoxes& boxes_;
};
