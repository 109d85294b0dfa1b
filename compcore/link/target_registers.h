// The registers of the stopped program as the board reports them (27 bytes
// on the wire), kept by the link and read by the debugger.
#pragma once
#include <cstddef>
#include <cstdint>

struct TargetRegisterSet {
    static constexpr size_t kSize = 27;
    uint16_t AF = 0, BC = 0, DE = 0, HL = 0, SP = 0;
    uint32_t PC = 0;  // page << 16 | logical program counter
    uint16_t IX = 0, IY = 0;
    uint16_t AltAF = 0, AltBC = 0, AltDE = 0, AltHL = 0;
};
