// The text-level expression compiler over the expression rig's real emission
// world, with the real declaration compiler for the declarations and type
// names, so that a test can show that reading an operand emits nothing.
//
//   TextExprRig r;
//   r.Declare("char a, b; long l;");             // file-level declarations
//   int16_t size = r.SizeOf("a + l");             // what sizeof (a + l) gives
//   r.w.Count(493), r.NothingEmitted()
//
// A call of a cofunction outside a waitfordone block reports 2049, as the
// cofunction steps of calls will; every other cofunction step stays the
// expression rig's.
#pragma once
#include <string>
#include <vector>

#include "cc_decl.h"
#include "cc_initializer.h"
#include "cc_operand.h"
#include "cc_textexpr.h"
#include "emit_probe.h"
#include "expr_fixture.h"

namespace textexpr {

// Declarations as the top level hands them over: prototypes are read,
// objects get root variable space downward from 0xC000.
struct DeclarationStandIns : DeclarationServices, StaticStorage, DataSymbolRecorder {
    bool CompileXdataDeclaration() override { return false; }
    void SelectDebugMode(DeclarationAttributes&, bool) override {}
    bool ParseDeclarationMemoryClass() override { return false; }
    // Declares the function, not yet placed, as the definition compiler would.
    int CompileFunctionDefinition(int form, int32_t baseType, uint16_t, uint16_t) override {
        const DeclaratorState& d = decl->State().declarator;
        symbols->DeclareSymbol(d.name, d.chain, static_cast<int16_t>(baseType), 0, kKindExtern, nullptr, 0);
        if (form == 2) {
            decl->ParsePrototypeParameters();
            cursor->SkipBlanks();
            if (cursor->Peek() == ')') cursor->Consume();
        }
        return 0;
    }
    bool TargetIsZ180() const override { return true; }
    bool WarnMissingStorageClass() const override { return false; }
    uint32_t ConstantsAddress() override { return 0x3000; }
    uint32_t ReserveRootVariableSpace(int32_t size) override {
        rootVariables -= static_cast<uint32_t>(size);
        return rootVariables;
    }
    bool XmemCodeCacheCurrent() override { return false; }
    void SelectRootCodeCache() override {}
    void SelectXmemCodeCache() override {}
    void DefineSymbol(const char*, uint32_t) override {}
    void RecordDataSymbol(symbol&, const char*) override {}
    void RecordCall(const char*) override {}

    DeclarationCompiler* decl = nullptr;
    IdentifierScanner* cursor = nullptr;
    SymbolTables* symbols = nullptr;
    uint32_t rootVariables = 0xC000;
};

}  // namespace textexpr

class TextExprRig : public ExprRig {
public:
    TextExprRig() {
        standIns.decl = &declarations;
        standIns.cursor = &feed;
        standIns.symbols = &w.symbols;
    }

    // File-level declarations, one line of text.
    void Declare(const std::string& text) {
        Load({text});
        while (!feed.Rest().empty() || feed.LinesLeft() > 0) {
            if (!declarations.CompileDeclarations(true)) break;
            feed.SkipBlanks();
        }
    }

    // The operand as sizeof reads it, at the cursor of a line of its own.
    object Compile(const std::string& source) {
        Load({source});
        object operand{};
        textExpressions.CompileTextExpression(operand, 0);
        return operand;
    }
    int16_t SizeOf(const std::string& operandText) {
        const object operand = Compile(operandText);
        return static_cast<int16_t>(compiler.SizeOfSizeofOperand(operand));
    }

    void CheckCallPlace(object& function) override {
        ExprRig::CheckCallPlace(function);
        if (function.cofunctionField != 0 && outsideWaitfordone) ReportCodeError(w.reporter, kMsgCofunctionOutsideWait);
    }

    // No code, no pooled literal, no fixup, no line-table entry since the rig was made.
    bool NothingEmitted() const {
        return w.Here() == w.Origin() && w.stubs.LiteralCount() == 0 && FixupTablesProbe::LocalCount(w.fixups) == 0 &&
               FixupTablesProbe::GlobalCount(w.fixups) == 0 && entries.empty() && w.lines.empty();
    }

    bool outsideWaitfordone = true;
    // File-level declarations go through a declaration compiler of their own
    // whose function hand-over declares the function.
    textexpr::DeclarationStandIns standIns;
    DeclarationState declarationStateOfDeclare;
    DeclarationCompiler declarations{{.scan = w.scan, .cursor = feed, .util = util, .reporter = w.reporter,
                                      .symbols = w.symbols, .tags = w.tags, .types = w.mover.Queries(),
                                      .constants = constants, .parse = parseState, .function = function,
                                      .services = standIns, .storage = standIns, .recorder = standIns,
                                      .emission = w.emissionServices, .converter = converter,
                                      .initializers = initializerServices},
                                     declarationStateOfDeclare};
};
