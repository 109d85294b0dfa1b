#include "cc_cgdirect.h"

#include <gtest/gtest.h>

#include "emit_frontend_fixture.h"
#include "layout_fixture.h"
#include "recording_message_boxes.h"

namespace {

// Supplies the two operations that CodeGenDirectiveTarget leaves to others, so that it can be
// instantiated. The origin is ignored, and a jump emits nothing and answers a fixup with its
// opcode and address 0.
class DirectiveTargetUnderTest final : public CodeGenDirectiveTarget {
public:
    using CodeGenDirectiveTarget::CodeGenDirectiveTarget;
    void SetVariableOrigin(uint32_t) override {}
    JumpFixup EmitJump(uint32_t, uint8_t opcode, bool) override { return {opcode, 0}; }
};

// A program read through the front end, whose directives reach code generation.
struct PragmaCompiler {
    // The parser is declared last and is not yet constructed here, so rest may only keep the
    // reference at this point.
    explicit PragmaCompiler(const std::string& program) : rest(settings, {.expressions = noExpressions, .texts = parser}) {
        settings.AssumeTarvexCpu = false;
        folder.AddFile("main.c", program);
        rest.OpenProgram(folder.Path() + "/main.c");
    }
    std::vector<std::string> ParserLines() {
        frontEnd.BeginCompilation(false);
        std::vector<std::string> lines;
        while (frontEnd.NextParserLine()) lines.emplace_back(frontEnd.scan.LineStart);
        return lines;
    }

    // The members refer to each other in a circle: frontEnd takes parser and target, which are
    // declared below it, and emission takes image, which is itself built from emission.window.
    // Reordering them needs care, since a later member can be bound but not used during
    // construction.
    TempFolder folder;
    FrontEndSettings settings;
    fake::NoExpressions noExpressions;
    PreprocessOnlyNeighbours rest;
    vl::RecordingMessageBoxes boxes;
    CompilerFrontEnd frontEnd{settings,
                              {.parser = parser, .target = target, .driver = rest, .services = rest,
                               .pendingNames = rest, .predefinedSources = rest, .biosSymbols = rest},
                              boxes};
    fake::LineRecorder lines;
    fake::OpcodeRecorder opcodes;
    fake::ForwardRetry retry;
    NoPadding padding;
    CurrentConfigurationSeam memory;
    EmissionContext emission{
        {.reporter = frontEnd.reporter, .scan = frontEnd.scan, .image = image, .target = image, .lines = lines,
         .opcodeHook = opcodes, .retry = retry, .padding = padding, .memory = memory}};
    MemoryImage image{emission.window};
    DispatchNumbers numbers{frontEnd.dispatch};
    fake::RecordingTables tables;
    TargetSelection selection{emission, frontEnd.macros, tables};
    BiosCodeSwitch bios{emission, frontEnd.macros};
    MemoryMap map;
    DirectiveTargetUnderTest target{emission,
                                    {.scan = frontEnd.scan, .names = frontEnd.preprocessorScan,
                                     .macros = frontEnd.preprocessorDirectives, .numbers = numbers,
                                     .reporter = frontEnd.reporter},
                                    selection,
                                    bios,
                                    map};
    fake::OneExpressionParser parser{frontEnd.scan};
};

TEST(CodeGenDirectiveTarget, ProcessorPragmasSelectTheTarget) {
    struct Case {
        const char* program;
        int32_t word;
        const char* macro;
    } cases[] = {{"#pragma Zilog180\nint x;\n", kCpuZ180, "Z180"}, {"#pragma Tarvex\nint x;\n", kCpuTarvex, "K77"}};
    for (const Case& c : cases) {
        PragmaCompiler compiler(c.program);
        compiler.memory.Connect(compiler.selection);
        compiler.emission.TargetCpuWord = c.word == kCpuZ180 ? kCpuTarvex : kCpuZ180;  // the other one first
        compiler.ParserLines();
        EXPECT_EQ(compiler.emission.TargetCpuWord, c.word) << c.program;
        ASSERT_NE(compiler.frontEnd.macros.GetMacroText("TARGETCPU"), nullptr);
        EXPECT_STREQ(compiler.frontEnd.macros.GetMacroText("TARGETCPU"), c.macro);
    }
}

TEST(CodeGenDirectiveTarget, BiosSwitchesAndMapWordsReachCodeGeneration) {
    PragmaCompiler compiler("");
    // Calling through the base class takes the same virtual path as the front end's dispatch.
    DirectiveTarget& target = compiler.target;
    EXPECT_FALSE(target.BiosCodeMode());
    target.BeginBiosCode();
    EXPECT_TRUE(target.BiosCodeMode());
    target.EndProgramCode();
    EXPECT_EQ(compiler.bios.ProgramCodeMode, 0);
    target.SetRootCodeEnd(0x1400);
    // The value needs more than 16 bits: cut to a word, 0x21000 would become 0x1000.
    target.SetBiosCodeEnd(0x21000);
    EXPECT_EQ(compiler.map.RootCodeEnd, 0x1400);
    EXPECT_EQ(compiler.map.BiosCodeEnd, 0x21000u);
}

}  // namespace
