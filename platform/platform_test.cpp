/*
 * Checks the small services the rest of the environment stands on: message texts looked up by
 * number, the command line, message boxes, the current target stage and the program folder. The
 * tests are independent of each other but touch state shared by the whole process, namely the
 * installed text source, the stage and an environment variable. A test that changes the text
 * source or the variable puts it back, and the stage tests begin from or go through
 * ResetGlobals(). Message boxes are recorded instead of shown, with scripted answers, so no test
 * waits for a user.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "appglobals.h"
#include "english_catalogue.h"
#include "msgbox.h"
#include "resources.h"
#include "recording_message_boxes.h"
#include "reset_globals.h"

namespace {

TEST(Catalogue, NumbersAreUnique) {
    std::set<int> seen;
    std::string twice;
    for (std::size_t i = 0; i < vl::kEnglishCatalogueSize; ++i) {
        const int number = vl::kEnglishCatalogue[i].number;
        // The doubled numbers are collected rather than failing at the first, so one run names
        // them all.
        if (!seen.insert(number).second) twice += std::to_string(number) + " ";
    }
    EXPECT_EQ(twice, "") << "numbers listed twice";
}

TEST(Catalogue, LoadCutsToTheBufferAndMissingIsEmpty) {
    char buffer[6];
    std::memset(buffer, 'x', sizeof buffer);
    // The size counts the closing zero: of 4 bytes three hold text and buffer[3] the zero.
    // buffer[4] must keep its 'x', which shows that nothing was written past the given size.
    int length = LoadResourceString(kMsgErrorCaption, buffer, 4);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(std::string(buffer), std::string(GetResourceString(kMsgErrorCaption)).substr(0, 3));
    EXPECT_EQ(buffer[4], 'x');

    // A number the catalogue does not hold (a module may lack any text).
    const auto missing = static_cast<MessageId>(999999);
    EXPECT_EQ(LoadResourceString(missing, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_STREQ(GetResourceString(missing), "");
}

class OneText : public vl::StringSource {
public:
    // Holds a single text and answers null for every other number, like a module whose translation
    // is incomplete.
    const char* Find(int number) const override { return number == 5000 ? "Fehler" : nullptr; }
};

TEST(Catalogue, AnotherModuleCanTakeThePlace) {
    OneText german;
    vl::InstallStrings(&german);
    EXPECT_STREQ(GetResourceString(kMsgErrorCaption), "Fehler");
    // A text the installed module lacks comes out empty; the English one does not step in for it.
    EXPECT_STREQ(GetResourceString(kMsgWarningCaption), "");
    // The source is a local object known by its pointer, so the built-in texts are put back before
    // it is destroyed.
    vl::InstallStrings(nullptr);
    EXPECT_STRNE(GetResourceString(kMsgWarningCaption), "");
}

TEST(CommandLine, DebugSwitchSuffixAndFile) {
    struct Case {
        std::vector<std::string> args;
        bool debug;
        std::string suffix;
        std::string file;
    };
    // The debug switch counts only as the first argument, in any case and with any tail
    // ("/DEBUGX"). "-c" must be lower case, stand alone and have a word after it; otherwise it is
    // taken as the file to open, as "-cX" and a lone "-c" show.
    const Case cases[] = {
        {{}, false, "", ""},
        {{"/debug"}, true, "", ""},
        {{"/DEBUG", "prog.c"}, true, "", "prog.c"},
        {{"/DEBUGX", "f.c"}, true, "", "f.c"},
        {{"/DeBuGx", "-c", "beta", "p.vlp"}, true, "beta", "p.vlp"},
        {{"f.c", "/debug"}, false, "", "f.c"},
        {{"-c"}, false, "", "-c"},
        {{"-c", "X"}, false, "X", ""},
        {{"-cX", "p"}, false, "", "-cX"},
        {{"-C", "X"}, false, "", "-C"},
    };
    for (const Case& c : cases) {
        vl::CommandLine line = vl::ParseCommandLine(c.args);
        EXPECT_EQ(line.debugInformation, c.debug);
        EXPECT_EQ(line.versionSuffix, c.suffix);
        EXPECT_EQ(line.fileToOpen, c.file);
    }
}

TEST(MessageBoxes, OkBoxReachesTheGivenBoxes) {
    vl::RecordingMessageBoxes boxes;
    ShowOkMessageBox(boxes, "text", "caption");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "text");
    EXPECT_EQ(boxes.shown[0].caption, "caption");
}

TEST(MessageBoxes, YesNoQuestionsTakeTheScriptedAnswersThenNo) {
    vl::RecordingMessageBoxes boxes;
    // Two answers for three questions: the third finds none left and must count as No.
    boxes.answers = {vl::kAnswerYes, vl::kAnswerNo};
    EXPECT_TRUE(vl::AskYesNoQuestion(boxes, "q1", "c", vl::BoxKind::Warning));
    EXPECT_FALSE(vl::AskYesNoQuestion(boxes, "q2", "c", vl::BoxKind::Warning));
    EXPECT_FALSE(vl::AskYesNoQuestion(boxes, "q3", "c", vl::BoxKind::Warning));
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[2].buttons, vl::BoxButtons::YesNo);
    EXPECT_EQ(boxes.shown[2].kind, vl::BoxKind::Warning);
}

TEST(MessageBoxes, SessionBoxesGoToTheConsoleOnceTheSessionEnds) {
    vl::RecordingMessageBoxes given;
    vl::SessionMessageBoxes boxes{&given};
    EXPECT_EQ(boxes.Show({nullptr, "before", "c", vl::BoxKind::Plain, vl::BoxButtons::YesNo}), vl::kAnswerNo);
    // An OK is scripted although the box after the session must answer Cancel, so that answer
    // cannot have come from the recorded boxes.
    given.answers = {vl::kAnswerOk};
    boxes.EndSession();
    EXPECT_EQ(boxes.Show({nullptr, "after", "c", vl::BoxKind::Plain, vl::BoxButtons::OkCancel}), vl::kAnswerCancel);
    ASSERT_EQ(given.shown.size(), 1u);
    EXPECT_EQ(given.shown[0].text, "before");
}

using vl::CurrentTargetStage;
using vl::TargetStage;
using vl::TargetStageScope;

TEST(TargetStage, EachScopeGivesBackTheStageBeforeIt) {
    // The stage is global and may be left over from an earlier test, so it is cleared before None
    // is expected.
    vl::ResetGlobals();
    EXPECT_EQ(CurrentTargetStage(), TargetStage::None);
    {
        TargetStageScope load(TargetStage::BiosLoad);
        {
            TargetStageScope compile(TargetStage::BiosCompile);
            {
                TargetStageScope download(TargetStage::Download);
                EXPECT_EQ(CurrentTargetStage(), TargetStage::Download);
            }
            EXPECT_EQ(CurrentTargetStage(), TargetStage::BiosCompile);
        }
        EXPECT_EQ(CurrentTargetStage(), TargetStage::BiosLoad);
    }
    EXPECT_EQ(CurrentTargetStage(), TargetStage::None);
}

// The run state's stage lives from one mode change to the next, across the
// operations in between: an operation shows as itself whether the run state
// changes or ends while it runs.
TEST(TargetStage, AnOperationShowsOverTheRunState) {
    vl::ResetGlobals();
    std::optional<TargetStageScope> run{std::in_place, TargetStage::Polling};
    run.emplace(TargetStage::Stopped);
    EXPECT_EQ(CurrentTargetStage(), TargetStage::Stopped);
    {
        TargetStageScope compile(TargetStage::ProgramCompile);
        EXPECT_EQ(CurrentTargetStage(), TargetStage::ProgramCompile);
        // emplace() ends the old run scope and opens a new one, which is now younger than the
        // compile's scope. The compile must still show, so neither the age of a scope nor a saved
        // former stage can decide alone.
        run.emplace(TargetStage::Stopped);  // the poll timer stopped
        EXPECT_EQ(CurrentTargetStage(), TargetStage::ProgramCompile);
        run.reset();  // edit mode
        EXPECT_EQ(CurrentTargetStage(), TargetStage::ProgramCompile);
        // The stage set here stays hidden until the compile's scope ends, and must then appear
        // without being set again.
        run.emplace(TargetStage::Stopped);  // the program started
    }
    EXPECT_EQ(CurrentTargetStage(), TargetStage::Stopped);
    run.reset();
    EXPECT_EQ(CurrentTargetStage(), TargetStage::None);
}

TEST(TargetStage, AScopeOutlivingAResetOfTheGlobalsLeavesLaterScopesAlone) {
    // Held by pointer so that it can be ended after the reset and after a later scope has begun,
    // out of the usual nesting.
    auto early = std::make_unique<TargetStageScope>(TargetStage::Download);
    vl::ResetGlobals();
    EXPECT_EQ(CurrentTargetStage(), TargetStage::None);
    TargetStageScope later(TargetStage::PilotBios);
    early.reset();
    EXPECT_EQ(CurrentTargetStage(), TargetStage::PilotBios);
}

TEST(ProgramDirectory, EnvironmentOverrides) {
    setenv("VLW_PROGRAM_DIR", "/opt/velmora", 1);
    EXPECT_EQ(vl::FindProgramDirectory(), "/opt/velmora/");
    unsetenv("VLW_PROGRAM_DIR");
    // Without the variable the folder depends on where the test runs, so only the closing slash is
    // checked.
    std::string dir = vl::FindProgramDirectory();
    EXPECT_EQ(dir.back(), '/');
}

}  // namespace
