// The compiler-wide state of code generation, in one object that the compile
// driver resets before each compilation.
#pragma once
#include <cstdint>

#include "cc_opcode.h"

// The template state lives for the whole compilation; the pending templates
// are emptied whenever they are flushed.
struct TemplateState {
    uint8_t currentRegister = kRegNone;
    uint8_t lastMode = kModeNotAddressable;
    uint8_t lastImmediateSize = 0;
    OpcodeTemplate pendingDisplacement;  // between the steps of a multi-step move
    OpcodeTemplate pendingTrailing;      // after the last step
};

struct CodeGenState {
    TemplateState templates;
    // Bytes pushed since the function's frame was set up (negative: pushed).
    int16_t RunningStackOffset = 0;
    // Bytes pushed by interrupt-state saves not yet restored (negative).
    int16_t InterruptSaveBytes = 0;

    void Reset() { *this = CodeGenState{}; }
};
