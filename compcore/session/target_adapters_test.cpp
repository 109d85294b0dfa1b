// The compile's target link and board identity over a link in memory to the
// simulated board, and the disassembler's view over a real compile.
#include "target_adapters.h"

#include <gtest/gtest.h>

#include "cc_compiler.h"
#include "cc_parseglue.h"
#include "cc_targetlink.h"
#include "compile_harness.h"
#include "compile_session.h"
#include "target_comm_rig.h"

namespace {

using simboard::Bytes;
using simboard::Frame;

// The base class makes requests and comm first, then the adapters are built over them, and last
// the references into the adapters; reordering these members would bind a reference through an
// adapter not yet made. The lambda holds this, so the rig must stay where it was made.
struct AdapterRig : FacadeRig {
    int reconnects = 0;
    LinkTarget linkTarget{requests, comm, [this] { ++reconnects; }};
    LinkBoardInfo boardInfo{requests};
    TargetLink& target = linkTarget.Link();
    BoardInfoSource& identity = boardInfo.Source();

    // Opening comes after the adapters are built, which works because they only store references
    // and send nothing while being constructed.
    AdapterRig() { Open(); }
};

TEST(LinkTarget, MemoryGoesToTheBoardAndComesBack) {
    AdapterRig rig;
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    rig.target.WriteTargetMemory(MakeAddr24(0, 0x6000), sizeof bytes, bytes);
    EXPECT_EQ(rig.board.Memory(0x6000, 5), Bytes(bytes, bytes + 5));
    rig.target.WriteTargetPhysicalMemory(0x23456, 2, bytes);
    // 0x23456 does not fit in 16 bits, so this address shows that the physical write keeps its
    // upper part.
    EXPECT_EQ(rig.board.Memory(0x23456, 2), (Bytes{1, 2}));
    uint8_t back[5] = {};
    // Reading from one byte past the start of the write must skip the 1 and give 2, 3, 4, 5, which
    // a read that ignored the offset would not.
    rig.target.ReadTargetMemory(MakeAddr24(0, 0x6001), 4, back);
    EXPECT_EQ(Bytes(back, back + 4), (Bytes{2, 3, 4, 5}));
}

TEST(LinkTarget, AnEraseTheBoardRefusesAnswersNonzero) {
    AdapterRig rig;
    rig.board.OverrideReply(0, 9, Frame{0, 9, {}});
    EXPECT_EQ(rig.target.EraseTargetFlash(0x40000), 0);
    // The same erase now gets 9 | 0x40 = 0x49 as its reply type instead of 9, and the adapter must
    // turn that into a nonzero answer.
    rig.board.OverrideReply(0, 9, Frame{0, 9 | 0x40, {}});
    EXPECT_NE(rig.target.EraseTargetFlash(0x40000), 0);
}

TEST(LinkTarget, RetriesAndTimeOutAreTheLinksAndTheReconnectIsTheGivenRoutine) {
    AdapterRig rig;
    rig.target.SetLinkRetryCount(7);
    rig.target.SetLinkTimeout(1234);
    // Read from the comm object itself, to show that the value reached the link and is not merely
    // remembered by the adapter.
    EXPECT_EQ(rig.comm.GetLinkRetryCount(), 7);
    EXPECT_EQ(rig.target.GetLinkRetryCount(), 7);
    EXPECT_EQ(rig.target.GetLinkTimeout(), 1234);
    rig.target.ReconnectAtBiosBaudRate();
    EXPECT_EQ(rig.reconnects, 1);
}

TEST(LinkBoardInfo, TheBoardsReplyFillsTheIdentityAndItsBlockIsChecked) {
    AdapterRig rig;
    rig.board.SetIdBlock(simboard::SimBoard::MakeIdBlock(0x1234));
    BoardIdentity identity = rig.identity.ReadBoardInfo();
    // The four fields expect four different values, so two fields swapped in the adapter's copy
    // would be noticed.
    EXPECT_EQ(identity.productId, 0x1234);
    EXPECT_EQ(identity.flashId, 0x0001);
    EXPECT_EQ(identity.ramUnits, 8);
    EXPECT_EQ(identity.crystalDivisor, 12);
    EXPECT_TRUE(rig.identity.CheckIdBlock(identity.idBlock));
    // Inverting one byte of the local copy leaves the board's block as it was, so the false answer
    // below comes from the block passed in.
    identity.idBlock.bytes[10] ^= 0xFF;
    EXPECT_FALSE(rig.identity.CheckIdBlock(identity.idBlock));
}

// The disassembly of a compiled call names the function called, on both
// processors.
TEST(SessionDisassemblerHost, CallsNameTheirFunction) {
    // Each processor gets a harness of its own, so no symbols or code from the first compile can
    // satisfy the second.
    for (const CompileOptions& options : {CpuOptions(0), CpuOptions(1)}) {
        CompileHarness harness;
        const CompileResult result = harness.Compile("void bump() { }\nmain() { bump(); }\n", options);
        ASSERT_EQ(result.Messages(), "");
        Compiler& compiler = harness.TheCompiler();
        CompileSession& session = harness.Session();
        Disassembler disassembler(&session.Symbols(), &session.DisassemblerSymbolHost());
        disassembler.SelectDisassemblerTables(compiler.emission.TargetCpuWord);
        disassembler.SelectInstructionLengthTables(compiler.emission.TargetCpuWord);
        const ADDR24 main = compiler.programSymbols.FindFunctionStart("main");
        // Two positions advance together: the physical one fetches bytes from the image, the
        // logical one tells the disassembler where the instruction stands. A 3-byte instruction
        // moves both by 3; if they drifted apart, addresses and bytes would no longer match.
        uint32_t at = compiler.emission.window.Addr24ToPhysical(main);
        uint16_t logical = Addr24Offset(main);
        std::vector<std::string> texts;
        // The count is only a bound, not the length of main, so the listing may run past its end;
        // the call just has to be among the 24.
        for (int i = 0; i < 24; ++i) {
            uint8_t bytes[8];
            for (uint32_t k = 0; k < sizeof bytes; ++k) bytes[k] = compiler.image.ByteAt(at + k);
            int length = 0;
            std::string text;
            disassembler.DisassembleInstruction(MakeAddr24(Addr24Page(main), logical), bytes, sizeof bytes, length,
                                                text);
            texts.push_back(text);
            at += static_cast<uint32_t>(length);
            logical = static_cast<uint16_t>(logical + length);
        }
        EXPECT_NE(std::find(texts.begin(), texts.end(), "call  bump"), texts.end())
            << compiler.emission.TargetCpuWord << testing::PrintToString(texts);
    }
}

}  // namespace
