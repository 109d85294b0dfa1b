// A key held down, as X11 delivers it to a Qt program: the press, after the
// repeat delay one repeat every period, and the release. Measured under Xvfb
// with openbox (xdotool keydown Return, 2 s, keyup): every repeat came as a
// release and a press with the same time stamp; Qt flagged both as a repeat
// only when its look-ahead caught the press already queued behind the
// release (23 of 50 repeats), else both came unflagged. Where the releases
// are left out (a window system that drops them, or a release that went to
// no window), the key goes down again while it is down, flagged or not.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace held_keys {

struct KeyStep {
    bool press = false;  // else a release
    bool flaggedRepeat = false;
    uint64_t time = 0;
};

enum class RepeatForm {
    FlaggedPairs,      // release and press, both flagged
    UnflaggedPairs,    // release and press, neither flagged
    Measured,          // the pairs as they came in the measured run
    FlaggedPresses,    // presses only, flagged
    UnflaggedPresses,  // presses only, unflagged
};

inline const char* FormName(RepeatForm form) {
    switch (form) {
    case RepeatForm::FlaggedPairs: return "FlaggedPairs";
    case RepeatForm::UnflaggedPairs: return "UnflaggedPairs";
    case RepeatForm::Measured: return "Measured";
    case RepeatForm::FlaggedPresses: return "FlaggedPresses";
    case RepeatForm::UnflaggedPresses: return "UnflaggedPresses";
    }
    return "?";
}

inline const std::vector<RepeatForm>& AllForms() {
    static const std::vector<RepeatForm> forms = {RepeatForm::FlaggedPairs, RepeatForm::UnflaggedPairs,
                                                  RepeatForm::Measured, RepeatForm::FlaggedPresses,
                                                  RepeatForm::UnflaggedPresses};
    return forms;
}

// Whether repeat n was flagged in the measured run (1: flagged).
inline bool MeasuredFlag(int n) {
    static const std::string kRun = "11111100001110111111000001000000100011001000100000";
    return kRun[static_cast<size_t>(n) % kRun.size()] == '1';
}

// One held key: its steps in the order the program receives them, with the
// times X11 gives them (the server's milliseconds).
class HeldKey {
public:
    static constexpr uint64_t kRepeatDelayMs = 673;
    static constexpr uint64_t kRepeatPeriodMs = 41;

    HeldKey(RepeatForm form, uint64_t pressedAt) : form_(form), time_(pressedAt) {}

    KeyStep Press() {
        down_ = time_;
        return {true, false, time_};
    }
    // The next `count` repeats.
    std::vector<KeyStep> Repeats(int count) {
        std::vector<KeyStep> steps;
        for (int i = 0; i < count; ++i, ++repeats_) {
            time_ = down_ + kRepeatDelayMs + static_cast<uint64_t>(repeats_) * kRepeatPeriodMs;
            bool flagged = false;
            bool withRelease = true;
            switch (form_) {
            case RepeatForm::FlaggedPairs: flagged = true; break;
            case RepeatForm::UnflaggedPairs: break;
            case RepeatForm::Measured: flagged = MeasuredFlag(repeats_); break;
            case RepeatForm::FlaggedPresses:
                flagged = true;
                withRelease = false;
                break;
            case RepeatForm::UnflaggedPresses: withRelease = false; break;
            }
            if (withRelease) steps.push_back({false, flagged, time_});
            steps.push_back({true, flagged, time_});
        }
        return steps;
    }
    // The release of the hand, some time after the last repeat.
    KeyStep Release() {
        time_ += 17;
        return {false, false, time_};
    }
    uint64_t Time() const { return time_; }

private:
    RepeatForm form_;
    uint64_t time_;
    uint64_t down_ = 0;
    int repeats_ = 0;
};

}  // namespace held_keys
