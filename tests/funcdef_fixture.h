// Function definitions over the declaration rig: the real definition
// compiler, prototypes, statement loop and return exit, with the real code
// generation and emission behind them (root code at 0x4000; xmem code at
// 0x10:0xE000 once XmemRegion is called). The map file, the program symbol
// map, the chains and the settings are written down or set by the test.
// Statements run without the retry (each is compiled once).
//
//   FuncRig rig(kCpuTarvex);
//   rig.Compile("void f(void) { int a, b; }");   // top-level declarations, line by line
//   rig.Hex(), rig.Count(474), rig.records     // code from 0x4000, diagnostics, records
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "cc_funcdef.h"
#include "cc_funcemit.h"
#include "cc_prototype.h"
#include "cc_return.h"
#include "cc_statement.h"
#include "decl_fixture.h"
#include "hex_text.h"

struct FuncRig : DeclRig,
                 FunctionSettings,
                 LocalSymbolMap,
                 FunctionRecords,
                 DefinitionEnvironment,
                 ChainSegmentSink,
                 StatementEmission,
                 ExpressionStatements,
                 StatementSources {
    explicit FuncRig(int cpu = kCpuZ180) : DeclRig(cpu) {
        world.definitions = &definitions;
        world.z180 = cpu == kCpuZ180;
    }

    // Top-level declarations until the text ends; a character that starts
    // none is passed over (the top level reports it).
    void Compile(const std::string& text) {
        SetLine(text);
        Run();
    }
    void Run() {
        while (!AtEnd()) {
            state.DeclaredAttributes = state.DefaultAttributes;
            if (!decl.CompileDeclarations(true)) util.ConsumeTracked();
        }
    }
    bool AtEnd() {
        util.SkipBlanks();
        return scan.EndOfInput && (!scan.ScanCursor || !*scan.ScanCursor);
    }
    // Root code from the origin to the root code cache's address.
    std::string Hex() {
        return hex_text::Row(expr.w.Bytes(expr.w.Origin(), expr.w.emission.slots.RootCodeCache->CurrentAddress()));
    }
    void XmemRegion() { expr.w.XmemRegion(0x10E000, 0x1000); }

    // ---- FunctionSettings ----
    bool PrototypeChecks() override { return tcprot; }
    bool PointerTypeChecks() override { return false; }
    bool NoBouncersInForce() override { return noBouncers && !world.z180; }
    bool TargetIsZ180() override { return world.z180; }

    // ---- LocalSymbolMap ----
    void RecordAutoSymbol(const symbol& local, const char* name, int16_t offset, bool) override {
        records.push_back("auto " + std::string(name) + ":" + local.name + " " + std::to_string(offset));
    }

    // ---- FunctionRecords ----
    void ClosePendingAsmLabel(uint32_t) override {}
    void MapFileAddFunction(const char* name, uint32_t address) override { Record("map", name, address); }
    void MapFileSetFunctionEnd(const char* name, uint32_t address) override { Record("end", name, address); }
    void AddFunctionStart(uint32_t address) override { Record("start", "", address); }
    void AddFunctionRange(uint16_t, uint16_t, uint32_t, uint32_t codeStart, uint32_t, uint32_t,
                          const char* name) override {
        Record("range", name, codeStart);
    }
    void Record(const char* what, const std::string& name, uint32_t address) {
        records.push_back(std::string(what) + " " + name + "@" + hex_text::Number(address));
    }

    // ---- DefinitionEnvironment ----
    bool SegmentsRefused() override { return segmentsRefused; }
    bool PrecompileMode() override { return precompile; }
    bool ReadingProgramOrModuleBody() override { return true; }
    void SelectDebugMode(bool on) override { world.SelectDebugMode(state.DeclaredAttributes, on); }

    // ---- ChainSegmentSink ----
    void AddChainSegment(const std::string& chain, uint32_t start) override {
        records.push_back("segment " + chain + "@" + hex_text::Number(start));
    }

    // ---- StatementEmission: no retry ----
    int16_t CompileWithRetry(const std::function<int16_t()>& compile) override { return compile(); }
    void CheckRoom() override {}
    void EmitNop() override { expr.w.emission.EmitCodeByte(0x00); }
    uint32_t CurrentCodeAddress() override { return expr.w.Here(); }

    void CompileExpressionStatement() override { expr.compiler.CompileExpressionStatement(); }
    void ReportUnclosedBlocks() override { expr.w.frontEnd.blocks.ReportUnclosedBlocks(); }

    bool tcprot = true;
    bool noBouncers = false;
    bool segmentsRefused = false;
    bool precompile = false;
    std::vector<std::string> records;

    PrototypePool pool;
    ParameterFrames frames{{.symbols = symbols, .reporter = expr.w.reporter, .function = function, .parse = state,
                            .types = types, .settings = *this, .storage = world, .map = *this}, pool};
    StatementCompiler statements{{.scan = scan, .util = util, .parse = state, .function = function, .emission = *this,
                                  .expressions = *this, .sources = *this}};
    FunctionEmission code{{.emission = expr.w.emission, .fixups = expr.w.fixups, .directories = expr.w.directories,
                           .stubs = expr.w.stubs, .codegen = expr.w.links, .mover = expr.w.mover, .symbols = symbols,
                           .parse = state, .function = function, .chains = *this, .marks = expr,
                           .diagnostics = diagnostics}};
    WatchDefinitions watch;
    CofunctionDefinitions cofunctions;
    ReturnExit exit{function, state, util, code, cofunctions};
    FunctionDefinitionCompiler definitions{{.scan = scan, .cursor = expr.feed, .util = util,
                                            .reporter = expr.w.reporter, .symbols = symbols, .tags = tags,
                                            .parse = state, .function = function, .declarations = decl,
                                            .frames = frames, .statements = statements, .exit = exit, .code = code,
                                            .records = *this, .environment = *this, .watch = watch,
                                            .cofunctions = cofunctions}};
};
