// Function chains over the compiler's emission: the chains are assembled
// into the root code cache, their calls are the control transfers' own,
// the names go through the fixup tables, and the jump that extends a BIOS
// chain is written into the image.
#pragma once
#include <cstdint>

#include "cc_calls.h"
#include "cc_chains.h"
#include "cc_emit.h"
#include "cc_reloc.h"

class DirectiveDriver;

// Who writes the call of "funcblk_init" and its table: the parser, once it
// exists.
class FuncblkInitTable {
public:
    virtual ~FuncblkInitTable() = default;
    virtual void EmitFuncblkInitTable() = 0;
};

struct ChainEmissionLinks {
    EmissionContext& emission;
    FixupTables& fixups;
    ControlTransfers& transfers;
    CompileSwitches& switches;
    DirectiveDriver& driver;
    FuncblkInitTable& funcblk;
};

class CacheChainServices final : public ChainServices {
public:
    explicit CacheChainServices(const ChainEmissionLinks& links)
        : emission_(links.emission),
          fixups_(links.fixups),
          transfers_(links.transfers),
          switches_(links.switches),
          driver_(links.driver),
          funcblk_(links.funcblk) {}

    void SelectRootCodeCache() override {
        emission_.SelectCodeCache(emission_.slots.RootCodeCache->CurrentAddress());
    }
    uint32_t CodeAddress() override { return emission_.CurrentCodeAddress(); }
    uint16_t XmemWindowStart() override { return static_cast<uint16_t>(emission_.window.XmemWindowStart); }
    bool TargetIsTarvex() override { return switches_.TargetIsTarvex(); }
    bool CompilingBios() override;
    void EmitCall(uint32_t target, uint8_t opcode) override { transfers_.EmitCall(target, opcode, nullptr); }
    void CallRuntimeRoutine(const char* name) override { transfers_.CallRuntimeRoutine(name); }
    void ReferenceRoutine(const char* name, uint16_t flags) override {
        transfers_.Mover().RuntimeRoutineReference(name, flags, 0);
    }
    void DefineSymbol(const char* name, uint32_t address) override { fixups_.DefineSymbol(name, address, kFixGlobal); }
    uint32_t RootAddressToAddr24(uint16_t logical) override { return emission_.Regions().RootAddressToAddr24(logical); }
    void EmitImageBytes(uint16_t count, uint32_t address, const uint8_t* bytes) override {
        emission_.links.image.EmitImageBytes(count, address, bytes);
    }
    void EmitFuncblkInitTable() override { funcblk_.EmitFuncblkInitTable(); }
    uint8_t RootCodeByte(uint32_t address) override { return emission_.slots.RootCodeCache->ReadByte(address); }

private:
    EmissionContext& emission_;
    FixupTables& fixups_;
    ControlTransfers& transfers_;
    CompileSwitches& switches_;
    DirectiveDriver& driver_;
    FuncblkInitTable& funcblk_;
};
