// Far jumps, patches and take-backs through the real code caches.
#include "cc_callemit.h"

#include <gtest/gtest.h>

#include "codegen_fixture.h"
#include "emit_fixture.h"
#include "hex_text.h"

namespace {

// Code generation's bytes into the current code cache.
class CacheOutput : public CodeOutput {
public:
    explicit CacheOutput(EmissionContext& emission) : emission_(emission) {}
    void EmitCodeByte(uint8_t byte) override { emission_.EmitCodeByte(byte); }
    // Text lines are recorded but not assembled, so they add no bytes to the cache and do not move
    // the code address.
    void EmitAsmLine(const char* line) override { lines.emplace_back(line); }
    void DefineLabelHere(const char* name) override { lines.push_back(std::string(name) + ":"); }
    std::vector<std::string> lines;

private:
    EmissionContext& emission_;
};

// Answers for code outside any xmem function. The comparison flag decides whether
// EmitConditionalJump may take back a 0/1 tail, and is cleared by it afterwards.
class NoParserFacts : public TransferParsing {
public:
    bool FunctionInXmem() override { return false; }
    bool TopIsComparison() override { return comparison; }
    void ClearTopIsComparison() override { comparison = false; }
    void CheckNotVoid(const object&) override {}
    bool comparison = false;
};

// The emission services' addresses from the caches; jumps and calls are the
// ControlTransfers' own.
class CacheEmission : public StandInEmission {
public:
    explicit CacheEmission(EmissionContext& emission) : emission_(emission) {}
    uint32_t CodeAddress() override { return emission_.CurrentCodeAddress(); }
    uint32_t XmemCodeAddress() override { return emission_.slots.XmemCodeCache->CurrentAddress(); }
    uint32_t Addr24Add(uint32_t address, int32_t offset) override { return emission_.window.Addr24Add(address, offset); }
    // Reads through the current cache, so the caller has to select the one holding the address
    // first, as PatchFar does.
    uint8_t ReadCodeByte(uint32_t address) override { return emission_.slots.CurrentCodeCache->ReadByte(address); }
    JumpFixup EmitJump(uint32_t target, uint8_t opcode, bool keepAf) override {
        return transfers->EmitJump(target, opcode, keepAf);
    }
    uint32_t EmitCall(uint32_t target, uint8_t opcode, symbol* callee) override {
        return transfers->EmitCall(target, opcode, callee);
    }
    // Set late because of a cycle: the transfers need the links, and the links need this object.
    // It must be set before a jump or call is emitted.
    ControlTransfers* transfers = nullptr;

private:
    EmissionContext& emission_;
};

// Root code starts at 0x4000 and xmem code at 0x10E000, in page 0x10. The tests' far target
// 0x11E800 lies in page 0x11, so neither place reaches it with a plain jump.
struct CacheRig {
    explicit CacheRig(bool tarvex) {
        world.emission.TargetCpuWord = tarvex ? kCpuTarvex : kCpuZ180;
        world.emission.SelectCacheSet(0);
        world.Bind(*world.emission.slots.RootCodeCache, "rootcode", 0x4000, 0x1000);
        world.Bind(*world.emission.slots.XmemCodeCache, "xmemcode", 0x10E000, 0x1000);
        // Tests start in root code unless they call SelectXmem.
        world.emission.SelectCodeCache(0x4000);
        rig.switches.tarvex = tarvex;
        rig.switches.noBouncers = false;
        emission.transfers = &transfers;
    }
    void SelectXmem() { world.emission.SelectCodeCache(0x10E000); }
    uint8_t ByteAt(ADDR24 address) {
        // A cache whose window covers the address answers first; the image is read just for
        // addresses outside both windows.
        for (EmitCache* cache : {world.emission.slots.RootCodeCache, world.emission.slots.XmemCodeCache})
            if (cache->WindowIndex(address) >= 0) return cache->ReadByte(address);
        return world.image.ByteAt(world.emission.window.Addr24ToPhysical(address));
    }
    std::string Hex(ADDR24 from, int count) {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < count; ++i) bytes.push_back(ByteAt(world.emission.window.Addr24Add(from, i)));
        return hex_text::Row(bytes);
    }

    fake::EmitWorld world;
    CodeGenRig rig;
    CacheOutput output{world.emission};
    CacheEmission emission{world.emission};
    CodeGenLinks links{.state = rig.state, .output = output, .emission = emission, .parsing = rig.parsing,
                       .switches = rig.switches, .reporter = rig.reporter, .diagnostics = rig.diagnostics,
                       .bios = rig.bios, .tags = rig.tags, .symbols = rig.symbols};
    AddressDirectories directories{world.emission};
    ConditionWords conditions;
    CacheTransferServices services{world.emission, directories, conditions};
    NoParserFacts parsing;
    ControlTransfers transfers{links, services, parsing};
};

TEST(CacheTransfers, TarvexJumpToAnotherPageGoesThroughRootLjp) {
    CacheRig r(true);
    r.SelectXmem();
    const JumpFixup fixup = r.transfers.EmitJump(0x11E800, 0xC3, false);
    EXPECT_EQ(r.Hex(0x10E000, 3), "C3 00 40");
    EXPECT_EQ(r.Hex(0x4000, 4), "C7 00 E8 11");
    // The fixup names the address field of the LJP in root code, so a later patch changes the stub
    // and leaves the xmem jump alone.
    EXPECT_EQ(fixup.address, 0x4001u);
    EXPECT_EQ(r.world.emission.CurrentCodeAddress(), 0x10E003u);
    EXPECT_EQ(r.world.emission.slots.RootCodeCache->CurrentAddress(), 0x4004u);
}

// JP NZ (C2) becomes its inverse CA, which skips the 3-byte jump to the stub by going to 0x10E000
// + 3 + 3. The stub loads page 0x11, writes it to port 0x38 and jumps to 0xE800; with keepAf false
// it has no push and pop of AF, hence 8 bytes.
TEST(CacheTransfers, Z180ConditionalJumpFromXmem) {
    CacheRig r(false);
    r.SelectXmem();
    r.transfers.EmitJump(0x11E800, 0xC2, false);
    EXPECT_EQ(r.Hex(0x10E000, 6), "CA 06 E0 C3 00 40");
    EXPECT_EQ(r.Hex(0x4000, 8), "3E 11 ED 39 38 C3 00 E8");
    EXPECT_EQ(r.world.emission.CurrentCodeAddress(), 0x10E006u);
}

TEST(CacheTransfers, RootJumpPatchedThroughANewStub) {
    CacheRig r(true);
    // Target 0 lies below the window, so this is a plain 3-byte jump with its address field at
    // 0x4001.
    const JumpFixup fixup = r.transfers.EmitJump(0, 0xC3, false);
    r.transfers.PatchJump(fixup, 0x11E800);
    // The far target does not fit in 3 bytes, so the jump is rewritten to 0x4003, the next free
    // root address, and the LJP is placed there. Root code then continues at 0x4007, past the
    // stub.
    EXPECT_EQ(r.Hex(0x4000, 7), "C3 03 40 C7 00 E8 11");
    EXPECT_EQ(r.world.emission.CurrentCodeAddress(), 0x4007u);
}

TEST(CacheTransfers, ComparisonTailTakenBack) {
    CacheRig r(true);
    // The last three bytes stand for the tail that turns the flags into a 0/1 value.
    for (uint8_t b : {0xB7, 0xED, 0x52, 0xCC, 0x2B, 0xCC}) r.world.emission.EmitCodeByte(b);
    r.conditions.flagsHoldTest = r.conditions.hlHoldsTest = 1;
    // Without this the condition words would be discarded and a truth test written instead.
    r.parsing.comparison = true;
    object value = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocPrimary, false);
    value.pendingCondition[0] = 1;
    // Three bytes back from 0x4006 is 0x4003, where the jump overwrites the tail. The positive
    // zero sense flips condition 1 to 0, which gives opcode C2 instead of CA.
    value.pendingCondition[2] = -3;
    JumpFixup fixup;
    r.transfers.EmitConditionalJump(fixup, value, 0x5000, 1, false);
    EXPECT_EQ(r.Hex(0x4000, 6), "B7 ED 52 C2 00 50");
    EXPECT_EQ(r.world.emission.CurrentCodeAddress(), 0x4006u);
}

}  // namespace
