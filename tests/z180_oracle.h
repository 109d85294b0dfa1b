// The Z180 oracles of the code generation tests: binutils-z80 assembles
// source text into bytes, and libz80ex runs bytes made of Z80 instructions.
#pragma once
#include <z80ex/z80ex.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "temp_folder.h"

// Assembles the lines for the Z180 at the origin; empty when the assembler
// rejects them.
inline std::vector<uint8_t> AssembleZ180(const std::vector<std::string>& lines, uint16_t origin = 0x100) {
    TempFolder folder;
    std::string source;
    for (const std::string& line : lines) source += line + "\n";
    const std::string s = folder.AddFile("code.s", source);
    const std::string o = folder.Path() + "code.o";
    const std::string linked = folder.Path() + "code.out";
    const std::string bin = folder.Path() + "code.bin";
    char originText[8];
    std::snprintf(originText, sizeof originText, "0x%04X", origin);
    const std::string command = "z80-unknown-coff-as -march=z180 -o " + o + " " + s + " 2>/dev/null && " +
                                "z80-unknown-coff-ld -Ttext " + originText + " -o " + linked + " " + o +
                                " 2>/dev/null && z80-unknown-coff-objcopy -O binary " + linked + " " + bin;
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(bin, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 64 KB of memory and a Z80 that runs code placed in it.
class Z80Machine {
public:
    Z80Machine() {
        cpu_ = z80ex_create(&Read, this, &Write, this, &PortRead, this, &PortWrite, this, &Vector, this);
    }
    ~Z80Machine() { z80ex_destroy(cpu_); }
    Z80Machine(const Z80Machine&) = delete;
    Z80Machine& operator=(const Z80Machine&) = delete;

    void Load(uint16_t at, const std::vector<uint8_t>& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) memory[static_cast<uint16_t>(at + i)] = bytes[i];
    }
    void Set(Z80_REG_T reg, uint16_t value) { z80ex_set_reg(cpu_, reg, value); }
    uint16_t Get(Z80_REG_T reg) { return z80ex_get_reg(cpu_, reg); }
    uint8_t Flags() { return static_cast<uint8_t>(Get(regAF)); }
    uint8_t A() { return static_cast<uint8_t>(Get(regAF) >> 8); }

    // Runs from `start` until PC reaches `end`; false when it does not within the limit.
    bool Run(uint16_t start, uint16_t end, int limit = 100000) {
        Set(regPC, start);
        for (int i = 0; i < limit; ++i) {
            if (Get(regPC) == end && z80ex_last_op_type(cpu_) == 0) return true;
            z80ex_step(cpu_);
        }
        return false;
    }

    static constexpr uint8_t kCarry = 0x01;
    static constexpr uint8_t kZero = 0x40;

    uint8_t memory[65536] = {};

private:
    static Z80EX_BYTE Read(Z80EX_CONTEXT*, Z80EX_WORD addr, int, void* self) {
        return static_cast<Z80Machine*>(self)->memory[addr];
    }
    static void Write(Z80EX_CONTEXT*, Z80EX_WORD addr, Z80EX_BYTE value, void* self) {
        static_cast<Z80Machine*>(self)->memory[addr] = value;
    }
    static Z80EX_BYTE PortRead(Z80EX_CONTEXT*, Z80EX_WORD, void*) { return 0xFF; }
    static void PortWrite(Z80EX_CONTEXT*, Z80EX_WORD, Z80EX_BYTE, void*) {}
    static Z80EX_BYTE Vector(Z80EX_CONTEXT*, void*) { return 0xFF; }

    Z80EX_CONTEXT* cpu_ = nullptr;
};
