#include "held_keys.h"

#include <gtest/gtest.h>

#include "held_key_streams.h"

namespace {

using held_keys::HeldKey;
using held_keys::KeyStep;
using held_keys::RepeatForm;
using vl::HeldKeys;

constexpr int kReturn = 0x01000004;
constexpr int kEscape = 0x01000000;

int dialogA = 0;
int dialogB = 0;
int editorWindow = 0;
const HeldKeys::Window kBoxA = &dialogA;
const HeldKeys::Window kBoxB = &dialogB;
const HeldKeys::Window kEditor = &editorWindow;

bool Admit(HeldKeys& keys, int key, const KeyStep& step, HeldKeys::Window window) {
    return keys.Admit({.key = key, .press = step.press, .flaggedRepeat = step.flaggedRepeat, .time = step.time},
                      window);
}

// Counts the steps the window took.
int AdmittedOf(HeldKeys& keys, int key, const std::vector<KeyStep>& steps, HeldKeys::Window window) {
    int admitted = 0;
    for (const KeyStep& step : steps) admitted += Admit(keys, key, step, window);
    return admitted;
}

// Return pressed in one box, which it answers; every form of its repeats and
// its release then reach the next box and, after that one, the editor: none
// of them is taken there. Held in one window, all of it stays there.
TEST(HeldKeys, AHeldKeyReachesOnlyTheWindowItWentDownIn) {
    for (RepeatForm form : held_keys::AllForms()) {
        SCOPED_TRACE(held_keys::FormName(form));
        HeldKeys keys;
        HeldKey held(form, 5000);
        EXPECT_TRUE(Admit(keys, kReturn, held.Press(), kBoxA));
        EXPECT_EQ(AdmittedOf(keys, kReturn, held.Repeats(30), kBoxB), 0);
        EXPECT_EQ(AdmittedOf(keys, kReturn, held.Repeats(30), kEditor), 0);
        EXPECT_FALSE(Admit(keys, kReturn, held.Release(), kEditor));

        HeldKey stays(form, held.Time() + 500);
        EXPECT_TRUE(Admit(keys, kReturn, stays.Press(), kEditor));
        const std::vector<KeyStep> repeats = stays.Repeats(30);
        EXPECT_EQ(AdmittedOf(keys, kReturn, repeats, kEditor), static_cast<int>(repeats.size()));
        EXPECT_TRUE(Admit(keys, kReturn, stays.Release(), kEditor));
    }
}

// Only a press of the hand is new: the next press after a release, however
// quickly it follows; the key pressed again long after its release went to
// no window; another key pressed while one is held; a press seen twice (the
// shortcut check, then the widget and its parents) is the same press.
TEST(HeldKeys, APressOfTheHandIsAlwaysNew) {
    struct Case {
        const char* name;
        std::vector<KeyStep> before;  // in box A
        KeyStep press;                // in box B
    };
    const Case cases[] = {
        {"30 ms after the release", {{true, false, 100}, {false, false, 180}}, {true, false, 210}},
        {"the release went to no window", {{true, false, 100}}, {true, false, 100 + HeldKeys::kLongestRepeatDelayMs + 1}},
        {"events without a time", {{true, false, 0}, {false, false, 0}}, {true, false, 0}},
        {"pressed without its release, no time", {{true, false, 0}}, {true, false, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldKeys keys;
        for (const KeyStep& step : c.before) Admit(keys, kReturn, step, kBoxA);
        EXPECT_TRUE(Admit(keys, kReturn, c.press, kBoxB));
        EXPECT_TRUE(Admit(keys, kReturn, c.press, kBoxB)) << "the same press seen again";
        EXPECT_TRUE(Admit(keys, kReturn, {false, false, c.press.time + 90}, kBoxB));
    }

    HeldKeys keys;
    HeldKey held(RepeatForm::UnflaggedPairs, 1000);
    Admit(keys, kReturn, held.Press(), kBoxA);
    AdmittedOf(keys, kReturn, held.Repeats(3), kBoxB);
    EXPECT_TRUE(Admit(keys, kEscape, {true, false, held.Time() + 20}, kBoxB)) << "another key";
    EXPECT_FALSE(Admit(keys, kReturn, held.Release(), kBoxB));
}

// A box shown again (a dialog run twice) has had no key go down in it: the
// repeats of the key that answered its first showing do not reach it.
TEST(HeldKeys, ABoxShownAgainTakesNoKeyFromItsFirstShowing) {
    HeldKeys keys;
    HeldKey held(RepeatForm::FlaggedPairs, 2000);
    EXPECT_TRUE(Admit(keys, kReturn, held.Press(), kBoxA));
    keys.ForgetWindow(kBoxA);
    EXPECT_EQ(AdmittedOf(keys, kReturn, held.Repeats(5), kBoxA), 0);
    EXPECT_FALSE(Admit(keys, kReturn, held.Release(), kBoxA));
}

// A key whose press the program never saw (held in the terminal that
// started the program) reaches no window, in every form X11 sends. (Bare
// unflagged presses of such a key would look like a hand's press; X11 sends
// none without their releases.)
TEST(HeldKeys, RepeatsOfAKeyPressedElsewhereReachNoWindow) {
    for (RepeatForm form : {RepeatForm::FlaggedPairs, RepeatForm::UnflaggedPairs, RepeatForm::Measured,
                            RepeatForm::FlaggedPresses}) {
        SCOPED_TRACE(held_keys::FormName(form));
        HeldKeys keys;
        HeldKey held(form, 7000);
        held.Press();
        EXPECT_EQ(AdmittedOf(keys, kReturn, held.Repeats(10), kEditor), 0);
        EXPECT_FALSE(Admit(keys, kReturn, held.Release(), kEditor));
    }
}

}  // namespace
