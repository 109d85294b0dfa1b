/*
 * Runs throwing callbacks through CommandHandler and checks two records: the order of the service
 * calls and the boxes shown. Between them the cases cover a cancel, a link failure, a failure
 * during recovery, a waiting close, lack of memory and a foreign exception.
 */
#include "command_guard.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "appglobals.h"
#include "resources.h"
#include "xerr.h"
#include "recording_message_boxes.h"
#include "reset_globals.h"

namespace vl {
namespace {

class RecordingServices final : public GuardServices {
public:
    void HideProgress() override { calls.push_back("hide progress"); }
    void CloseListing() override { calls.push_back("close listing"); }
    void CancelTargetRequest() override { calls.push_back("cancel request"); }
    void CloseTargetConnection() override {
        // Logged before the throw, so the failed step still appears in `calls`.
        calls.push_back("close link");
        if (failClosing) throw xTCErr(kMsgLinkFailed, "test", 2);
    }
    void ForceBiosReload() override { calls.push_back("reload bios"); }
    int Mode() override { return mode; }
    void ReturnToEditMode() override {
        calls.push_back("edit mode");
        mode = 0;
    }
    MessageBoxes& Boxes() override { return boxes; }
    WindowHandle Owner() override { return nullptr; }
    void CloseMainWindow() override { calls.push_back("close main window"); }

    RecordingMessageBoxes boxes;
    std::vector<std::string> calls;
    int mode = 0;
    bool failClosing = false;
};

// `boxes` and `guard` both refer to `services`, so it has to be declared, and thus built, first.
struct GuardRig {
    RecordingServices services;
    RecordingMessageBoxes& boxes = services.boxes;
    CommandHandler guard{services};
    GuardRig() { ResetGlobals(); }
};

TEST(CommandGuard, UserCancelHidesTheProgressAndClosesTheListingWithoutABox) {
    GuardRig rig;
    rig.guard.Run([] { throw xUserCancel("test", 1); });
    EXPECT_TRUE(rig.boxes.shown.empty());
    EXPECT_EQ(rig.services.calls, (std::vector<std::string>{"hide progress", "close listing"}));
}

TEST(CommandGuard, LinkFailureInDebugModeShowsOneBoxWithTheStageAndReturnsToEditMode) {
    GuardRig rig;
    rig.services.mode = 1;
    TargetStageScope stopped(TargetStage::Stopped);
    rig.guard.Run([] { throw xTCErr(kMsgLinkFailed, "test", 1); });
    ASSERT_EQ(rig.boxes.shown.size(), 1u);
    char stage[128];
    LoadResourceString(StageStringNumber(TargetStage::Stopped), stage, sizeof stage);
    // With a start position of 0, rfind can match only at the very beginning, so this checks that
    // the text starts with the stage.
    EXPECT_EQ(rig.boxes.shown[0].text.rfind(stage, 0), 0u) << rig.boxes.shown[0].text;
    // The list ends in "edit mode" only because the mode was 1; HandleFailure leaves that step out
    // in mode 0.
    EXPECT_EQ(rig.services.calls, (std::vector<std::string>{"cancel request", "close link", "reload bios",
                                                            "hide progress", "edit mode"}));
}

TEST(CommandGuard, FailureWhileHandlingAFailureEndsInTwoBoxes) {
    GuardRig rig;
    rig.services.failClosing = true;
    rig.guard.Run([] { throw xTCErr(kMsgLinkFailed, "test", 1); });
    // Closing the link throws before the original error is shown, so the first box belongs to the
    // nested failure and the second to the internal error.
    ASSERT_EQ(rig.boxes.shown.size(), 2u);
    EXPECT_NE(rig.boxes.shown[1].text.find("gui\\vlwmainw"), std::string::npos) << rig.boxes.shown[1].text;
    EXPECT_NE(rig.boxes.shown[1].text.find("169"), std::string::npos);
}

TEST(CommandGuard, PendingCloseHidesTheBoxAndClosesTheMainWindowAfterwards) {
    GuardRig rig;
    rig.guard.PendingClose = true;
    // The command fails, yet no box appears, and the close comes last because Run asks for it only
    // after the recovery is done and the depth is back to 0.
    rig.guard.Run([] { throw xTCErr(kMsgLinkFailed, "test", 1); });
    EXPECT_TRUE(rig.boxes.shown.empty());
    EXPECT_FALSE(rig.guard.PendingClose);
    EXPECT_EQ(rig.services.calls.back(), "close main window");
}

TEST(CommandGuard, OutOfMemoryIsShownAsTheFamilysFailure) {
    GuardRig rig;
    // The guard turns this into xNoMem, so it takes the ordinary failure path and ends in one box.
    rig.guard.Run([] { throw std::bad_alloc(); });
    ASSERT_EQ(rig.boxes.shown.size(), 1u);
    char text[128];
    LoadResourceString(kMsgNoMemory, text, sizeof text);
    EXPECT_NE(rig.boxes.shown[0].text.find(text), std::string::npos);
}

TEST(CommandGuard, ExceptionsOutsideTheFamilyPassThrough) {
    GuardRig rig;
    EXPECT_THROW(rig.guard.Run([] { throw std::runtime_error("x"); }), std::runtime_error);
    // No clean-up runs for such an exception; Run only restores its count.
    EXPECT_TRUE(rig.services.calls.empty());
}

}  // namespace
}  // namespace vl
