/*
 * Tracks which branches of nested conditionals are compiled, with one state per depth. Both ways
 * of opening a level go through PushCondition, which makes it done at once inside an inactive
 * level. Elif, Else and Endif act on the level at CondDepth, so callers must have one open.
 */
#include "cc_cond.h"

void ConditionalCompilation::PushCondition(int state, const ConditionOrigin& origin) {
    if (CondDepth + 1 > kMaxDepth) {
        ReportMacroError(reports_, kMsgConditionNesting, kMaxDepth);
        return;
    }
    ++CondDepth;
    const bool enclosingInactive = CondDepth > 1 && CondState[CondDepth - 1] != kCondActive;
    CondState[CondDepth] = static_cast<uint8_t>(enclosingInactive ? kCondDone : state);
    if (CondDepth == 1) outermost_ = origin;
}

void ConditionalCompilation::If(const std::function<int32_t()>& evaluate, const ConditionOrigin& origin) {
    int state;
    // The value is not evaluated here; the copied state is only a filler, as PushCondition
    // replaces it with done.
    if (CondDepth > 0 && !IsActive())
        state = CondState[CondDepth];
    else
        state = IsConditionTrue(evaluate()) ? kCondActive : kCondWaiting;
    PushCondition(state, origin);
}

void ConditionalCompilation::IfDefined(bool ifndef, bool defined, const ConditionOrigin& origin) {
    const bool taken = ifndef != defined;
    PushCondition(taken ? kCondActive : kCondWaiting, origin);
}

void ConditionalCompilation::Elif(const std::function<int32_t()>& evaluate) {
    uint8_t& state = CondState[CondDepth];
    // A done level passes neither test, so at most one branch of a level becomes active.
    if (state == kCondActive)
        state = kCondDone;
    else if (state == kCondWaiting && IsConditionTrue(evaluate()))
        state = kCondActive;
}

void ConditionalCompilation::Else() {
    uint8_t& state = CondState[CondDepth];
    if (state == kCondActive)
        state = kCondDone;
    else if (state == kCondWaiting)
        state = kCondActive;
}

void ConditionalCompilation::Endif() { --CondDepth; }

void ConditionalCompilation::EndOfInput() {
    if (CondDepth <= 0) return;
    ReportMacroError(reports_, kMsgConditionNotClosed, outermost_.file.c_str(), outermost_.line);
    CondDepth = 0;
}
