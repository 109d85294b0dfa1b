/*
 * Exercises the growable buffers and their pools through their public calls, with a probe to see
 * allocated bytes and capacity. A typical case fills a buffer, rewinds it to the start, reads or
 * appends, then compares the text with what the fakes recorded. The fakes play the slot table, the
 * line reader and the error reporter, and reach a buffer through a BufferServices whose address it
 * is given. Marks are built by hand, so a test can state which slot's count must rise or fall.
 */
#include "cc_buf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>

#include "compcore/base/expandable_buffer_probe.h"
#include "resources.h"
#include "xerr.h"

namespace {

using TextBuffer = ExpandableBuffer<char>;
using MapBuffer = ExpandableBuffer<unsigned short>;

// The slot table: in-use counts by slot, 128 entries as the expander keeps them.
struct FakeSlots : MacroSlotCounters {
    // The slot is used as an index unchecked, so a buffer passing 128 or more would write outside
    // the array. Counting the calls separately matters because a +1 followed by a -1 leaves the
    // counts as if nothing had happened.
    void AdjustInUse(int slot, int delta) override {
        inUse[slot] += delta;
        ++calls;
    }
    int inUse[kHighestMacroSlot + 1] = {};
    int calls = 0;
};

// The line reader: hands out queued lines, then reports the end of the input.
struct FakeLineReader : ReaderRefill {
    bool EndOfInput() const override { return ended; }
    // Follows the order a reader depends on: mark bytes zeroed so Position starts afresh, old text
    // cleared, new line appended, cursor set back. Without the final SetCursor(0) the reader would
    // stand at the end of the new line, since Append moves the cursor there.
    void RefillReader(TextBuffer& buffer) override {
        ++refills;
        buffer.markBytes = 0;
        buffer.Clear();
        if (lines.empty()) {
            // The end is reported only by a refill that finds the queue empty, not by the one that
            // hands out the last line. Two queued lines therefore take three refills before
            // EndOfInput answers true.
            ended = true;
        } else {
            for (char c : lines.front()) buffer.Append(c);
            lines.pop_front();
        }
        buffer.SetCursor(0);
        buffer.refilled = true;
    }
    std::deque<std::string> lines;
    bool ended = false;
    int refills = 0;
};

// With `throws` set it leaves by exception, as a reporter that ends the compilation would. With it
// cleared the call returns, which makes the buffer raise xCCErrOvflo itself.
struct FakeReporter : FatalErrorReporter {
    void ReportFatalError(MessageId messageNumber) override {
        reported = messageNumber;
        if (throws) THROW_AT(xCCErrOvflo);
    }
    int reported = 0;
    bool throws = true;
};

// Builds one four-byte mark. The slot byte is read back as signed, so 0xFF is -1 and starts an
// expansion of slot 1, while 1 ends it. The explicit length 3 keeps the literal's own terminator
// out.
std::string Mark(int slotByte) {
    return std::string("\x1B\x1A\x1D", 3) + static_cast<char>(slotByte);
}

// Each Append leaves the cursor at the end, so it must go back to 0 before anything can be read.
void Fill(TextBuffer& buffer, const std::string& text) {
    for (char c : text) buffer.Append(c);
    buffer.SetCursor(0);
}

// Takes the raw content by length, marks included, whatever the cursor; ReadAll below yields only
// the characters delivered, without marks.
std::string Text(const TextBuffer& buffer) { return std::string(buffer.Data(), buffer.Length()); }

std::string ReadAll(TextBuffer& buffer) {
    std::string text;
    while (char c = buffer.ReadChar()) text += c;
    return text;
}

// The services hold plain pointers to the fakes beside them. Buffers made inside a test body are
// gone before these members, so the pointers stay valid for as long as a buffer can use them.
class Buffers : public ::testing::Test {
protected:
    Buffers() {
        services.slots = &slots;
        services.refill = &reader;
        services.errors = &reporter;
    }
    FakeSlots slots;
    FakeLineReader reader;
    FakeReporter reporter;
    BufferServices services;
};

// ---- Storage ----

TEST(BufferStorage, ANewBufferIsAnEmptyTextWithoutStorage) {
    TextBuffer text;
    // The single byte is the terminator kept inside the object, so Data() can be read before any
    // allocation. A map element takes two bytes, hence 2 below.
    EXPECT_EQ(ExpandableBufferProbe::AllocatedBytes(text), 1);
    EXPECT_EQ(ExpandableBufferProbe::Capacity(text), 0);
    EXPECT_EQ(text.Data()[0], '\0');
    EXPECT_EQ(text.ReadChar(), '\0');
    MapBuffer map;
    EXPECT_EQ(ExpandableBufferProbe::AllocatedBytes(map), 2);
    EXPECT_EQ(map.Data()[0], 0);
}

// One element asks for the minimum step of 512. Text then takes 512 + 1 = 513 bytes, and a map 2 *
// 512 + 2 = 1026.
TEST(BufferStorage, FirstAppendAllocatesFiveHundredTwelveElementsAndTheTerminator) {
    TextBuffer text;
    text.Append('a');
    EXPECT_EQ(ExpandableBufferProbe::AllocatedBytes(text), 513);
    EXPECT_EQ(ExpandableBufferProbe::Capacity(text), 512);
    MapBuffer map;
    map.Append(7);
    EXPECT_EQ(ExpandableBufferProbe::AllocatedBytes(map), 1026);
    EXPECT_EQ(ExpandableBufferProbe::Capacity(map), 512);
}

TEST(BufferStorage, GrowthKeepsTheContentAndTheTerminator) {
    TextBuffer text;
    std::string expected;
    for (int i = 0; i < 1500; ++i) {
        text.Append(static_cast<char>('a' + i % 26));
        expected += static_cast<char>('a' + i % 26);
    }
    EXPECT_EQ(Text(text), expected);
    EXPECT_EQ(text.Data()[text.Length()], '\0');
    // Append grows once length + 2 reaches the capacity, that is at lengths 0, 510 and 1022. Three
    // steps of 512 give 1536, enough for 1500 characters.
    EXPECT_EQ(ExpandableBufferProbe::Capacity(text), 1536);
    EXPECT_EQ(ExpandableBufferProbe::AllocatedBytes(text), 1537);
    EXPECT_EQ(text.Cursor(), text.Length());
}

// A run longer than the minimum step is asked for in one piece, so the capacity is exactly 1000
// and not 1024. The bytes are 2 * 1000 + 2.
TEST(BufferStorage, AppendRepeatedGrowsOnceByTheWholeRun) {
    MapBuffer map;
    map.AppendRepeated(7, 1000);
    EXPECT_EQ(map.Length(), 1000);
    EXPECT_EQ(ExpandableBufferProbe::Capacity(map), 1000);
    EXPECT_EQ(ExpandableBufferProbe::AllocatedBytes(map), 2002);
    map.AppendRepeated(8, 0);
    EXPECT_EQ(map.Length(), 1000);
}

// Trading storage with a buffer that never grew must leave each pointing at
// its own terminator, not at the other's; both stay usable afterwards.
TEST(BufferStorage, SwapStorageTradesTextsAndKeepsBothUsable) {
    auto grown = std::make_unique<TextBuffer>();
    for (char c : std::string("abc")) grown->Append(c);
    grown->SetCursor(1);
    TextBuffer fresh;
    fresh.SwapStorage(*grown);
    EXPECT_EQ(Text(fresh), "abc");
    EXPECT_EQ(fresh.Cursor(), 1);
    EXPECT_EQ(ExpandableBufferProbe::Capacity(fresh), 512);
    EXPECT_EQ(grown->Length(), 0);
    EXPECT_EQ(grown->Data()[0], '\0');
    EXPECT_EQ(ExpandableBufferProbe::AllocatedBytes(*grown), 1);
    grown.reset();  // the fresh buffer must not point into it
    fresh.Append('d');
    EXPECT_EQ(Text(fresh), "abcd");

    // Swapping twice passes the storage over and back, so `other` ends up with its own terminator
    // again and must still be able to grow from there.
    TextBuffer other;
    other.SwapStorage(fresh);
    other.SwapStorage(fresh);
    EXPECT_EQ(Text(fresh), "abcd");
    other.Append('x');
    EXPECT_EQ(Text(other), "x");
}

TEST_F(Buffers, GrowingToTheLimitReportsMessage463AndChangesNothing) {
    // Sizes include the terminator and must stay below 65532 bytes. For a map, 32764 elements take
    // 2 + 65528 = 65530 bytes and fit, while 32765 take 65532 and fail.
    struct Case {
        bool map;
        unsigned first;   // a grow that must succeed
        unsigned second;  // then a grow that must fail
    };
    const Case cases[] = {
        {false, 65530, 1},  // 65531 bytes fit, the next step does not
        {false, 0, 65531},  // straight to 65532
        {true, 32764, 1},   // 2 + 65528 bytes fit
        {true, 0, 32765},
    };
    for (const Case& c : cases) {
        auto check = [&](auto& buffer) {
            if (c.first) buffer.Grow(c.first);
            const auto bytes = ExpandableBufferProbe::AllocatedBytes(buffer);
            const auto capacity = ExpandableBufferProbe::Capacity(buffer);
            // The reporter is shared by all cases, so a number left from the previous one would
            // hide a missing report.
            reporter.reported = 0;
            EXPECT_THROW(buffer.Grow(c.second), xCCErrOvflo);
            EXPECT_EQ(reporter.reported, kMsgBufferLimit);
            EXPECT_EQ(ExpandableBufferProbe::AllocatedBytes(buffer), bytes);
            EXPECT_EQ(ExpandableBufferProbe::Capacity(buffer), capacity);
        };
        if (c.map) {
            MapBuffer map(&services);
            check(map);
        } else {
            TextBuffer text(&services);
            check(text);
        }
    }
}

// After 127 steps the capacity is 65024 and the size 65025 bytes. At length 65022 the next Append
// needs another 512, which would make 65537, so it fails before the character or the length is
// touched.
TEST_F(Buffers, AppendingTextStopsAtTheLimit) {
    TextBuffer text(&services);
    for (int i = 0; i < 65022; ++i) text.Append('x');
    EXPECT_EQ(ExpandableBufferProbe::AllocatedBytes(text), 65025);
    EXPECT_THROW(text.Append('y'), xCCErrOvflo);
    EXPECT_EQ(reporter.reported, kMsgBufferLimit);
    EXPECT_EQ(text.Length(), 65022);
    EXPECT_EQ(text.Data()[65022], '\0');
}

// Covers both ways the reporter can fail to stop the caller: none wired at all, and one that
// returns. Growing by 65531 gives 65532 bytes, the first size refused.
TEST(BufferStorage, TheLimitEndsTheCompilationEvenWithoutAReporter) {
    TextBuffer alone;
    EXPECT_THROW(alone.Grow(65531), xCCErrOvflo);
    FakeReporter returning;
    returning.throws = false;
    BufferServices services;
    services.errors = &returning;
    TextBuffer text(&services);
    EXPECT_THROW(text.Grow(65531), xCCErrOvflo);
    EXPECT_EQ(returning.reported, kMsgBufferLimit);
}

TEST(BufferStorage, Message463IsInTheCatalogue) {
    EXPECT_EQ(std::strncmp(GetResourceString(kMsgBufferLimit), "463: ", 5), 0);
}

// ---- Reading ----

TEST(BufferReading, PeekStopsAtTheTerminator) {
    TextBuffer text;
    Fill(text, "ab");
    EXPECT_EQ(text.PeekChar(0), 'a');
    EXPECT_EQ(text.PeekChar(1), 'b');
    EXPECT_EQ(text.PeekChar(2), '\0');
    // With 'a' read, one place ahead is already the end. Looking five places ahead must also
    // answer 0 instead of reading past the terminator.
    text.ReadChar();
    EXPECT_EQ(text.PeekChar(1), '\0');
    EXPECT_EQ(text.PeekChar(5), '\0');
}

// Slot 1 is entered before 'a' and left before 'b'. Taking 'a' back must undo its mark, or reading
// it again would count the slot twice. At the end 10 bytes are consumed, 8 of them marks, so
// Position is 2.
TEST_F(Buffers, AMarkIsAppliedReadAgainAfterUnreadAndUndone) {
    TextBuffer text(&services);
    Fill(text, Mark(0xFF) + "a" + Mark(1) + "b");
    text.applyMarks = true;

    EXPECT_EQ(text.ReadChar(), 'a');
    EXPECT_EQ(slots.inUse[1], 1);
    EXPECT_EQ(text.Position(), 1);
    text.UnreadChar();
    EXPECT_EQ(slots.inUse[1], 0);
    EXPECT_EQ(text.Position(), 0);
    EXPECT_EQ(text.ReadChar(), 'a');
    EXPECT_EQ(slots.inUse[1], 1);

    EXPECT_EQ(text.ReadChar(), 'b');
    EXPECT_EQ(slots.inUse[1], 0);
    EXPECT_EQ(text.markBytes, 8);
    EXPECT_EQ(text.Position(), 2);
}

TEST_F(Buffers, MarksAreCopiedToTheSinkWithoutBeingApplied) {
    TextBuffer text(&services), sink(&services);
    Fill(text, "x" + Mark(0xFE) + "y");
    text.copyMarks = true;
    text.markSink = &sink;
    EXPECT_EQ(ReadAll(text), "xy");
    EXPECT_EQ(Text(sink), Mark(0xFE));
    EXPECT_EQ(slots.calls, 0);

    text.markSink = nullptr;  // wanted but not wired: nothing is copied
    text.Rewind();
    EXPECT_EQ(ReadAll(text), "xy");
}

// The three texts break off a mark at its second byte, its third byte and its missing slot byte.
// Each must come through whole, with no bytes counted as marks.
TEST(BufferReading, AnEscapeThatStartsNoMarkIsAnOrdinaryCharacter) {
    for (const std::string& plain : {std::string("\x1B" "x"), std::string("\x1B\x1A" "x"),
                                     std::string("\x1B\x1A\x1D", 3)}) {
        TextBuffer text;
        Fill(text, plain);
        EXPECT_EQ(ReadAll(text), plain);
        EXPECT_EQ(text.markBytes, 0);
    }
}

TEST_F(Buffers, AMarkNamingNoSlotIsPassedOverWithoutTouchingTheSlots) {
    // Slot byte 0x80 reads as -128: the start of an expansion in slot 128,
    // one past the table.
    TextBuffer text(&services);
    Fill(text, Mark(0x80) + "a");
    text.applyMarks = true;
    EXPECT_EQ(text.ReadChar(), 'a');
    // The mark's four bytes are still consumed and counted, so Position is 5 - 4 = 1. The mark is
    // not recorded, which leaves UnreadChar nothing to undo.
    EXPECT_EQ(text.Position(), 1);
    EXPECT_EQ(text.RecordedMarkCount(), 0);
    text.UnreadChar();
    EXPECT_EQ(text.ReadChar(), 'a');
    EXPECT_EQ(slots.calls, 0);
}

// The marks come to 800 bytes and precede one character. Taking that character back must reverse
// all 200 counts, so the record of marks may not have a fixed size.
TEST_F(Buffers, EveryMarkBeforeACharacterIsRecordedHoweverMany) {
    TextBuffer text(&services);
    std::string marks;
    for (int i = 0; i < 200; ++i) marks += Mark(-3 & 0xFF);
    Fill(text, marks + "x");
    text.applyMarks = true;
    EXPECT_EQ(text.ReadChar(), 'x');
    EXPECT_EQ(slots.inUse[3], 200);
    EXPECT_EQ(text.RecordedMarkCount(), 200);
    text.UnreadChar();
    EXPECT_EQ(slots.inUse[3], 0);
    EXPECT_EQ(text.ReadChar(), 'x');
    EXPECT_EQ(slots.inUse[3], 200);
}

// The echo mirrors what has been delivered and not taken back: unreading drops its last character
// and reading again restores it. The final 0 is never echoed, so taking it back must leave 'b' in
// place.
TEST(BufferReading, EchoFollowsReadAndUnread) {
    TextBuffer text, echo;
    Fill(text, "ab");
    text.echo = &echo;
    text.ReadChar();
    text.ReadChar();
    EXPECT_EQ(Text(echo), "ab");
    text.UnreadChar();
    EXPECT_EQ(Text(echo), "a");
    EXPECT_EQ(text.ReadChar(), 'b');
    EXPECT_EQ(text.ReadChar(), '\0');
    text.UnreadChar();  // the end taken back removes nothing
    EXPECT_EQ(Text(echo), "ab");
}

// 'a' and its mark already lie behind the source's cursor, so copying only from the cursor on
// would give ">b". They have to be written again from the pushed-back character and the recorded
// marks.
TEST_F(Buffers, AppendPutsThePushedBackCharacterAndItsMarksFirst) {
    TextBuffer source(&services), destination(&services);
    Fill(source, Mark(0xFF) + "ab");
    source.applyMarks = true;
    source.ReadChar();
    source.UnreadChar();
    Fill(destination, ">");
    destination.Append(source);
    EXPECT_EQ(Text(destination), ">" + Mark(0xFF) + "ab");
    EXPECT_EQ(destination.Cursor(), destination.Length());
    EXPECT_FALSE(source.pushedBack);
    EXPECT_EQ(source.RecordedMarkCount(), 0);
    EXPECT_EQ(source.Cursor(), source.Length());
}

// The character taken back here is the 0 of the end. Were it appended, the destination would hold
// two characters, a 0 and 'z', and the text would seem to end at once.
TEST(BufferReading, AppendOfAReaderThatTookBackItsEndAddsNoTerminator) {
    TextBuffer source, destination;
    Fill(source, "a");
    source.ReadChar();
    source.ReadChar();
    source.UnreadChar();
    destination.Append(source);
    destination.Append('z');
    EXPECT_EQ(Text(destination), "z");
}

TEST(BufferReading, ReadNonBlankSkipsAndCountsBlanks) {
    TextBuffer text;
    Fill(text, " \t\fx y");
    EXPECT_EQ(text.ReadNonBlank(true), 'x');
    EXPECT_EQ(text.skippedBlanks, 3);
    EXPECT_EQ(text.ReadNonBlank(false), ' ');
    // The count belongs to the latest call alone, so a call that skips nothing sets it back to 0.
    EXPECT_EQ(text.skippedBlanks, 0);
    EXPECT_EQ(text.ReadNonBlank(true), 'y');
    EXPECT_EQ(text.ReadNonBlank(true), '\0');
}

TEST_F(Buffers, ARefillingReaderContinuesWithTheNextLines) {
    TextBuffer text(&services);
    Fill(text, "a");
    text.refillAllowed = true;
    reader.lines = {"", "  b", "c"};
    EXPECT_EQ(text.ReadChar(), 'a');
    // The empty line gives the end of the text once; with skip, reading goes on.
    EXPECT_EQ(text.ReadNonBlank(true), 'b');
    EXPECT_EQ(text.skippedBlanks, 2);
    EXPECT_TRUE(text.refilled);
    EXPECT_EQ(text.ReadChar(), 'c');
    EXPECT_EQ(text.ReadChar(), '\0');
    EXPECT_TRUE(reader.ended);
    // Once the input has ended, further reads must answer 0 without asking the line reader again.
    const int refills = reader.refills;
    EXPECT_EQ(text.ReadNonBlank(true), '\0');
    EXPECT_EQ(reader.refills, refills);
}

// One call refills twice: reading at the end fetches the empty line and yields 0, then that 0
// brings in "q". The answer is still 0, and 'q' waits for the next read.
TEST_F(Buffers, ReadNonBlankWithoutSkipAnswersTheEndEvenAfterARefill) {
    TextBuffer text(&services);
    text.refillAllowed = true;
    reader.lines = {"", "q"};
    EXPECT_EQ(text.ReadNonBlank(false), '\0');
    EXPECT_EQ(reader.refills, 2);
    EXPECT_EQ(text.ReadChar(), 'q');
}

// The answer is 3 although 'a' has been read, because counting starts at the beginning of the
// text. Counts, echo and sink stay untouched, and the wiring must be in force again afterwards.
TEST_F(Buffers, CountRemainingCharsCountsFromTheStartWithoutMarksOrSideEffects) {
    TextBuffer text(&services), echo(&services), sink(&services);
    Fill(text, "a" + Mark(0xFF) + "bc" + Mark(1));
    text.applyMarks = text.copyMarks = true;
    text.echo = &echo;
    text.markSink = &sink;
    text.ReadChar();
    EXPECT_EQ(text.CountRemainingChars(), 3);
    EXPECT_EQ(slots.calls, 0);
    EXPECT_EQ(Text(echo), "a");
    EXPECT_EQ(Text(sink), "");
    EXPECT_TRUE(text.applyMarks);
    EXPECT_TRUE(text.copyMarks);
    EXPECT_EQ(text.echo, &echo);
}

// Trimming byte by byte from the end would take slot bytes such as 9 or 32 for blanks and cut a
// mark apart. Blanks in front of an inner mark stay when a character follows it.
TEST(BufferReading, TrimTrailingBlanks) {
    const std::pair<std::string, std::string> cases[] = {
        {"ab  ", "ab"}, {"a \t\f", "a"}, {"   ", ""}, {"", ""}, {"a b", "a b"},
        // A mark at the end stays whole, also when its slot byte is a blank
        // (slot 9 is a tab, 12 a form feed, 32 a space); the blanks before it go.
        {"a" + Mark(9), "a" + Mark(9)},
        {"a \t" + Mark(12) + " " + Mark(32) + " ", "a" + Mark(12) + Mark(32)},
        {" " + Mark(-9 & 0xFF) + "  ", Mark(-9 & 0xFF)},
        {"a " + Mark(9) + "b ", "a " + Mark(9) + "b"},
        // A mark at the end whose slot byte is no blank: the blanks before it still go.
        {"a  " + Mark(65), "a" + Mark(65)},
        // An escape byte that begins no mark is an ordinary character.
        {"a \x1b  ", "a \x1b"}, {"ab\x1b\x1a\t", "ab\x1b\x1a"},
    };
    for (const auto& [input, expected] : cases) {
        TextBuffer text;
        for (char c : input) text.Append(c);
        text.TrimTrailingBlanks();
        EXPECT_EQ(Text(text), expected) << '"' << input << '"';
        // Appending left the cursor at the old end, so trimming has to pull it back along with the
        // length.
        EXPECT_LE(text.Cursor(), text.Length());
        EXPECT_EQ(text.Data()[text.Length()], '\0');
    }
}

TEST(BufferReading, ClearKeepsTheWiringOfARefillingReaderOnly) {
    TextBuffer text, echo;
    Fill(text, "abc");
    text.echo = &echo;
    text.applyMarks = true;
    text.refillAllowed = true;
    text.Clear();
    EXPECT_EQ(text.Length(), 0);
    EXPECT_EQ(text.echo, &echo);
    EXPECT_TRUE(text.applyMarks);
    // Reset drops refillAllowed first, so the Clear that follows sees an ordinary buffer and
    // removes the echo and mark handling that the earlier Clear kept.
    text.Reset();
    EXPECT_FALSE(text.refillAllowed);
    EXPECT_EQ(text.echo, nullptr);
    EXPECT_FALSE(text.applyMarks);
}

// ---- Pools ----

TEST(BufferPools, ABufferGivenBackIsTakenAgainResetWithItsStorage) {
    ReuseExpandableBuffers<char> pool(2);
    auto buffer = pool.Take();
    Fill(*buffer, "text");
    buffer->refillAllowed = true;
    TextBuffer* address = buffer.get();
    pool.GiveBack(std::move(buffer));
    EXPECT_EQ(pool.Count(), 1);

    auto again = pool.Take();
    EXPECT_EQ(again.get(), address);
    EXPECT_EQ(again->Length(), 0);
    EXPECT_FALSE(again->refillAllowed);
    // The 513 bytes from the first filling survive the round trip, so the next user can append
    // without allocating.
    EXPECT_EQ(ExpandableBufferProbe::AllocatedBytes(*again), 513);
    EXPECT_EQ(pool.Count(), 0);
    // The pool is empty at this point, so Take must create a buffer rather than answer null.
    EXPECT_NE(pool.Take().get(), nullptr);
}

TEST(BufferPools, AFullPoolDestroysWhatIsGivenBack) {
    BufferPools pools;
    EXPECT_EQ(ExpandableBufferProbe::Capacity(pools.CharBufferPool), 48);
    EXPECT_EQ(ExpandableBufferProbe::Capacity(pools.MapBufferPool), 16);
    // The 49th buffer finds the pool full and is destroyed, which leaves the count at 48.
    for (int i = 0; i < 49; ++i) pools.CharBufferPool.GiveBack(std::make_unique<TextBuffer>());
    EXPECT_EQ(pools.CharBufferPool.Count(), 48);
    pools.CharBufferPool.ReleaseAll();
    EXPECT_EQ(pools.CharBufferPool.Count(), 0);
}

TEST(BufferPools, BuffersOfAPoolUseItsServices) {
    BufferPools pools;
    FakeSlots slots;
    // The slots are wired after the pools were built. This works because the pools keep the
    // address of `services`, not a copy of its contents. Slot byte 0xFB reads as -5, the start of
    // an expansion in slot 5.
    pools.services.slots = &slots;
    auto text = pools.CharBufferPool.Take();
    Fill(*text, Mark(0xFB) + "m");
    text->applyMarks = true;
    text->ReadChar();
    EXPECT_EQ(slots.inUse[5], 1);
}

}  // namespace
