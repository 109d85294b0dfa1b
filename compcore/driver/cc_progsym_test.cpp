#include "cc_progsym.h"

#include <array>
#include <cstdio>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "resources.h"

namespace {

// The fields are public so that a test can change the current state between two calls into the
// map.
class FakeSources : public ProgramSymbolSources {
public:
    DeclarationAttributes attributes{};
    uint8_t storageClass = 0;
    std::map<std::string, symbol> globals;

    DeclarationAttributes CurrentFunctionAttributes() override { return attributes; }
    uint8_t CurrentStorageClass() override { return storageClass; }
    // The pointer leads into the std::map's own node, so it stays valid until that entry is
    // erased.
    const symbol* FindGlobalSymbol(const char* name) override {
        const auto found = globals.find(name);
        return found == globals.end() ? nullptr : &found->second;
    }
};

// Serious warnings are collected for the test to inspect; an error or a status box fails the test
// at once.
class Reports : public SymbolReporter {
public:
    std::vector<std::pair<int, std::string>> warnings;

protected:
    void VReportError(MessageId, const std::string&) override { ADD_FAILURE() << "no error expected"; }
    void VReportSeriousWarning(MessageId number, const std::string& text) override { warnings.emplace_back(number, text); }
    void VShowStatusBox(MessageId, const std::string&) override { ADD_FAILURE() << "no box expected"; }
};

// Gives the three attribute bytes as an array, which EXPECT_EQ can compare and print.
std::array<int, 3> Bytes(const DeclarationAttributes& a) { return {a.first, a.second, a.third}; }

// The map holds references to the other three members, so it is declared after them and destroyed
// before them. For the same reason it sees the window page set in the constructor body.
struct Rig {
    Rig() { window.SetWindowPage(0xE); }
    Addr24Window window;
    FakeSources sources;
    Reports reports;
    ProgramSymbolMap map{window, sources, reports};
};

TEST(ProgramSymbolMap, FindFunctionStartTakesTheFirstExactName) {
    Rig rig;
    rig.map.AddFunctionRange(1, 1, 0x100, 0x100, 0x10F, 0xC000, "f");
    // A second range of the same name, which must not hide the first one's start at 0x100.
    rig.map.AddFunctionRange(9, 1, 0x200, 0x200, 0x20F, 0xC000, "f");
    EXPECT_EQ(rig.map.FindFunctionStart("f"), 0x100u);
    EXPECT_EQ(rig.map.FindFunctionStart("F"), 0u);
    EXPECT_EQ(rig.map.FindFunctionStart("g"), 0u);
    rig.map.ClearFunctionRanges();
    EXPECT_EQ(rig.map.FindFunctionStart("f"), 0u);
}

TEST(ProgramSymbolMap, ContainmentIsPhysicalWithTheEndInside) {
    Rig rig;
    rig.sources.attributes = {1, 2, 3};
    rig.sources.storageClass = 7;
    rig.map.AddFunctionRange(12, 5, 0x0400, MakeAddr24(0x10, 0xE000), MakeAddr24(0x10, 0xE0FF), 0xBF00, "far");
    rig.sources.attributes = {9, 9, 9};  // later state does not reach the recorded range
    rig.sources.storageClass = 1;

    struct Case {
        ADDR24 address;
        bool inside;
    };
    // Both ends, then the byte just past each end. The last case works out as page times 0x1000
    // plus offset: 0xF000 + 0xF050 and 0x10000 + 0xE050 both give 0x1E050.
    const Case cases[] = {
        {MakeAddr24(0x10, 0xE000), true},
        {MakeAddr24(0x10, 0xE0FF), true},
        {MakeAddr24(0x10, 0xE100), false},
        {MakeAddr24(0x10, 0xDFFF), false},
        {MakeAddr24(0x0F, 0xF050), true},  // the same physical byte as 10:E050
    };
    for (const Case& c : cases) {
        // Marker values that differ from the recorded 12 and 5, so a miss that wrote to the
        // outputs would show.
        uint16_t line = 0xAAAA;
        uint16_t column = 0xBBBB;
        EXPECT_EQ(rig.map.GetFunctionKindAt(c.address, line, column), c.inside) << std::hex << c.address;
        EXPECT_EQ(line, c.inside ? 12 : 0xAAAA);
        EXPECT_EQ(column, c.inside ? 5 : 0xBBBB);

        ADDR24 root = 1, start = 2, data = 3;
        DeclarationAttributes attributes{4, 4, 4};
        uint8_t storage = 4;
        EXPECT_EQ(rig.map.FindFunctionAt(c.address, root, start, data, &attributes, &storage), c.inside);
        if (c.inside) {
            EXPECT_EQ(root, 0x0400u);
            EXPECT_EQ(start, MakeAddr24(0x10, 0xE000));
            EXPECT_EQ(data, 0xBF00u);
            EXPECT_EQ(Bytes(attributes), (std::array<int, 3>{1, 2, 3}));
            EXPECT_EQ(storage, 7);
        } else {
            // The starting values 1, 2 and 3 still add up to 6 when none of the addresses was
            // written.
            EXPECT_EQ(root + start + data, 6u);
            EXPECT_EQ(Bytes(attributes), (std::array<int, 3>{4, 4, 4}));
            EXPECT_EQ(storage, 4);
        }
    }
    // Without the optional outputs the three addresses are still written.
    ADDR24 root = 0, start = 0, data = 0;
    EXPECT_TRUE(rig.map.FindFunctionAt(MakeAddr24(0x10, 0xE010), root, start, data));
    EXPECT_EQ(root, 0x0400u);
    EXPECT_EQ(start, MakeAddr24(0x10, 0xE000));
    EXPECT_EQ(data, 0xBF00u);
}

TEST(ProgramSymbolMap, ExitAddressFromTheGlobalTable) {
    Rig rig;
    symbol exit{};
    exit.name = "__xexit__";
    exit.address = 0x1234;
    rig.sources.globals["__xexit__"] = exit;
    rig.map.ResetProgramSymbols();
    EXPECT_EQ(rig.map.ProgramExitAddress, 0x1234);
    EXPECT_TRUE(rig.reports.warnings.empty());

    // With the symbol gone, the second reset must warn once and leave 0x1234 from the first.
    rig.sources.globals.clear();
    rig.map.AddFunctionRange(1, 1, 0x100, 0x100, 0x10F, 0, "kept");
    rig.map.ResetProgramSymbols();
    EXPECT_EQ(rig.map.ProgramExitAddress, 0x1234);
    ASSERT_EQ(rig.reports.warnings.size(), 1u);
    EXPECT_EQ(rig.reports.warnings[0].first, 3037);
    // rfind with position 0 matches only at the start, so the text has to begin with the number.
    EXPECT_EQ(rig.reports.warnings[0].second.rfind("3037: ", 0), 0u);
    EXPECT_NE(rig.reports.warnings[0].second.find("__xexit__"), std::string::npos);
    // The reset does not drop the ranges.
    EXPECT_EQ(rig.map.FindFunctionStart("kept"), 0x100u);
}

TEST(ProgramSymbolMap, TheBiosTableIsEmpty) {
    Rig rig;
    // Looks up through the base interface, so the override is what answers. Two different defaults
    // show that the caller's value comes back, not a fixed 0.
    BiosSymbolLookup& lookup = rig.map;
    EXPECT_EQ(lookup.LookupBiosSymbol("IOP_BOARD_TYPE", 0), 0);
    EXPECT_EQ(lookup.LookupBiosSymbol("IOP_BOARD_TYPE", 7), 7);
    EXPECT_EQ(rig.map.KillBiosSymbol("IOP_BOARD_TYPE"), 0);
    rig.map.ClearBiosSymbols();
}

}  // namespace
