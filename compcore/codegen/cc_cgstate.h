// The compiler-wide state of code generation, in one object that the compile
// driver resets before each compilation.
#pragma once
#include <cstdint>
#include <vector>

#include "cc_ledger.h"
#include "cc_opcode.h"
#include "cc_vocab.h"

// The template state lives for the whole compilation; the pending templates
// are emptied whenever they are flushed.
struct TemplateState {
    uint8_t currentRegister = Reg::None;
    uint8_t lastMode = kModeNotAddressable;
    uint8_t lastImmediateSize = 0;
    OpcodeTemplate pendingDisplacement;  // between the steps of a multi-step move
    OpcodeTemplate pendingTrailing;      // after the last step
};

struct object;

// The operand whose value occupies the primary register and is still needed.
struct PendingPrimary {
    object* operand = nullptr;   // not owned
    bool addressFlag = false;    // the register holds the operand's address
    object* spilling = nullptr;  // the operand being spilled
};

// What the last store of HL left behind, so that a reload of the same value
// into HL can be dropped while nothing in between changed HL.
struct LookBack {
    uint32_t scanPoint = 0xFFFFFF;  // page 0xFF, address 0xFFFF
    uint8_t mode = kModeNotAddressable;
    uint32_t address = 0;  // direct mode
    int spOffset = 0;      // SP-relative mode
    bool enabled = false;  // the switch the statement compiler sets
};

// The frame of the function being compiled, from its prolog to its epilog.
struct FrameRecord {
    uint8_t routineBits = 0;   // which frame routine sets the frame up and tears it down
    uint8_t deferredBits = 0;  // 8: register parameters saved inline after the routine call
    uint8_t returnValueSave = 0;  // the epilog wrapped the tear-down in "exx"
    int16_t parameterBytes = 0;   // register parameters
    int16_t localsBytes = 0;
    int16_t totalBytes = 0;
    uint8_t ixWanted = 0;
    int16_t parameterAreaOffset = 0;
};

struct CodeGenState {
    TemplateState templates;
    PendingPrimary pending;
    LookBack lookBack;
    // HL holds a truth value (set by the expression compiler, taken by a load of 0).
    bool truthValueInHl = false;
    // Bytes pushed since the function's frame was set up (negative: pushed).
    int16_t RunningStackOffset = 0;
    // Bytes pushed by interrupt-state saves not yet restored (negative).
    int16_t InterruptSaveBytes = 0;

    FrameRecord frame;
    LedgerBook ledger;

    void Reset() { *this = CodeGenState{}; }
};
