/*
 * Tests the line buffer through the same bracketed changes a view makes: helpers edit between
 * BeginChange and EndChange, then the tests compare the text, the caret positions from Undo and
 * Redo, and the recorded history read through probes. They cover the compact record forms, the
 * modified flag, the line limit and a pool shared by two buffers. The last test replays random
 * edits through every state in both directions. Records are listed newest first, so the expected
 * lists run backwards in time.
 */
#include "bufline.h"
#include "editcore/bufline_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>
#include "recording_message_boxes.h"
#include "bufline_probe.h"
#include "textbuf_probe.h"

namespace {

// Keeps each posted flag in order, so a test can check both the values and how often a notice
// came.
class RecordingNotices final : public BufferNotices {
public:
    void PostModified(bool modified) override { posted.push_back(modified); }
    std::vector<bool> posted;
};

std::vector<std::string> Text(cBufLine& buffer) { return BufferLines(buffer); }

// Gives the buffer `count` lines "line N" as a freshly loaded buffer: not
// modified, no history.
void Fill(cBufLine& buffer, int count) {
    // A new buffer already has one line, so one fewer is opened; count must be at least 1. No
    // BeginChange is called, so filling records nothing.
    buffer.OpenLines(1, count - 1);
    for (int i = 0; i < count; ++i) buffer.SetLine(i, ("line " + std::to_string(i)).c_str(), false);
    buffer.ClearModified();
}

// Replaces lines first..last by the given lines, as the view does.
void Replace(cBufLine& buffer, int first, int last, const std::vector<std::string>& lines) {
    buffer.BeginChange(first, last);
    buffer.RemoveLines(first, last - first + 1);
    buffer.OpenLines(first, static_cast<int>(lines.size()));
    for (std::size_t i = 0; i < lines.size(); ++i)
        buffer.SetLine(first + static_cast<int>(i), lines[i].c_str(), false);
    buffer.EndChange(first + static_cast<int>(lines.size()) - 1);
}

void SetOneLine(cBufLine& buffer, int line, const std::string& text) {
    buffer.BeginChange(line, line);
    // Stored full, so that TypeInPlace can append to the same record later.
    buffer.SetLine(line, text.c_str(), true);
    buffer.EndChange(line);
}

// Appends to the line inside its record, as typing on the last edited line does.
void TypeInPlace(cBufLine& buffer, int line, const std::string& more) {
    buffer.BeginChange(line, line);
    char* text = buffer.LockLine(line);
    std::strcat(text, more.c_str());
    buffer.UnlockLine(line, true);
    buffer.EndChange(line);
}

void Split(cBufLine& buffer, int line, std::size_t at) {
    const std::string text = Text(buffer)[static_cast<std::size_t>(line)];
    buffer.BeginChange(line, line);
    // substr throws when it starts past the end, and the random test asks for cuts up to 2 even in
    // empty lines.
    at = std::min(at, text.size());
    buffer.SetLine(line, text.substr(0, at).c_str(), true);
    buffer.OpenLines(line + 1, 1);
    buffer.SetLine(line + 1, text.substr(at).c_str(), true);
    buffer.EndChange(line + 1);
}

// The buffers are locals of the test bodies, so they are destroyed before the pool, the notices
// and the boxes they refer to.
struct BufLineTest : ::testing::Test {
    uAlloc alloc;
    RecordingNotices notices;
    vl::RecordingMessageBoxes boxes;
};

TEST_F(BufLineTest, NewBufferHasOneEmptyLineAndNoHistory) {
    cBufLine buffer(alloc, notices, boxes);
    EXPECT_EQ(Text(buffer), std::vector<std::string>{""});
    EXPECT_FALSE(buffer.IsModified());
    EXPECT_EQ(buffer.Undo(), -1);
    EXPECT_EQ(buffer.Redo(), -1);
    EXPECT_TRUE(notices.posted.empty());
    EXPECT_EQ(buffer.LockLine(1), nullptr);
    EXPECT_EQ(buffer.LockLine(-1), nullptr);
    // A line that does not exist is refused with 0 characters stored.
    EXPECT_EQ(buffer.SetLine(1, "x", false), 0);
}

TEST_F(BufLineTest, ChangesAreRecordedInTheirCompactForms) {
    using K = UndoRecordKind;
    struct Case {
        const char* name;
        int lines;
        std::function<void(cBufLine&)> change;
        std::vector<std::pair<K, int>> records;  // kind and line count (block) or line
    };
    const std::vector<Case> cases = {
        {"3 lines become 5", 10,
         [](cBufLine& b) { Replace(b, 2, 4, {"a", "b", "c", "d", "e"}); },
         {{K::InsBlock, 5}, {K::DelBlock, 3}}},
        {"one line at 5000", 6000, [](cBufLine& b) { SetOneLine(b, 5000, "new"); },
         {{K::InsBlock, 1}, {K::DelBlock, 1}}},
        {"one line at 10", 20, [](cBufLine& b) { SetOneLine(b, 10, "new"); }, {{K::XorLine, 10}}},
        {"in place", 20,
         [](cBufLine& b) {
             SetOneLine(b, 10, "new");
             b.SetMarker(PackPosition(10, 3));
             TypeInPlace(b, 10, "er");
         },
         {{K::Marker, 10}, {K::XorLine, 10}}},
        {"a line split in two", 20, [](cBufLine& b) { Split(b, 3, 2); },
         {{K::InsBlock, 2}, {K::DelLine, 3}}},
        {"a line split at 5000", 6000, [](cBufLine& b) { Split(b, 5000, 2); },
         {{K::InsBlock, 2}, {K::DelBlock, 1}}},
    };
    for (const Case& c : cases) {
        cBufLine buffer(alloc, notices, boxes);
        Fill(buffer, c.lines);
        // On an unmodified buffer BeginChange would add a clean mark, and the record counts below
        // would be one higher.
        buffer.SetModified();  // no clean mark in the way
        const std::vector<std::string> before = Text(buffer);
        buffer.SetMarker(PackPosition(7, 7));
        c.change(buffer);
        auto records = BufLineProbe::UndoRecords(buffer);
        // The extra record is the marker set before the change; as the oldest one it comes last.
        ASSERT_EQ(records.size(), c.records.size() + 1) << c.name;
        EXPECT_EQ(records.back().kind, K::Marker);
        for (std::size_t i = 0; i < c.records.size(); ++i) {
            EXPECT_EQ(records[i].kind, c.records[i].first) << c.name << " record " << i;
            EXPECT_TRUE(records[i].complete) << c.name;
            const bool block = records[i].kind == K::InsBlock || records[i].kind == K::DelBlock;
            // Blocks are compared by how many lines they hold, the one-cell records by the line
            // they name.
            EXPECT_EQ(block ? records[i].count : records[i].line, c.records[i].second)
                << c.name << " record " << i;
        }
        // One Undo is enough even for the in-place case: its newest marker lies under the cursor
        // and is skipped, and the step runs back to the marker at (7, 7).
        EXPECT_EQ(buffer.Undo(), PackPosition(7, 7)) << c.name;
        EXPECT_EQ(Text(buffer), before) << c.name;
    }
}

TEST_F(BufLineTest, DelBlockKeepsTheLinesAsTheyWere) {
    cBufLine buffer(alloc, notices, boxes);
    Fill(buffer, 10);
    // Taken before the change, since Replace overwrites these entries in the table.
    std::vector<LineEntry> old = {buffer.Entry(2), buffer.Entry(3), buffer.Entry(4)};
    Replace(buffer, 2, 4, {"x"});
    const auto records = BufLineProbe::UndoRecords(buffer);
    // No marker was set, and Fill left the buffer unmodified, so the clean mark is the oldest
    // record.
    ASSERT_EQ(records.size(), 3u);  // insert, delete, clean mark
    EXPECT_EQ(records[2].kind, UndoRecordKind::CleanMark);
    EXPECT_EQ(records[1].line, 2);
    EXPECT_EQ(records[1].entries, old);
    EXPECT_EQ(records[0].entries, std::vector<LineEntry>{buffer.Entry(2)});
}

TEST_F(BufLineTest, TypingOnOneLineUndoesToTheOldLineWithTheCaretAtTheMarker) {
    cBufLine buffer(alloc, notices, boxes);
    Fill(buffer, 5);
    const std::string longLine(320, 'q');
    SetOneLine(buffer, 2, longLine);
    buffer.SetMarker(PackPosition(2, 0));
    // Index 300 does not fit one byte, so this also checks that its upper bits survive in the
    // record id.
    buffer.SetMarker(PackPosition(2, 300));  // merges with the one before
    // Had the two markers not merged, the record at index 1 would be the first marker.
    ASSERT_EQ(BufLineProbe::UndoRecords(buffer)[1].kind, UndoRecordKind::XorLine);
    SetOneLine(buffer, 2, longLine + "a");  // first key: a full record
    for (const char* key : {"b", "c", "d"}) {
        // Typing in place must leave the last edited line alone, or the next key would need a new
        // record.
        ASSERT_TRUE(buffer.IsLastEditedLine(2));
        TypeInPlace(buffer, 2, key);
    }
    EXPECT_EQ(Text(buffer)[2], longLine + "abcd");
    // The keys b, c and d went into the record that the first key stored, so a single step takes
    // back all four.
    EXPECT_EQ(buffer.Undo(), PackPosition(2, 300));
    EXPECT_EQ(Text(buffer)[2], longLine);
    EXPECT_FALSE(buffer.IsLastEditedLine(2));
}

TEST_F(BufLineTest, EditCountGrowsWithEveryChangeButNotWithALock) {
    cBufLine buffer(alloc, notices, boxes);
    Fill(buffer, 5);
    uint32_t count = buffer.EditCount();
    // Compares with the last count seen and then moves on to the current one, so each check covers
    // only the steps since the one before.
    auto grew = [&] {
        const bool result = buffer.EditCount() > count;
        count = buffer.EditCount();
        return result;
    };
    buffer.LockLine(1);
    buffer.UnlockLine(1, false);
    EXPECT_FALSE(grew());
    buffer.SetMarker(0);
    SetOneLine(buffer, 1, "changed");
    EXPECT_TRUE(grew());
    TypeInPlace(buffer, 1, "!");
    EXPECT_TRUE(grew());
    buffer.Undo();
    EXPECT_TRUE(grew());
    buffer.Redo();
    EXPECT_TRUE(grew());
}

TEST_F(BufLineTest, UndoingTheFirstChangeClearsModifiedAndRedoSetsItAgain) {
    cBufLine buffer(alloc, notices, boxes);
    Fill(buffer, 5);
    // Filling has already posted its own notices, which would spoil the comparison below.
    notices.posted.clear();
    EXPECT_EQ(buffer.Undo(), -1);  // nothing since loading

    buffer.SetMarker(PackPosition(1, 2));
    SetOneLine(buffer, 1, "changed");
    EXPECT_TRUE(buffer.IsModified());
    EXPECT_EQ(buffer.Undo(), PackPosition(1, 2));
    EXPECT_FALSE(buffer.IsModified());
    // One notice comes from the change and one from the clean mark being undone; the steps between
    // add none.
    EXPECT_EQ(notices.posted, (std::vector<bool>{true, false}));
    EXPECT_EQ(Text(buffer)[1], "line 1");

    buffer.Redo();
    // Redo passes the clean mark as well, and that sets the flag again.
    EXPECT_TRUE(buffer.IsModified());
    EXPECT_EQ(Text(buffer)[1], "changed");
    EXPECT_EQ(buffer.Undo(), PackPosition(1, 2));
    EXPECT_EQ(buffer.Undo(), -1);
}

TEST_F(BufLineTest, AChangeAfterUndoDiscardsTheRedoPart) {
    cBufLine buffer(alloc, notices, boxes);
    Fill(buffer, 5);
    buffer.SetMarker(0);
    SetOneLine(buffer, 1, "one");
    buffer.SetMarker(0);
    SetOneLine(buffer, 2, "two");
    buffer.Undo();
    // The cursor stands on the second marker after the undo, so this call only overwrites it. The
    // record of "two" is dropped by the change that follows.
    buffer.SetMarker(0);
    SetOneLine(buffer, 3, "three");
    // Nothing lies before the cursor any more, and the newest record is no marker, so the answer
    // is -1.
    EXPECT_EQ(buffer.Redo(), -1);
    EXPECT_EQ(Text(buffer), (std::vector<std::string>{"line 0", "one", "line 2", "three", "line 4"}));
}

TEST_F(BufLineTest, OpeningPastTheLineLimitFailsUnchanged) {
    cBufLine buffer(alloc, notices, boxes);
    Fill(buffer, cBufLine::kMaxLines);
    const uint32_t count = buffer.EditCount();
    EXPECT_FALSE(buffer.OpenLines(0, 1));
    EXPECT_EQ(buffer.LinesUsed(), cBufLine::kMaxLines);
    buffer.RemoveLines(0, 1);
    // With 9999 lines left there is room for one more, so this fails because of the position
    // alone. The next call shows that opening right at the end is allowed.
    EXPECT_FALSE(buffer.OpenLines(buffer.LinesUsed() + 1, 1));
    EXPECT_TRUE(buffer.OpenLines(buffer.LinesUsed(), 1));
    EXPECT_GT(buffer.EditCount(), count);
}

TEST_F(BufLineTest, ABufferWhoseBlocksWereTakenOverCannotUndo) {
    cBufLine first(alloc, notices, boxes);
    Fill(first, 20);
    first.SetMarker(0);
    SetOneLine(first, 3, "mine");
    const auto text = Text(first);

    cBufLine other(alloc, notices, boxes);
    Fill(other, 600);
    // The second buffer writes far more history than the pool can hold beside the first one's, so
    // the first buffer's block is taken over.
    for (int round = 0; round < 20; ++round) {  // each round takes two blocks
        other.SetMarker(PackPosition(round, 0));
        Replace(other, 0, 499, std::vector<std::string>(500, "r" + std::to_string(round)));
    }
    // Losing history must cost only the undo: the text stays as it was last edited.
    EXPECT_EQ(first.Undo(), -1);
    EXPECT_EQ(Text(first), text);
    EXPECT_EQ(other.Undo(), PackPosition(19, 0));
    // Undoing round 19 brings back the lines of round 18.
    EXPECT_EQ(Text(other)[0], "r18");

    // The starved buffer records and undoes again.
    first.SetMarker(PackPosition(4, 0));
    SetOneLine(first, 4, "again");
    EXPECT_EQ(first.Undo(), PackPosition(4, 0));
    EXPECT_EQ(Text(first), text);
}

TEST_F(BufLineTest, ClearingUndoGivesTheBlocksBack) {
    {
        cBufLine buffer(alloc, notices, boxes);
        Fill(buffer, 600);
        Replace(buffer, 0, 499, std::vector<std::string>(500, "x"));
        EXPECT_LT(UndoPoolProbe::FreeBlocks(alloc), uAlloc::kBlocks);
        buffer.ClearModified();
        // Clearing the modified flag outside replaying forgets the history, so all blocks are free
        // again.
        EXPECT_EQ(UndoPoolProbe::FreeBlocks(alloc), uAlloc::kBlocks);
        // Leaves history behind on purpose, so the check after the scope shows that the destructor
        // gives blocks back too.
        Replace(buffer, 0, 499, std::vector<std::string>(500, "y"));
    }
    EXPECT_EQ(UndoPoolProbe::FreeBlocks(alloc), uAlloc::kBlocks);
}

// Lines stored past 16 MB of page file keep their whole offsets in undo.
TEST_F(BufLineTest, ChangesPastSixteenMegabytesUndoAndRedoExactly) {
    cBufLine buffer(alloc, notices, boxes);
    Fill(buffer, 6);
    // 16 MB are 32768 pages of 512 bytes; ten more put the lines stored next past the 24 bits a
    // narrow entry can hold.
    TextBufProbe::SkipPages(buffer, (16u << 20) / 512 + 10);  // a sparse stretch
    // Each line is stored again because the records from Fill still lie at low offsets.
    for (int i = 0; i < 6; ++i) buffer.SetLine(i, ("far " + std::to_string(i)).c_str(), false);
    buffer.ClearModified();
    ASSERT_GT(buffer.Entry(1).offset, 1u << 24);
    const auto before = Text(buffer);

    buffer.SetMarker(PackPosition(1, 0));
    Replace(buffer, 1, 3, {"new 1", "new 2", "new 3"});
    const auto after = Text(buffer);
    const auto records = BufLineProbe::UndoRecords(buffer);
    ASSERT_GE(records.size(), 2u);
    // Three old and three new lines, all at far offsets, so both blocks have to be wide.
    EXPECT_TRUE(records[0].wide && records[1].wide);

    EXPECT_EQ(buffer.Undo(), PackPosition(1, 0));
    EXPECT_EQ(Text(buffer), before);
    buffer.Redo();
    EXPECT_EQ(Text(buffer), after);
    EXPECT_FALSE(buffer.IsDamaged());
}

// Random edits in marked groups: undoing step by step gives back every
// earlier text and caret, and redoing gives the later texts again.
TEST_F(BufLineTest, RandomEditsUndoAndRedoThroughEveryState) {
    // Fixed seeds make mt19937 give the same numbers in each run, so a failure can be repeated
    // with the seed and step it prints.
    for (unsigned seed : {1u, 2u, 3u}) {
        cBufLine buffer(alloc, notices, boxes);
        Fill(buffer, 60);
        std::mt19937 random(seed);
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        auto word = [&] { return std::string(static_cast<std::size_t>(pick(40)), static_cast<char>('a' + pick(26))); };

        struct State { std::vector<std::string> text; int32_t caret; };
        std::vector<State> states;
        for (int step = 0; step < 150; ++step) {
            const int32_t caret = PackPosition(pick(buffer.LinesUsed()), pick(40));
            // Saved before the marker is set: states[step] is the text and caret that undoing this
            // step has to give back.
            states.push_back({Text(buffer), caret});
            buffer.SetMarker(caret);
            for (int op = 0, ops = 1 + pick(3); op < ops; ++op) {
                const int lines = buffer.LinesUsed();
                const int line = pick(lines);
                switch (pick(4)) {
                case 0: {
                    // Replaces one to three lines by one to four, so the buffer never runs out of
                    // lines for pick.
                    const int last = std::min(lines - 1, line + pick(3));
                    std::vector<std::string> fresh(static_cast<std::size_t>(1 + pick(4)));
                    for (auto& text : fresh) text = word();
                    Replace(buffer, line, last, fresh);
                    break;
                }
                case 1: SetOneLine(buffer, line, word()); break;
                case 2: Split(buffer, line, static_cast<std::size_t>(pick(3))); break;
                default:
                    SetOneLine(buffer, line, word());
                    TypeInPlace(buffer, line, word());  // the line was just stored full
                    break;
                }
            }
        }
        // The text after the final step has no marker behind it, so redoing up to it answers -1.
        const State last{Text(buffer), -1};
        for (int step = static_cast<int>(states.size()) - 1; step >= 0; --step) {
            ASSERT_EQ(buffer.Undo(), states[static_cast<std::size_t>(step)].caret) << seed << " " << step;
            ASSERT_EQ(Text(buffer), states[static_cast<std::size_t>(step)].text) << seed << " " << step;
        }
        // All 150 steps are undone, and no older marker is left to stop on.
        EXPECT_EQ(buffer.Undo(), -1);
        EXPECT_FALSE(buffer.IsModified());
        for (std::size_t step = 1; step <= states.size(); ++step) {
            // Redoing a step stops on the marker that opens the next one, so the caret expected
            // after the first redo is that of states[1].
            const State& next = step < states.size() ? states[step] : last;
            ASSERT_EQ(buffer.Redo(), next.caret) << seed << " " << step;
            ASSERT_EQ(Text(buffer), next.text) << seed << " " << step;
        }
        EXPECT_TRUE(buffer.IsModified());
        buffer.ClearModified();
    }
}

}  // namespace
