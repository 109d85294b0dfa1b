// Emission over the real front end: a program in a file is read through the
// line sources, the reader, the preprocessor and the directive dispatch,
// whose origin directives reach a real emission context.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cc_emittarget.h"
#include "cc_frontend.h"
#include "cc_image.h"
#include "compcore/frontend/use_directive_fake.h"
#include "cc_readstate.h"
#include "emit_fixture.h"
#include "temp_folder.h"
#include "recording_message_boxes.h"

namespace fake {

// The parser's constant expressions: one number at the cursor, as C writes it.
class OneExpressionParser : public DirectiveParser {
public:
    // Without handlers "#use" and the message directives are read past.
    explicit OneExpressionParser(ScanState& scan, std::unique_ptr<TextDirectiveHandlers> texts = nullptr)
        : scan_(scan), texts_(std::move(texts)) {}
    CodeAttributeBytes& CodeAttributes() override { return attributes_; }
    void SetNoIxWord(int16_t) override {}
    void SetFunctionCounter(int16_t) override {}
    int32_t EvaluateConstantExpression() override {
        char* end = scan_.ScanCursor;
        const long long value = std::strtoll(scan_.ScanCursor, &end, 0);
        scan_.ScanCursor = end;
        return static_cast<int32_t>(value);
    }
    void HandleKillDirective() override {}
    void HandleFuncchainDirective() override {}
    void HandleMakechainDirective() override {}
    void HandleUseDirective() override {
        if (texts_) texts_->HandleUseDirective();
    }
    void HandleMessageDirective(int kind) override {
        if (texts_) texts_->HandleMessageDirective(kind);
    }
    void HandleMemmapDirective() override {}
    void HandleClassDirective() override {}

private:
    ScanState& scan_;
    std::unique_ptr<TextDirectiveHandlers> texts_;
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

// The retry the caches call, once a test has made one.
class ForwardRetry : public StatementRetrySeam {
public:
    bool AtSavedDepth() override { return to && to->AtSavedDepth(); }
    void RestoreState() override {
        if (to) to->RestoreState();
    }
    [[noreturn]] void RestartStatement() override {
        if (to) to->RestartStatement();
        std::abort();
    }
    StatementRetrySeam* to = nullptr;
};

// The pending names the library linker takes: the stand-in's own list, or
// the fixup tables once a test hands them over.
class ForwardModuleLinks : public ModuleLinkServices {
public:
    explicit ForwardModuleLinks(ModuleLinkServices& fallback) : fallback_(fallback) {}
    void PruneResolvedGlobals() override { Target().PruneResolvedGlobals(); }
    bool PopPendingGlobal(std::string& name) override { return Target().PopPendingGlobal(name); }
    ModuleLinkServices* to = nullptr;

private:
    ModuleLinkServices& Target() { return to ? *to : fallback_; }
    ModuleLinkServices& fallback_;
};

// The stand-in neighbours' own expressions are never read: the parser above
// takes the directives' constant expressions.
struct NoExpressions : DirectiveExpressionEvaluator {
    int32_t EvaluateConstantExpression() override { return 0; }
};

// The members after the front end are used only once lines are read.
struct FrontEndEmission {
    explicit FrontEndEmission(const std::string& program) : rest(settings, {.expressions = noExpressions, .texts = parser}) {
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
    ReadingParts Reading() {
        return {.scan = frontEnd.scan, .reader = frontEnd.reader, .sources = frontEnd.sources,
                .conditions = frontEnd.conditions, .blocks = frontEnd.blocks, .expander = frontEnd.expander,
                .services = rest};
    }

    TempFolder folder;
    FrontEndSettings settings;
    NoExpressions noExpressions;
    PreprocessOnlyNeighbours rest;
    ForwardModuleLinks moduleLinks{rest};
    vl::RecordingMessageBoxes boxes;
    CompilerFrontEnd frontEnd{settings,
                              {.parser = parser, .target = target, .driver = rest, .services = rest,
                               .pendingNames = moduleLinks, .predefinedSources = rest, .biosSymbols = rest},
                              boxes};
    LineRecorder lines;
    OpcodeRecorder opcodes;
    ForwardRetry retry;
    NoPadding padding;
    FixedMemoryConfiguration memory;
    EmissionContext emission{
        {.reporter = frontEnd.reporter, .scan = frontEnd.scan, .image = image, .target = image, .lines = lines,
         .opcodeHook = opcodes, .retry = retry, .padding = padding, .memory = memory}};
    MemoryImage image{emission.window};
    DispatchNumbers numbers{frontEnd.dispatch};
    CompleteTarget target{emission,
                          {.scan = frontEnd.scan, .names = frontEnd.preprocessorScan,
                           .macros = frontEnd.preprocessorDirectives, .numbers = numbers,
                           .reporter = frontEnd.reporter}};
    OneExpressionParser parser{frontEnd.scan, fake::MakeUseDirective(frontEnd, rest)};
};

}  // namespace fake
