// Jumps, calls, conditional jumps, switch tables and structure copies.
#include "cc_calls.h"

#include <gtest/gtest.h>

#include "asm_fixture.h"
#include "cc_cgasm.h"
#include "cc_stab.h"
#include "codegen_fixture.h"
#include "transfer_fixture.h"
#include "z180_oracle.h"

namespace {

// Checks the exact bytes or assembler lines that jumps, calls, truth tests, switch tables and
// block copies produce on both processors. A test builds a rig, sets what the services and the
// parser would answer, emits from a known start, then compares the code, the fixup and the code
// address left behind. TransferRig records assembler lines such as "add sp, -2" as text without
// advancing the address, while AssembledTransferRig turns them into bytes, so tests that depend on
// the size of such lines use the latter. Root code starts at 0x4000 unless a test moves it.
constexpr uint32_t kRoot = 0x4000;
// A far address holds the page above the low 16 bits: 0x10E000 is page 0x10 at 0xE000 in the
// window, so 0x10E800 is on the same page and 0x11E800 is not.
constexpr uint32_t kXmem10 = 0x10E000;

// ---- EmitJump ----

struct JumpRow {
    // The name labels a failure, since the rows share one loop and the same expectations.
    const char* name;
    bool tarvex;
    // The start decides the form as much as the target does: the same far target is reached inline
    // from root code but through a root stub from xmem code.
    uint32_t from;
    uint32_t target;
    uint8_t opcode;
    bool keepAf;
    const char* atFrom;    // bytes where the jump starts
    const char* atRoot;    // bytes at the root code address, for a jump from xmem code
    // The fixup follows the instruction that holds the final target, not the first one emitted.
    // For JP NZ from root the skipping jump takes 0x4000 to 0x4002 and LJP sits at 0x4003, so the
    // field is 0x4004.
    uint32_t fixupField;   // address of the fixup's field
    uint8_t fixupOpcode;
};

// A conditional far jump becomes the opposite condition jumping over an unconditional far one. On
// the Z180 in root, JP Z takes 3 bytes and the bank sequence 8, so it skips to 0x400B; from xmem
// it skips just a 3-byte JP to the stub, to 0xE006. JR carries only the low byte of its target,
// 0xF6, because that is already a displacement.
TEST(EmitJump, PlainAndFarForms) {
    const JumpRow rows[] = {
        {"Tarvex root, root target", true, kRoot, 0x1234, 0xC3, false, "C3 34 12", "", 0x4001, 0xC3},
        {"Tarvex xmem, same page", true, kXmem10, 0x10E800, 0xC3, false, "C3 00 E8", "", 0x10E001, 0xC3},
        {"Tarvex root, window target", true, kRoot, 0x11E800, 0xC3, false, "C7 00 E8 11", "", 0x4001, 0xC7},
        {"Tarvex xmem, other page", true, kXmem10, 0x11E800, 0xC3, false, "C3 00 40", "C7 00 E8 11", 0x4001, 0xC7},
        {"Tarvex JP NZ from root", true, kRoot, 0x11E800, 0xC2, false, "CA 07 40 C7 00 E8 11", "", 0x4004, 0xC7},
        {"Tarvex JR stays relative", true, kRoot, 0x11E8F6, 0x20, false, "20 F6", "", 0x4001, 0x20},
        {"Tarvex LJP to root", true, kRoot, 0x1234, 0xC7, false, "C7 34 12 00", "", 0x4001, 0xC7},
        {"Z180 root, keep AF", false, kRoot, 0x11E800, 0xC3, true, "F5 3E 11 ED 39 38 F1 C3 00 E8", "", 0x4008,
         0xC3},
        {"Z180 root", false, kRoot, 0x11E800, 0xC3, false, "3E 11 ED 39 38 C3 00 E8", "", 0x4006, 0xC3},
        {"Z180 xmem", false, kXmem10, 0x11E800, 0xC3, false, "C3 00 40", "3E 11 ED 39 38 C3 00 E8", 0x4006, 0xC3},
        {"Z180 JP NZ from xmem", false, kXmem10, 0x11E800, 0xC2, false, "CA 06 E0 C3 00 40",
         "3E 11 ED 39 38 C3 00 E8", 0x4006, 0xC3},
        {"Z180 JP NZ from root", false, kRoot, 0x11E800, 0xC2, false, "CA 0B 40 3E 11 ED 39 38 C3 00 E8", "",
         0x4009, 0xC3},
        {"Z180 xmem, same page", false, kXmem10, 0x10E800, 0xC3, false, "C3 00 E8", "", 0x10E001, 0xC3},
    };
    for (const JumpRow& row : rows) {
        // A new rig for each row keeps the root code address at 0x4000, where the stub rows expect
        // their stub.
        TransferRig t(row.tarvex);
        t.StartAt(row.from);
        const JumpFixup fixup = t.transfers.EmitJump(row.target, row.opcode, row.keepAf);
        EXPECT_EQ(t.HexAt(row.from), row.atFrom) << row.name;
        // An empty atRoot means the row expects no stub, so the root cache is not compared.
        if (*row.atRoot) {
            EXPECT_EQ(t.HexAt(kRoot), row.atRoot) << row.name;
        }
        EXPECT_EQ(fixup.address, row.fixupField) << row.name;
        EXPECT_EQ(fixup.opcode, row.fixupOpcode) << row.name;
        // The jump ends in the cache it started in; the root code lies after a stub.
        EXPECT_EQ(t.emission.codeAddress, row.from + static_cast<uint32_t>(Count(row.atFrom))) << row.name;
        // The root address must move past the stub, or the next root code would overwrite it: the
        // 8-byte Z180 stub leaves it at 0x4008.
        if (*row.atRoot) {
            EXPECT_EQ(t.services.root, kRoot + static_cast<uint32_t>(Count(row.atRoot))) << row.name;
        }
    }
}

// The bank switch sequences are the Z180 instructions binutils makes of them.
TEST(EmitJump, Z180SequencesAsBinutils) {
    // Loading the page number destroys A, so with keepAf the sequence saves AF first and restores
    // it after the port write but before the jump. Comparing with assembled source checks the
    // encodings independently of the hand-written bytes above.
    for (bool keepAf : {true, false}) {
        TransferRig t(false);
        t.StartAt(0x100);
        t.transfers.EmitJump(0x11E800, 0xC3, keepAf);
        std::vector<std::string> lines = {" ld a, 0x11", " out0 (0x38), a"};
        if (keepAf) {
            lines.insert(lines.begin(), " push af");
            lines.push_back(" pop af");
        }
        lines.push_back(" jp 0xE800");
        EXPECT_EQ(t.BytesAt(0x100), AssembleZ180(lines)) << keepAf;
    }
}

// A generated "ljp" line on the Z180 becomes the far jump with AF kept.
TEST(EmitJump, Z180LjpLineInRootCode) {
    TransferRig t(false);
    // The operand is the far address in decimal: 1171460 is 0x11E004, which gives page 0x11 for
    // the port and 0xE004 for the jump.
    CodeWriter(t.links).Line("ljp 1171460");
    EXPECT_EQ(t.HexAt(kRoot), "F5 3E 11 ED 39 38 F1 C3 04 E0");
}

// ---- EmitCall ----

TEST(EmitCall, TarvexXmemFunctionCallsThroughTheStubDirectory) {
    // With bouncers the call is bracketed by a 2-byte stack adjustment, which must be undone after
    // the return to keep the stack level. With noBouncers the bare LCALL remains.
    for (bool noBouncers : {false, true}) {
        TransferRig t(true);
        t.rig.switches.noBouncers = noBouncers;
        t.parsing.inXmemFunction = true;
        // The call names the root stub at 0x2000, but the far call goes straight to the function
        // behind it on page 0x11.
        t.services.stubs[0x2000] = 0x11E400;
        t.StartAt(kXmem10);
        const uint32_t field = t.transfers.EmitCall(0x2000, kOpcodeCall, nullptr);
        // The field directly follows the LCALL opcode. It is kXmem10 + 1 even with the bracket,
        // because this rig gives the "add sp" line no bytes.
        EXPECT_EQ(field, kXmem10 + 1);
        const std::vector<std::string> expected =
            noBouncers ? std::vector<std::string>{"CF 00 E4 11"}
                       : std::vector<std::string>{"add sp, -2", "CF 00 E4 11", "add sp, 2"};
        EXPECT_EQ(t.rig.output.log, expected);
    }
    // The bracket's bytes.
    EXPECT_EQ(AsmRun(kCpuTarvex).Assemble("add sp, -2\nadd sp, 2"), "27 FE 27 02");
}

// With no stub registered for 0x2000 the address stays as it is, so the LCALL is emitted with page
// 0 and warning 3036 is raised.
TEST(EmitCall, TarvexLcallToAnUnmappedRootAddressWarns) {
    TransferRig t(true);
    t.parsing.inXmemFunction = true;
    t.StartAt(kXmem10);
    t.transfers.EmitCall(0x2000, kOpcodeLcall, nullptr);
    EXPECT_EQ(t.HexAt(kXmem10), "CF 00 20 00");
    EXPECT_TRUE(t.Warned(3036));
}

TEST(EmitCall, NoBouncersReservesThePageByteOfAnUnplacedCallee) {
    TransferRig t(true);
    t.rig.switches.noBouncers = true;
    // Target 0 stands for a callee not yet placed. The extra zero byte leaves room for a page
    // number, as LCALL is one byte longer than CALL.
    const uint32_t field = t.transfers.EmitCall(0, kOpcodeCall, nullptr);
    EXPECT_EQ(t.HexAt(kRoot), "CD 00 00 00");
    // Placed later in another page: the CALL becomes LCALL in its 4 bytes.
    t.transfers.PatchJump({kOpcodeCall, field}, 0x11E200);
    // Patching changes the opcode in front of the field as well as the word and the page byte. The
    // code address must still be the end of the 4 bytes, since patching adds no code here.
    EXPECT_EQ(t.HexAt(kRoot), "CF 00 E2 11");
    EXPECT_EQ(t.emission.codeAddress, kRoot + 4);

    // A root-only callee (placement word 0) gets no reserved byte.
    TransferRig r(true);
    r.rig.switches.noBouncers = true;
    symbol callee{};
    callee.memoryClass = 0;
    r.transfers.EmitCall(0, kOpcodeCall, &callee);
    EXPECT_EQ(r.HexAt(kRoot), "CD 00 00");
}

// The page is dropped: 0x11E400 leaves only the word 0xE400. Neither noBouncers nor being in an
// xmem function adds a reserved byte or a bracket.
TEST(EmitCall, Z180IsAlwaysOpcodeAndWord) {
    TransferRig t(false);
    t.rig.switches.noBouncers = true;
    t.parsing.inXmemFunction = true;
    t.transfers.EmitCall(0x11E400, kOpcodeCall, nullptr);
    t.transfers.EmitCall(0, kOpcodeCall, nullptr);
    EXPECT_EQ(t.HexAt(kRoot), "CD 00 E4 CD 00 00");
}

// The Z180 has conditional calls: condition 3 gives 0xC4 + (3 << 3) = 0xDC. On the Tarvex the
// opposite condition, 2, jumps over a plain 3-byte CALL: 0x20 + (2 << 3) = 0x30 with displacement
// 3.
TEST(EmitConditionalCall, BothProcessors) {
    for (bool tarvex : {false, true}) {
        TransferRig t(tarvex);
        t.rig.bios.values["abound_e"] = 0x0300;
        t.transfers.EmitConditionalCall("abound_e", 3);
        EXPECT_EQ(t.HexAt(kRoot), tarvex ? "30 03 CD 00 03" : "DC 00 03");
    }
    TransferRig t(true);
    t.rig.bios.values["abound_e"] = 0x0300;
    // Relative jumps encode just conditions 0 to 3, so condition 5 needs an absolute jump with
    // condition 4, 0xC2 + (4 << 3) = 0xE2, to 0x4006 behind the call.
    t.transfers.EmitConditionalCall("abound_e", 5);  // PE: no relative form, JP PO over the call
    EXPECT_EQ(t.HexAt(kRoot), "E2 06 40 CD 00 03");
    // Condition 8 lies outside 0..7: error 621 is reported and nothing is emitted, so the address
    // stays at the end of the previous call.
    t.transfers.EmitConditionalCall("abound_e", 8);
    EXPECT_TRUE(t.rig.Reported(621));
    EXPECT_EQ(t.emission.codeAddress, kRoot + 6);
}

// ---- PatchJump ----

TEST(PatchJump, NearTargetRewritesTheWord) {
    TransferRig t(true);
    const JumpFixup fixup = t.transfers.EmitJump(0, 0xC3, false);
    t.transfers.PatchJump(fixup, 0x5678);
    EXPECT_EQ(t.HexAt(kRoot), "C3 78 56");
}

// A root jump to another page goes through a new root stub at the root
// code address, and root code continues after the stub.
TEST(PatchJump, RootJumpToTheWindowThroughANewStub) {
    TransferRig t(true);
    const JumpFixup fixup = t.transfers.EmitJump(0, 0xC3, false);
    // The byte at 0x4003 pushes the stub to 0x4004. The jump is patched to that address, and the
    // 4-byte LJP ends at 0x4008.
    t.rig.output.EmitCodeByte(0x00);  // more root code: the stub goes after it
    t.transfers.PatchJump(fixup, 0x11E800);
    EXPECT_EQ(t.HexAt(kRoot), "C3 04 40 00 C7 00 E8 11");
    EXPECT_EQ(t.emission.codeAddress, kRoot + 8);
}

// A Z180 conditional jump in xmem code keeps its opcode and 3 bytes.
TEST(PatchJump, Z180ConditionalJumpInXmemKeepsItsSize) {
    TransferRig t(false);
    t.StartAt(kXmem10);
    const JumpFixup fixup = t.transfers.EmitJump(0, 0xCA, false);
    t.rig.output.EmitCodeByte(0xAF);  // the next instruction stays untouched
    t.transfers.PatchJump(fixup, 0x11E800);
    // The condition stays in the original JP Z, and only its word is redirected, to the stub at
    // 0x4000. Inverting the condition would need more than the 3 bytes already laid down.
    EXPECT_EQ(t.HexAt(kXmem10), "CA 00 40 AF");
    EXPECT_EQ(t.HexAt(kRoot), "3E 11 ED 39 38 C3 00 E8");
    // Writing the stub switches to the root cache, so patching must come back to the xmem position
    // behind the 0xAF for compilation to continue there.
    EXPECT_EQ(t.emission.codeAddress, kXmem10 + 4);
    EXPECT_EQ(t.services.root, kRoot + 8);
}

// An LCALL would need a fourth byte, but that one already belongs to the next instruction. Error
// 460 is reported and the call's bytes and the 0xAF are left untouched.
TEST(PatchJump, TarvexCallWithoutReservedByteReports460) {
    TransferRig t(true);
    const JumpFixup fixup = t.transfers.EmitJump(0, kOpcodeCall, false);
    t.rig.output.EmitCodeByte(0xAF);
    t.transfers.PatchJump(fixup, 0x11E800);
    EXPECT_EQ(t.HexAt(kRoot), "CD 00 00 AF");
    EXPECT_TRUE(t.rig.Reported(460));
}

// The page 0x11 is dropped and no stub is made, unlike for a jump to the same target.
TEST(PatchJump, Z180CallRewritesItsWordOnly) {
    TransferRig t(false);
    const JumpFixup fixup = t.transfers.EmitJump(0, kOpcodeCall, false);
    t.transfers.PatchJump(fixup, 0x11E800);
    EXPECT_EQ(t.HexAt(kRoot), "CD 00 E8");
}

TEST(PatchJump, OpcodeReadFromTheCacheWhenTheFixupHasNone) {
    TransferRig t(true);
    const JumpFixup fixup = t.transfers.EmitJump(0, 0xC3, false);
    // Opcode 0 in the fixup means unknown, so the opcode is taken from the byte before the field.
    // The 0xC3 found there leads to the stub route, here at 0x4003 right after the jump.
    t.transfers.PatchJump({0, fixup.address}, 0x11E800);
    EXPECT_EQ(t.HexAt(kRoot), "C3 03 40 C7 00 E8 11");
}

// ---- conditional jumps ----

TEST(EmitConditionalJump, FlagsHoldingTheTest) {
    TransferRig t(true);
    t.services.flagsHold = true;
    object value = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocPrimary, false);
    JumpFixup fixup;
    // The flags already hold the test, so no test code is emitted and the displacement goes out
    // unchanged: -10 is 0xF6 after JR NZ.
    t.transfers.EmitConditionalJump(fixup, value, -10, 0, true);
    EXPECT_EQ(t.HexAt(kRoot), "20 F6");
    EXPECT_EQ(t.parsing.notVoidChecks, 1);

    TransferRig f(true);
    f.services.flagsHold = true;
    // A forward displacement becomes an absolute jump that can be patched later. It counts from
    // the end of a 2-byte JR, so the target is 0x4000 + 2 + 10 = 0x400C.
    f.transfers.EmitConditionalJump(fixup, value, 10, 0, true);
    EXPECT_EQ(f.HexAt(kRoot), "C2 0C 40");
    EXPECT_EQ(fixup.opcode, 0xC2);
    EXPECT_EQ(fixup.address, kRoot + 1);
    EXPECT_GE(f.emission.forgetBoth, 1);
}

TEST(EmitConditionalJump, TruthTestShortensTheDisplacement) {
    for (bool tarvex : {false, true}) {
        AssembledTransferRig a(tarvex);
        object value = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocPrimary, false);
        JumpFixup fixup;
        a.transfers.EmitConditionalJump(fixup, value, -10, 0, true);
        EXPECT_TRUE(a.run.Messages().empty());
        // The displacement counts from where the truth test starts, so the test's length is
        // subtracted. The Tarvex test takes 1 byte, giving -11 (0xF5); the Z180 test takes 8,
        // giving -18 (0xEE). In the Z180 sequence the instructions after OR L leave the flags
        // alone, so the final JR NZ still sees its result.
        EXPECT_EQ(hex_text::Row(a.Bytes()), tarvex ? "CC 20 F5" : "7C B5 21 00 00 28 01 23 20 EE");
        EXPECT_EQ(a.emission.markBoth, 1);
    }
}

struct ComparisonRow {
    const char* name;
    const char* bytes;  // the comparison's code
    // Copied into pendingCondition. The third word is minus the number of trailing bytes that turn
    // the flags into a 0/1 value; the first two tell which flag the comparison left its answer in.
    int16_t words[3];
    bool comparison;
    const char* expected;
};

// When the comparison is the root of the expression, its 0/1 conversion is removed and the jump
// uses the comparison's own flags. Condition 1 jumps when the result is false, so "==" becomes JP
// NZ and "!=" becomes JP Z. Not at the root, the conversion stays and JP Z tests the 0/1 value.
TEST(EmitConditionalJump, TarvexComparisonTakeBack) {
    const ComparisonRow rows[] = {
        {"==", "B7 ED 52 CC 2B CC", {1, 0, -3}, true, "B7 ED 52 C2 00 50"},
        {"== not at the root", "B7 ED 52 CC 2B CC", {1, 0, -3}, false, "B7 ED 52 CC 2B CC CA 00 50"},
        {"!=", "B7 ED 52 CC", {0, 0, -1}, true, "B7 ED 52 CA 00 50"},
        {"carry clear", "B7 ED 52 CC 2B CC", {0, -1, -3}, true, "B7 ED 52 D2 00 50"},
        {"carry set", "B7 ED 52 3F CC 2B CC", {0, 1, -4}, true, "B7 ED 52 DA 00 50"},
    };
    for (const ComparisonRow& row : rows) {
        TransferRig t(true);
        for (int i = 0; i < Count(row.bytes); ++i) t.rig.output.EmitCodeByte(ByteOf(row.bytes, i));
        t.services.flagsHold = t.services.hlHolds = true;
        t.parsing.comparison = row.comparison;
        object value = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocPrimary, false);
        for (int i = 0; i < 3; ++i) value.pendingCondition[i] = row.words[i];
        JumpFixup fixup;
        t.transfers.EmitConditionalJump(fixup, value, 0x5000, 1, false);
        EXPECT_EQ(t.HexAt(kRoot), row.expected) << row.name;
        // Both the parser's mark and the byte count are cleared, even when nothing was taken back;
        // a stale count could remove bytes of later code.
        EXPECT_FALSE(t.parsing.comparison) << row.name;
        EXPECT_EQ(value.pendingCondition[2], 0) << row.name;
    }
}

// A take-back moves a backward short jump's displacement by the bytes removed.
TEST(EmitConditionalJump, TakeBackCorrectsTheDisplacement) {
    TransferRig t(true);
    for (uint8_t b : {0xB7, 0xED, 0x52, 0xCC}) t.rig.output.EmitCodeByte(b);
    t.services.flagsHold = t.parsing.comparison = true;
    object value = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocPrimary, false);
    value.pendingCondition[2] = -1;
    JumpFixup fixup;
    t.transfers.EmitConditionalJump(fixup, value, -10, 1, true);
    // Removing the 1-byte conversion starts the jump one byte earlier, so the distance back
    // shrinks from -10 to -9, which is 0xF7.
    EXPECT_EQ(t.HexAt(kRoot), "B7 ED 52 28 F7");
}

TEST(EmitConditionalJump, ConditionOutOfRange) {
    TransferRig t(true);
    t.services.flagsHold = true;
    object value = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocPrimary, false);
    // Starts with a stale opcode to show that a rejected condition clears it, so the fixup cannot
    // pass for a real jump.
    JumpFixup fixup{0xC3, 1};
    t.transfers.EmitConditionalJump(fixup, value, 0x5000, 8, false);
    EXPECT_TRUE(t.rig.Reported(621));
    EXPECT_EQ(t.emission.codeAddress, kRoot);
    EXPECT_EQ(fixup.opcode, 0);
}

TEST(EmitTruthTest, ByRegisterType) {
    struct Row {
        bool tarvex;
        int32_t type;
        std::vector<std::string> lines;
    };
    // A long is zero when its two words, BC and DE, OR to zero. For a float the sign bit is
    // cleared first, so that minus zero also tests as zero. The Z180 calls a library routine
    // instead.
    const Row rows[] = {
        {true, kTypeLong, {"ld h, b", "ld l, c", "or hl, de", "bool hl"}},
        {true, kTypeFloat, {"res 7, b", "ld h, b", "ld l, c", "or hl, de", "bool hl"}},
        {false, kTypeLong, {"call long_0"}},
        {false, kTypeFloat, {"call flt_0"}},
    };
    for (const Row& row : rows) {
        TransferRig t(row.tarvex);
        object value = MakeObject::FromTypeAndLocation(row.type, 0, kLocPrimary, false);
        t.transfers.EmitTruthTest(value);
        // Compares only the first lines, as more may follow the listed ones; the min keeps a short
        // log from being read past its end.
        std::vector<std::string> head(t.rig.output.log.begin(),
                                      t.rig.output.log.begin() +
                                          static_cast<long>(std::min(row.lines.size(), t.rig.output.log.size())));
        EXPECT_EQ(head, row.lines) << row.type;
        EXPECT_EQ(value.type, kTypeInt);
    }
    // HL already 0/1: only the flags are made from it, for a value in HL. The
    // words speak of HL alone: a value elsewhere is tested whatever they say.
    TransferRig t(true);
    t.services.hlHolds = true;
    object word = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocPrimary, false);
    t.transfers.EmitTruthTest(word);
    EXPECT_EQ(t.rig.output.log, (std::vector<std::string>{"bool hl"}));
    for (int32_t type : {kTypeLong, kTypeChar}) {
        TransferRig u(true);
        u.services.flagsHold = u.services.hlHolds = true;
        object value = MakeObject::FromTypeAndLocation(type, 0, kLocPrimary, false);
        value.charInA = type == kTypeChar;
        u.transfers.EmitTruthTest(value);
        EXPECT_EQ(u.rig.output.log.front(), type == kTypeChar ? "bool hl" : "ld h, b") << type;
        // The char test also begins with "bool hl", so its first line looks like the shortcut for
        // a value already in HL. More than one line proves that the full test was made.
        EXPECT_GT(u.rig.output.log.size(), 1u) << type;
    }
}

// ---- switch, struct copy, indirect call ----

TEST(EmitSwitchTable, CallAndInlineTable) {
    AssembledTransferRig a(false);
    a.DefineRoutine("_switch", 0x0123);
    const SwitchCase cases[] = {{1, 0x4100}, {2, 0x4110}, {300, 0x11E200}};
    a.transfers.EmitSwitchTable(cases, 3);
    EXPECT_TRUE(a.run.Messages().empty());
    // ld bc, 3; ld de, L; call _switch; L: the table.
    EXPECT_EQ(hex_text::Row(a.Bytes()), "01 03 00 11 09 40 CD 23 01 01 00 00 41 00 02 00 10 41 00 2C 01 00 E2 11");
    AssembledTransferRig none(false);
    // Without cases neither the call nor a table is emitted.
    none.transfers.EmitSwitchTable(cases, 0);
    EXPECT_TRUE(none.Bytes().empty());
}

// A static structure record named by a symbol at the address.
struct StaticStructure {
    explicit StaticStructure(uint32_t address, const char* name) {
        entry.name = name;
        entry.kind = kKindStatic;
        entry.type = kTypeFirstTag;
        entry.address = address;
    }
    object Record() { return MakeObject::FromSymbol(entry); }
    symbol entry{};
};

TEST(EmitStructCopy, StaticStructure) {
    AssembledTransferRig a(false);
    StaticStructure to(0x8000, "to"), from(0x8100, "from");
    object destination = to.Record();
    object source = from.Record();
    a.transfers.EmitStructCopy(source, destination, 10);
    EXPECT_TRUE(a.run.Messages().empty());
    EXPECT_TRUE(a.rig.Errors().empty());
    // LDIR advances DE, so the destination address is pushed before the copy and popped into HL
    // afterwards, where it remains as the result.
    EXPECT_EQ(a.Bytes(), AssembleZ180({" ld de, 0x8000", " ld hl, 0x8100", " push de", " ld bc, 10", " ldir",
                                       " pop hl"},
                                      0x4000));
    // The push and the pop must both be counted, or later stack-relative addresses would be off.
    EXPECT_EQ(a.rig.state.RunningStackOffset, 0);
}

TEST(EmitStructCopy, FromIoSpaceReports2057) {
    TransferRig t(true);
    StaticStructure to(0x8000, "to"), from(0x0040, "port");
    object destination = to.Record();
    object source = from.Record();
    // Marks the source as lying in I/O space, which a plain LDIR would not read; the copy is
    // refused with error 2057 and no LDIR is emitted.
    source.ioi = true;
    t.transfers.EmitStructCopy(source, destination, 4);
    EXPECT_TRUE(t.rig.Reported(2057));
    const std::vector<std::string>& log = t.rig.output.log;
    EXPECT_EQ(std::find(log.begin(), log.end(), "ldir"), log.end());
}

TEST(EmitIndirectCall, ThroughThePushedPointer) {
    TransferRig t(false);
    object pointer = MakeObject::FromTypeAndLocation(kTypeVoid, kLevelPointer, kLocStack, false);
    t.transfers.EmitIndirectCall(pointer);
    // The pointer is on top of the stack. The exchange puts the return label in its place and the
    // pointer in HL, so JP (HL) enters the function and its return pops the label, leaving nothing
    // of the pointer behind.
    EXPECT_EQ(t.rig.output.log,
              (std::vector<std::string>{"ld hl, __VL_GEN_LAB1", "ex (sp), hl", "jp (hl)", "__VL_GEN_LAB1:"}));

    AssembledTransferRig a(false);
    a.transfers.EmitIndirectCall(pointer);
    EXPECT_TRUE(a.run.Messages().empty());
    // The bytes are compared because the generated label name differs from the one used here.
    EXPECT_EQ(a.Bytes(), AssembleZ180({" ld hl, back", " ex (sp), hl", " jp (hl)", "back:"}, 0x4000));
}

}  // namespace
