// The exit of a function at a return: the first return of a function carries
// the epilog, every later one (and the implicit return at the body's end when
// a return came before) jumps to it. Outside a function body every return
// carries its own epilog.
#pragma once
#include <cstdint>

#include "cc_funccontext.h"

class ParseUtilities;
struct ParseState;

// The code the exit writes.
class FunctionExitEmission {
public:
    virtual ~FunctionExitEmission() = default;
    virtual uint32_t CurrentCodeAddress() = 0;
    // The function's epilog, told whether a value is returned.
    virtual void EmitEpilog(bool returnsValue) = 0;
    // A cofunction's epilog (single-user or not).
    virtual void EmitCofunctionEpilog(bool singleUser) = 0;
    // "jp" to the address.
    virtual void EmitJump(uint32_t target) = 0;
};

class ReturnExit {
public:
    ReturnExit(FunctionContext& function, ParseState& parse, ParseUtilities& util, FunctionExitEmission& emission)
        : function_(function), parse_(parse), util_(util), emission_(emission) {}

    void EmitExit(bool returnsValue);

private:
    FunctionContext& function_;
    ParseState& parse_;
    ParseUtilities& util_;
    FunctionExitEmission& emission_;
};
