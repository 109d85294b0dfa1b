#include "cc_emittarget.h"

#include <gtest/gtest.h>

#include "cc_frontend.h"
#include "cc_ifexpr.h"
#include "emit_fixture.h"
#include "temp_folder.h"

namespace {

// The parser's constant expressions: one integer expression at the cursor,
// which stops where the expression ends.
class OneExpressionParser : public DirectiveParser {
public:
    explicit OneExpressionParser(ScanState& scan) : scan_(scan) {}
    CodeAttributeBytes& CodeAttributes() override { return attributes_; }
    void SetNoIxWord(int16_t) override {}
    void SetFunctionCounter(int16_t) override {}
    int32_t EvaluateConstantExpression() override {
        const IntegerConstantResult result = EvaluateIntegerConstant(scan_.ScanCursor);
        scan_.ScanCursor = const_cast<char*>(result.end);
        return result.value;
    }
    void HandleKillDirective() override {}
    void HandleFuncchainDirective() override {}
    void HandleMakechainDirective() override {}
    void HandleMemmapDirective() override {}
    void HandleClassDirective() override {}

private:
    ScanState& scan_;
    CodeAttributeBytes attributes_;
};

// The emission members completed with plain answers for the rest.
class CompleteTarget final : public EmissionDirectiveTarget {
public:
    using EmissionDirectiveTarget::EmissionDirectiveTarget;
    void SelectTargetCpu(int z180) override { emission_.TargetCpuWord = z180 ? kCpuZ180 : kCpuTarvex; }
    void EndProgramCode() override {}
    void BeginBiosCode() override {}
    bool BiosCodeMode() override { return false; }
    void SetVariableOrigin(uint32_t) override {}
    JumpFixup EmitJump(uint32_t, uint8_t opcode, bool) override { return {opcode, 0}; }
    void SetRootCodeEnd(uint16_t) override {}
    void SetBiosCodeEnd(uint32_t) override {}
};

// A front end whose directives reach a real emission context. The members
// after the front end are only used once lines are read.
struct Compiler {
    explicit Compiler(const std::string& program) : rest(settings) {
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

    TempFolder folder;
    FrontEndSettings settings;
    PreprocessOnlyNeighbours rest;
    CompilerFrontEnd frontEnd{settings, {parser, target, rest, rest, rest, rest}};
    fake::LineRecorder lines;
    NoOpcodeHook opcodes;
    SwitchInPlace retry;
    NoPadding padding;
    FixedMemoryConfiguration memory;
    EmissionContext emission{
        {frontEnd.reporter, frontEnd.scan, image, image, lines, opcodes, retry, padding, memory}};
    MemoryImage image{emission.window};
    DispatchNumbers numbers{frontEnd.dispatch};
    CompleteTarget target{emission,
                          {frontEnd.scan, frontEnd.preprocessorScan, frontEnd.preprocessorDirectives, numbers,
                           frontEnd.reporter}};
    OneExpressionParser parser{frontEnd.scan};
};

const char* const kProgram =
    "#define XSEG 0x10\n"
    "#xcodorg xc1 XSEG 0xE000 0x2000\n"
    "#xcodorg xc1 apply\n"
    "int x;\n";

TEST(EmissionTarget, OnTheTarvexAnOriginLineBindsItsCache) {
    Compiler compiler(kProgram);
    compiler.emission.window.SetWindowPage(14);
    compiler.emission.TargetCpuWord = kCpuTarvex;
    EXPECT_EQ(compiler.ParserLines(), std::vector<std::string>{"int x;"});
    EmitCache& xmem = *compiler.emission.slots.XmemCodeCache;
    ASSERT_NE(xmem.Region(), nullptr);
    EXPECT_EQ(xmem.Region()->name, "xc1");
    EXPECT_EQ(xmem.CurrentAddress(), MakeAddr24(0x10, 0xE000));
    EXPECT_EQ(compiler.frontEnd.diagnostics.list.entryCount, 0);
}

TEST(EmissionTarget, OnTheZ180AnOriginLineReachesTheParserAsText) {
    Compiler compiler(kProgram);
    compiler.emission.TargetCpuWord = kCpuZ180;
    const std::vector<std::string> lines = compiler.ParserLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("#xcodorg xc1 0x10 0xE000 0x2000"), std::string::npos) << lines[0];
    EXPECT_TRUE(compiler.emission.Regions().List().empty());
}

TEST(EmissionTarget, SlotsAnswerForTheirCaches) {
    Compiler compiler("");
    EmissionDirectiveTarget& target = compiler.target;
    compiler.emission.window.SetWindowPage(14);
    target.SetCacheAddress(CacheSlot::RootCode, 0x4000);
    EXPECT_EQ(target.CacheAddress(CacheSlot::RootCode), 0x4000u);
    EXPECT_TRUE(target.CacheOnPlaceholderRegion(CacheSlot::RootCode));
    EXPECT_EQ(target.XmemWindowStart(), 0xE000);
    EXPECT_EQ(target.Addr24Add(MakeAddr24(5, 0xEFFF), 1), MakeAddr24(6, 0xE000));
    target.SelectCodeCache(MakeAddr24(5, 0xE000));
    EXPECT_EQ(compiler.emission.slots.CurrentCodeCache, compiler.emission.slots.XmemCodeCache);
}

}  // namespace
