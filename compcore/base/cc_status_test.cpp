#include "cc_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgbox.h"
#include "resources.h"
#include "recording_message_boxes.h"

namespace {

struct RecordingProgress : vl::ProgressText {
    std::vector<std::string> texts;
    void SetText(const std::string& text) override { texts.push_back(text); }
};

class CompileStatusTest : public ::testing::Test {
protected:
    vl::RecordingMessageBoxes boxes;
    RecordingProgress progress;
    // Declared last because members are initialised in declaration order and this one takes the
    // boxes and the progress object by reference.
    CompileStatus status{boxes, &progress};
};

TEST_F(CompileStatusTest, ProgressLinesAndBoxesGoToTheirOwnPlaces) {
    status.ShowCompileStatus(0, "Compiling line %d", 40);
    status.ShowCompileStatus(1, "%d: Symbol table full", 514);
    EXPECT_EQ(progress.texts, std::vector<std::string>{"Compiling line 40"});
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "514: Symbol table full");
    EXPECT_EQ(boxes.shown[0].caption, GetResourceString(kMsgCompilerCaption));
    // The comparison above would also hold if both lookups gave an empty string; this rules that
    // out.
    EXPECT_FALSE(boxes.shown[0].caption.empty());
}

TEST_F(CompileStatusTest, SuppressedStatusShowsNothingUntilResumed) {
    status.SuppressCompileStatus();
    status.ShowCompileStatus(0, "progress");
    status.ShowCompileStatus(1, "box");
    EXPECT_TRUE(progress.texts.empty());
    EXPECT_TRUE(boxes.shown.empty());

    status.ResumeCompileStatus();
    status.ShowCompileStatus(1, "box");
    EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST_F(CompileStatusTest, LongTextIsCutToTheBuffer) {
    std::string longText(3000, 'x');
    status.ShowCompileStatus(0, "%s", longText.c_str());
    ASSERT_EQ(progress.texts.size(), 1u);
    EXPECT_EQ(progress.texts[0], std::string(1023, 'x'));
}

TEST(CompileStatus, WithoutAProgressBoxProgressLinesGoNowhere) {
    vl::RecordingMessageBoxes boxes;
    CompileStatus status{boxes};
    status.ShowCompileStatus(0, "progress");
    EXPECT_TRUE(boxes.shown.empty());
}

// 7 << 8 is 0x700 and 2 << 4 is 0x20, which with revision 1 gives 0x721. A minor number above 15
// would run into the major's bits.
TEST(CompilerVersion, PackedVersionAndRecord) {
    // Version 7.21P: one nibble each for the minor number and the revision.
    EXPECT_EQ(GetCompilerVersion(), 0x721);
    EXPECT_EQ(GetVersionMajor(), 7);
    EXPECT_EQ(GetVersionMinor(), 2);
    EXPECT_EQ(GetVersionRevision(), 1);
    EXPECT_STREQ(GetVersionSuffix(), "P");
    EXPECT_STREQ(kCompilerVersion.name, "vlw");
    EXPECT_STREQ(GetReleaseYear(), "2001");
}

}  // namespace
