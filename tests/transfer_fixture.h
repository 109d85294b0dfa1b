// Rigs for control transfers and frames. TransferRig records bytes by
// address over a root code cache and an xmem code cache that a stand-in
// switches between; AssembledTransferRig sends generated code through the
// real inline assembler into one root region (from 0x4000), with the code
// address following the assembler's. Both route the emission services'
// jumps and calls to the ControlTransfers under test.
#pragma once
#include <cctype>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "asm_fixture.h"
#include "cc_calls.h"
#include "cc_cgasm.h"
#include "cc_stab.h"
#include "codegen_fixture.h"

// Emission services whose jumps and calls are the ControlTransfers' own.
class TransferEmission : public StandInEmission {
public:
    uint32_t CodeAddress() override { return assembled ? assembled->CurrentCodeAddress() : codeAddress; }
    JumpFixup EmitJump(uint32_t target, uint8_t opcode, bool keepAf) override {
        return transfers->EmitJump(target, opcode, keepAf);
    }
    uint32_t EmitCall(uint32_t target, uint8_t opcode, symbol* callee) override {
        return transfers->EmitCall(target, opcode, callee);
    }

    // The rig's constructor sets this; EmitJump and EmitCall go through it without a null check,
    // so it must be set before any code is generated.
    ControlTransfers* transfers = nullptr;
    StandaloneAsmTarget* assembled = nullptr;  // optional
};

// One live address, emission_.codeAddress, serves whichever cache is current; the address of the
// other cache waits in root or in xmemAddress.
class StandInTransfers : public TransferServices {
public:
    StandInTransfers(TransferEmission& emission, RecordedOutput& output) : emission_(emission), output_(output) {}

    // root is brought up to date only when the root cache is left, so while that cache is current
    // the live address is the right answer.
    uint32_t RootCodeAddress() override { return InWindow(emission_.codeAddress) ? root : emission_.codeAddress; }
    // Saves the address of the cache being left before taking the new one. Leaving root code at
    // 0x4010 for a window address sets root to 0x4010, which RootCodeAddress then returns.
    void SelectCodeCache(uint32_t address) override {
        if (InWindow(emission_.codeAddress)) emission_.xmemAddress = emission_.codeAddress;
        else root = emission_.codeAddress;
        emission_.codeAddress = address;
    }
    void SetCodeAddress(uint32_t address) override {
        if (emission_.assembled) {
            emission_.assembled->SetOrigin(static_cast<uint16_t>(address));
            return;
        }
        // Going back drops the bytes given up: from 0x4005 to 0x4002 it erases 0x4002 to 0x4004,
        // so BytesAt shows no stale code. The range needs a new address at or before the current
        // one.
        output_.code.erase(output_.code.lower_bound(address), output_.code.lower_bound(emission_.codeAddress));
        emission_.codeAddress = address;
    }
    uint32_t RemapAddress(uint32_t address) override {
        auto it = stubs.find(address);
        return it == stubs.end() ? address : it->second;
    }
    void PatchWord(uint32_t address, uint16_t value) override {
        // Low byte first, as the processor reads words: 0x1234 is stored as 34 12. The code
        // address does not move.
        output_.code[address] = static_cast<uint8_t>(value);
        output_.code[address + 1] = static_cast<uint8_t>(value >> 8);
    }
    bool FlagsHoldTest() override { return flagsHold; }
    bool HlHoldsTest() override { return hlHolds; }
    void MarkConditionWords() override { flagsHold = hlHolds = true; }

    uint32_t root = 0x4000;
    std::map<uint32_t, uint32_t> stubs;
    bool flagsHold = false;
    bool hlHolds = false;

private:
    // Compares the low 16 bits only, so the page bits of an xmem address do not matter.
    bool InWindow(uint32_t address) const { return (address & 0xFFFF) >= emission_.windowStart; }

    TransferEmission& emission_;
    RecordedOutput& output_;
};

class StandInTransferParsing : public TransferParsing {
public:
    bool FunctionInXmem() override { return inXmemFunction; }
    bool TopIsComparison() override { return comparison; }
    void ClearTopIsComparison() override { comparison = false; }
    void CheckNotVoid(const object&) override { ++notVoidChecks; }

    bool inXmemFunction = false;
    bool comparison = false;
    int notVoidChecks = 0;
};

// The number of bytes in "C3 00 40", and byte i of it.
inline int Count(const char* hex) {
    // A byte begins at a hex digit that opens the string or follows a space, so "C3 00 40" counts
    // 3 and an empty string 0.
    int n = 0;
    for (const char* p = hex; *p; ++p)
        if (std::isxdigit(static_cast<unsigned char>(*p)) && (p == hex || p[-1] == ' ')) ++n;
    return n;
}
// Needs two digits and one space per byte: byte 2 of "C3 00 40" starts at offset 6 and gives 0x40.
// i must stay below Count(hex).
inline uint8_t ByteOf(const char* hex, int i) {
    return static_cast<uint8_t>(std::strtoul(std::string(hex + 3 * i, 2).c_str(), nullptr, 16));
}

struct TransferRig {
    explicit TransferRig(bool tarvex) {
        rig.switches.tarvex = tarvex;
        rig.switches.noBouncers = false;
        rig.output.codeAddress = &emission.codeAddress;
        emission.output = &rig.output;
        emission.transfers = &transfers;
        emission.xmemAddress = 0;
    }
    // The current code cache at the address (xmem when it lies in the window).
    void StartAt(uint32_t address) { emission.codeAddress = address; }
    // The bytes from the address up to the first gap.
    std::vector<uint8_t> BytesAt(uint32_t address) const {
        std::vector<uint8_t> bytes;
        for (auto it = rig.output.code.find(address); it != rig.output.code.end() && it->first == address;
             ++it, ++address)
            bytes.push_back(it->second);
        return bytes;
    }
    std::string HexAt(uint32_t address) const { return hex_text::Row(BytesAt(address)); }
    bool Warned(int number) const {
        // The colon ends the number, so 12 does not match a message tagged 123:. Errors are
        // skipped even when they carry the number.
        const std::string tag = std::to_string(number) + ":";
        for (const sError* e = rig.diagnostics.list.head.get(); e; e = e->next.get())
            if (e->kind != kDiagnosticError && e->message.find(tag) != std::string::npos) return true;
        return false;
    }

    CodeGenRig rig;
    TransferEmission emission;
    CodeGenLinks links{.state = rig.state, .output = rig.output, .emission = emission, .parsing = rig.parsing,
                       .switches = rig.switches, .reporter = rig.reporter, .diagnostics = rig.diagnostics,
                       .bios = rig.bios, .tags = rig.tags, .symbols = rig.symbols};
    StandInTransfers services{emission, rig.output};
    StandInTransferParsing parsing;
    // Declared last because it is built from links, services and parsing, which must be
    // constructed first.
    ControlTransfers transfers{links, services, parsing};
};

struct AssembledTransferRig {
    static constexpr uint16_t kOrigin = 0x4000;

    // The CPU word and the tarvex switch come from the same argument, so the generator and the
    // assembler agree on the instruction set.
    explicit AssembledTransferRig(bool tarvex) : run(tarvex ? kCpuTarvex : kCpuZ180, kOrigin) {
        rig.switches.tarvex = tarvex;
        rig.switches.noBouncers = false;
        emission.output = &rig.output;
        emission.transfers = &transfers;
        emission.assembled = &run.bench.target;
    }
    std::vector<uint8_t> Bytes() { return run.bench.target.Bytes(kOrigin, run.bench.target.End()); }
    // A run-time routine placed at the address.
    void DefineRoutine(const char* name, uint32_t address) {
        // A map does not move its elements, so the pointer stored in globals stays valid as more
        // routines are added. Defining a name again resets the same symbol in place.
        symbol& s = routines[name];
        s = symbol{};
        s.name = name;
        s.address = address;
        rig.symbols.globals[name] = &s;
    }

    CodeGenRig rig;
    AsmRun run;
    AssemblerCodeOutput output{run.bench.assembler, run.bench.target};
    TransferEmission emission;
    CodeGenLinks links{.state = rig.state, .output = output, .emission = emission, .parsing = rig.parsing,
                       .switches = rig.switches, .reporter = rig.reporter, .diagnostics = rig.diagnostics,
                       .bios = rig.bios, .tags = rig.tags, .symbols = rig.symbols};
    StandInTransfers services{emission, rig.output};
    StandInTransferParsing parsing;
    ControlTransfers transfers{links, services, parsing};
    std::map<std::string, symbol> routines;
};
