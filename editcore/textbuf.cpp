/*
 * Appends text records to an unlinked temporary file and serves them through a direct-mapped page
 * cache. StoreLine reserves room at the end of the file, and LockText brings a record's page and
 * the one after it into neighbouring slots, so the caller sees one unbroken string. UnlockText
 * marks the touched pages dirty, and FlushSlot writes them out later, when a slot is wanted for
 * another page. One lock is held at a time, because locking a second record could replace the
 * pages under the first pointer. Failed page reads and writes do not throw: they set damaged_ and
 * the store carries on.
 */
#include "textbuf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "error_sites.h"
#include "message_ids.h"
#include "msgbox.h"
#include "resources.h"
#include "xerr.h"

namespace {

std::string TemporaryDirectory() {
    const char* dir = std::getenv("TMPDIR");
    std::string result = dir && *dir ? dir : "/tmp";
    if (result.back() != '/') result += '/';
    return result;
}

// The smallest 2^k - 1 that is >= pages - 1. Taken from 8 bits, 0 or more
// than 128 pages would give a mask beyond the slots, so the count is kept
// inside 1..128.
int MaskFor(int pages) {
    pages = pages < 1 ? 1 : (pages > 128 ? 128 : pages);
    unsigned value = static_cast<unsigned>(pages - 1);
    int mask = 0;
    // Each significant bit of value adds one bit to the mask: 9 pages give value 8, which has four
    // bits, so the mask is 15; 1 page gives mask 0.
    while (value != 0) {
        mask = mask * 2 + 1;
        value >>= 1;
    }
    return mask;
}

}  // namespace

cTextBuf::cTextBuf(int pages, vl::MessageBoxes& boxes) : mask_(MaskFor(pages)), boxes_(boxes) {
    // One slot for each mask value plus the spare one: mask 7 gives 9 slots.
    slotCount_ = ((mask_ + 1) & 0xFF) + 1;
    OpenPageFile();
    try {
        pageTable_.resize(static_cast<std::size_t>(slotCount_));
        cache_.assign(static_cast<std::size_t>(slotCount_) * kPageSize + 1, '\0');
    } catch (const std::bad_alloc&) {
        // The destructor does not run when the constructor throws, so the descriptor must be
        // closed here.
        close(file_);
        THROW_AT(xNoMem);
    }
}

cTextBuf::~cTextBuf() {
    if (file_ >= 0) close(file_);
}

// The page file is unlinked as soon as it is open, so none is left behind
// even when the program dies.
void cTextBuf::OpenPageFile() {
    fileName_ = TemporaryDirectory() + "TBXXXXXX";
    // mkostemp replaces the X characters in place, so fileName_ then holds the real name for the
    // unlink below.
    file_ = mkostemp(fileName_.data(), O_CLOEXEC);
    if (file_ < 0) throw AtSite<xFileOpen>(error_site::kPageFileCreate, kMsgPageFileCreate, fileName_.c_str());
    fchmod(file_, S_IRUSR | S_IWUSR);
    unlink(fileName_.c_str());
}

uint32_t cTextBuf::Reserve(uint32_t bytes) {
    const uint32_t start = used_;
    // A new page has nothing in the file yet, so it claims its slot without a read, after the
    // former page there is flushed. used_ stays below reserved_: a first call for 513 bytes claims
    // pages 0 and 1, as 513 is not below 512.
    while (used_ + bytes >= reserved_) {
        const uint32_t page = reserved_ / kPageSize;
        const int slot = static_cast<int>(page & static_cast<uint32_t>(mask_));
        FlushSlot(slot);
        pageTable_[static_cast<std::size_t>(slot)] = {page, kValid};
        reserved_ += kPageSize;
    }
    used_ += bytes;
    return start;
}

uint32_t cTextBuf::StoreLine(const char* text, bool keepFull, uint16_t* capacity) {
    // Storing needs the lock; a caller holding one has broken the contract.
    if (lockedOffset_ >= 0) THROW_AT(xInternal);
    // Copied first: the text may point into the cache, which the store reuses.
    char line[kMaxLineLength + 1];
    int copied = 0;
    if (text) {
        while (copied < kMaxLineLength && text[copied] != '\0' && text[copied] != '\r' &&
               text[copied] != '\n')
            ++copied;
        std::memcpy(line, text, static_cast<std::size_t>(copied));
    }
    line[copied] = '\0';

    // A full record is reserved first and the unused tail given back below: "abc" owns 4 bytes, so
    // used_ drops by 509 and the next record starts right behind its NUL. The claimed pages stay
    // reserved.
    const uint32_t offset = Reserve(kFullCapacity);
    std::memcpy(LockText(offset), line, static_cast<std::size_t>(copied) + 1);
    UnlockText(offset, nullptr, true);

    uint16_t owned = kFullCapacity;
    if (copied < kMaxLineLength && !keepFull) {
        owned = static_cast<uint16_t>(copied + 1);
        used_ -= kFullCapacity - owned;
    }
    if (capacity) *capacity = owned;
    return offset;
}

char* cTextBuf::LockText(uint32_t offset) {
    if (lockedOffset_ >= 0) return nullptr;
    const int slot = static_cast<int>((offset / kPageSize) & static_cast<uint32_t>(mask_));
    LoadPage(offset, slot);
    // The following page goes into the next slot even when its own slot is 0. With mask 7, offset
    // 4084 lies in slot 7 and its page 8 lands in spare slot 8, so the record continues without a
    // gap.
    LoadPage(offset + kPageSize, slot + 1);
    lockedOffset_ = offset;
    return cache_.data() + (offset & static_cast<uint32_t>(mask_ * kPageSize + kPageSize - 1));
}

int cTextBuf::UnlockText(uint32_t offset, const char* text, bool markChanged) {
    if (lockedOffset_ < 0 || static_cast<uint32_t>(lockedOffset_) != offset) return 0;
    int result = 0;
    if (markChanged) {
        const uint32_t within = offset & static_cast<uint32_t>(mask_ * kPageSize + kPageSize - 1);
        char* record = cache_.data() + within;
        if (text) {
            // The caller guarantees the text fits the record; never write
            // past the two slots a record may span.
            std::size_t length = strnlen(text, kFullCapacity - 1);
            std::memcpy(record, text, length);
            record[length] = '\0';
        }
        result = static_cast<int>(strnlen(record, kFullCapacity - 1)) + 1;
        const int slot = static_cast<int>(within / kPageSize);
        pageTable_[static_cast<std::size_t>(slot)].flags |= kDirty;
        // The record's last byte is its NUL: a record that crosses into the
        // next page has changed bytes there, up to and including that NUL.
        const uint32_t last = within + static_cast<uint32_t>(result) - 1;
        const int next = static_cast<int>(last / kPageSize);
        if (next != slot && next < slotCount_) {
            PageEntry& entry = pageTable_[static_cast<std::size_t>(next)];
            const uint32_t page = pageTable_[static_cast<std::size_t>(slot)].page + 1;
            if ((entry.flags & kValid) && entry.page == page) entry.flags |= kDirty;
        }
    }
    lockedOffset_ = -1;
    return result;
}

void cTextBuf::LoadPage(uint32_t offset, int slot) {
    // Pages from reserved_ on were never handed out, so there is nothing to load; this happens for
    // the page after the last one.
    if (offset >= reserved_) return;
    const uint32_t page = offset / kPageSize;
    // Slot 0 and the spare slot can both be asked for the same page. The copy in the other one may
    // be newer than the file, so it is moved instead of read.
    const int other = slot == 0 ? SpareSlot() : (slot == SpareSlot() ? 0 : -1);
    if (other >= 0) {
        const PageEntry& copy = pageTable_[static_cast<std::size_t>(other)];
        if ((copy.flags & kValid) && copy.page == page) {
            MovePage(other, slot);
            return;
        }
    }
    const PageEntry& entry = pageTable_[static_cast<std::size_t>(slot)];
    if ((entry.flags & kValid) && entry.page == page) return;
    FlushSlot(slot);
    ReadPage(page, slot);
}

void cTextBuf::MovePage(int from, int to) {
    PageEntry& source = pageTable_[static_cast<std::size_t>(from)];
    PageEntry& target = pageTable_[static_cast<std::size_t>(to)];
    if ((target.flags & kValid) && target.page != source.page) FlushSlot(to);
    std::memcpy(SlotBytes(to), SlotBytes(from), kPageSize);
    // The target entry starts out clean, so changes in the source must reach the file first.
    // Clearing the source flags afterwards leaves a single valid copy of the page.
    if (source.flags & kDirty) FlushSlot(from);
    target = {source.page, kValid};
    source.flags = 0;
}

void cTextBuf::ReadPage(uint32_t page, int slot) {
    char* bytes = SlotBytes(slot);
    std::size_t done = 0;
    bool failed = false;
    while (!failed && done < kPageSize) {
        const off_t at = static_cast<off_t>(page) * kPageSize + static_cast<off_t>(done);
        const ssize_t got = pread(file_, bytes + done, kPageSize - done, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failed = true;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    // Past the end of the file (pages never written) the page reads as zeros.
    std::memset(bytes + done, 0, kPageSize - done);
    // The slot counts as valid even after a failed read, with zeros for the missing bytes, so
    // callers still get terminated text.
    pageTable_[static_cast<std::size_t>(slot)] = {page, kValid};
    if (failed) ReportDamage();
}

void cTextBuf::FlushSlot(int slot) {
    const PageEntry& first = pageTable_[static_cast<std::size_t>(slot)];
    int run = 0;
    // Dirty neighbours holding consecutive pages go out in one write: slots 2, 3 and 4 with pages
    // 10, 11 and 20 give a run of 2, written as 1024 bytes at offset 5120. A clean slot gives run
    // 0.
    while (slot + run < slotCount_) {
        const PageEntry& entry = pageTable_[static_cast<std::size_t>(slot + run)];
        if ((entry.flags & (kValid | kDirty)) != (kValid | kDirty)) break;
        if (entry.page != first.page + static_cast<uint32_t>(run)) break;
        ++run;
    }
    if (run == 0) return;

    const char* bytes = SlotBytes(slot);
    const std::size_t length = static_cast<std::size_t>(run) * kPageSize;
    std::size_t done = 0;
    bool failed = false;
    while (!failed && done < length) {
        const off_t at = static_cast<off_t>(first.page) * kPageSize + static_cast<off_t>(done);
        const ssize_t put = pwrite(file_, bytes + done, length - done, at);
        if (put < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as a failure too, or the loop would never end.
        if (put <= 0) failed = true;
        else done += static_cast<std::size_t>(put);
    }
    // The marks are cleared even after a failure, so the same bytes are not tried again; damaged_
    // keeps the record of the loss.
    for (int i = 0; i < run; ++i) pageTable_[static_cast<std::size_t>(slot + i)].flags &= ~kDirty;
    if (failed) ReportDamage();
}

void cTextBuf::ReportDamage() {
    if (damaged_) return;
    // Set before the box opens, so that another failure while it is shown returns at once.
    damaged_ = true;
    char text[512], caption[64];
    LoadResourceString(kMsgPageFileDamaged, text, sizeof text);
    LoadResourceString(kMsgWarningCaption, caption, sizeof caption);
    ShowOkMessageBox(boxes_, text, caption);
}
