#include "held_keys.h"

namespace vl {

// Only times the window system gave are compared: an event made without one
// (time 0) is judged by its flag alone.
bool HeldKeys::IsRepeat(const KeyEvent& event, const Key& state) {
    if (event.flaggedRepeat) return true;
    if (event.time == 0) return false;
    // The release the repeat came with went by unflagged: it carries the
    // press's time to the millisecond, which no hand pressing again does.
    if (!state.down) return event.time == state.releaseTime;
    // Down again without a release. The same press seen a second time (the
    // shortcut check before it, a parent widget after it) lands here too.
    return state.pressTime != 0 && event.time >= state.pressTime &&
           event.time - state.pressTime <= kLongestRepeatDelayMs;
}

bool HeldKeys::Admit(const KeyEvent& event, Window window) {
    Key& state = keys_[event.key];
    if (event.press) {
        if (!IsRepeat(event, state)) state.window = window;
        state.down = true;
        state.pressTime = event.time;
    } else {
        state.down = false;
        state.releaseTime = event.time;
    }
    return state.window != nullptr && state.window == window;
}

void HeldKeys::ForgetWindow(Window window) {
    for (auto& [key, state] : keys_)
        if (state.window == window) state.window = nullptr;
}

}  // namespace vl
