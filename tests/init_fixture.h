// Top-level declarations compiled over the real expression compiler, literal
// pool, fixups and caches: initialiser bytes land in the root code cache (the
// constants destination) from its origin 0x4000 on; root variables are
// handed out downwards from 0xC000.
//
//   InitRig r;
//   r.CompileText({"const int a[5] = {1, 2};"});
//   r.w.CodeHex()                 -> "01 00 02 00 00 00 00 00 00 00"
//   r.Symbol("a")->Values()[0], r.w.Count(492), r.Messages()
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "cc_decl.h"
#include "cc_initializer.h"
#include "cc_operand.h"
#include "cc_stab.h"
#include "expr_fixture.h"

// The rest of the compiler as top-level data declarations see it.
class InitDeclarationWorld : public DeclarationServices, public StaticStorage, public DataSymbolRecorder {
public:
    explicit InitDeclarationWorld(RealEmitWorld& w) : w_(w) {}

    bool CompileXdataDeclaration() override { return xdata ? xdata() : false; }
    void SelectDebugMode(DeclarationAttributes&, bool) override {}
    bool ParseDeclarationMemoryClass() override { return false; }
    int CompileFunctionDefinition(int, int32_t, uint16_t, uint16_t) override { return 0; }
    bool TargetIsZ180() const override { return true; }
    bool WarnMissingStorageClass() const override { return false; }

    uint32_t ConstantsAddress() override { return w_.emission.slots.ConstantsDestination->CurrentAddress(); }
    uint32_t ReserveRootVariableSpace(int32_t size) override {
        rootVariables -= static_cast<uint32_t>(size);
        return rootVariables;
    }
    bool XmemCodeCacheCurrent() override { return false; }
    void SelectRootCodeCache() override {}
    void SelectXmemCodeCache() override {}
    void DefineSymbol(const char* name, uint32_t address) override { w_.fixups.DefineSymbol(name, address, kFixGlobal); }
    void RecordDataSymbol(symbol&, const char*) override {}

    std::function<bool()> xdata;  // an xstring/xdata compiler, when a test has one
    uint32_t rootVariables = 0xC000;

private:
    RealEmitWorld& w_;
};

struct InitRig : ExprRig {
    // Each line's declarations, item by item as the top level reads them:
    // the item's string literals are placed after it. At the end the
    // names still unresolved are reported, unless `close` is false.
    void CompileText(const std::vector<std::string>& lines, bool close = true) {
        Load(lines);
        for (int guard = 0; guard < 1000; ++guard) {
            util.SkipBlanks();
            if (!w.scan.ScanCursor || *w.scan.ScanCursor == '\0') break;
            if (*w.scan.ScanCursor == '#' && directive) {
                directive();
                continue;
            }
            if (!decl.CompileDeclarations(true)) break;
            w.stubs.FlushPendingStubsAndStrings();
        }
        if (close) w.CloseScopes();
    }
    const symbol* Symbol(const char* name) const { return w.symbols.PeekSymbol(w.symbols.global, name); }
    std::string Messages() const {
        std::string text;
        for (const std::string& m : w.Messages()) text += m + "\n";
        return text;
    }

    std::function<void()> directive;  // a line that starts with '#'
    FunctionContext function;
    OperandQueries types{w.links};
    CompiledConstants constants{compiler};
    InitDeclarationWorld world{w};
    LiteralInitializerServices initializers{literals, w.stubs, w.fixups, w.emission, *this};
    DeclarationState declState;
    DeclarationCompiler decl{{w.scan, feed, util, w.reporter, w.symbols, w.tags, types, constants, parseState,
                              function, world, world, world, w.emissionServices, converter, initializers},
                             declState};
};
