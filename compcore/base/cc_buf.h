// Expandable buffers: the growable arrays the preprocessor keeps its lines,
// position maps, macro arguments and expansions in, and the pools that
// recycle them so that expanding a line does not allocate afresh.
//
// ExpandableBuffer<char> holds text and is also a reader: it hands out its
// characters one by one, takes one back, echoes what it delivers into another
// buffer, and consumes the four-byte expansion marks that the macro expander
// writes around each expansion, adjusting the in-use counts of the macros
// they name. ExpandableBuffer<unsigned short> holds a position map (a source
// line or column per character of a text).
//
// Storage, the terminator included, stays below 65532 bytes; growing beyond
// reports fatal message 463, which ends the compilation.
#pragma once
#include <algorithm>
#include <concepts>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "message_ids.h"

template <typename T>
class ExpandableBuffer;

// What a refilling text reader needs from the line reader.
class ReaderRefill {
public:
    virtual ~ReaderRefill() = default;
    // True once the line sources have run dry for this compile.
    virtual bool EndOfInput() const = 0;
    // Continues the reader with the next logical line.
    virtual void RefillReader(ExpandableBuffer<char>& buffer) = 0;
};

// The in-use counts of the macros in the active expansion slots.
class MacroSlotCounters {
public:
    virtual ~MacroSlotCounters() = default;
    // Adds delta (+1 or -1) to the in-use count of the macro in `slot`
    // (1 to kHighestMacroSlot); an empty slot is left alone.
    virtual void AdjustInUse(int slot, int delta) = 0;
};

// Where a buffer reports a fatal error: the message is formatted, placed at
// the current source position and ends the compilation (the call does not
// come back; should it, the buffer raises xCCErrOvflo itself).
class FatalErrorReporter {
public:
    virtual ~FatalErrorReporter() = default;
    virtual void ReportFatalError(MessageId messageNumber) = 0;
};

// The collaborators of a family of buffers; any may be absent: then a reader
// never refills, marks change no count, and the limit raises xCCErrOvflo.
struct BufferServices {
    ReaderRefill* refill = nullptr;
    MacroSlotCounters* slots = nullptr;
    FatalErrorReporter* errors = nullptr;
};

enum : int {
    kHighestMacroSlot = 127,
};

// The bytes of an expansion mark; the fourth is the slot byte, read as a
// signed number: minus the slot at the start of an expansion, plus the slot
// at its end.
inline constexpr char kMarkBytes[3] = {27, 0x1A, 0x1D};
inline constexpr uint16_t kMarkLength = 4;

template <typename T>
class ExpandableBuffer {
public:
    static constexpr uint32_t kByteLimit = 0xFFFC;
    static constexpr unsigned kMinimumStep = 512;

    explicit ExpandableBuffer(const BufferServices* services = nullptr);
    ~ExpandableBuffer() = default;
    ExpandableBuffer(const ExpandableBuffer&) = delete;
    ExpandableBuffer& operator=(const ExpandableBuffer&) = delete;

    // Clears the refill flags, then Clear.
    void Reset();
    // Empties the buffer. A refilling reader keeps its wiring (mark handling,
    // echo, last character); any other loses it.
    void Clear();
    // Makes room for at least n more elements, in steps of at least 512.
    void Grow(unsigned n);
    void Append(T value) {
        if (length_ + 2 >= capacity_) Grow(1);
        data_[length_++] = value;
        cursor_ = length_;
        WriteTerminator();
    }
    // Makes room for n more elements and counts them in, growing as n single
    // Appends would; the caller writes them at the pointer returned.
    T* Extend(unsigned n) {
        if (n == 0) return data_ + length_;
        while (length_ + n + 1 >= capacity_) Grow(1);
        T* first = data_ + length_;
        length_ = static_cast<uint16_t>(length_ + n);
        cursor_ = length_;
        WriteTerminator();
        return first;
    }
    void AppendRepeated(T value, unsigned n);
    // Appends n elements from `values` (which must not lie in this buffer).
    void AppendRange(const T* values, unsigned n) {
        if (n == 0) return;
        if (length_ + n + 1 >= capacity_) Grow(n);
        std::copy(values, values + n, data_ + length_);
        length_ = static_cast<uint16_t>(length_ + n);
        cursor_ = length_;
        WriteTerminator();
    }
    // Appends n elements from `values` (which must not lie in this buffer),
    // growing as n single Appends would.
    void AppendEach(const T* values, unsigned n) { std::copy_n(values, n, Extend(n)); }
    // Appends the unread rest of `source` (a pushed-back character first,
    // with the marks read with it) and leaves source read to its end.
    void Append(ExpandableBuffer& source);
    // Cuts the buffer back to at most `length` elements.
    void Truncate(uint16_t length);

    const T* Data() const { return data_; }
    uint16_t Length() const { return length_; }
    uint16_t Cursor() const { return cursor_; }
    // Moves the read position (never past the end).
    void SetCursor(uint16_t cursor);
    T operator[](uint16_t index) const { return data_[index]; }

    // ---- Reading text (ExpandableBuffer<char> only) ----

    // The next byte, or 0 at the end (after one refill, when allowed).
    char ReadRawChar() requires std::same_as<T, char> {
        char ch = data_[cursor_];
        if (ch == 0) return RefillAndReadRaw();
        ++cursor_;
        return ch;
    }
    // The byte n places ahead, or 0 when the text ends before it.
    char PeekChar(unsigned n) const requires std::same_as<T, char>;
    // The next character, expansion marks consumed; 0 at the end.
    char ReadChar() requires std::same_as<T, char> {
        // The common case inline: a plain character, nothing taken back.
        const char ch = data_[cursor_];
        if (pushedBack || ch == 0 || ch == kMarkBytes[0]) return ReadCharSlowly();
        recordedMarks_.clear();
        ++cursor_;
        lastChar = ch;
        if (echo) echo->Append(ch);
        return ch;
    }
    // Delivers at once, as as many ReadChar calls would one by one, the
    // characters from the cursor on for which `plain` holds. A mark, the end
    // of the text or a character taken back ends the run before it. Answers
    // how many were delivered; they are the last ones before the cursor.
    // With `copy`, the characters are appended there too.
    template <typename Plain>
    uint16_t ReadRun(Plain plain, ExpandableBuffer* copy = nullptr) requires std::same_as<T, char> {
        if (pushedBack) return 0;
        uint16_t end = cursor_;
        for (char c; (c = data_[end]) != 0 && c != kMarkBytes[0] && plain(c);) ++end;
        const auto count = static_cast<uint16_t>(end - cursor_);
        if (count > 0) DeliverRun(count, copy);
        return count;
    }
    // ReadRun that also passes the marks before each such character,
    // consuming them as ReadChar does; marks that no such character follows
    // stay unread. Answers whether it delivered a character.
    template <typename Plain>
    bool ReadRunAcrossMarks(Plain plain, ExpandableBuffer* copy = nullptr) requires std::same_as<T, char> {
        bool delivered = false;
        for (;;) {
            if (ReadRun(plain, copy) > 0) delivered = true;
            if (pushedBack || !IsMarkAt(cursor_)) return delivered;
            const uint16_t after = AfterMarks(cursor_);
            const char next = data_[after];
            if (next == 0 || next == kMarkBytes[0] || !plain(next)) return delivered;
            recordedMarks_.clear();
            while (cursor_ < after) {
                ++cursor_;
                ConsumeMark();
            }
            DeliverMarkedChar(copy);
            delivered = true;
        }
    }
    // The character at the cursor is an ordinary one: neither the end of the
    // text nor the start of a mark, and nothing is taken back.
    bool AtPlainChar() const requires std::same_as<T, char> {
        return !pushedBack && data_[cursor_] != 0 && data_[cursor_] != kMarkBytes[0];
    }
    // Trades the elements, the length, the cursor and the storage with
    // another buffer; the wiring and the reading state stay with each.
    void SwapStorage(ExpandableBuffer& other) {
        std::swap(storage_, other.storage_);
        std::swap(data_, other.data_);
        if (data_ == &other.fill_) data_ = &fill_;  // a buffer that never grew holds only its terminator
        if (other.data_ == &fill_) other.data_ = &other.fill_;
        std::swap(allocatedBytes_, other.allocatedBytes_);
        std::swap(capacity_, other.capacity_);
        std::swap(length_, other.length_);
        std::swap(cursor_, other.cursor_);
    }
    // Leaves the reader as reading the rest of a text without marks, with
    // nothing wired, would: at the end, nothing taken back, 0 read last.
    void ReadToEnd() requires std::same_as<T, char> {
        cursor_ = length_;
        recordedMarks_.clear();
        lastChar = 0;
        pushedBack = false;
    }
    // Takes the last character back; the next ReadChar returns it again.
    void UnreadChar() requires std::same_as<T, char>;
    // ReadChar, refilling at the end; with `skip`, blanks are passed over
    // and counted in skippedBlanks.
    char ReadNonBlank(bool skip) requires std::same_as<T, char>;
    // Reads the whole text from its start without copying or applying marks
    // and without echo; answers the characters read, marks excluded.
    int16_t CountRemainingChars() requires std::same_as<T, char>;
    // Removes the blanks at the end of the text, also those just before
    // expansion marks at the end; the marks are kept whole.
    void TrimTrailingBlanks() requires std::same_as<T, char>;
    // Back to the start: cursor, markBytes, lastChar and pushedBack to 0.
    void Rewind() requires std::same_as<T, char>;
    // Characters delivered so far, marks excluded.
    int Position() const { return cursor_ - markBytes - (pushedBack ? 1 : 0); }
    int RecordedMarkCount() const { return static_cast<int>(recordedMarks_.size()); }

    // Reader wiring and state, set by the line reader and the macro expander.
    bool refillAllowed = false;  // at the end of the text, fetch the next logical line
    bool refilled = false;       // the reader was refilled; the expander reads and clears it
    bool linePrepared = false;   // the logical line already holds the next line
    bool copyMarks = false;      // marks read are copied into markSink
    bool applyMarks = false;     // marks read adjust the macros' in-use counts
    uint16_t markBytes = 0;      // bytes of marks consumed since the last clear
    int16_t skippedBlanks = 0;   // blanks passed over by the last ReadNonBlank
    char lastChar = 0;           // the character ReadChar returned last
    bool pushedBack = false;     // lastChar is returned again by the next ReadChar
    ExpandableBuffer<char>* markSink = nullptr;  // not owned
    ExpandableBuffer<char>* echo = nullptr;      // every character read goes here; not owned

private:
    friend class ExpandableBufferProbe;
    void WriteTerminator() { data_[length_] = fill_; }
    void DeliverRun(uint16_t count, ExpandableBuffer* copy) requires std::same_as<T, char> {
        recordedMarks_.clear();
        if (echo) echo->AppendEach(data_ + cursor_, count);
        if (copy) copy->AppendEach(data_ + cursor_, count);
        cursor_ = static_cast<uint16_t>(cursor_ + count);
        lastChar = data_[cursor_ - 1];
    }
    // The character at the cursor, whose marks were just consumed (and stay
    // recorded with it).
    void DeliverMarkedChar(ExpandableBuffer* copy) requires std::same_as<T, char> {
        lastChar = data_[cursor_++];
        if (echo) echo->Append(lastChar);
        if (copy) copy->Append(lastChar);
    }
    // Just after the whole marks that follow each other from data[i] on.
    uint16_t AfterMarks(uint16_t i) const requires std::same_as<T, char> {
        while (IsMarkAt(i)) i = static_cast<uint16_t>(i + kMarkLength);
        return i;
    }
    bool CanRefill() const;
    [[noreturn]] void ReportLimit();
    bool IsMarkAhead(char c) const requires std::same_as<T, char>;
    char RefillAndReadRaw() requires std::same_as<T, char>;
    char ReadCharSlowly() requires std::same_as<T, char>;
    // A whole mark starts at data[i].
    bool IsMarkAt(uint16_t i) const requires std::same_as<T, char> {
        return length_ - i >= kMarkLength && data_[i] == kMarkBytes[0] && data_[i + 1] == kMarkBytes[1] &&
               data_[i + 2] == kMarkBytes[2] && data_[i + 3] != 0;
    }
    void ConsumeMark() requires std::same_as<T, char>;
    bool ApplyMark(int8_t slotByte, int direction);
    void AppendMark(int8_t slotByte) requires std::same_as<T, char>;

    uint16_t allocatedBytes_ = sizeof(T);  // the terminator included
    uint16_t capacity_ = 0;                // elements besides the terminator
    uint16_t length_ = 0;
    uint16_t cursor_ = 0;
    T fill_ = 0;
    T* data_ = &fill_;  // points at fill_ until the first growth
    std::unique_ptr<T[]> storage_;
    std::vector<int8_t> recordedMarks_;  // slot bytes of the marks read with lastChar
    const BufferServices* services_;
};

// A stack of idle buffers, at most `capacity` of them.
template <typename T>
class ReuseExpandableBuffers {
public:
    using Buffer = ExpandableBuffer<T>;

    explicit ReuseExpandableBuffers(int16_t capacity, const BufferServices* services = nullptr);
    ~ReuseExpandableBuffers() { ReleaseAll(); }
    ReuseExpandableBuffers(const ReuseExpandableBuffers&) = delete;
    ReuseExpandableBuffers& operator=(const ReuseExpandableBuffers&) = delete;

    // An idle buffer, reset, or a new one.
    std::unique_ptr<Buffer> Take();
    // Keeps the buffer (with its storage) for the next Take, or destroys it
    // when the pool is full.
    void GiveBack(std::unique_ptr<Buffer> buffer);
    // Destroys every idle buffer.
    void ReleaseAll() { items_.clear(); }

    int16_t Count() const { return static_cast<int16_t>(items_.size()); }

private:
    friend class ExpandableBufferProbe;
    int16_t capacity_;
    std::vector<std::unique_ptr<Buffer>> items_;
    const BufferServices* services_;
};

// The preprocessor's two pools and the services their buffers use.
struct BufferPools {
    static constexpr int16_t kCharBufferCapacity = 48;
    static constexpr int16_t kMapBufferCapacity = 16;

    BufferPools() = default;
    BufferPools(const BufferPools&) = delete;
    BufferPools& operator=(const BufferPools&) = delete;

    BufferServices services;
    ReuseExpandableBuffers<char> CharBufferPool{kCharBufferCapacity, &services};
    ReuseExpandableBuffers<unsigned short> MapBufferPool{kMapBufferCapacity, &services};
};
