// Small value types that most rooms of the compiler pass around: the code
// attribute bytes, a pending jump, the emission cache slots and the origin
// kinds. They live here, below the front end, so that a unit needing only
// these words does not include the directive dispatch (and is not rebuilt
// when it changes).
#pragma once
#include <cstdint>

// The attribute bits of a function, a declaration or an "#asm" block, three
// bytes. The parser keeps three records: the defaults that the directives
// change, the declaration being parsed, and the function being generated.
struct DeclarationAttributes {
    uint8_t first = 0;
    uint8_t second = 0;
    uint8_t third = 0;
};
using CodeAttributeBytes = DeclarationAttributes;

enum : uint8_t {
    // First byte.
    kCodeXmem = 0x01,
    kCodeStackCheck = 0x02,
    kCodeIndexCheck = 0x04,
    kCodePointerCheck = 0x08,
    kCodeStep = 0x10,
    kCodeDebug = 0x30,  // the two debug bits
    kCodeTyped = 0x40,
    kCodeFirstTime = 0x80,
    // Second byte.
    kCodeInterruptKind = 0x07,
    kCodeUseIx = 0x08,  // IX is the frame pointer
    kCodeForSize = 0x10,
    kCodeAsmOrBody = 0x20,  // a top-level "#asm" block, or a function body about to be compiled
    kCodeInstancesLow = 0xC0,  // low two bits of the cofunction instance count
    // Third byte.
    kCodeInstancesHigh = 0x0F,  // high four bits of the cofunction instance count
    kCodeSingleUser = 0x10,
};

// A jump or call already emitted whose target is still unknown: its opcode and the
// address (page in bits 16-23) of its address field.
struct JumpFixup {
    uint8_t opcode = 0;
    uint32_t address = 0;
#if VLW_OPERAND_LEDGER
    int16_t depth = -1;  // the stack depth at the jump, checked where it is patched (cc_ledger.h)
#endif
};

inline constexpr uint8_t kOpcodeJp = 0xC3;

// The current emission caches, by slot.
enum class CacheSlot : uint8_t {
    RootCode,
    XmemCode,
    WatchCode,
    ConstantsDestination,
    RootVar,
    WatchVar,
};

// The origin kinds that the origin directives name.
enum : int {
    kOriginRootCode = 1,
    kOriginXmemCode = 2,
    kOriginWatchCode = 3,
    kOriginVariables = 4,
    kOriginConstants = 7,
};
