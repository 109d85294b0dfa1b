// Function chains through the code writer's Z180 table and the inline assembler.
#include "cc_chains.h"

#include <gtest/gtest.h>

#include "asm_fixture.h"
#include "cc_addr24.h"
#include "cc_cgasm.h"
#include "cc_cgwrite.h"
#include "cc_stab.h"
#include "codegen_fixture.h"
#include "z180_oracle.h"

namespace {

// The chain services over the assembler's code region: calls are put as
// bytes, the named calls, references, definitions and image writes recorded.
class AssembledChainServices : public ChainServices {
public:
    AssembledChainServices(StandaloneAsmTarget& target, StandInSwitches& switches)
        : target_(target), switches_(switches) {}

    // Only counts. The assembler has a single code region, so there is nothing to switch, and the
    // count equals the number of chains assembled.
    void SelectRootCodeCache() override { ++selections; }
    uint32_t CodeAddress() override { return target_.CurrentCodeAddress(); }
    // Splits the test segments: 0x2400 lies below the window and is called directly, 0xE800 lies
    // inside it and needs its page loaded first.
    uint16_t XmemWindowStart() override { return 0xE000; }
    bool TargetIsTarvex() override { return switches_.tarvex; }
    bool CompilingBios() override { return compilingBios; }
    // The address goes low byte first, and only the long call carries the page: target 0x11E800
    // with 0xCF gives CF 00 E8 11, with 0xCD it gives CD 00 E8.
    void EmitCall(uint32_t target, uint8_t opcode) override {
        target_.EmitCodeByte(opcode);
        target_.EmitCodeByte(static_cast<uint8_t>(target));
        target_.EmitCodeByte(static_cast<uint8_t>(target >> 8));
        if (opcode == 0xCF) target_.EmitCodeByte(static_cast<uint8_t>(target >> 16));
    }
    // The placeholder call to address 0 still takes three bytes, so the addresses of the chains
    // that follow come out as they would with real calls.
    void CallRuntimeRoutine(const char* name) override {
        events.push_back(std::string("call ") + name);
        EmitCall(0, 0xCD);
    }
    void ReferenceRoutine(const char* name, uint16_t flags) override {
        events.push_back(std::string("ref ") + name + " " + std::to_string(flags));
    }
    void DefineSymbol(const char* name, uint32_t address) override {
        events.push_back(std::string("define ") + name + " " + std::to_string(address));
    }
    // Identity mapping, so the recorded write addresses can be compared directly with a chain's
    // endAddress.
    uint32_t RootAddressToAddr24(uint16_t logical) override { return logical; }
    // The bytes are copied because the bridge is passed from a local array that is gone once the
    // call returns.
    void EmitImageBytes(uint16_t count, uint32_t address, const uint8_t* bytes) override {
        writes.push_back({address, std::vector<uint8_t>(bytes, bytes + count)});
    }
    // Emits no code, so a _GLOBAL_INIT chain is as long here as its saves, calls and closing
    // alone.
    void EmitFuncblkInitTable() override { events.push_back("funcblk"); }
    uint8_t RootCodeByte(uint32_t address) override {
        return target_.Bytes(static_cast<uint16_t>(address), static_cast<uint16_t>(address + 1)).at(0);
    }

    struct Write {
        uint32_t address;
        std::vector<uint8_t> bytes;
    };
    int selections = 0;
    // Read afresh at each emission, so one rig can play the BIOS first and then the programs
    // compiled after it.
    bool compilingBios = false;
    // One list for all kinds of named request, so their order relative to each other is checked
    // too. Segment calls and image writes are not in it.
    std::vector<std::string> events;
    std::vector<Write> writes;

private:
    StandaloneAsmTarget& target_;
    StandInSwitches& switches_;
};

// Joins two fixtures: the code writer's lines are assembled into the bench's target, and the
// chains use the bench's symbols but report to the rig's reporter. Later members are built from
// earlier ones, so the declaration order matters.
struct ChainRig {
    explicit ChainRig(bool tarvex, uint16_t origin = 0x3000) : run(tarvex ? kCpuTarvex : kCpuZ180, origin) {
        // Runs after the services are built. They hold the switches by reference and so still see
        // the setting.
        rig.switches.tarvex = tarvex;
    }
    std::string Bytes() {
        return hex_text::Row(run.bench.target.Bytes(run.bench.target.Origin(), run.bench.target.End()));
    }
    symbol* Chain(const char* name) { return run.bench.symbols.LookupSymbol(name, false, run.bench.symbols.global); }

    CodeGenRig rig;
    AsmRun run;
    AssemblerCodeOutput output{run.bench.assembler, run.bench.target};
    CodeGenLinks links{.state = rig.state, .output = output, .emission = rig.emission, .parsing = rig.parsing,
                       .switches = rig.switches, .reporter = rig.reporter, .diagnostics = rig.diagnostics,
                       .bios = rig.bios, .tags = rig.tags, .symbols = rig.symbols};
    CodeWriter writer{links};
    AssembledChainServices services{run.bench.target, rig.switches};
    FunctionChains chains{writer, services, run.bench.symbols, rig.reporter};
};

TEST(FunctionChains, AnEmptyChainSavesAndRestoresTheBankRegister) {
    struct Case {
        bool tarvex;
        const char* bytes;
    } cases[] = {{true, "ED 77 F5 F1 ED 67 C9"}, {false, "ED 38 38 F5 F1 ED 39 38 C9"}};
    for (const Case& c : cases) {
        ChainRig r(c.tarvex);
        r.chains.DeclareFunctionChain("empty");
        r.chains.EmitFunctionChains();
        EXPECT_EQ(r.Bytes(), c.bytes);
        EXPECT_TRUE(r.run.Messages().empty());
        symbol* chain = r.Chain("empty");
        ASSERT_NE(chain, nullptr);
        EXPECT_EQ(chain->address, 0x3000u);
        // endAddress marks the start of the closing code, not the byte after "ret", because a
        // bridge is written there. The save is three bytes on the Tarvex (ED 77 F5) and four on
        // the Z180 (ED 38 38 F5).
        EXPECT_EQ(chain->endAddress, c.tarvex ? 0x3003u : 0x3004u);  // where "pop af" begins
        EXPECT_EQ(chain->value, 1);
        // 12288 is 0x3000, the origin, in decimal.
        EXPECT_EQ(r.services.events, std::vector<std::string>{"define empty 12288"});
        // Emission empties the chains, so that the next compilation does not inherit them.
        EXPECT_TRUE(r.chains.Names().empty());
    }
}

TEST(FunctionChains, TheZ180ChainAgreesWithBinutils) {
    ChainRig r(false, 0x100);
    r.chains.DeclareFunctionChain("empty");
    r.chains.EmitFunctionChains();
    // No origin is passed although the rig starts at 0x100: an empty chain holds no absolute
    // address, so its bytes are the same anywhere.
    const std::vector<uint8_t> oracle =
        AssembleZ180({" in0 a,(0x38)", " push af", " pop af", " out0 (0x38),a", " ret"});
    ASSERT_FALSE(oracle.empty());
    EXPECT_EQ(r.Bytes(), hex_text::Row(oracle));
}

// Byte-wise order puts "Alpha" before "_GLOBAL_INIT" before "beta", since 'A' is 0x41, '_' is 0x5F
// and 'b' is 0x62.
TEST(FunctionChains, ChainsGoInNameOrderTheirPartsInTheOrderAdded) {
    ChainRig r(true);
    r.chains.DeclareFunctionChain("beta");
    r.chains.AddChainFunction("_GLOBAL_INIT", "initTwo");
    r.chains.AddChainFunction("Alpha", "second");
    r.chains.AddChainFunction("_GLOBAL_INIT", "initOne");
    r.chains.AddChainFunction("Alpha", "first");
    // Drops the "ref" events that adding the four functions recorded.
    r.services.events.clear();
    r.chains.EmitFunctionChains();
    // Each chain with two calls takes 3 bytes of save, 6 of calls and 4 of closing, 13 in all:
    // 12288, then 12301, then 12314. The function-block table comes only in _GLOBAL_INIT, after
    // its functions.
    EXPECT_EQ(r.services.events,
              (std::vector<std::string>{"call second", "call first", "define Alpha 12288", "call initTwo",
                                        "call initOne", "funcblk", "define _GLOBAL_INIT 12301", "define beta 12314"}));
    EXPECT_EQ(r.services.selections, 3);
}

TEST(FunctionChains, FunctionsAreReferencedWhenAdded) {
    ChainRig r(true);
    r.chains.AddChainFunction("chain", "part");
    // 16384 is 0x4000, the no-patch reference flag. The reference is made on adding, well before
    // the chain is assembled.
    EXPECT_EQ(r.services.events, std::vector<std::string>{"ref part 16384"});
}

// In the window, page 0x11 is loaded into the bank register before the call. The Tarvex then uses
// a long call that names the page again, the Z180 a plain 16-bit call.
TEST(FunctionChains, SegmentCallsByPlace) {
    struct Case {
        bool tarvex;
        uint32_t segment;
        const char* call;
    } cases[] = {
        {true, MakeAddr24(0x11, 0xE800), "3E 11 ED 67 CF 00 E8 11"},
        {true, 0x2400, "CD 00 24"},
        {false, MakeAddr24(0x11, 0xE800), "3E 11 ED 39 38 CD 00 E8"},
        {false, 0x2400, "CD 00 24"},
    };
    for (const Case& c : cases) {
        ChainRig r(c.tarvex);
        r.chains.AddChainSegment("segs", c.segment);
        r.chains.EmitFunctionChains();
        const std::string save = c.tarvex ? "ED 77 F5 " : "ED 38 38 F5 ";
        const std::string restore = c.tarvex ? " F1 ED 67 C9" : " F1 ED 39 38 C9";
        EXPECT_EQ(r.Bytes(), save + c.call + restore) << std::hex << c.segment;
    }
}

// The opcode depends only on the segment's place and the target, so both settings must give the
// same bytes.
TEST(FunctionChains, NoBouncersDoesNotChangeTheTarvexLongCall) {
    for (bool noBouncers : {false, true}) {
        ChainRig r(true);
        r.rig.switches.noBouncers = noBouncers;
        r.chains.AddChainSegment("segs", MakeAddr24(0x11, 0xE800));
        r.chains.EmitFunctionChains();
        EXPECT_EQ(r.Bytes(), "ED 77 F5 3E 11 ED 67 CF 00 E8 11 F1 ED 67 C9");
    }
}

TEST(FunctionChains, AProgramChainExtendsTheBiosChain) {
    struct Case {
        bool tarvex;
        // The jump enters the program's chain past its save, at 0x3003 or 0x3004, because the
        // BIOS's chain has already pushed the bank register. The program's closing code then pops
        // it once. The Z180 jump has no page byte.
        std::vector<uint8_t> bridge;
    } cases[] = {{true, {0xC7, 0x03, 0x30, 0x00}}, {false, {0xC3, 0x04, 0x30}}};
    for (const Case& c : cases) {
        ChainRig r(c.tarvex);
        symbol* bios = r.run.bench.symbols.DeclareSymbol("shared", 3, 2, 0, kKindStatic, nullptr, 0);
        bios->address = 0x2000;
        bios->endAddress = 0x2010;
        // The value 2 marks the chain as the BIOS's. It makes the name acceptable and selects the
        // bridge over a new definition.
        bios->value = 2;
        r.chains.DeclareFunctionChain("shared");
        r.chains.EmitFunctionChains();
        ASSERT_EQ(r.services.writes.size(), 1u);
        EXPECT_EQ(r.services.writes[0].address, 0x2010u);
        EXPECT_EQ(r.services.writes[0].bytes, c.bridge);
        EXPECT_EQ(bios->address, 0x2000u);
        EXPECT_EQ(bios->endAddress, 0x2010u);
        EXPECT_EQ(bios->value, 2);
        EXPECT_TRUE(r.services.events.empty());  // nothing defined
    }
}

// One BIOS chain, then programs compiled one after another: a program that
// does not extend the chain writes the BIOS's closing code back over the
// bridge of the program before it, and one that extends it bridges anew.
TEST(FunctionChains, AProgramWithoutTheChainPutsTheBiosClosingBack) {
    struct Case {
        bool tarvex;
        // As many bytes as the bridge is long: the whole Tarvex closing, but only the first three
        // of the Z180's five.
        std::vector<uint8_t> closing;  // the BIOS's bytes a bridge covers
    } cases[] = {{true, {0xF1, 0xED, 0x67, 0xC9}}, {false, {0xF1, 0xED, 0x39}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tarvex ? "Tarvex" : "Z180");
        ChainRig r(c.tarvex);
        r.services.compilingBios = true;
        r.chains.DeclareFunctionChain("_GLOBAL_INIT");
        // Besides placing the chain, this reads its closing bytes back from the emitted code and
        // keeps them for the programs below.
        r.chains.EmitFunctionChains();
        const uint32_t closing = r.Chain("_GLOBAL_INIT")->endAddress;
        r.services.compilingBios = false;

        const auto programCompiled = [&r](bool extends) {
            r.services.writes.clear();
            if (extends) r.chains.DeclareFunctionChain("_GLOBAL_INIT");
            // Without a declared chain nothing is assembled, and the only write is the restored
            // closing.
            r.chains.EmitFunctionChains();
            return r.services.writes;
        };
        // The second program without the chain restores again although the bytes are already back,
        // since what the board holds is not tracked. The last one bridges over restored code.
        for (bool extends : {true, false, false, true}) {
            const auto writes = programCompiled(extends);
            ASSERT_EQ(writes.size(), 1u) << "extends " << extends;
            EXPECT_EQ(writes[0].address, closing);
            EXPECT_EQ(writes[0].bytes.size(), c.closing.size());
            if (!extends) EXPECT_EQ(writes[0].bytes, c.closing);
            // Only inequality is checked, because the jump target moves: each extending program's
            // chain lands after the code emitted before it.
            if (extends) EXPECT_NE(writes[0].bytes, c.closing);
        }
    }
}

TEST(FunctionChains, ABiosChainIsMarkedAsTheBios) {
    ChainRig r(true);
    r.services.compilingBios = true;
    r.chains.DeclareFunctionChain("boot");
    r.chains.EmitFunctionChains();
    // Later compilations rely on this mark to bridge from the chain instead of refusing its name.
    EXPECT_EQ(r.Chain("boot")->value, 2);
}

// A chain named like a variable, function or label the program placed is
// refused with 491 where it is named, or at the end when the global came
// after the name, and the global keeps its place. A name only declared so
// far (the prototype of the chain's callers) becomes the chain's.
TEST(FunctionChains, AChainNamedLikeAPlacedGlobalIs491) {
    struct Case {
        const char* what;
        int16_t value;  // a chain's value word marks who placed it; other globals have their own
        uint8_t defined;
        uint32_t address;
        bool declaredFirst;
        bool refused;
    } cases[] = {
        {"a variable", 0, 0, 0xDF20, true, true},
        {"a function", 0, 1, 0x2222, true, true},
        {"an assembly label", 1, 0, 0x2222, true, true},
        {"a variable declared after the name", 0, 0, 0xDF20, false, true},
        {"a prototype", 0, 0, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChainRig r(true);
        auto declare = [&] {
            symbol* global = r.run.bench.symbols.DeclareSymbol("taken", 3, 2, c.value, kKindStatic, nullptr, 0);
            global->defined = c.defined;
            global->address = c.address;
            return global;
        };
        symbol* global = c.declaredFirst ? declare() : nullptr;
        r.chains.DeclareFunctionChain("taken");
        // A global that comes later cannot be noticed yet, so nothing is reported at this point.
        EXPECT_EQ(r.rig.Reported(491), c.refused && c.declaredFirst);
        if (!global) global = declare();
        r.chains.EmitFunctionChains();
        // One error, not two: a chain refused on naming is never entered, so emission does not
        // meet it again. The late global is caught when the assembled chain is bound.
        EXPECT_EQ(r.rig.Errors().size(), c.refused ? 1u : 0u);
        // The prototype's own symbol entry is reused and receives the chain's start address.
        EXPECT_EQ(global->address, c.refused ? c.address : 0x3000u);
    }
}

}  // namespace
