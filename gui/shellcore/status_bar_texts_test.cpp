/*
 * Checks the status bar's texts through a sink that records what each pane receives. The fixture
 * makes the bar ready before each test, while the first test builds its own bar to see what
 * happens earlier. Expected strings are mostly read from the same resources as the bar's, so those
 * checks follow a change of wording; the line, column and IP texts are spelled out.
 */
#include "status_bar_texts.h"

#include <gtest/gtest.h>

#include "cc_cpuword.h"
#include "resources.h"

namespace {

using namespace vl;

class RecordingSink final : public StatusPaneSink {
public:
    void PaneChanged(int pane, const std::string& text) override { changes.emplace_back(pane, text); }
    // The text the pane last received (empty when none).
    std::string Shown(int pane) const {
        // Searched from the newest change back. An empty result may mean an empty text or no
        // change at all, so a test that must tell them apart looks at changes.
        for (auto change = changes.rbegin(); change != changes.rend(); ++change)
            if (change->first == pane) return change->second;
        return {};
    }
    std::vector<std::pair<int, std::string>> changes;
};

std::string Text(MessageId number) { return GetResourceString(number); }

class StatusTexts : public ::testing::Test {
protected:
    StatusTexts() { texts.SetReady(true); }

    RecordingSink sink;
    // Declared after the sink, which it refers to from its construction on.
    StatusBarTexts texts{sink};
};

TEST(StatusBarTextsBeforeReady, UpdatesAreLost) {
    RecordingSink sink;
    StatusBarTexts texts(sink);
    texts.ShowProjectName("blink");
    texts.ShowMessage("Opening Connection");
    texts.ShowRunState(0);
    EXPECT_TRUE(sink.changes.empty());
    texts.SetReady(true);
    // Becoming ready replays nothing; the name shown earlier is gone until it is shown again.
    EXPECT_EQ(sink.Shown(kPaneProject), "");
    texts.ShowRunState(0);
    EXPECT_EQ(sink.Shown(kPaneRunState), Text(kMsgRunEdit));
}

TEST_F(StatusTexts, CaretPositionFillsLineAndColumnAndANegativeOneEmptiesBoth) {
    texts.ShowCaretPosition((5 << 16) | 7);
    EXPECT_EQ(sink.Shown(kPaneLine), "Line 5");
    EXPECT_EQ(sink.Shown(kPaneColumn), "Col 7");
    texts.ShowCaretPosition(-1);
    EXPECT_EQ(sink.Shown(kPaneLine), "");
    EXPECT_EQ(sink.Shown(kPaneColumn), "");
    // Proves that an empty text was really sent, which Shown alone could not tell.
    EXPECT_EQ(sink.changes.back(), (std::pair<int, std::string>{kPaneColumn, ""}));
}

TEST_F(StatusTexts, EachPaneKeepsOneCharacterLessThanItsBuffer) {
    // The project buffer is 36, so 35 of the 40 characters stay; the message buffer of 240 keeps
    // 239 of 300.
    texts.ShowProjectName(std::string(40, 'p'));
    EXPECT_EQ(sink.Shown(kPaneProject), std::string(35, 'p'));
    texts.ShowMessage(std::string(300, 'm'));
    EXPECT_EQ(sink.Shown(kPaneMessage).size(), 239u);
    texts.ShowProjectName("");
    EXPECT_EQ(sink.Shown(kPaneProject), "");
}

TEST_F(StatusTexts, FlagsAndRunStatesShowTheirStrings) {
    texts.ShowModified(true);
    EXPECT_EQ(sink.Shown(kPaneModified), Text(kMsgModified));
    texts.ShowModified(false);
    EXPECT_EQ(sink.Shown(kPaneModified), "");
    texts.ShowInsertMode(true);
    EXPECT_EQ(sink.Shown(kPaneInsertMode), Text(kMsgInsertMode));
    texts.ShowInsertMode(false);
    EXPECT_EQ(sink.Shown(kPaneInsertMode), Text(kMsgOverwriteMode));
    const MessageId states[] = {kMsgRunEdit, kMsgRunStopped, kMsgRunPolling, kMsgRunNoPolling};
    for (int value = 0; value < 4; ++value) {
        texts.ShowRunState(value);
        EXPECT_EQ(sink.Shown(kPaneRunState), Text(states[value])) << value;
    }
    // The nearest codes on either side of the valid range 0 to 3.
    for (int value : {4, -1}) {
        texts.ShowRunState(value);
        EXPECT_EQ(sink.Shown(kPaneRunState), "") << value;
    }
}

TEST_F(StatusTexts, TheInterruptPaneFollowsTheTargetProcessor) {
    struct Case {
        int32_t cpu;
        int32_t value;
        std::string expected;
    };
    // The same value reads differently per processor: -1 empties the pane for one and shows its
    // low byte, ff, for the other.
    const Case cases[] = {
        {kCpuZ180, -1, ""},
        {kCpuZ180, 0, Text(kMsgInterruptsOpen)},
        {kCpuZ180, 1, Text(kMsgInterruptsMasked)},
        {kCpuZ180, 0x18000, ""},  // taken as 16 bits: negative
        {kCpuTarvex, -1, "IP=ff"},
        {kCpuTarvex, 0x103, "IP=03"},
    };
    for (const Case& c : cases) {
        texts.ShowInterruptPriority(c.value, c.cpu);
        EXPECT_EQ(sink.Shown(kPaneInterrupt), c.expected) << c.cpu << " " << c.value;
    }
}

TEST_F(StatusTexts, TheSampleTextsMeasureTheWidestValue) {
    EXPECT_EQ(texts.SampleTexts(kPaneLine), (std::vector<std::string>{"Line 30000"}));
    EXPECT_EQ(texts.SampleTexts(kPaneRunState).size(), 4u);
    EXPECT_EQ(texts.SampleTexts(kPaneInterrupt).back(), "IP=0xff");
    EXPECT_TRUE(texts.SampleTexts(kPaneMessage).empty());
}

}  // namespace
