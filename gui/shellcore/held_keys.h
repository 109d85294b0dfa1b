// Which window a key went down in, so that a key held down reaches only that
// window. A held key repeats; under X11 the repeats come in several forms:
// a press flagged as a repeat (with or without a flagged release before it),
// or, when the window system's look-ahead missed the pair, an unflagged
// release and an unflagged press carrying the same time stamp. Where a
// window system leaves the releases out, the key simply goes down again
// while it is still down. All of them are the same key held, never a new
// press. Qt-free: the window layer hands in its events and windows.
#pragma once
#include <cstdint>
#include <map>

namespace vl {

class HeldKeys {
public:
    // A window, only compared.
    using Window = const void*;

    struct KeyEvent {
        int key = 0;
        bool press = false;  // else a release
        bool flaggedRepeat = false;
        // In milliseconds; 0 when the event carries no time.
        uint64_t time = 0;
    };

    // The longest a held key waits before it repeats, where a window system
    // sends the repeats without a release between.
    static constexpr uint64_t kLongestRepeatDelayMs = 1000;

    // Whether the event may reach `window`: a press that is not a repeat
    // always may and makes `window` the key's window; the repeats and the
    // release of a key reach only the window it went down in. The same
    // event seen again (while it travels to the parents of its widget) gets
    // the same answer.
    bool Admit(const KeyEvent& event, Window window);

    // A window shown (again) has had no key go down in it yet.
    void ForgetWindow(Window window);

private:
    struct Key {
        Window window = nullptr;
        bool down = false;
        uint64_t pressTime = 0;
        uint64_t releaseTime = 0;
    };

    static bool IsRepeat(const KeyEvent& event, const Key& state);

    std::map<int, Key> keys_;
};

}  // namespace vl
