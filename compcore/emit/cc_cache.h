// The emission caches. Every byte the compiler places in target memory goes
// through one of them: a byte buffer over a run of target addresses that is
// bound to one origin region. Bytes stay in the buffer until it is flushed
// to the image sink; bytes already flushed are patched straight in the image.
// A code cache also watches the room left in its region (moving to the
// follow-on region when a statement leaves 128 bytes or fewer) and an
// extended-memory code cache keeps its code inside the 4 KB window.
//
// Classes: CacheBuffer (the bytes), EmitCache (window, address, region),
// EmitCacheForCode with RootCache, XmemCache, WatchCache and NullCache,
// EmitCacheForData with ConstantCache and VariableCache.
#pragma once
#include <cstdint>
#include <vector>

#include "cc_addr24.h"
#include "message_ids.h"

class EmissionContext;
struct OriginDirective;

// Which origin directive serves a cache; names it in message 2120.
enum CacheKind : int {
    kKindNone = 0,
    kKindRootCode = 1,
    kKindXmemCode = 2,
    kKindWatchCode = 3,
    kKindRootVariables = 4,
    kKindXmemVariables = 5,
    kKindWatchVariables = 6,
    kKindConstants = 7,
};
const char* CacheKindDirective(int kindIndex);

// The BIOS routine through which Z180 code goes on in the next page of the
// window: A holds the new page; it points the window at that page and
// returns to its return address minus 0x1000, which under the new page is
// the physical byte after the call.
inline constexpr const char* kPageSwitchRoutineName = "_xpage_switch";

// Room left at which a code region hands over to its follow-on region.
inline constexpr int kRegionMargin = 128;

class CacheBuffer {
public:
    CacheBuffer(int32_t direction, int16_t capacity);
    virtual ~CacheBuffer() = default;
    CacheBuffer(const CacheBuffer&) = delete;
    CacheBuffer& operator=(const CacheBuffer&) = delete;

    // Empties the buffer.
    virtual void Reset();
    // Writes the buffered bytes out and empties the buffer; true when bytes
    // were written.
    virtual bool Flush();
    // Stores a byte in the fill direction, flushing first when full.
    void Put(uint8_t byte);
    // Takes over the other buffer's geometry and bytes.
    void CopyBuffer(const CacheBuffer& other);
    // The same, of the bytes only those in use (an upward buffer's first
    // UsedLength bytes); the rest keeps what this buffer held.
    void CopyUsedBuffer(const CacheBuffer& other);

    bool FillsUpward() const { return direction_ > 0; }

protected:
    friend class EmitCacheProbe;
    void ResetBuffer();

    int32_t direction_;
    int16_t usedLength_ = 0;
    uint16_t writePosition_ = 0;
    int16_t capacity_;
    std::vector<uint8_t> bytes_;
};

class EmitCache : public CacheBuffer {
public:
    EmitCache(EmissionContext& context, int32_t direction, int16_t capacity, int kindIndex, MessageId overflowMessage);
    ~EmitCache() override;

    void Reset() override;
    bool Flush() override;
    // Puts a byte at the current address; answers the new current address.
    virtual ADDR24 PutByte(uint8_t byte);
    // Replaces an earlier byte: in the buffer when it is still there,
    // otherwise straight in the image. Answers the address.
    virtual ADDR24 PutByteAt(ADDR24 address, uint8_t byte);
    // A count below 1 puts nothing.
    virtual void PutBytes(const uint8_t* bytes, int count);
    virtual void PutRepeated(uint8_t byte, int count);
    virtual void ArmRegionWarning() {
        warningArmed_ = true;
        toldNoRegion_ = false;
    }
    void DisarmRegionWarning() { warningArmed_ = false; }
    // End of compilation: warns when unbound, checks room, flushes.
    virtual void Finish();
    // The room check around a statement (nothing for a C statement inside
    // an assembly block).
    virtual void CheckRoom();
    // Moves an extended-memory code cache to the next page when the next
    // `count` bytes would not fit the window; true when it moved.
    virtual bool CrossPage(int count, bool emitJump);
    virtual void HandleOverflow();
    // The fatal error of a full region without a follow-on region.
    virtual void ReportFull() {}
    virtual void AfterRoomCheck() {}
    // True when the current address moved by `count` lies past the far end
    // of the region (so 128 asks whether at most 128 bytes are left).
    virtual bool WouldOverflow(int count);
    // The jump that ends a full region and leads to its follow-on region.
    virtual void EmitFollowJump() {}
    virtual void WriteImage(ADDR24 address, uint16_t count, const uint8_t* bytes);
    virtual void ReadImage(ADDR24 address, uint16_t count, uint8_t* buffer);

    // Assignment of the whole state (a cache may be assigned to itself).
    void CopyFrom(const EmitCache& other);
    // The same for the statement retry's snapshots, which are taken at every
    // statement: of an upward cache whose window holds no more than its used
    // bytes only those are copied, as no other byte of its buffer can be
    // read or written out before it is put again. Other caches are copied
    // whole.
    void CopyStateFrom(const EmitCache& other);
    // Where the cache stands (window, region, warning), without its bytes.
    struct Position {
        ADDR24 windowStart = 0;
        ADDR24 currentAddress = 0;
        OriginDirective* region = nullptr;
        bool started = false;
        bool warningArmed = true;
    };
    Position SavePosition() const { return {windowStart_, currentAddress_, region_, started_, warningArmed_}; }
    // Back to a saved position; bytes not yet flushed are dropped.
    void RestorePosition(const Position& position);
    // Window start and current address at the address; marks the cache
    // started. The buffer is not touched.
    void RestartWindow(ADDR24 address);
    void RestartAtRegion();
    // -3 never started, -2 below the window (flushed), -1 at or beyond the
    // current address, else the buffer index of the address.
    int16_t WindowIndex(ADDR24 address) const;
    // Flushes (once started) and restarts the window at the address.
    ADDR24 SetAddress(ADDR24 address);
    // A byte already put: from the buffer, or read back from the image.
    uint8_t ReadByte(ADDR24 address);
    void WarnNoRegion();
    // The bound region, or the placeholder region.
    OriginDirective& CurrentRegion() const;
    bool AtRegionStart() const;
    void NoteOpcodeByte(ADDR24 address, uint8_t byte);

    // The region the cache fills; none unbinds it.
    void BindRegion(OriginDirective* region) { region_ = region; }
    OriginDirective* Region() const { return region_; }
    ADDR24 WindowStart() const { return windowStart_; }
    ADDR24 CurrentAddress() const { return currentAddress_; }
    bool Started() const { return started_; }
    bool WarningArmed() const { return warningArmed_; }

protected:
    friend class EmitCacheProbe;
    // The logical part moves by the direction within 16 bits; the page stays.
    void AdvanceCurrentAddress();
    // Ends the compilation (unless it was already stopped).
    void FatalError(MessageId messageNumber);
    // What both copies take over besides the buffer.
    void CopyPlaceFrom(const EmitCache& other);

    EmissionContext& context_;
    ADDR24 windowStart_ = 0;
    ADDR24 currentAddress_ = 0;
    MessageId overflowMessage_;
    int32_t kindIndex_;
    bool warningArmed_ = true;
    // Message 2120 was given since the warning was armed: without a region
    // the cache has no end to run into, so it is not reported full as well.
    bool toldNoRegion_ = false;
    OriginDirective* region_ = nullptr;
    bool started_ = false;
};

class EmitCacheForCode : public EmitCache {
public:
    EmitCacheForCode(EmissionContext& context, int16_t capacity, int kindIndex, MessageId overflowMessage = kMsgCodeFull)
        : EmitCache(context, +1, capacity, kindIndex, overflowMessage) {}
    // A reset code cache also forgets the addresses of its unflushed bytes.
    void Reset() override;
    ADDR24 PutByte(uint8_t byte) override;
    ADDR24 PutByteAt(ADDR24 address, uint8_t byte) override;
    void ReportFull() override { FatalError(overflowMessage_); }
};

class RootCache : public EmitCacheForCode {
public:
    RootCache(EmissionContext& context, int16_t capacity, int kindIndex = kKindRootCode)
        : EmitCacheForCode(context, capacity, kindIndex, kMsgRootCodeFull) {}
    void EmitFollowJump() override;
};

class XmemCache : public EmitCacheForCode {
public:
    XmemCache(EmissionContext& context, int16_t capacity, int kindIndex = kKindXmemCode)
        : EmitCacheForCode(context, capacity, kindIndex, kMsgXmemCodeFull) {}
    bool CrossPage(int count, bool emitJump) override;
    void ReportFull() override { FatalError(kMsgXmemCodeFull); }
    void AfterRoomCheck() override { CrossPage(0, true); }
    void EmitFollowJump() override;

private:
    // "ld a, page" and the call of the page-switch routine.
    void EmitZ180PageSwitch(uint8_t page);
    // The jump into the follow-on region through a bank switch in root code.
    void EmitZ180FollowJump(ADDR24 target);
};

// The code cache of watch expressions: no page crossing after a room check.
class WatchCache : public EmitCacheForCode {
public:
    WatchCache(EmissionContext& context, int16_t capacity, int kindIndex = kKindWatchCode)
        : EmitCacheForCode(context, capacity, kindIndex) {}
};

// A code cache whose flushed bytes are dropped.
class NullCache : public EmitCacheForCode {
public:
    NullCache(EmissionContext& context, int16_t capacity, int kindIndex = kKindNone)
        : EmitCacheForCode(context, capacity, kindIndex) {}
    void WriteImage(ADDR24, uint16_t, const uint8_t*) override {}
};

class EmitCacheForData : public EmitCache {
public:
    EmitCacheForData(EmissionContext& context, int32_t direction, int16_t capacity, int kindIndex)
        : EmitCache(context, direction, capacity, kindIndex, kMsgVariablesFull) {}
};

class ConstantCache : public EmitCacheForData {
public:
    ConstantCache(EmissionContext& context, int16_t capacity, int kindIndex = kKindConstants)
        : EmitCacheForData(context, +1, capacity, kindIndex) {}
    void ReportFull() override { FatalError(kMsgConstantsFull); }
};

// Fills downward; its current address is the allocation pointer of the
// variable region, and its bytes are never written anywhere.
class VariableCache : public EmitCacheForData {
public:
    VariableCache(EmissionContext& context, int16_t capacity, int kindIndex = kKindRootVariables)
        : EmitCacheForData(context, -1, capacity, kindIndex) {}
    void ReportFull() override { FatalError(kMsgVariablesFull); }
    void WriteImage(ADDR24, uint16_t, const uint8_t*) override {}
};
