// Function chains assembled into the real root code cache: calls through the
// control transfers, names through the fixup tables, the bridge from a BIOS
// chain written into the image.
#include "cc_chainemit.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cc_addr24.h"
#include "cc_cgwrite.h"
#include "cc_stab.h"
#include "realemit_fixture.h"
#include "z180_oracle.h"

namespace {

constexpr ADDR24 kChainCode = 0x3000;

// The bytes of a 16-bit address field.
std::string Word(uint32_t address) {
    return hex_text::Row({static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8)});
}

class CountingFuncblk : public FuncblkInitTable {
public:
    void EmitFuncblkInitTable() override { ++calls; }
    int calls = 0;
};

struct ChainWorld : RealEmitWorld {
    explicit ChainWorld(bool tarvex) : RealEmitWorld(tarvex ? kCpuTarvex : kCpuZ180, kChainCode) {
        switches.noBouncers = false;
    }
    symbol* Chain(const char* name) { return symbols.LookupSymbol(name, false, symbols.global); }

    CountingFuncblk funcblk;
    CodeWriter writer{links};
    CacheChainServices services{{.emission = emission, .fixups = fixups, .transfers = transfers, .switches = switches,
                                 .driver = run.neighbours, .funcblk = funcblk}};
    FunctionChains chains{writer, services, symbols, reporter};
};

TEST(RealChains, AnEmptyChainSavesAndRestoresTheBankRegister) {
    struct Case {
        bool tarvex;
        const char* bytes;
        uint32_t end;  // where "pop af" begins
    } cases[] = {{true, "ED 77 F5 F1 ED 67 C9", 0x3003}, {false, "ED 38 38 F5 F1 ED 39 38 C9", 0x3004}};
    for (const Case& c : cases) {
        ChainWorld w(c.tarvex);
        w.chains.DeclareFunctionChain("empty");
        w.chains.EmitFunctionChains();
        EXPECT_EQ(w.CodeHex(), c.bytes);
        symbol* chain = w.Chain("empty");
        ASSERT_NE(chain, nullptr);
        EXPECT_EQ(chain->address, kChainCode);
        EXPECT_EQ(chain->endAddress, c.end);
        EXPECT_TRUE(w.Messages().empty());
    }
    ChainWorld w(false);
    w.chains.DeclareFunctionChain("empty");
    w.chains.EmitFunctionChains();
    EXPECT_EQ(w.Code(), AssembleZ180({" in0 a,(0x38)", " push af", " pop af", " out0 (0x38),a", " ret"}, kChainCode));
}

// Chains in name order, each with its functions in the order added; the
// functions are called through forward references that their definitions
// patch, and a call of a chain written before it was emitted is patched too.
TEST(RealChains, OrderCallsAndNames) {
    ChainWorld w(true);
    w.Assemble("call Alpha");
    w.fixups.CloseFixupScope(1);  // the call's function ends: its site waits globally
    const ADDR24 chains = w.Here();
    w.chains.DeclareFunctionChain("beta");
    w.chains.AddChainFunction("_GLOBAL_INIT", "initOne");
    w.chains.AddChainFunction("Alpha", "second");
    w.chains.AddChainFunction("Alpha", "first");
    w.chains.EmitFunctionChains();
    const uint32_t alpha = w.Chain("Alpha")->address;
    const uint32_t init = w.Chain("_GLOBAL_INIT")->address;
    const uint32_t beta = w.Chain("beta")->address;
    EXPECT_EQ(alpha, chains);
    EXPECT_LT(alpha, init);
    EXPECT_LT(init, beta);
    EXPECT_EQ(w.funcblk.calls, 1);
    // Alpha: save, call second, call first, restore.
    EXPECT_EQ(hex_text::Row(w.Bytes(alpha, init)), "ED 77 F5 CD 00 00 CD 00 00 F1 ED 67 C9");
    w.Assemble("first:: ret\nsecond:: ret\ninitOne:: ret");
    const ADDR24 first = w.emission.window.Addr24Add(w.Here(), -3);
    const ADDR24 second = w.emission.window.Addr24Add(first, 1);
    EXPECT_EQ(hex_text::Row(w.Bytes(alpha, w.emission.window.Addr24Add(alpha, 9))),
              "ED 77 F5 CD " + Word(second) + " CD " + Word(first));
    // The call before the chains reaches Alpha.
    EXPECT_EQ(hex_text::Row(w.Bytes(kChainCode, chains)), "CD " + Word(alpha));
    w.CloseScopes();
    EXPECT_TRUE(w.Messages().empty());
}

TEST(RealChains, SegmentCallsByPlace) {
    struct Case {
        bool tarvex;
        bool noBouncers;
        uint32_t segment;
        const char* call;
    } cases[] = {
        {true, false, MakeAddr24(0x11, 0xE800), "3E 11 ED 67 CF 00 E8 11"},
        {true, true, MakeAddr24(0x11, 0xE800), "3E 11 ED 67 CF 00 E8 11"},
        {true, false, 0x2400, "CD 00 24"},
        {false, false, MakeAddr24(0x11, 0xE800), "3E 11 ED 39 38 CD 00 E8"},
        {false, false, 0x2400, "CD 00 24"},
    };
    for (const Case& c : cases) {
        ChainWorld w(c.tarvex);
        w.switches.noBouncers = c.noBouncers;
        w.chains.AddChainSegment("segs", c.segment);
        w.chains.EmitFunctionChains();
        const std::string save = c.tarvex ? "ED 77 F5 " : "ED 38 38 F5 ";
        const std::string restore = c.tarvex ? " F1 ED 67 C9" : " F1 ED 39 38 C9";
        EXPECT_EQ(w.CodeHex(), save + c.call + restore) << std::hex << c.segment << c.noBouncers;
        EXPECT_TRUE(w.Messages().empty());
    }
}

// The BIOS placed a chain ending at 0x2010: the program's chain of the same
// name is reached from there by a jump written into the image, and the
// BIOS's symbol stays as it was.
TEST(RealChains, AProgramChainExtendsTheBiosChain) {
    struct Case {
        bool tarvex;
        const char* bridge;
    } cases[] = {{true, "C7 03 30 00"}, {false, "C3 04 30"}};
    for (const Case& c : cases) {
        ChainWorld w(c.tarvex);
        symbol* bios = w.symbols.DeclareSymbol("startup_chain", 3, 2, 0, kKindStatic, nullptr, 0);
        bios->address = 0x2000;
        bios->endAddress = 0x2010;
        bios->value = 2;
        w.chains.DeclareFunctionChain("startup_chain");
        w.chains.EmitFunctionChains();
        std::vector<uint8_t> image;
        const uint32_t length = (std::strlen(c.bridge) + 1) / 3;
        for (uint32_t a = 0x2010; a < 0x2010 + length; ++a) image.push_back(w.image.ByteAt(a));
        EXPECT_EQ(hex_text::Row(image), c.bridge);
        EXPECT_EQ(w.image.ByteAt(0x2010 + length), 0);
        EXPECT_EQ(bios->address, 0x2000u);
        EXPECT_EQ(bios->endAddress, 0x2010u);
        EXPECT_EQ(bios->value, 2);
        EXPECT_TRUE(w.Messages().empty());
    }
}

TEST(RealChains, BiosChainsAreMarkedAsTheBios) {
    ChainWorld w(true);
    w.run.neighbours.compilingBios = true;
    w.chains.DeclareFunctionChain("boot");
    w.chains.EmitFunctionChains();
    EXPECT_EQ(w.Chain("boot")->value, 2);
}

// A program variable (its value word 0) keeps its place, and the fixup
// tables are not asked to define the name a second time.
TEST(RealChains, AChainNamedLikeAPlacedGlobalIs491) {
    ChainWorld w(true);
    symbol* global = w.symbols.DeclareSymbol("taken", 3, 2, 0, kKindStatic, nullptr, 0);
    global->address = 0x2222;
    w.chains.DeclareFunctionChain("taken");
    w.chains.EmitFunctionChains();
    EXPECT_EQ(w.Count(491), 1);
    EXPECT_EQ(global->address, 0x2222u);
}

}  // namespace
