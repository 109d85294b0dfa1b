// Code generation connected to the compiler's emission: the emission services
// over the caches, the fixup tables, the root entry stubs and the control
// transfers; and the routine lookup over the global symbol table.
#pragma once
#include <cstdint>

#include "cc_addr24.h"
#include "cc_asmhost.h"
#include "cc_dis.h"
#include "cc_cglinks.h"
#include "cc_conditions.h"
#include "cc_cpuword.h"
#include "cc_emit.h"
#include "cc_reloc.h"
#include "cc_stubs.h"

class SymbolTables;

class CacheEmissionServices final : public EmissionServices {
public:
    CacheEmissionServices(EmissionContext& emission, FixupTables& fixups, StubsAndLiterals& stubs,
                          ControlTransfer& transfer)
        : emission_(emission), fixups_(fixups), stubs_(stubs), transfer_(transfer) {}

    ADDR24 CodeAddress() override { return emission_.CurrentCodeAddress(); }
    ADDR24 XmemCodeAddress() override;
    uint16_t XmemWindowStart() override { return static_cast<uint16_t>(emission_.window.XmemWindowStart); }
    ADDR24 Addr24Add(ADDR24 address, int32_t offset) override { return emission_.window.Addr24AddInCode(address, offset); }
    ADDR24 ReferenceSymbol(const char* name, ADDR24 site, uint16_t flags, int16_t addend, uint8_t opcode) override {
        return fixups_.ReferenceSymbol(name, site, flags, addend, opcode);
    }
    bool IsFixupResolved(const char* name) override;
    void PushPendingStub(symbol& function) override { stubs_.PushPendingStub(&function); }
    void ForgetConditionFlags() override { Conditions().Forget(); }
    void MarkConditionFlags() override { Conditions().Mark(); }
    void PutConstantByte(uint8_t byte) override { emission_.slots.ConstantsDestination->PutByte(byte); }
    JumpFixup EmitJump(ADDR24 target, uint8_t opcode, bool keepAf) override {
        return transfer_.EmitJump(target, opcode, keepAf);
    }
    ADDR24 EmitCall(ADDR24 target, uint8_t opcode, symbol* callee) override;
    // Only bytes still in the cache's buffer count: flushed code is not
    // looked back into.
    bool InCurrentCodeCache(ADDR24 address) override;
    // A byte not yet emitted reads as 0, without a message: the look-back
    // reads a few bytes ahead of the instruction it decodes.
    uint8_t ReadCodeByte(ADDR24 address) override;
    void SetRootVariableAddress(ADDR24 address) override;

private:
    ConditionFacts Conditions() { return {emission_, stubs_.conditions}; }

    EmissionContext& emission_;
    FixupTables& fixups_;
    StubsAndLiterals& stubs_;
    ControlTransfer& transfer_;
};

// The HL look-back's question answered by the disassembler of the processor
// the compile targets at the time of the question (a BIOS's pragma may switch
// it in the middle of a compile). The look-back hands over a fixed run of
// bytes from the scan point.
class DisassemblerDecoder final : public InstructionDecoder {
public:
    static constexpr std::size_t kBytesGiven = 8;

    explicit DisassemblerDecoder(CompileSwitches& switches) : switches_(switches) {}
    bool DisassembleInstruction(uint32_t address, const uint8_t* bytes, int& length) override {
        const int cpuWord = switches_.TargetIsTarvex() ? kCpuTarvex : kCpuZ180;
        disassembler_.SelectDisassemblerTables(cpuWord);
        disassembler_.SelectInstructionLengthTables(cpuWord);
        std::string text;
        return disassembler_.DisassembleInstruction(address, bytes, kBytesGiven, length, text);
    }

private:
    CompileSwitches& switches_;
    Disassembler disassembler_;
};

// Run-time routines and other globals by name in the symbol tables.
class GlobalRoutineSymbols final : public RoutineSymbols {
public:
    explicit GlobalRoutineSymbols(SymbolTables& symbols) : symbols_(symbols) {}
    symbol* LookupGlobalSymbol(const char* name) override;

private:
    SymbolTables& symbols_;
};
