/*
 * Drives MemoryClasses with directive text and checks the stacks, the messages and the resulting
 * xmem bit. Memmap and Class pass the text behind the directive's word, and NextItemXmem then asks
 * which placement the default class gives. That placement is worked out anew at each call, so a
 * test can move the root code address between two calls.
 */
#include "cc_memclass.h"

#include <gtest/gtest.h>

#include <string>

#include "parse_fixture.h"

namespace {

class MemoryClassTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset writes at the current stack tops without moving them, so the tables are set up
        // first.
        rig.state.SetUpTables();
        rig.classes.ResetDeclarationDefaults();
    }
    void Memmap(const std::string& rest) {
        rig.SetLine(rest);
        rig.classes.HandleMemmapDirective();
    }
    void Class(const std::string& rest) {
        rig.SetLine(rest);
        rig.classes.HandleClassDirective();
    }
    // The xmem bit the next item would get from the default memory class.
    bool NextItemXmem() {
        // ApplyMemoryClass either sets or clears the bit, so an earlier call leaves no trace in
        // the result.
        rig.classes.ApplyMemoryClass(rig.classes.DefaultMemoryClass());
        return (rig.state.DeclaredAttributes.first & kCodeXmem) != 0;
    }
    ParseRig rig;
};

TEST_F(MemoryClassTest, PushAndPopOfMemoryClasses) {
    Memmap(" xmem");
    EXPECT_TRUE(NextItemXmem());
    Memmap(" push root");
    EXPECT_FALSE(NextItemXmem());
    // The pop uncovers the xmem that the bare word wrote into the bottom entry.
    Memmap(" pop");
    EXPECT_TRUE(NextItemXmem());
    EXPECT_TRUE(rig.Messages().empty());
}

TEST_F(MemoryClassTest, AnymemFollowsTheRoomLeftInTheRootRegion) {
    Memmap(" anymem 0x1000");
    EXPECT_EQ(rig.state.AnymemLimit, 0x1000u);
    // With the limit of 0x1000, the last root address that still fits is 0x6000 - 0x1000 = 0x5000.
    rig.emission.rootRegionSize = 0x6000;
    struct Case {
        uint32_t rootCode;
        bool bios;
        bool xmem;
    } cases[] = {
        {0x5000, false, false},
        {0x5001, false, true},
        {0x5001, true, false},  // the BIOS keeps everything in root
        {0x0000, false, false},
    };
    for (const Case& c : cases) {
        rig.emission.rootCode = c.rootCode;
        rig.emission.bios = c.bios;
        EXPECT_EQ(NextItemXmem(), c.xmem) << std::hex << c.rootCode << " bios " << c.bios;
    }
}

TEST_F(MemoryClassTest, AnymemLimitOfTheWholeRangeIsKept) {
    rig.emission.rootCode = 0;
    Memmap(" anymem 0x10000");
    EXPECT_EQ(rig.state.AnymemLimit, 0x10000u);
    // The region end is masked to 16 bits, so a limit of 0x10000 exceeds it even with root code at
    // address 0.
    EXPECT_TRUE(NextItemXmem());  // a limit that wrapped to 0 would put it in root
    EXPECT_TRUE(rig.Messages().empty());

    Memmap(" anymem 0x10001");
    EXPECT_EQ(rig.Count(2012), 1);
    EXPECT_EQ(rig.state.AnymemLimit, 0x10000u);
    EXPECT_EQ(rig.classes.DefaultMemoryClass(), kMemoryAnymem);
    Memmap(" anymem -1");
    EXPECT_EQ(rig.Count(2012), 2);
}

TEST_F(MemoryClassTest, TwentiethPushIsRefusedOnce) {
    // Entry 0 exists from the start, so 19 pushes fill entries 1 to 19 and the 20th finds no room.
    for (int i = 0; i < 20; ++i) Class(" push static");
    EXPECT_EQ(rig.Count(428), 1);
    EXPECT_EQ(rig.state.StorageClassTop, 19);
    EXPECT_EQ(rig.state.CurrentStorageClass(), kStorageStatic);
}

TEST_F(MemoryClassTest, PopAtTheBottomIsRefused) {
    Class(" pop");
    EXPECT_EQ(rig.Count(429), 1);
    EXPECT_EQ(rig.state.StorageClassTop, 0);
    EXPECT_EQ(rig.state.CurrentStorageClass(), kStorageAuto);
}

TEST_F(MemoryClassTest, UnknownWordsGiveRootAndAuto) {
    Memmap(" xmem");
    Memmap(" banked");
    EXPECT_EQ(rig.classes.DefaultMemoryClass(), kMemoryRoot);
    Class(" static");
    // No word at all counts as an unknown one: static gives way to auto.
    Class("");
    EXPECT_EQ(rig.state.CurrentStorageClass(), kStorageAuto);
    // The push still takes place, with the fallback as its value.
    Class(" push register");
    EXPECT_EQ(rig.state.CurrentStorageClass(), kStorageAuto);
    EXPECT_EQ(rig.state.StorageClassTop, 1);
}

TEST_F(MemoryClassTest, WatchExpressionsNeverGoToXmem) {
    rig.state.WatchModeWord = 1;
    rig.classes.ApplyMemoryClass(kMemoryXmem);
    EXPECT_EQ(rig.state.DeclaredAttributes.first & kCodeXmem, 0);
    // The keyword is still recorded as the current class; only the placement is overridden.
    rig.SetLine("xmem int f");
    EXPECT_TRUE(rig.classes.ParseDeclarationMemoryClass());
    EXPECT_EQ(rig.state.CurrentMemoryClass, kMemoryXmem);
    EXPECT_EQ(rig.state.DeclaredAttributes.first & kCodeXmem, 0);
}

TEST_F(MemoryClassTest, DeclarationKeywordSetsTheCurrentClass) {
    rig.SetLine("xmem int f");
    EXPECT_TRUE(rig.classes.ParseDeclarationMemoryClass());
    EXPECT_EQ(rig.state.DeclaredAttributes.first & kCodeXmem, kCodeXmem);
    // A keyword matches only as a whole word, and a failed match consumes nothing, so the caller
    // can read the name from its start.
    rig.SetLine("xmemory f");
    EXPECT_FALSE(rig.classes.ParseDeclarationMemoryClass());
    EXPECT_EQ(rig.Rest(), "xmemory f");
}

TEST_F(MemoryClassTest, ResetGivesAnymemAutoAndNoIx) {
    Memmap(" push xmem");
    Class(" push static");
    // Two bits are set to show that the reset clears kCodeUseIx alone.
    rig.state.DefaultAttributes.second = kCodeUseIx | kCodeForSize;
    rig.classes.ResetDeclarationDefaults();
    EXPECT_EQ(rig.classes.DefaultMemoryClass(), kMemoryAnymem);
    EXPECT_EQ(rig.state.CurrentStorageClass(), kStorageAuto);
    EXPECT_EQ(rig.state.MemoryClassTop, 1);  // the tops stay where they were
    EXPECT_EQ(rig.state.DefaultAttributes.second, kCodeForSize);
}

TEST_F(MemoryClassTest, DebugModeFollowsTheCompileState) {
    DeclarationAttributes attributes;
    rig.classes.SelectDebugMode(attributes, true);
    EXPECT_EQ(attributes.first, kCodeDebug);
    rig.classes.SelectDebugMode(attributes, false);
    EXPECT_EQ(attributes.first, 0);
    // With a nonzero compile state, asking for debug code clears a bit already set and picks the
    // nodebug cache, hence the third event.
    rig.environment.SetCompileState(1);
    attributes.first = kCodeDebug;
    rig.classes.SelectDebugMode(attributes, true);
    EXPECT_EQ(attributes.first, 0);
    EXPECT_EQ(rig.emission.events, (std::vector<std::string>{"xmem debug", "xmem nodebug", "xmem nodebug"}));
}

}  // namespace
