#include "cc_buf.h"

#include <algorithm>
#include <cstring>

#include "xerr.h"

namespace {

// Space, tab and form feed: the blanks of the character classes.
bool IsBlankCharacter(char c) { return c == ' ' || c == '\t' || c == '\f'; }

}  // namespace

template <typename T>
ExpandableBuffer<T>::ExpandableBuffer(const BufferServices* services) : services_(services) {
    Reset();
}

template <typename T>
void ExpandableBuffer<T>::Reset() {
    refillAllowed = false;
    refilled = false;
    linePrepared = false;
    Clear();
}

template <typename T>
void ExpandableBuffer<T>::Clear() {
    cursor_ = length_ = 0;
    WriteTerminator();
    markBytes = 0;
    recordedMarks_.clear();
    if (refillAllowed) return;
    copyMarks = applyMarks = false;
    markSink = echo = nullptr;
    lastChar = 0;
    pushedBack = false;
}

template <typename T>
void ExpandableBuffer<T>::ReportLimit() {
    if (services_ && services_->errors) services_->errors->ReportFatalError(kMsgBufferLimit);
    THROW_AT(xCCErrOvflo);
}

template <typename T>
void ExpandableBuffer<T>::Grow(unsigned n) {
    const std::size_t step = std::max(n, kMinimumStep);
    const std::size_t newBytes = allocatedBytes_ + step * sizeof(T);
    if (newBytes >= kByteLimit) ReportLimit();

    auto grown = std::make_unique<T[]>(capacity_ + step + 1);
    std::copy(data_, data_ + length_ + 1, grown.get());
    storage_ = std::move(grown);
    data_ = storage_.get();
    allocatedBytes_ = static_cast<uint16_t>(newBytes);
    capacity_ = static_cast<uint16_t>(capacity_ + step);
}

template <typename T>
void ExpandableBuffer<T>::AppendRepeated(T value, unsigned n) {
    if (n == 0) return;
    if (length_ + n + 1 >= capacity_) Grow(n);
    std::fill(data_ + length_, data_ + length_ + n, value);
    length_ = static_cast<uint16_t>(length_ + n);
    cursor_ = length_;
    WriteTerminator();
}

template <typename T>
void ExpandableBuffer<T>::Append(ExpandableBuffer& source) {
    if constexpr (std::same_as<T, char>) {
        if (source.pushedBack) {
            for (int8_t slotByte : source.recordedMarks_) AppendMark(slotByte);
            // A character taken back at the end of the text is no character.
            if (source.lastChar != 0) Append(source.lastChar);
            source.recordedMarks_.clear();
        }
    }
    const unsigned run = source.length_ - source.cursor_;
    if (run > 0) {
        if (length_ + run + 1 >= capacity_) Grow(run);
        std::copy(source.data_ + source.cursor_, source.data_ + source.length_, data_ + length_);
        length_ = static_cast<uint16_t>(length_ + run);
        cursor_ = length_;
        WriteTerminator();
    }
    source.cursor_ = source.length_;
    source.pushedBack = false;
}

template <typename T>
void ExpandableBuffer<T>::Truncate(uint16_t length) {
    length_ = std::min(length_, length);
    cursor_ = std::min(cursor_, length_);
    WriteTerminator();
}

template <typename T>
void ExpandableBuffer<T>::SetCursor(uint16_t cursor) {
    cursor_ = std::min(cursor, length_);
}

// ---- Reading text ----

template <typename T>
bool ExpandableBuffer<T>::CanRefill() const {
    return refillAllowed && services_ && services_->refill && !services_->refill->EndOfInput();
}

// The end of the text: one refill when allowed, then the first byte.
template <typename T>
char ExpandableBuffer<T>::RefillAndReadRaw() requires std::same_as<T, char> {
    if (!CanRefill()) return 0;
    services_->refill->RefillReader(*this);
    const char c = data_[cursor_];
    if (c != 0) ++cursor_;
    return c;
}

template <typename T>
char ExpandableBuffer<T>::PeekChar(unsigned n) const requires std::same_as<T, char> {
    for (unsigned i = 0; i < n; ++i)
        if (data_[cursor_ + i] == 0) return 0;
    return data_[cursor_ + n];
}

// A whole mark follows: the first byte was just read, the other three wait
// at the cursor. A mark cut short by the end of the text is plain text.
template <typename T>
bool ExpandableBuffer<T>::IsMarkAhead(char c) const requires std::same_as<T, char> {
    return c == kMarkBytes[0] && PeekChar(0) == kMarkBytes[1] && PeekChar(1) == kMarkBytes[2] &&
           PeekChar(2) != 0;
}

// Adjusts the count of the slot's macro: forwards (direction +1) a start
// mark raises it and an end mark lowers it; backwards the reverse. The slot
// byte comes from the text, which may hold mark bytes the expander never
// wrote: -128 names no slot and changes nothing (0 never gets here, as it
// ends the text). Answers whether the mark named a slot.
template <typename T>
bool ExpandableBuffer<T>::ApplyMark(int8_t slotByte, int direction) {
    const int slot = slotByte < 0 ? -slotByte : slotByte;
    if (slot > kHighestMacroSlot) return false;
    const int delta = slotByte < 0 ? direction : -direction;
    if (services_ && services_->slots) services_->slots->AdjustInUse(slot, delta);
    return true;
}

template <typename T>
void ExpandableBuffer<T>::AppendMark(int8_t slotByte) requires std::same_as<T, char> {
    if (length_ + kMarkLength + 1 >= capacity_) Grow(kMarkLength);
    std::copy(kMarkBytes, kMarkBytes + 3, data_ + length_);
    data_[length_ + 3] = static_cast<char>(slotByte);
    length_ = static_cast<uint16_t>(length_ + kMarkLength);
    cursor_ = length_;
    WriteTerminator();
}

// The first byte was read; IsMarkAhead saw the other three in place.
template <typename T>
void ExpandableBuffer<T>::ConsumeMark() requires std::same_as<T, char> {
    const auto slotByte = static_cast<int8_t>(data_[cursor_ + 2]);
    cursor_ = static_cast<uint16_t>(cursor_ + 3);
    if (copyMarks && markSink) markSink->AppendMark(slotByte);
    if (applyMarks && ApplyMark(slotByte, +1)) recordedMarks_.push_back(slotByte);
    markBytes = static_cast<uint16_t>(markBytes + 4);
}

template <typename T>
char ExpandableBuffer<T>::ReadCharSlowly() requires std::same_as<T, char> {
    char c;
    if (pushedBack) {
        for (int8_t slotByte : recordedMarks_) ApplyMark(slotByte, +1);
        c = lastChar;
    } else {
        recordedMarks_.clear();
        c = ReadRawChar();
        while (IsMarkAhead(c)) {
            ConsumeMark();
            c = ReadRawChar();
        }
        lastChar = c;
    }
    if (echo && c != 0) echo->Append(c);
    pushedBack = false;
    return c;
}

template <typename T>
void ExpandableBuffer<T>::UnreadChar() requires std::same_as<T, char> {
    pushedBack = true;
    if (echo && lastChar != 0) echo->Truncate(echo->Length() == 0 ? 0 : echo->Length() - 1);
    for (int8_t slotByte : recordedMarks_) ApplyMark(slotByte, -1);
}

template <typename T>
char ExpandableBuffer<T>::ReadNonBlank(bool skip) requires std::same_as<T, char> {
    skippedBlanks = 0;
    for (;;) {
        const char c = ReadChar();
        if (c == 0) {
            if (!CanRefill()) return 0;
            services_->refill->RefillReader(*this);
            if (!skip) return 0;
            continue;
        }
        if (!skip || !IsBlankCharacter(c)) return c;
        ++skippedBlanks;
    }
}

template <typename T>
void ExpandableBuffer<T>::Rewind() requires std::same_as<T, char> {
    cursor_ = 0;
    markBytes = 0;
    lastChar = 0;
    pushedBack = false;
}

template <typename T>
int16_t ExpandableBuffer<T>::CountRemainingChars() requires std::same_as<T, char> {
    // As reading every character from the start with nothing wired would:
    // the reader ends at the terminator with the marks counted as passed.
    Rewind();
    recordedMarks_.clear();
    int16_t characters = 0;
    while (data_[cursor_]) {
        if (data_[cursor_] == kMarkBytes[0] && data_[cursor_ + 1] == kMarkBytes[1] &&
            data_[cursor_ + 2] == kMarkBytes[2] && data_[cursor_ + 3] != 0) {
            cursor_ = static_cast<uint16_t>(cursor_ + kMarkLength);
            markBytes = static_cast<uint16_t>(markBytes + kMarkLength);
        } else {
            ++cursor_;
            ++characters;
        }
    }
    return characters;
}

// Marks are read forwards only: a slot byte may have the value of a blank
// (slot 9 is a tab), so a mark at the end must not be cut. Blanks between
// the last character and the marks after it go as well; the marks stay.
template <typename T>
void ExpandableBuffer<T>::TrimTrailingBlanks() requires std::same_as<T, char> {
    // Most texts end in a character that is neither a blank nor the end of a
    // mark (a mark that ends the text starts four bytes before its end).
    const bool markAtEnd = length_ >= kMarkLength && data_[length_ - kMarkLength] == kMarkBytes[0];
    if (length_ > 0 && !IsBlankCharacter(data_[length_ - 1]) && !markAtEnd) return;
    if (!std::memchr(data_, kMarkBytes[0], length_)) {
        // No mark anywhere: the blanks at the end are all there is to drop.
        while (length_ > 0 && IsBlankCharacter(data_[length_ - 1])) --length_;
        WriteTerminator();
        cursor_ = std::min(cursor_, length_);
        return;
    }
    uint16_t kept = 0;  // just after the last character that is neither blank nor mark
    for (uint16_t i = 0; i < length_;) {
        if (IsMarkAt(i)) {
            i = static_cast<uint16_t>(i + kMarkLength);
        } else {
            if (!IsBlankCharacter(data_[i])) kept = static_cast<uint16_t>(i + 1);
            ++i;
        }
    }
    uint16_t end = kept;
    for (uint16_t i = kept; i < length_;) {
        if (IsMarkAt(i)) {
            std::copy(data_ + i, data_ + i + kMarkLength, data_ + end);
            end = static_cast<uint16_t>(end + kMarkLength);
            i = static_cast<uint16_t>(i + kMarkLength);
        } else {
            ++i;
        }
    }
    length_ = end;
    WriteTerminator();
    cursor_ = std::min(cursor_, length_);
}

// ---- Pools ----

template <typename T>
ReuseExpandableBuffers<T>::ReuseExpandableBuffers(int16_t capacity, const BufferServices* services)
    : capacity_(capacity), services_(services) {
    items_.reserve(static_cast<std::size_t>(std::max<int16_t>(capacity, 0)));
}

template <typename T>
std::unique_ptr<ExpandableBuffer<T>> ReuseExpandableBuffers<T>::Take() {
    if (items_.empty()) return std::make_unique<Buffer>(services_);
    std::unique_ptr<Buffer> buffer = std::move(items_.back());
    items_.pop_back();
    buffer->Reset();
    return buffer;
}

template <typename T>
void ReuseExpandableBuffers<T>::GiveBack(std::unique_ptr<Buffer> buffer) {
    if (buffer && Count() < capacity_) items_.push_back(std::move(buffer));
}

// Only the members the preprocessor uses are instantiated, each by name: naming
// a whole class would also make the members nobody calls (and, with clang 14,
// make the 16-bit buffers instantiate the members only text buffers have).
template ExpandableBuffer<char>::ExpandableBuffer(const BufferServices*);
template void ExpandableBuffer<char>::Reset();
template void ExpandableBuffer<char>::Clear();
template void ExpandableBuffer<char>::Grow(unsigned);
template void ExpandableBuffer<char>::Append(ExpandableBuffer<char>&);
template void ExpandableBuffer<char>::Truncate(uint16_t);
template void ExpandableBuffer<char>::SetCursor(uint16_t);
template char ExpandableBuffer<char>::RefillAndReadRaw();
template char ExpandableBuffer<char>::PeekChar(unsigned) const;
template char ExpandableBuffer<char>::ReadCharSlowly();
template void ExpandableBuffer<char>::ConsumeMark();
template void ExpandableBuffer<char>::UnreadChar();
template char ExpandableBuffer<char>::ReadNonBlank(bool);
template void ExpandableBuffer<char>::Rewind();
template int16_t ExpandableBuffer<char>::CountRemainingChars();
template void ExpandableBuffer<char>::TrimTrailingBlanks();
template ExpandableBuffer<unsigned short>::ExpandableBuffer(const BufferServices*);
template void ExpandableBuffer<unsigned short>::Reset();
template void ExpandableBuffer<unsigned short>::Clear();
template void ExpandableBuffer<unsigned short>::Grow(unsigned);
template void ExpandableBuffer<unsigned short>::AppendRepeated(unsigned short, unsigned);
template void ExpandableBuffer<unsigned short>::Truncate(uint16_t);
template void ExpandableBuffer<unsigned short>::SetCursor(uint16_t);
template ReuseExpandableBuffers<char>::ReuseExpandableBuffers(int16_t, const BufferServices*);
template std::unique_ptr<ExpandableBuffer<char>> ReuseExpandableBuffers<char>::Take();
template void ReuseExpandableBuffers<char>::GiveBack(std::unique_ptr<ExpandableBuffer<char>>);
template ReuseExpandableBuffers<unsigned short>::ReuseExpandableBuffers(int16_t, const BufferServices*);
template std::unique_ptr<ExpandableBuffer<unsigned short>> ReuseExpandableBuffers<unsigned short>::Take();
template void ReuseExpandableBuffers<unsigned short>::GiveBack(std::unique_ptr<ExpandableBuffer<unsigned short>>);
