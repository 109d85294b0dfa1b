// The disassembler: the length and the text of one instruction of either
// processor, in the inline assembler's notation, and whether the register
// tracking of the code generator may pass over it (false for anything that
// may change HL or memory, or the flow of control). Every entry point takes
// the number of bytes available and reads no further; nothing of one
// instruction's decoding outlives the call.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "cc_distab.h"

class SymbolTables;

// Where addresses get their names and pages (all optional; the defaults know
// no BIOS symbol, no stub and no root-variable page).
class DisassemblerHost {
public:
    virtual ~DisassemblerHost() = default;
    virtual const char* FindBiosSymbolName(uint32_t) { return nullptr; }
    virtual uint16_t XmemWindowStart() { return 0xE000; }
    // The root entry stub of an xmem function's address, else the address.
    virtual uint32_t ReverseRemapAddress(uint32_t address) { return address; }
    // The page of the root-variable region holding the address, else page 0.
    virtual uint32_t RootAddressToAddr24(uint16_t logical) { return logical; }
};

class Disassembler {
public:
    // Both collaborators are optional: without symbols no name is shown.
    explicit Disassembler(const SymbolTables* symbols = nullptr, DisassemblerHost* host = nullptr);

    void SelectDisassemblerTables(int cpuWord);
    void SelectInstructionLengthTables(int cpuWord);
    int Cpu() const { return cpu_; }

    // The length of the instruction at bytes (count bytes available), from
    // the length tables alone.
    int InstructionLength(const uint8_t* bytes, std::size_t count) const;
    // The instruction at address: its length and text; true when the
    // register tracking may pass over it.
    bool DisassembleInstruction(uint32_t address, const uint8_t* bytes, std::size_t count, int& length,
                                std::string& text) const;
    // A name for the address: a BIOS symbol, else the first global symbol
    // placed there; empty when none.
    std::string SymbolNameAt(uint32_t address) const;

private:
    struct Decoding {
        int prefix = 0;  // 0 none, 1 DD (ix), 2 FD (iy)
        int displacement = 0;
        bool alternate = false;
        bool displacementPresent = false;
    };

    bool DecodeOne(uint32_t address, const uint8_t* bytes, std::size_t count, Decoding& decoding, int& length,
                   std::string& text) const;
    bool FormatOperand(uint16_t descriptor, uint32_t address, const uint8_t* at, Decoding& decoding,
                       bool firstOfTwo, std::string& text) const;
    void AppendIndexed(const Decoding& decoding, int prefix, std::string& text) const;
    bool Addr24Equal(uint32_t a, uint32_t b) const;

    const SymbolTables* symbols_;
    DisassemblerHost* host_;
    DisassemblerHost defaultHost_;
    int cpu_ = 0;
    const DisassemblerTables* tables_;
    const InstructionLengthTables* lengths_;
};
