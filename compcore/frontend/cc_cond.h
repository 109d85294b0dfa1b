// Conditional compilation: the nesting of #if, #ifdef and #ifndef levels and
// the branch state of each, in a fixed array of 2047 levels. The reading
// layer (cc_pp) interprets the directive lines and drives this state; only
// lines of active branches leave it.
//
// The depth carries from one source into the next within a compilation, so a
// level left open in a library header would swallow the rest of the input:
// the level that was opened first is remembered with its file and line, and
// the end of the input reports it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "cc_macro.h"
#include "message_ids.h"

// The value of the constant expression at the scan cursor (the expanded
// rest of an #if or #elif line, or a directive's number), 32 bits. The
// expression compiler answers it; the front end only asks.
class DirectiveExpressionEvaluator {
public:
    virtual ~DirectiveExpressionEvaluator() = default;
    virtual int32_t EvaluateConstantExpression() = 0;
};

// State of one open level.
enum CondLevelState : uint8_t {
    kCondActive = 1,   // the current branch is compiled
    kCondWaiting = 2,  // inactive; a later #elif or #else may become active
    kCondDone = 3,     // inactive for good
};

// Where a level was opened.
struct ConditionOrigin {
    std::string file;
    int line = 0;
};

// #if and #elif values count by their low 16 bits.
inline bool IsConditionTrue(int32_t value) { return (value & 0xFFFF) != 0; }

class ConditionalCompilation {
public:
    static constexpr int kMaxDepth = 2047;

    explicit ConditionalCompilation(PreprocessorReports& reports) : reports_(reports) {}

    // At the reset of the compiler tables for a compilation.
    void Reset() { CondDepth = 0; }
    bool IsActive() const { return CondDepth == 0 || CondState[CondDepth] == kCondActive; }

    // Opens a level with the state (active or waiting); inside an inactive
    // level the new one is inactive for good. At the limit, error 430 and no
    // level is opened.
    void PushCondition(int state, const ConditionOrigin& origin = {});
    // #if: the value is asked for only when the enclosing level is active.
    void If(const std::function<int32_t()>& evaluate, const ConditionOrigin& origin = {});
    // #ifdef (ifndef false) and #ifndef (true), given whether the name is defined.
    void IfDefined(bool ifndef, bool defined, const ConditionOrigin& origin = {});
    // #elif: the value is asked for only while the level still waits.
    void Elif(const std::function<int32_t()>& evaluate);
    void Else();
    void Endif();
    // At the end of the input: reports a level still open (error 3110 naming
    // where the outermost one was opened) and closes them all.
    void EndOfInput();

    int16_t CondDepth = 0;
    uint8_t CondState[kMaxDepth + 1] = {};  // indexed by depth 1 to 2047

private:
    PreprocessorReports& reports_;
    ConditionOrigin outermost_;  // the level at depth 1
};
