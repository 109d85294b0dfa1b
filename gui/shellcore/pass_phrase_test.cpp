// The pass-phrase prompt as the main window's provider uses it at a login.
#include "pass_phrase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>

#include "gui/shellcore/quiet_main_views.h"
#include "pass_phrase_probe.h"
#include "target_comm_rig.h"
#include "plain_progress_box.h"
#include "plain_shell_compiler.h"

namespace vl {
namespace {

// The phrase and remember fields count only when ok is true; after a cancel the dialog leaves its
// outputs untouched.
struct Answer {
    bool ok;
    std::string phrase;
    bool remember;
};

// Plays back the queued answers in order, one for each Ask. A test must queue as many as its
// logins will ask for, since front on an empty deque is undefined.
class ScriptedDialog final : public PassPhraseDialog {
public:
    bool Ask(WindowHandle over, std::string& phrase, bool& remember) override {
        ++asked;
        owner = over;
        const Answer answer = answers.front();
        answers.pop_front();
        if (answer.ok) phrase = answer.phrase, remember = answer.remember;
        return answer.ok;
    }
    std::deque<Answer> answers;
    int asked = 0;
    WindowHandle owner = nullptr;
};

// Members are built in the order declared: control takes dialog, and main takes the objects above
// it, so main has to stay last.
struct Rig {
    FacadeRig link;
    CommunicationSettings communication;
    PlainShellCompiler shell;
    PlainProgressBox progress;
    QuietMainViews views;
    ScriptedDialog dialog;
    cTCPPassPhraseControl control{dialog};
    MainWindowCore main{{.comm = link.comm,
                         .requests = link.requests,
                         .communication = communication,
                         .compiler = shell,
                         .progress = progress,
                         .views = views,
                         .boxes = link.boxes,
                         .passPhrase = control}};

    // The digest as hex, or "none" when the provider refused.
    std::string Login() {
        uint8_t key[PassPhraseProvider::kKeySize] = {};
        if (!main.ProvidePassPhraseDigest(key)) return "none";
        std::string hex;
        for (uint8_t byte : key) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", byte);
            hex += two;
        }
        return hex;
    }
};

// An empty phrase is not a cancel: Prompt returns an empty string rather than nothing, so the
// login still yields a digest.
TEST(PassPhrase, EmptyPhraseConfirmedIsHashed) {
    Rig rig;
    rig.dialog.answers = {{true, "", false}};
    EXPECT_EQ(rig.Login(), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(PassPhrase, TheDialogStandsOverTheMainWindow) {
    Rig rig;
    // Only the address of this variable matters, as a handle the test can recognise.
    int mainWindow = 0;
    rig.views.owner = &mainWindow;
    rig.dialog.answers = {{true, "abc", false}};
    rig.Login();
    EXPECT_EQ(rig.dialog.owner, &mainWindow);
}

// After a cancel entered_ stays false, so Prompt returns nothing and the login ends in "none".
TEST(PassPhrase, CancelRefusesTheLogin) {
    Rig rig;
    rig.dialog.answers = {{false, "", false}};
    EXPECT_EQ(rig.Login(), "none");
    EXPECT_FALSE(PassPhraseControlProbe::Entered(rig.control));
}

TEST(PassPhrase, RememberedPhraseAnswersLaterLoginsWithoutAsking) {
    Rig rig;
    // One answer serves two logins: Release takes over the remember tick, and the second Prompt
    // then skips the dialog.
    rig.dialog.answers = {{true, "abc", true}};
    EXPECT_EQ(rig.Login(), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(rig.Login(), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(rig.dialog.asked, 1);
}

TEST(PassPhrase, PhraseNotRememberedIsWipedAndAskedAgain) {
    Rig rig;
    // Two answers are queued because the second login has to ask again. The probe looks at the
    // kept phrase between the two.
    rig.dialog.answers = {{true, "abc", false}, {true, "abc", false}};
    EXPECT_EQ(rig.Login(), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_TRUE(PassPhraseControlProbe::KeptPhrase(rig.control).empty());
    EXPECT_EQ(rig.Login(), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(rig.dialog.asked, 2);
}

// Prompt cuts 300 characters down to 255, so both lengths give one digest. The 254 case shows that
// the 255th character still counts.
TEST(PassPhrase, OnlyTheFirst255CharactersCount) {
    auto login = [](size_t length) {
        Rig rig;
        rig.dialog.answers = {{true, std::string(length, 'x'), true}};
        return rig.Login();
    };
    EXPECT_EQ(login(300), login(255));
    EXPECT_NE(login(254), login(255));
}

}  // namespace
}  // namespace vl
