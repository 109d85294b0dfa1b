// The inline assembler connected to the compiler's emission: its code bytes
// go into the current code cache, its forward references into the fixup
// tables, and the stub directory sees through root entry stubs. The other
// direction is here too: the two questions emission asks of the assembler
// (padding before an I/O-prefixed opcode, a generated line of assembly) are
// answered by small forwarders, so that the emission context, which is built
// before the assembler, can be handed them at construction.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cc_addrdir.h"
#include "cc_asmhost.h"
#include "cc_emit.h"
#include "cc_reloc.h"

class Assembler;
class Diagnostics;

// The emission caches and the fixup tables as the assembler sees them.
class EmissionAsmHost final : public AsmEmission, public AsmFixups {
public:
    EmissionAsmHost(EmissionContext& emission, FixupTables& fixups, const AddressDirectories& directories)
        : emission_(emission), fixups_(fixups), directories_(directories) {}

    // ---- AsmEmission ----
    uint32_t CurrentCodeAddress() override { return emission_.CurrentCodeAddress(); }
    // The context asks the assembler (through its padding link) first.
    void EmitCodeByte(uint8_t byte) override { emission_.EmitCodeByte(byte); }
    uint16_t XmemWindowStart() override { return static_cast<uint16_t>(emission_.window.XmemWindowStart); }
    uint32_t Addr24Add(uint32_t address, int32_t offset) override { return emission_.window.Addr24AddInCode(address, offset); }
    uint32_t MakeAddr24(uint8_t page, uint16_t logical) override { return ::MakeAddr24(page, logical); }
    uint32_t RemapAddress(uint32_t address) override { return directories_.RemapAddress(address); }

    // ---- AsmFixups ----
    uint32_t ReferenceSymbol(const char* name, uint32_t site, uint16_t flags, int16_t addend, uint8_t opcode,
                             const LcallFixup* attachment) override {
        return fixups_.ReferenceSymbol(name, site, flags, addend, opcode, attachment);
    }
    void DefineSymbol(const char* name, uint32_t address, uint16_t flags) override {
        fixups_.DefineSymbol(name, address, flags);
    }
    void DefineAndReleaseSymbol(const char* name, uint32_t address, uint16_t flags) override {
        fixups_.DefineAndReleaseSymbol(name, address, flags);
    }
    void DefineLocalLabel(const char* name, uint32_t address) override { fixups_.DefineLocalLabel(name, address); }

private:
    EmissionContext& emission_;
    FixupTables& fixups_;
    const AddressDirectories& directories_;
};

// Emission's padding question, answered by the assembler.
class AssemblerPadding final : public IoPrefixPadding {
public:
    explicit AssemblerPadding(Assembler& assembler) : assembler_(assembler) {}
    bool NeedsIoPrefixPadding(uint8_t opcode) override;

private:
    Assembler& assembler_;
};

// Emission's generated lines (jumps between regions and pages, stubs),
// assembled at the current code address as generated text. Answers 1, or 0
// when the line drew an error.
class AssemblerLineEntry final : public GeneratedLineEntry {
public:
    AssemblerLineEntry(Assembler& assembler, const Diagnostics& diagnostics)
        : assembler_(assembler), diagnostics_(diagnostics) {}
    int EmitAsmText(const char* line) override;

private:
    Assembler& assembler_;
    const Diagnostics& diagnostics_;
};

// The fixup tables' opcode hook as emission's link.
class FixupOpcodeHook final : public OpcodeByteHook {
public:
    explicit FixupOpcodeHook(FixupTables& fixups) : fixups_(fixups) {}
    void NoteOpcodeByte(ADDR24 address, uint8_t byte) override { fixups_.NoteOpcodeByte(address, byte); }

private:
    FixupTables& fixups_;
};
