/*
 * Checks how prototypes are recorded and compared, how parameters are placed in the frame, and
 * what the pool keeps between compilations. The PrototypeTest cases parse a parameter list into a
 * fresh local table and hand the result to ParameterFrames, with one function symbol carrying the
 * prototype from call to call. The pool test needs no parser: it writes entries directly between
 * calls of SetUp.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cc_prototype.h"
#include "decl_fixture.h"
#include "xerr.h"

namespace {

struct FrameSettings : FunctionSettings {
    bool PrototypeChecks() override { return tcprot; }
    bool PointerTypeChecks() override { return false; }
    // Follows the interface's rule that the option is off on the Z180, so a case may set both
    // flags.
    bool NoBouncersInForce() override { return noBouncers && !z180; }
    bool TargetIsZ180() override { return z180; }
    bool tcprot = true;
    bool noBouncers = false;
    bool z180 = false;
};

// Turns each map entry into text such as "f:c@4", with " ix" added for an IX frame, so that order
// and offsets can be compared in one step.
struct RecordedAutos : LocalSymbolMap {
    void RecordAutoSymbol(const symbol& local, const char* functionName, int16_t frameOffset, bool useIx) override {
        records.push_back(std::string(functionName) + ":" + local.name + "@" + std::to_string(frameOffset) +
                          (useIx ? " ix" : ""));
    }
    std::vector<std::string> records;
};

class PrototypeTest : public ::testing::Test {
protected:
    PrototypeTest() { function = rig.symbols.DeclareSymbol("f", kLevelFunction, kTypeInt, 0, kKindStatic, nullptr, 0); }

    // Reads the parameter list "text" (up to its ')') into a fresh local table.
    int16_t Parameters(const std::string& text) {
        // Messages, local symbols and the variadic flag are cleared for each list, so counts refer
        // to the latest one and an earlier "..." has no effect.
        rig.diagnostics.list = {};
        rig.symbols.ClearLocalSymbols();
        rig.function.variadic = false;
        rig.SetLine(text);
        return rig.decl.ParsePrototypeParameters();
    }
    // The first list given for a function is recorded and later ones are checked against it,
    // because the symbol keeps its prototypeOffset.
    int Declare(const std::string& text, bool body = false) {
        const int16_t form = Parameters(text);
        return frames.RecordOrCheckPrototype(form, *function, body);
    }
    std::vector<PrototypeEntry> Entries() const {
        std::vector<PrototypeEntry> found;
        // Collects the run up to and including its terminator; a function without a prototype
        // gives an empty list.
        for (uint16_t i = function->prototypeOffset; i != 0; ++i) {
            found.push_back(pool.At(i));
            if (pool.At(i).IsTerminator()) break;
        }
        return found;
    }

    // The rig has to stay ahead of frames, whose initialiser binds references to the rig's
    // members.
    DeclRig rig;
    symbol* function;
    FrameSettings settings;
    RecordedAutos autos;
    PrototypePool pool{64};
    ParameterFrames frames{{.symbols = rig.symbols, .reporter = rig.expr.w.reporter, .function = rig.function,
                            .parse = rig.state, .types = rig.types, .settings = settings, .storage = rig.world,
                            .map = autos},
                           pool};
};

TEST_F(PrototypeTest, FirstListIsRecordedAndLaterOnesChecked) {
    EXPECT_EQ(Declare("int a, char *p)"), 0);
    const std::vector<PrototypeEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].parameterClass, kProtoWord);
    EXPECT_EQ(entries[0].type, kTypeInt);
    EXPECT_EQ(entries[1].parameterClass, kProtoWord);
    EXPECT_EQ(entries[1].type, kTypeChar);
    // The entry keeps the base type, char, and the pointer level separately, while its class is
    // that of a word.
    EXPECT_EQ(entries[1].chain, static_cast<uint32_t>(kLevelPointer));
    EXPECT_EQ(entries[2].parameterClass, kProtoFixedEnd);
    const uint16_t free = pool.FreeIndex();

    EXPECT_EQ(Declare("int a, char *p)", true), 0);
    EXPECT_TRUE(rig.Messages().empty());
    EXPECT_EQ(pool.FreeIndex(), free);  // nothing recorded twice
}

TEST_F(PrototypeTest, ParameterCountAndTypeMismatches) {
    struct Case {
        const char* definition;
        int answer;
        int message;
    };
    const Case cases[] = {
        {"int a, char *p, int c)", 1, kMsgParameterCountDiffers},  // one more: not compiled
        {"int a)", 0, kMsgParameterCountDiffers},                  // one fewer: compiled
        {"int a, long p)", 0, kMsgParameterTypeDiffers},
        {"int a, char *p, ...)", 0, kMsgParameterCountDiffers},    // variadic against fixed
    };
    Declare("int a, char *p)");
    for (const Case& c : cases) {
        // Only a surplus parameter answers 1, which keeps the body from being compiled; the other
        // mismatches are reported and answer 0.
        EXPECT_EQ(Declare(c.definition, true), c.answer) << c.definition;
        EXPECT_EQ(rig.Count(c.message), 1) << c.definition;
        EXPECT_EQ(rig.Messages().size(), 1u) << c.definition;
    }
    Declare("int a, long p)", true);
    EXPECT_NE(rig.Messages()[0].find('2'), std::string::npos);  // the position of the changed type
}

TEST_F(PrototypeTest, VoidLists) {
    Declare("void)");
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_EQ(Entries()[0].parameterClass, kProtoFixedEnd);
    EXPECT_TRUE(rig.Messages().empty());

    // With the offset back at 0 the function counts as undeclared, so the next list is recorded
    // anew at the pool's free index.
    function->prototypeOffset = 0;
    Declare("int a, void)");
    EXPECT_EQ(rig.Count(kMsgVoidParameterNotAlone), 1);
    EXPECT_EQ(Entries().size(), 2u);  // the list ends at the void

    // Turning the check option off silences the message; the list is still cut at the void.
    settings.tcprot = false;
    function->prototypeOffset = 0;
    Declare("int a, void)");
    EXPECT_EQ(rig.Count(kMsgVoidParameterNotAlone), 0);
}

TEST_F(PrototypeTest, FirsttimeDefinitionSkipsItsFirstParameter) {
    Declare("int a)");
    // The flag alone changes nothing: the first parameter is left out only when the list belongs
    // to a definition, hence the body argument below.
    function->flags |= kSymFirsttime;
    EXPECT_EQ(Declare("char *state, int a)", true), 0);
    EXPECT_TRUE(rig.Messages().empty());
}

TEST_F(PrototypeTest, DeclarationBeyondVariadicPrototypeMeetsTheTerminatorOnce) {
    Declare("int a, ...)");
    EXPECT_EQ(Declare("int a, int b, int c)"), 0);
    // b is compared with the terminator, whose type is 0, and is reported; the check then stops,
    // so c adds no second message.
    EXPECT_EQ(rig.Count(kMsgParameterTypeDiffers), 1);
    EXPECT_EQ(Declare("int a, int b, int c)", true), 0);  // a definition stops at the terminator
    EXPECT_EQ(rig.Count(kMsgParameterTypeDiffers), 0);
}

TEST_F(PrototypeTest, FullPoolEndsTheCompilation) {
    // The last entry may not be used, so a and b fill 1 and 2 and the terminator finds no room at
    // 3.
    PrototypePool small{4};  // entries 1 and 2 usable
    ParameterFrames tight{{.symbols = rig.symbols, .reporter = rig.expr.w.reporter, .function = rig.function,
                           .parse = rig.state, .types = rig.types, .settings = settings, .storage = rig.world,
                           .map = autos},
                          small};
    const int16_t form = Parameters("int a, int b)");
    EXPECT_THROW(tight.RecordOrCheckPrototype(form, *function, false), xCCErrOvflo);
    EXPECT_EQ(rig.Count(kMsgPrototypePoolFull), 1);
}

TEST_F(PrototypeTest, FirstStackParameterOffset) {
    struct Case {
        const char* what;
        uint8_t first, second;
        int instances;
        bool z180, noBouncers;
        int16_t offset;
    };
    // The return address gives 2 and an IX frame adds 2. On the Tarvex, xmem adds 3, or 1 with No
    // Bouncers; on the Z180 it adds 4. A cofunction gets no xmem addition, so the last case is 2 +
    // 2.
    const Case cases[] = {
        {"root", 0, 0, 0, false, false, 2},
        {"root useix", 0, kCodeUseIx, 0, false, false, 4},
        {"xmem Tarvex", kCodeXmem, 0, 0, false, false, 5},
        {"xmem Tarvex, No Bouncers", kCodeXmem, 0, 0, false, true, 3},
        {"xmem Z180", kCodeXmem, 0, 0, true, false, 6},
        {"xmem Z180, No Bouncers read as off", kCodeXmem, 0, 0, true, true, 6},
        {"xmem cofunction useix", kCodeXmem, kCodeUseIx, 1, false, false, 4},
    };
    for (const Case& c : cases) {
        // Parsing again gives each case a new symbol, free of the offset stored by the case
        // before.
        Parameters("int a)");
        rig.state.FunctionAttributes = {};
        rig.state.FunctionAttributes.first = c.first;
        rig.state.FunctionAttributes.second = c.second;
        SetCofunctionInstanceCount(rig.state.FunctionAttributes, c.instances);
        settings.z180 = c.z180;
        settings.noBouncers = c.noBouncers;
        // Assigning offsets can set this flag but does not clear it, so one useix case would
        // otherwise shift the cases after it.
        rig.function.ixFrameWanted = false;
        frames.AssignParameterOffsets();
        const symbol* a = rig.symbols.PeekSymbol(rig.symbols.local, "a");
        EXPECT_EQ(a->value, c.offset) << c.what;
        EXPECT_EQ(rig.function.ixFrameWanted, (c.second & kCodeUseIx) != 0) << c.what;
    }
}

TEST_F(PrototypeTest, ParameterSizesRegisterVariablesAndMapEntries) {
    Parameters("char c, long l, int *p)");
    rig.symbols.DeclareSymbol("r", 0, kTypeInt, 0, kKindRegister, nullptr, 0);
    // The negative value marks x as a local, not a parameter: it gets no new offset and adds
    // nothing to the stack bytes, yet it still reaches the map.
    rig.symbols.DeclareSymbol("x", 0, kTypeInt, -2, kKindAuto, nullptr, 0);
    std::snprintf(rig.function.name, sizeof rig.function.name, "f");
    rig.function.localBytes = 2;
    rig.state.FunctionAttributes = {};
    frames.AssignParameterOffsets();

    auto local = [&](const char* name) { return rig.symbols.PeekSymbol(rig.symbols.local, name); };
    EXPECT_EQ(local("c")->value, 2);
    EXPECT_EQ(local("l")->value, 4);  // char took 2 bytes
    EXPECT_EQ(local("p")->value, 8);  // long took 4
    EXPECT_EQ(rig.function.stackParamBytes, 8);
    // The end is the base of 2 plus 8 parameter bytes: 2 for c, 4 for l and 2 for p.
    EXPECT_EQ(rig.function.argumentEnd, 10);
    EXPECT_EQ(local("r")->address, 0xBFFEu);  // root data reserved downwards
    EXPECT_EQ(rig.function.registerBlockTop, 0xC000);
    // Each offset is the symbol's value plus the 2 local bytes, as there is no IX frame. r is
    // missing because register variables are not passed to the map.
    const std::vector<std::string> expected = {"f:c@4", "f:l@6", "f:p@10", "f:x@0"};
    EXPECT_EQ(autos.records, expected);
}

struct PoolCompile {
    bool bios;
    int parameter;  // the type of the one entry the compile adds
    uint16_t freeBefore;
    int firstType;  // the type at entry 1 when the compile starts
};

// A program starts from the BIOS's prototypes, never from an earlier
// program's; without a BIOS it starts from an empty pool of the set size.
TEST(PrototypePoolTest, EachCompileStartsFromWhatTheBiosLeft) {
    // Starts with another size than SetUp asks for, so the capacity check shows that the pool was
    // really reallocated.
    PrototypePool pool(16);
    // The first BIOS leaves type 2 in entry 1. Both programs after it find that entry and a free
    // index of 2, although the first of them wrote 4 into entry 2. The second BIOS starts empty
    // again, and the last program sees its 3.
    const PoolCompile compiles[] = {
        {false, 5, 1, 0}, {false, 6, 1, 0},  // no BIOS yet
        {true, 2, 1, 0},  {false, 4, 2, 2}, {false, 7, 2, 2}, {true, 3, 1, 0}, {false, 4, 2, 3},
    };
    for (const PoolCompile& c : compiles) {
        pool.SetUp(32, c.bios);
        EXPECT_EQ(pool.Capacity(), 32u);
        EXPECT_EQ(pool.FreeIndex(), c.freeBefore) << c.parameter;
        EXPECT_EQ(pool.At(1).type, c.firstType) << c.parameter;
        EXPECT_EQ(pool.At(2).type, 0) << c.parameter;
        // Stands in for a compile that records one entry, so that the next SetUp has something to
        // keep or remove.
        pool.At(pool.FreeIndex()).type = c.parameter;
        pool.SetFreeIndex(static_cast<uint16_t>(pool.FreeIndex() + 1));
    }
}

}  // namespace
