/*
 * Checks what exceptions say, how their boxes look and what they leave in the trace. The fixture
 * clears the globals and the process-wide trace before each test, because entries from earlier
 * tests would otherwise appear in counts and texts. Expected texts are put together from resource
 * strings, and a recording set of message boxes keeps the requests for inspection.
 */
#include "xerr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "appglobals.h"
#include "resources.h"
#include "recording_message_boxes.h"
#include "reset_globals.h"
#include "xerr_probe.h"

namespace {

class Exceptions : public ::testing::Test {
protected:
    void SetUp() override {
        vl::ResetGlobals();
        GlobalExceptionTrace().Reset();
    }
    void TearDown() override { vl::ResetGlobals(); }

    static std::string Str(MessageId n) { return GetResourceString(n); }
    static int CountLines(const std::string& text) {
        int lines = 0;
        for (char c : text) lines += c == '\n';
        return lines;
    }
    vl::RecordingMessageBoxes boxes;
};

TEST_F(Exceptions, TextIsTheMessageStringWithoutDebugInformation) {
    struct Case {
        xErr error;
        int number;
    };
    // Storing a derived exception as xErr keeps only the base part: the number survives, and Text
    // runs the base GetText.
    const Case cases[] = {
        {xErr(kMsgCannotOpen, "a.cpp", 1), 5023},
        {xUserCancel("a.cpp", 2), 5016},
        {xNoMem("a.cpp", 3), 5018},
        {xSystem(kMsgNoTextBuffer, "a.cpp", 4), 5020},
        {xCCErrOvflo("a.cpp", 5), 616},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.MessageNumber(), c.number);
        EXPECT_EQ(c.error.Text(), Str(c.error.MessageNumber()));
        EXPECT_FALSE(c.error.Text().empty());
    }
}

TEST_F(Exceptions, DebugInformationAddsLocationAndOlderTraceEntries) {
    vl::Globals().debugInformation = true;
    xErr first(kMsgUserCancel, "first.cpp", 10);
    // Its own entry is the only one in the trace, so no older entry follows the location.
    EXPECT_EQ(first.Text(), Str(kMsgUserCancel) + "\nFile: first.cpp, Line: 10");

    // Takes first.cpp out, so that c has just two older entries.
    GlobalExceptionTrace().Reset();
    xErr a(kMsgUserCancel, "one.cpp", 1), b(kMsgUserCancel, "two.cpp", 2), c(kMsgNoMemory, "three.cpp", 3);
    std::string text = c.Text();
    std::string expectedStart = Str(kMsgNoMemory) + "\nFile: three.cpp, Line: 3\ntwo.cpp,2,";
    ASSERT_EQ(text.substr(0, expectedStart.size()), expectedStart);
    EXPECT_NE(text.find("\none.cpp,1,"), std::string::npos);
    EXPECT_LT(text.find("two.cpp,2,"), text.find("one.cpp,1,"));
    // One line break before the location and one before each of the two older entries.
    EXPECT_EQ(CountLines(text), 3);
    // The tick differences are 0 or negative.
    auto delta = [&](const char* entry) {
        auto at = text.find(entry) + std::strlen(entry);
        return std::stol(text.substr(at));
    };
    EXPECT_LE(delta("two.cpp,2,"), 0);
    EXPECT_LE(delta("one.cpp,1,"), 0);
}

TEST_F(Exceptions, TraceKeepsTheFirstTwentyAndABoxResetsIt) {
    for (int i = 0; i < 21; ++i) xErr(kMsgUserCancel, "loop.cpp", i);
    EXPECT_EQ(GlobalExceptionTrace().Count(), 20);
    EXPECT_EQ(GlobalExceptionTrace().Entry(19).line, 19);

    xErr shown(kMsgNoMemory, "shown.cpp", 1);
    shown.ShowError(boxes);
    EXPECT_EQ(GlobalExceptionTrace().Count(), 0);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, Str(kMsgErrorCaption));
    EXPECT_EQ(boxes.shown[0].text, Str(kMsgNoMemory));

    // Recorded after the reset, so the count of 0 below shows that a warning's box clears the
    // trace too.
    xErr warned(kMsgUserCancel, "w.cpp", 1);
    warned.ShowWarning(boxes);
    EXPECT_EQ(boxes.shown[1].caption, Str(kMsgWarningCaption));
    EXPECT_EQ(GlobalExceptionTrace().Count(), 0);
}

TEST_F(Exceptions, CopiesAddNothingToTheTrace) {
    xErr original(kMsgUserCancel, "x.cpp", 1);
    xErr copy = original;
    EXPECT_EQ(GlobalExceptionTrace().Count(), 1);
    EXPECT_EQ(XErrProbe::Line(copy), 1);
}

TEST_F(Exceptions, TargetErrorsBeginWithTheStageString) {
    struct Case {
        int stage;
        MessageId stageString;
    };
    // The numbers 9 and -1 lie outside the string table and fall back to the link string.
    const Case cases[] = {{0, kMsgStageLink},           {1, kMsgStageConnect},       {3, kMsgStageCompileBios},
                          {4, kMsgStageLoadProgram},    {5, kMsgStageCompileProgram}, {6, kMsgStageRunning},
                          {7, kMsgStageDebugStopped},   {9, kMsgStageLink},          {-1, kMsgStageLink}};
    for (const Case& c : cases) {
        vl::TargetStageScope stage(static_cast<vl::TargetStage>(c.stage));
        xTCErr error(kMsgLinkFailed, "tc.cpp", 1);
        EXPECT_EQ(error.FormatMessage(), Str(c.stageString) + Str(kMsgLinkFailed)) << c.stage;
    }
    vl::TargetStageScope downloading(vl::TargetStage::Download);
    xTCErr error(kMsgLinkFailed, "tc.cpp", 1);
    error.ShowError(boxes);
    // rfind from position 0 can match only at the start, so this asks whether the text begins with
    // the prefix.
    EXPECT_EQ(boxes.shown.back().text.rfind(Str(kMsgStageLoadProgram), 0), 0u);
    EXPECT_NE(GlobalExceptionTrace().Count(), 0);  // the link's box keeps the trace
}

// An error shows the stage it was raised in, also when it is shown after that
// stage's scope has ended (the download's error is shown by the compile).
TEST_F(Exceptions, TargetErrorsKeepTheStageTheyWereRaisedIn) {
    vl::TargetStageScope compiling(vl::TargetStage::ProgramCompile);
    try {
        vl::TargetStageScope downloading(vl::TargetStage::Download);
        throw xTCErr(kMsgLinkFailed, "tc.cpp", 1);
    } catch (const xTCErr& error) {
        // Unwinding ended the inner scope before this handler runs, so the current stage is the
        // outer one; the error still holds the stage it read when made.
        EXPECT_EQ(vl::CurrentTargetStage(), vl::TargetStage::ProgramCompile);
        EXPECT_EQ(error.FormatMessage(), Str(kMsgStageLoadProgram) + Str(kMsgLinkFailed));
    }
}

TEST_F(Exceptions, WatchTextIsCutAndNumberMadeWatchShowsItsOwnText) {
    std::string longText(200, 'w');
    xWatch fromText(longText.c_str(), "w.cpp", 1);
    // The text buffer has 160 characters, one of them the zero byte.
    EXPECT_EQ(fromText.Text(), std::string(159, 'w'));
    EXPECT_EQ(fromText.MessageNumber(), 0);

    // A watch error made from a number after one made from a text shows its own number's text.
    xWatch fromNumber(kMsgNoHostFunction, "w.cpp", 2);
    EXPECT_EQ(fromNumber.Text(), Str(kMsgNoHostFunction));

    fromText.ShowError(boxes);
    EXPECT_EQ(boxes.shown.back().caption, Str(kMsgErrorCaption));
    EXPECT_EQ(boxes.shown.back().text, std::string(159, 'w'));
    // A watch error's box leaves the trace alone.
    EXPECT_NE(GlobalExceptionTrace().Count(), 0);
}

TEST_F(Exceptions, FileOpenFillsInTheFileName) {
    xFileOpen named(kMsgCannotOpen, "/tmp/prog.c", "f.cpp", 1);
    std::string expected = Str(kMsgCannotOpen);
    expected.replace(expected.find("%s"), 2, "/tmp/prog.c");
    EXPECT_EQ(named.Text(), expected);

    // A null name must still fill the %s.
    xFileOpen unnamed(kMsgProgramFileLocked, nullptr, "f.cpp", 2);
    std::string text = unnamed.Text();
    EXPECT_EQ(text.find("%s"), std::string::npos);
    EXPECT_FALSE(text.empty());

    // Switched on after both exceptions were made, which is enough because the text is built on
    // request. With two entries in the trace, the exact match also shows that this type adds its
    // location but no trace lines.
    vl::Globals().debugInformation = true;
    EXPECT_EQ(named.Text(), expected + "\nFile: f.cpp, Line: 1");
}

// The first error shows its location with debug information off. For the second, line is counted
// from __LINE__, so the throw must stay exactly two lines below it: a line put between them breaks
// the test.
TEST_F(Exceptions, InternalErrorsAlwaysNameTheirLocation) {
    xInternal error("core.cpp", 42);
    EXPECT_EQ(error.Text(), Str(kMsgInternal) + "\nFile: core.cpp, Line: 42");
    // Raised where it is detected, it names the file from the top of the
    // source tree, whatever folder the tree was built in.
    const int line = __LINE__ + 2;
    try {
        THROW_AT(xInternal);
    } catch (const xInternal& raised) {
        EXPECT_EQ(raised.Text(),
                  Str(kMsgInternal) + "\nFile: compcore/support/xerr_test.cpp, Line: " + std::to_string(line));
    }
}

TEST_F(Exceptions, TextsAreCutToTheCallersBuffer) {
    vl::Globals().debugInformation = true;
    xErr a(kMsgUserCancel, "a_rather_long_source_file_name.cpp", 1), b(kMsgUserCancel, "b.cpp", 2);
    char buffer[24];
    std::memset(buffer, 'x', sizeof buffer);
    // Only 16 of the 24 bytes are offered: 15 characters and the zero byte are written, and the x
    // at index 16 shows that nothing went past.
    b.GetText(buffer, 16);
    EXPECT_EQ(std::strlen(buffer), 15u);
    EXPECT_EQ(buffer[16], 'x');
}

TEST_F(Exceptions, ConstructionFromSeveralThreadsKeepsTheTraceSound) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 50; ++i) {
                xWatch w("from a thread", "t.cpp", i);
                (void)w.Text();
            }
        });
    // Joining first makes the count final. Four threads make 200 exceptions, and the count must
    // stop at exactly 20.
    for (auto& t : threads) t.join();
    EXPECT_EQ(GlobalExceptionTrace().Count(), 20);
}

}  // namespace
