/*
 * Collects emitted bytes in a buffer that covers the target addresses from the window start to the
 * current address, and writes them to the image when the buffer fills or the cache moves. PutByte
 * appends and advances the address, while PutByteAt and ReadByte use WindowIndex to choose between
 * buffer and memory. CheckRoom leads to HandleOverflow, which may jump to a follow-on region and
 * then lets an extended-memory cache change pages. Buffer, window start and current address must
 * stay in step, so the order of flushing, resetting and moving matters throughout.
 */
#include "cc_cache.h"

#include <algorithm>

#include "cc_emit.h"
#include "cc_origin.h"
#include "cc_report.h"
#include "resources.h"

const char* CacheKindDirective(int kindIndex) {
    static const char* const kNames[] = {"unknown",  "#rcodorg", "#xcodorg", "#wcodorg",
                                         "#rvarorg", "#xvarorg", "#wvarorg", "#rconorg"};
    // An index outside the table gets the same name as kind 0.
    if (kindIndex < 0 || kindIndex > 7) return kNames[0];
    return kNames[kindIndex];
}

// ---- the byte buffer ----

CacheBuffer::CacheBuffer(int32_t direction, int16_t capacity)
    : direction_(direction), capacity_(capacity), bytes_(static_cast<std::size_t>(std::max<int16_t>(capacity, 1))) {
    ResetBuffer();
}

void CacheBuffer::ResetBuffer() {
    // A downward buffer starts one past its last byte because Put decrements before storing: with
    // capacity 4 the bytes go to indexes 3, 2, 1, 0.
    writePosition_ = direction_ > 0 ? 0 : static_cast<uint16_t>(capacity_);
    usedLength_ = 0;
}

void CacheBuffer::Reset() { ResetBuffer(); }

bool CacheBuffer::Flush() {
    Reset();
    return true;
}

void CacheBuffer::Put(uint8_t byte) {
    // Flush is virtual: in an emission cache it writes the bytes to the image and restarts the
    // window before this byte is stored.
    if (usedLength_ >= capacity_) Flush();
    if (direction_ > 0) {
        bytes_[writePosition_++] = byte;
    } else {
        bytes_[--writePosition_] = byte;
    }
    ++usedLength_;
}

// Runs at every statement (the retry's snapshot): the bytes go into the
// storage this buffer already has, allocating only when it is too small.
void CacheBuffer::CopyBuffer(const CacheBuffer& other) {
    // Assigning a vector from its own range is not allowed, so a copy onto itself has to stop
    // here.
    if (&other == this) return;
    bytes_.assign(other.bytes_.begin(), other.bytes_.end());
    direction_ = other.direction_;
    usedLength_ = other.usedLength_;
    writePosition_ = other.writePosition_;
    capacity_ = other.capacity_;
}

void CacheBuffer::CopyUsedBuffer(const CacheBuffer& other) {
    if (&other == this) return;
    bytes_.resize(other.bytes_.size());
    // The used bytes are at the front only in an upward buffer; a downward one holds them at the
    // end, so CopyStateFrom sends it through CopyBuffer.
    std::copy_n(other.bytes_.begin(), std::max<int16_t>(other.usedLength_, 0), bytes_.begin());
    direction_ = other.direction_;
    usedLength_ = other.usedLength_;
    writePosition_ = other.writePosition_;
    capacity_ = other.capacity_;
}

// ---- the cache ----

EmitCache::EmitCache(EmissionContext& context, int32_t direction, int16_t capacity, int kindIndex,
                     MessageId overflowMessage)
    : CacheBuffer(direction, capacity), context_(context), overflowMessage_(overflowMessage), kindIndex_(kindIndex) {
    context_.RegisterCache(this);
}

EmitCache::~EmitCache() { context_.UnregisterCache(this); }

void EmitCache::Reset() { ResetBuffer(); }

bool EmitCache::Flush() {
    // An empty buffer leaves the window where it is, so a caller that wants to move must restart
    // the window itself, as SetAddress does.
    if (usedLength_ <= 0) return false;
    WriteImage(windowStart_, static_cast<uint16_t>(usedLength_), bytes_.data());
    // The window must restart before Reset. A code cache's Reset sets the current address back to
    // the window start, so in the other order the next bytes would land on the addresses just
    // written.
    RestartWindow(currentAddress_);
    Reset();
    return true;
}

void EmitCache::AdvanceCurrentAddress() {
    // Only the low 16 bits move: 5:EFFF goes to 5:F000, not to 6:E000, and 5:FFFF wraps to 5:0000.
    const auto logical = static_cast<uint16_t>(Addr24Offset(currentAddress_) + direction_);
    currentAddress_ = (currentAddress_ & 0xFFFF0000u) | logical;
}

ADDR24 EmitCache::PutByte(uint8_t byte) {
    if (!region_) WarnNoRegion();
    // Put comes before the advance because a flush inside it restarts the window at the current
    // address, which must still be the address of this byte.
    Put(byte);
    AdvanceCurrentAddress();
    return currentAddress_;
}

ADDR24 EmitCache::PutByteAt(ADDR24 address, uint8_t byte) {
    if (!region_) WarnNoRegion();
    const int16_t index = WindowIndex(address);
    if (index == -3) {
        context_.links.reporter.ReportError("%s", GetResourceString(kMsgUninitializedCache));
    } else if (index < 0) {
        // Addresses below the window and those at or beyond the current address both go straight
        // to the image; neither the buffer nor the current address changes.
        WriteImage(address, 1, &byte);
    } else {
        bytes_[static_cast<std::size_t>(index)] = byte;
    }
    return address;
}

void EmitCache::PutBytes(const uint8_t* bytes, int count) {
    // Going through the virtual PutByte lets a code cache report each byte to the opcode hook.
    for (int i = 0; i < count; ++i) PutByte(bytes[i]);
}

void EmitCache::PutRepeated(uint8_t byte, int count) {
    for (int i = 0; i < count; ++i) PutByte(byte);
}

void EmitCache::Finish() {
    if (!region_) WarnNoRegion();
    // The room check may still put a jump into the buffer, so the flush has to come after it.
    CheckRoom();
    Flush();
}

void EmitCache::CheckRoom() {
    if (context_.links.scan.SourceMode != kSourceCInAsm) HandleOverflow();
}

bool EmitCache::CrossPage(int, bool) { return false; }

void EmitCache::HandleOverflow() {
    // Two thresholds apply. With a follow-on region the cache moves on while up to 128 bytes are
    // left, which leaves room for the jump; without one it is reported full only when no byte is
    // left.
    if (WouldOverflow(kRegionMargin)) {
        OriginDirective* followOn = CurrentRegion().followOn;
        if (followOn) {
            StatementRetrySeam& retry = context_.links.retry;
            const bool restart = retry.AtSavedDepth();
            // Going back to the saved state comes first, so the check below and the follow jump
            // use the restored place and not the one reached partway through the statement.
            if (restart) retry.RestoreState();
            if (WouldOverflow(0) && CurrentRegion().size != 0)
                context_.links.reporter.ReportError("%s", GetResourceString(kMsgRegionUsedBeyondEnd));
            // The jump belongs at the end of the old region, so it is emitted before the follow-on
            // region is selected; the statement is repeated only after that, so that its code goes
            // into the new region.
            EmitFollowJump();
            context_.Regions().SelectOriginRegion(*followOn);
            if (restart) retry.RestartStatement();
        } else if (WouldOverflow(0) && !(toldNoRegion_ && !region_)) {
            ReportFull();
        }
    }
    // This runs whether or not the region was nearly full; an extended-memory cache checks here
    // for the end of its page.
    AfterRoomCheck();
}

bool EmitCache::WouldOverflow(int count) {
    const Addr24Window& window = context_.window;
    const OriginDirective& region = CurrentRegion();
    const OriginRegions& regions = context_.Regions();
    // With a high end of 0x1FFF, a count of 128 is still within the region at 0x1F7F (sum 0x1FFF)
    // and past it at 0x1F80 (sum 0x2000). A downward region mirrors this against its low end.
    if (region.FillsUpward())
        return window.Addr24Less(regions.HighEnd(region), window.Addr24Add(currentAddress_, count));
    return window.Addr24Less(window.Addr24Add(currentAddress_, -count), regions.LowEnd(region));
}

void EmitCache::WriteImage(ADDR24 address, uint16_t count, const uint8_t* bytes) {
    context_.links.image.EmitImageBytes(count, address, bytes);
}

void EmitCache::ReadImage(ADDR24 address, uint16_t count, uint8_t* buffer) {
    context_.links.target.ReadTargetMemory(address, count, buffer);
}

void EmitCache::CopyPlaceFrom(const EmitCache& other) {
    // Copying, restoring a position and SetAddress raise this counter; putting or flushing bytes
    // does not.
    ++context_.cacheMoves;
    windowStart_ = other.windowStart_;
    currentAddress_ = other.currentAddress_;
    overflowMessage_ = other.overflowMessage_;
    kindIndex_ = other.kindIndex_;
    warningArmed_ = other.warningArmed_;
    toldNoRegion_ = other.toldNoRegion_;
    region_ = other.region_;
    started_ = other.started_;
}

void EmitCache::CopyFrom(const EmitCache& other) {
    if (&other == this) return;
    CopyBuffer(other);
    CopyPlaceFrom(other);
}

void EmitCache::CopyStateFrom(const EmitCache& other) {
    if (&other == this) return;
    // A buffer index can be read (ReadByte), patched (PutByteAt) or written
    // out (Flush) only below the window's length, and the window grows by
    // one with every byte put: while it is no longer than the used part,
    // every byte that can be reached later was put or is put first.
    const bool windowWithinUsed =
        other.FillsUpward() &&
        (!other.started_ || context_.window.Addr24Distance(other.currentAddress_, other.windowStart_) <= other.usedLength_);
    // The window can be longer than the used part: a constant cache that is reset after 10 bytes
    // keeps its addresses, so its window is 10 long with nothing used, and the whole buffer is
    // copied.
    if (windowWithinUsed)
        CopyUsedBuffer(other);
    else
        CopyBuffer(other);
    CopyPlaceFrom(other);
}

void EmitCache::RestorePosition(const Position& position) {
    ++context_.cacheMoves;
    // Reset has to precede the assignments, because in a code cache it overwrites the current
    // address with the window start.
    Reset();
    windowStart_ = position.windowStart;
    currentAddress_ = position.currentAddress;
    region_ = position.region;
    started_ = position.started;
    warningArmed_ = position.warningArmed;
}

void EmitCache::RestartWindow(ADDR24 address) {
    windowStart_ = currentAddress_ = address;
    started_ = true;
}

void EmitCache::RestartAtRegion() { RestartWindow(CurrentRegion().currentAddress); }

int16_t EmitCache::WindowIndex(ADDR24 address) const {
    const Addr24Window& window = context_.window;
    // With a window start of 0x2000 and a current address of 0x2003, 0x2001 gives 1, 0x2003 gives
    // -1 and 0x1FFF gives -2. The tests before the subtraction keep a real index from being
    // negative.
    if (!started_) return -3;
    if (window.Addr24Less(address, windowStart_)) return -2;
    // The byte at the current address has not been put yet.
    if (!window.Addr24Less(address, currentAddress_)) return -1;
    return static_cast<int16_t>(window.Addr24Distance(address, windowStart_));
}

ADDR24 EmitCache::SetAddress(ADDR24 address) {
    ++context_.cacheMoves;
    // The buffered bytes belong to the old window start, so they are written before RestartWindow
    // replaces it.
    if (started_) Flush();
    RestartWindow(address);
    return address;
}

uint8_t EmitCache::ReadByte(ADDR24 address) {
    const int16_t index = WindowIndex(address);
    MessageReporter& reporter = context_.links.reporter;
    // The two error cases also answer 0, which a caller cannot tell from a stored zero byte.
    // Unlike PutByteAt, reading at or beyond the current address is an error.
    switch (index) {
        case -3: reporter.ReportError("%s", GetResourceString(kMsgUninitializedCache)); return 0;
        case -2: {
            uint8_t byte = 0;
            ReadImage(address, 1, &byte);
            return byte;
        }
        case -1: reporter.ReportError("%s", GetResourceString(kMsgReadBeyondCurrentAddress)); return 0;
        default: return bytes_[static_cast<std::size_t>(index)];
    }
}

void EmitCache::WarnNoRegion() {
    // The message comes once per arming, and the null cache never gives it.
    if (!warningArmed_ || this == &context_.NullCacheObject()) return;
    warningArmed_ = false;
    toldNoRegion_ = true;
    context_.links.reporter.ReportError("%s", FormatNumbered(kMsgNoRegion, CacheKindDirective(kindIndex_)).c_str());
}

// The placeholder spares callers a null check when no region is bound.
OriginDirective& EmitCache::CurrentRegion() const { return region_ ? *region_ : context_.Regions().Placeholder(); }

// The region's start is passed first because the first address decides whether pages are compared.
bool EmitCache::AtRegionStart() const { return context_.window.Addr24Equal(CurrentRegion().start, currentAddress_); }

void EmitCache::NoteOpcodeByte(ADDR24 address, uint8_t byte) { context_.links.opcodeHook.NoteOpcodeByte(address, byte); }

void EmitCache::FatalError(MessageId messageNumber) {
    context_.links.reporter.ReportFatalError("%s", GetResourceString(messageNumber));
}

// ---- code caches ----

void EmitCacheForCode::Reset() {
    ResetBuffer();
    // The addresses of dropped bytes are given back: after 5 bytes from 0x2000 the current address
    // returns from 0x2005 to 0x2000.
    currentAddress_ = windowStart_;
}

ADDR24 EmitCacheForCode::PutByte(uint8_t byte) {
    // The hook is told first, while the current address is still that of this byte.
    NoteOpcodeByte(currentAddress_, byte);
    return EmitCache::PutByte(byte);
}

ADDR24 EmitCacheForCode::PutByteAt(ADDR24 address, uint8_t byte) {
    NoteOpcodeByte(address, byte);
    return EmitCache::PutByteAt(address, byte);
}

// The root region runs on into its follow-on region through a jump to the
// place where filling goes on there.
void RootCache::EmitFollowJump() {
    const OriginDirective* followOn = CurrentRegion().followOn;
    // The logical part is enough for a root target, whose page does not count. The target is where
    // the follow-on region's filling stands, as that region may already hold code.
    if (followOn) context_.links.lines.EmitAsmLine("jp %d", Addr24Offset(followOn->currentAddress));
}

void XmemCache::EmitFollowJump() {
    const OriginDirective* followOn = CurrentRegion().followOn;
    if (!followOn) return;
    if (context_.IsTarvex())
        context_.links.lines.EmitAsmLine("ljp %d", static_cast<int>(followOn->currentAddress));
    else
        EmitZ180FollowJump(followOn->currentAddress);
}

// Code in the window cannot change the window's page under itself, so the
// switch runs from root code: a jump to a stub written at the root code's
// current address, which sets the bank base for the follow-on region's page
// and jumps to it. The jump may fall inside a statement's code, so every
// register and flag is kept.
void XmemCache::EmitZ180FollowJump(ADDR24 target) {
    constexpr uint8_t kPushAf = 0xF5, kLdA = 0x3E, kOut0Prefix = 0xED, kOut0A = 0x39, kPopAf = 0xF1, kJp = 0xC3;
    constexpr uint8_t kBankBasePort = 0x38;
    EmitCache& root = *context_.slots.RootCodeCache;
    // The stub's address is read before its bytes are put, since putting them moves the root cache
    // on.
    const uint16_t stub = Addr24Offset(root.CurrentAddress());
    const uint16_t logical = Addr24Offset(target);
    const uint8_t switchAndJump[] = {kPushAf,
                                     kLdA,
                                     Addr24Page(target),
                                     kOut0Prefix,
                                     kOut0A,
                                     kBankBasePort,
                                     kPopAf,
                                     kJp,
                                     static_cast<uint8_t>(logical),
                                     static_cast<uint8_t>(logical >> 8)};
    // For a target of 6:E010 and a root address of 0x1800, root code receives F5 3E 06 ED 39 38 F1
    // C3 10 E0 and the window code C3 00 18. Both addresses are stored low byte first.
    root.PutBytes(switchAndJump, sizeof switchAndJump);
    const uint8_t jumpToStub[] = {kJp, static_cast<uint8_t>(stub), static_cast<uint8_t>(stub >> 8)};
    PutBytes(jumpToStub, sizeof jumpToStub);
}

bool XmemCache::CrossPage(int count, bool emitJump) {
    if (context_.links.scan.SourceMode != kSourceC) return false;
    const Addr24Window& window = context_.window;
    const int32_t logical = Addr24Offset(currentAddress_);
    const auto windowStart = static_cast<int32_t>(window.XmemWindowStart);
    // With the window at 0xE000 the code stays in its page while logical plus count is below
    // 0xF000; the room check passes 0 and so moves once 0xF000 is reached.
    if (logical + count < windowStart + static_cast<int32_t>(kPageSize)) return false;
    const auto page = static_cast<uint8_t>(Addr24Page(currentAddress_) + 1);
    ADDR24 next;
    if (context_.IsTarvex()) {
        // The long jump fills the 4 bytes between the old and the new
        // physical position.
        int32_t nextLogical = logical - static_cast<int32_t>(kPageSize);
        // From 5:F010 the new place is 6:E014, 4 physical bytes on. From 5:EFFE the difference is
        // 0xDFFE, and adding 4 brings it to 6:E002. From 5:EFF0 it would stay below the window, so
        // it is raised to 0xE000 and filling goes on at 6:E004.
        if (nextLogical <= windowStart - 4) nextLogical = windowStart;
        next = window.Addr24Add(MakeAddr24(page, static_cast<uint16_t>(nextLogical)), 4);
        if (emitJump) context_.links.lines.EmitAsmLine("ljp %d", static_cast<int>(next));
    } else {
        // The window spans two pages, so the code runs on past the page's
        // end; under the next page the same physical byte lies 0x1000 lower.
        // Without the jump (a function starts there) nothing runs across.
        if (emitJump) EmitZ180PageSwitch(page);
        // The current address is read again because the page switch has just put bytes. From
        // 5:F002 its 5 bytes lead to 5:F007, so filling goes on at 6:E007, the same physical byte
        // 0x14007.
        next = MakeAddr24(page, static_cast<uint16_t>(Addr24Offset(currentAddress_) - kPageSize));
    }
    // SetAddress flushes first, so the jump or switch is written under the old page before the
    // window restarts in the new one.
    SetAddress(next);
    return true;
}

void XmemCache::EmitZ180PageSwitch(uint8_t page) {
    const uint16_t routine = context_.links.memory.PageSwitchRoutine();
    if (routine == 0) {
        // Never a call of address 0: the compile fails, once, naming the routine.
        if (!context_.pageSwitchMissingReported)
            context_.links.reporter.ReportError(
                "%s", FormatNumbered(kMsgNoPageSwitchRoutine, kPageSwitchRoutineName).c_str());
        // The flag is kept in the context, so one report serves all caches that share it.
        context_.pageSwitchMissingReported = true;
        return;
    }
    // Loads the page into A and calls the routine: page 6 and routine 0x1234 give 3E 06 CD 34 12.
    // Unlike the follow jump, this does not preserve A.
    const uint8_t bytes[] = {0x3E, page, 0xCD, static_cast<uint8_t>(routine), static_cast<uint8_t>(routine >> 8)};
    PutBytes(bytes, sizeof bytes);
}
