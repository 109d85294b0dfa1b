// Jumps, calls, conditional jumps, switch tables and function frames as
// the compiler emits them: through the inline assembler into the real code
// caches, forward references through the real fixup tables, whose far
// patches come back to the control transfers.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>

#include "cc_addr24.h"
#include "cc_calls.h"
#include "cc_frame.h"
#include "cc_stab.h"
#include "realemit_fixture.h"
#include "z180_oracle.h"

namespace {
namespace transfers_real_test {

constexpr ADDR24 kRoot = 0x4000;
const ADDR24 kXmem10 = MakeAddr24(0x10, 0xE000);

// A world with an xmem code region on page 0x10, for either processor.
struct World : RealEmitWorld {
    // Each world starts in root code with the bouncers enabled; a test that wants xmem code
    // selects it itself, and one that places code on page 0x11 adds that region.
    explicit World(bool tarvex) : RealEmitWorld(tarvex ? kCpuTarvex : kCpuZ180) {
        switches.noBouncers = false;
        XmemRegion(kXmem10, 0x1000);
        SelectRoot();
    }
    ADDR24 RootHere() const { return emission.slots.RootCodeCache->CurrentAddress(); }
    std::string RootCode() { return hex_text::Row(Bytes(kRoot, RootHere())); }
    std::string XmemCode() { return hex_text::Row(Bytes(kXmem10, emission.slots.XmemCodeCache->CurrentAddress())); }
    void Put(const char* hex) {
        // Takes two hex digits at a time. Between bytes p[2] is the space and the step is 3; at
        // the last byte it is the terminator and the step is 2, landing on the end. An empty
        // string emits nothing.
        for (const char* p = hex; *p; p += p[2] ? 3 : 2)
            output.EmitCodeByte(static_cast<uint8_t>(std::strtoul(std::string(p, 2).c_str(), nullptr, 16)));
    }
    // A global label at the address, as a placed routine or function.
    void Place(const char* name, ADDR24 address) {
        // The address is recorded both in the symbol table and in the bios values, so a lookup by
        // either way finds the same place.
        symbol* entry = symbols.DeclareSymbol(name, 3, 2, 0, kKindStatic, nullptr, 0);
        entry->address = address;
        bios.values[name] = static_cast<int32_t>(address);
    }
    bool Reported(int number) const { return Count(number) > 0; }
};

// ---- EmitJump ----

struct JumpRow {
    const char* name;
    bool tarvex;
    bool fromXmem;
    ADDR24 target;
    uint8_t opcode;
    bool keepAf;
    const char* code;  // where the jump was emitted
    const char* root;  // the root code, for a jump from xmem code
};

// Each row starts a new world, so root code begins at 0x4000 and xmem code at 0xE000. Xmem code
// reaches another page through a stub in root: C3 00 40 jumps to 0x4000, where the long form
// stands. A conditional jump to a far target is inverted to hop over the unconditional one: from
// Tarvex root, CA 07 40 skips 3 + 4 bytes; from Z180 xmem, CA 06 E0 skips 3 + 3.
TEST(RealTransfers, EmitJumpForms) {
    const ADDR24 far11 = MakeAddr24(0x11, 0xE800);
    const JumpRow rows[] = {
        {"Tarvex root JP", true, false, 0x1234, 0xC3, false, "C3 34 12", ""},
        {"Tarvex xmem, same page", true, true, MakeAddr24(0x10, 0xE800), 0xC3, false, "C3 00 E8", ""},
        {"Tarvex root, window target", true, false, far11, 0xC3, false, "C7 00 E8 11", ""},
        {"Tarvex xmem, other page", true, true, far11, 0xC3, false, "C3 00 40", "C7 00 E8 11"},
        {"Tarvex JP NZ from root", true, false, far11, 0xC2, false, "CA 07 40 C7 00 E8 11", ""},
        {"Z180 root, keep AF", false, false, far11, 0xC3, true, "F5 3E 11 ED 39 38 F1 C3 00 E8", ""},
        {"Z180 root", false, false, far11, 0xC3, false, "3E 11 ED 39 38 C3 00 E8", ""},
        {"Z180 xmem", false, true, far11, 0xC3, false, "C3 00 40", "3E 11 ED 39 38 C3 00 E8"},
        {"Z180 JP NZ from xmem", false, true, far11, 0xC2, false, "CA 06 E0 C3 00 40", "3E 11 ED 39 38 C3 00 E8"},
    };
    for (const JumpRow& row : rows) {
        World w(row.tarvex);
        if (row.fromXmem) w.SelectXmem();
        w.transfers.EmitJump(row.target, row.opcode, row.keepAf);
        EXPECT_EQ(row.fromXmem ? w.XmemCode() : w.RootCode(), row.code) << row.name;
        if (row.fromXmem) {
            EXPECT_EQ(w.RootCode(), row.root) << row.name;
        }
        // Code goes on in the cache the jump started in.
        EXPECT_EQ(Addr24Page(w.Here()), row.fromXmem ? 0x10 : 0) << row.name;
        EXPECT_TRUE(w.Messages().empty()) << row.name;
    }
}

// The Z180 bank switch sequence, as binutils-z80 assembles it.
TEST(RealTransfers, Z180BankSwitchAsBinutils) {
    World w(false);
    w.transfers.EmitJump(MakeAddr24(0x11, 0xE800), 0xC3, true);
    EXPECT_EQ(w.Code(),
              AssembleZ180({" push af", " ld a, 0x11", " out0 (0x38), a", " pop af", " jp 0xE800"}, kRoot));
}

// ---- conditional jumps ----

object IntInHl() { return MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocPrimary, false); }

TEST(RealTransfers, ConditionalJumpOnFlagsHoldingTheTest) {
    World back(true);
    // Marking the words tells the transfers that the flags already describe the value, so no test
    // precedes the jump.
    back.MarkConditionWords();
    object value = IntInHl();
    JumpFixup fixup;
    back.transfers.EmitConditionalJump(fixup, value, -10, 0, true);
    EXPECT_EQ(back.CodeHex(), "20 F6");
    EXPECT_EQ(back.stubs.conditions.flagsHoldTest, 0);  // forgotten after the jump

    World ahead(true);
    ahead.MarkConditionWords();
    ahead.transfers.EmitConditionalJump(fixup, value, 10, 0, true);
    // A forward distance gets the absolute form, counted from the end of a two-byte jump: 0x4000 +
    // 2 + 10 = 0x400C. The fixup points at the operand, one byte past the opcode.
    EXPECT_EQ(ahead.CodeHex(), "C2 0C 40");
    EXPECT_EQ(fixup.opcode, 0xC2);
    EXPECT_EQ(fixup.address, kRoot + 1);
}

TEST(RealTransfers, ConditionalJumpMakesTheTestFirst) {
    for (bool tarvex : {false, true}) {
        World w(tarvex);
        object value = IntInHl();
        JumpFixup fixup;
        w.transfers.EmitConditionalJump(fixup, value, -10, 0, true);
        // The test lengthens the code, so the distance back grows by its size: one byte makes -11
        // (F5) on the Tarvex, eight make -18 (EE) on the Z180. There the final JR still sees the
        // flags of OR L, since LD HL, JR and INC HL leave them alone.
        EXPECT_EQ(w.CodeHex(), tarvex ? "CC 20 F5" : "7C B5 21 00 00 28 01 23 20 EE");
        EXPECT_TRUE(w.Messages().empty());
    }
}

struct ComparisonRow {
    const char* name;
    const char* bytes;  // the comparison's code
    // The third word is minus the number of bytes that can be taken back from the end. The first
    // two choose the flag sense: 1 in the first turns JP Z into JP NZ, and a second word of -1 or
    // 1 selects JP NC or JP C.
    int16_t words[3];
    bool comparison;
    const char* expected;
    const char* after = "";  // code emitted after the comparison's words were made
};

// When the value is the comparison itself, the code that turned the flags into a value is dropped
// and the jump uses the flags directly: for ==, -3 removes CC 2B CC and C2 follows B7 ED 52.
TEST(RealTransfers, TarvexComparisonTakeBack) {
    const ComparisonRow rows[] = {
        {"==", "B7 ED 52 CC 2B CC", {1, 0, -3}, true, "B7 ED 52 C2 00 50"},
        {"== left of &&", "B7 ED 52 CC 2B CC", {1, 0, -3}, false, "B7 ED 52 CC 2B CC CA 00 50"},
        {"!=", "B7 ED 52 CC", {0, 0, -1}, true, "B7 ED 52 CA 00 50"},
        {"negative carry sense", "B7 ED 52 ED 62 CC", {0, -1, -3}, true, "B7 ED 52 D2 00 50"},
        {"positive carry sense", "B7 ED 52 3F ED 62 CC", {0, 1, -4}, true, "B7 ED 52 DA 00 50"},
        // The words outlive the flags they describe: a value loaded in the
        // comparison's place (its code dropped) is tested as it is.
        {"== then a constant in HL", "B7 ED 52 CC 2B CC", {1, 0, -3}, false,
         "B7 ED 52 CC 2B CC 21 01 00 CC CA 00 50", "21 01 00"},
        {"!= then a constant in HL", "B7 ED 52 CC", {0, 0, -1}, false, "B7 ED 52 CC 21 00 00 CC CA 00 50",
         "21 00 00"},
    };
    for (const ComparisonRow& row : rows) {
        World w(true);
        w.Put(row.bytes);
        // The mark has to fall between the two pieces of code: whatever after adds then makes the
        // flags stale, and the jump has to test HL again with CC.
        w.MarkConditionWords();
        w.Put(row.after);
        w.facts.comparison = row.comparison;
        object value = IntInHl();
        for (int i = 0; i < 3; ++i) value.pendingCondition[i] = row.words[i];
        JumpFixup fixup;
        w.transfers.EmitConditionalJump(fixup, value, 0x5000, 1, false);
        EXPECT_EQ(w.CodeHex(), row.expected) << row.name;
        EXPECT_FALSE(w.facts.comparison) << row.name;
    }
    World w(true);
    w.MarkConditionWords();
    object value = IntInHl();
    JumpFixup fixup;
    w.transfers.EmitConditionalJump(fixup, value, 0x5000, 8, false);
    EXPECT_TRUE(w.Reported(kMsgConditionIndexRange));
    EXPECT_EQ(w.CodeHex(), "");
}

// ---- calls ----

TEST(RealTransfers, TarvexCallFromXmemThroughTheStubDirectory) {
    for (bool noBouncers : {false, true}) {
        World w(true);
        w.switches.noBouncers = noBouncers;
        w.directories.AddStub(0x2000, MakeAddr24(0x11, 0xE400));
        w.facts.inXmemFunction = true;
        w.SelectXmem();
        w.transfers.EmitCall(0x2000, kOpcodeCall, nullptr);
        // With bouncers the LCALL stands between 27 FE and 27 02, which lower the stack pointer by
        // 2 and raise it again; without them the stub's target is called straight.
        EXPECT_EQ(w.XmemCode(), noBouncers ? "CF 00 E4 11" : "27 FE CF 00 E4 11 27 02") << noBouncers;
    }
    World w(true);
    w.facts.inXmemFunction = true;
    w.SelectXmem();
    w.transfers.EmitCall(0x2000, kOpcodeLcall, nullptr);
    EXPECT_EQ(w.Count(kMsgLcallWithoutMapping), 1);
}

// Under "No Bouncers" a call of a function not yet placed keeps a fourth
// byte; placed in another page, the fixup tables have the call written
// again as LCALL in those four bytes.
TEST(RealTransfers, UnplacedCalleeBecomesALongCallWhenDefined) {
    World w(true);
    w.switches.noBouncers = true;
    w.Assemble("call later");
    // The operand is still unknown and zero; the fourth byte reserves room for the page.
    EXPECT_EQ(w.CodeHex(), "CD 00 00 00");
    w.Assemble("nop");
    w.fixups.CloseFixupScope(1);  // the end of the function: the site waits globally
    w.XmemRegion(MakeAddr24(0x11, 0xE200), 0x100);
    w.SelectXmem();
    w.Assemble("later:: nop");
    // Page 0x11 fills the spare byte and CD becomes CF; the final 00 is the nop assembled after
    // the call, still in place.
    EXPECT_EQ(w.RootCode(), "CF 00 E2 11 00");
    w.CloseScopes();
    EXPECT_TRUE(w.Messages().empty());
}

TEST(RealTransfers, Z180CallIsOpcodeAndWord) {
    World w(false);
    w.switches.noBouncers = true;
    w.facts.inXmemFunction = true;
    w.transfers.EmitCall(MakeAddr24(0x11, 0xE400), kOpcodeCall, nullptr);
    w.transfers.EmitCall(0, kOpcodeCall, nullptr);
    EXPECT_EQ(w.CodeHex(), "CD 00 E4 CD 00 00");
}

TEST(RealTransfers, ConditionalCall) {
    for (bool tarvex : {false, true}) {
        World w(tarvex);
        w.bios.values["abound_e"] = 0x0300;
        w.transfers.EmitConditionalCall("abound_e", 3);
        // Condition 3 is carry. The Z180 gets CALL C as DC; for the Tarvex, JR NC with distance 3
        // hops over the three-byte CALL.
        EXPECT_EQ(w.CodeHex(), tarvex ? "30 03 CD 00 03" : "DC 00 03");
    }
}

// ---- patches ----

TEST(RealTransfers, PatchJumpNearAndThroughARootStub) {
    World near(true);
    const JumpFixup fixup = near.transfers.EmitJump(0, 0xC3, false);
    near.transfers.PatchJump(fixup, 0x5678);
    EXPECT_EQ(near.CodeHex(), "C3 78 56");

    World far(true);
    const JumpFixup jump = far.transfers.EmitJump(0, 0xC3, false);
    far.transfers.PatchJump(jump, MakeAddr24(0x11, 0xE800));
    // The three-byte jump cannot hold a page, so it is aimed at a stub laid down at the end of the
    // root code, 0x4000 + 3.
    EXPECT_EQ(far.CodeHex(), "C3 03 40 C7 00 E8 11");
    // Root code goes on after the stub.
    far.Assemble("nop");
    EXPECT_EQ(far.CodeHex(), "C3 03 40 C7 00 E8 11 00");
}

// A root jump of user assembly to a label later defined in another page:
// the fixup tables' far patch goes through a root stub as well.
TEST(RealTransfers, ForwardJumpResolvedInTheWindow) {
    World w(true);
    w.Assemble("jp there");
    // Closing the scope leaves the jump waiting, so a definition made after it can still complete
    // the operand.
    w.fixups.CloseFixupScope(1);
    w.XmemRegion(MakeAddr24(0x11, 0xE800), 0x100);
    w.SelectXmem();
    w.Assemble("there:: nop");
    EXPECT_EQ(w.RootCode(), "C3 03 40 C7 00 E8 11");
    w.CloseScopes();
    EXPECT_TRUE(w.Messages().empty());
}

// ---- switch, struct copy, indirect call ----

TEST(RealTransfers, SwitchTable) {
    World w(false);
    w.Place("_switch", 0x0123);
    const SwitchCase cases[] = {{1, 0x4100}, {2, 0x4110}, {300, MakeAddr24(0x11, 0xE200)}};
    w.transfers.EmitSwitchTable(cases, 3);
    // Three instructions of three bytes each put the table at 0x4009. BC holds the count 3, DE the
    // table address, and 0x0123 is _switch. An entry is five bytes: value, address and page, so
    // 300 (0x012C) becomes 2C 01 00 E2 11.
    EXPECT_EQ(w.CodeHex(), "01 03 00 11 09 40 CD 23 01 01 00 00 41 00 02 00 10 41 00 2C 01 00 E2 11");
    const std::string before = w.CodeHex();
    w.transfers.EmitSwitchTable(cases, 0);
    EXPECT_EQ(w.CodeHex(), before);
    EXPECT_TRUE(w.Messages().empty());
}

TEST(RealTransfers, StaticStructureCopy) {
    World w(false);
    symbol to{}, from{};
    to.name = "to";
    from.name = "from";
    to.kind = from.kind = kKindStatic;
    to.type = from.type = kTypeFirstTag;
    to.address = 0x8000;
    from.address = 0x8100;
    object destination = MakeObject::FromSymbol(to);
    object source = MakeObject::FromSymbol(from);
    w.transfers.EmitStructCopy(source, destination, 10);
    // LDIR takes the destination in DE, the source in HL and the count in BC, and it advances both
    // pointers. The push and pop hand the original destination back in HL.
    EXPECT_EQ(w.Code(), AssembleZ180({" ld de, 0x8000", " ld hl, 0x8100", " push de", " ld bc, 10", " ldir",
                                      " pop hl"},
                                     kRoot));
    EXPECT_EQ(w.state.RunningStackOffset, 0);
    EXPECT_TRUE(w.Messages().empty());
}

TEST(RealTransfers, IndirectCallThroughThePushedPointer) {
    World w(false);
    object pointer = MakeObject::FromTypeAndLocation(kTypeVoid, kLevelPointer, kLocStack, false);
    w.transfers.EmitIndirectCall(pointer);
    // The exchange puts the return address where the pointer was pushed and brings the pointer
    // into HL. JP (HL) then acts as a call, and the callee's return lands on back with the pointer
    // gone from the stack.
    EXPECT_EQ(w.Code(), AssembleZ180({" ld hl, back", " ex (sp), hl", " jp (hl)", "back:"}, kRoot));
    EXPECT_TRUE(w.Messages().empty());
}

// ---- function frames ----

class FrameFacts : public FrameServices {
public:
    FunctionAttributeBytes& Attributes() override { return attributes; }
    std::vector<symbol*> Parameters() override { return {}; }
    bool WatchCompileMode() override { return false; }
    FunctionAttributeBytes attributes;
};

struct FrameRow {
    const char* name;
    bool tarvex;
    uint8_t attribute;  // the second attribute byte
    int locals;
    const char* prolog;
    const char* epilog;
};

// Small frames are made inline: two PUSH AF for 4 bytes, or 27 FC, which is -4. Attribute 0x10
// passes -10 (F6 FF) and later 10 in HL to a helper; the Z180 epilog jumps to it, the Tarvex one
// calls it and then returns itself. The interrupt prolog leaves the address of intr1 on the stack,
// so the closing C9 goes there.
TEST(RealTransfers, FunctionFrames) {
    const FrameRow rows[] = {
        {"Z180 speed, 4 bytes", false, 0, 4, "F5 F5", "F1 F1 C9"},
        {"Tarvex speed, 4 bytes", true, 0, 4, "27 FC", "27 04 C9"},
        {"Z180 size, 10 bytes", false, 0x10, 10, "D9 21 F6 FF CD 01 02", "D9 21 0A 00 C3 01 03"},
        {"Tarvex size, 10 bytes", true, 0x10, 10, "D9 21 F6 FF CD 01 02", "D9 21 0A 00 CD 01 03 C9"},
        {"Z180 interrupt kind 1", false, 0x01, 0, "F5 E5 CD 01 04 21 01 05 E5", "C9"},
    };
    for (const FrameRow& row : rows) {
        World w(row.tarvex);
        w.Place("sspixffn_", 0x0201);
        w.Place("rspixffn_", 0x0301);
        w.Place("entint_", 0x0401);
        w.Place("intr1", 0x0501);
        FrameFacts frame;
        frame.attributes.bytes[1] = row.attribute;
        EmitFunctionProlog(w.links, frame, row.locals, 0);
        EXPECT_EQ(w.CodeHex(), row.prolog) << row.name;
        const ADDR24 body = w.Here();
        EmitFunctionEpilog(w.links, frame, false);
        EXPECT_EQ(hex_text::Row(w.CodeSince(body)), row.epilog) << row.name;
        EXPECT_TRUE(w.Messages().empty()) << row.name;
    }
}

}  // namespace transfers_real_test
}  // namespace
