// The text-level expression compiler over the expression rig's real emission
// world, with the real declaration compiler for the declarations and type
// names, so that a test can show that reading an operand emits nothing.
//
//   TextExprRig r;
//   r.Declare("char a, b; long l;");             // file-level declarations
//   int16_t size = r.SizeOf("a + l");             // what sizeof (a + l) gives
//   r.w.Count(493), r.NothingEmitted()
//
// Object sizes come from a sizing stand-in that walks a record's chain as
// sizeof does; calls reach a stand-in for the argument reversal that counts
// the arguments and leaves them in source order.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "cc_decl.h"
#include "cc_initializer.h"
#include "cc_operand.h"
#include "cc_textexpr.h"
#include "expr_fixture.h"

namespace textexpr {

// Sizes of pointed-to objects: an array top level passes its first
// dimension, each array level below multiplies by its dimension, a pointer
// or function level ends with 2, else the base type's size.
class ChainSizing : public StandInParsing {
public:
    explicit ChainSizing(const OperandQueries& queries) : queries_(queries) {}
    int SizeOfOperand(const object& operand) override {
        uint32_t chain = operand.typeChain;
        const int16_t* dimensions = operand.dimensions;
        const uint32_t top = OutermostLevel(chain);
        if (top == kLevelArray) {
            if (dimensions) ++dimensions;
        } else if (top != kLevelPointer) {
            return 0;
        }
        int product = 1;
        for (chain >>= 4; OutermostLevel(chain) != kLevelNone; chain >>= 4) {
            if (OutermostLevel(chain) != kLevelArray) return product * 2;
            if (!dimensions) return 0;
            product *= *dimensions++;
        }
        return product * queries_.OperandValueSize(operand);
    }

private:
    const OperandQueries& queries_;
};

// Counts the arguments of the list at the cursor and leaves the text as it
// is; the restore passes the closing ")".
class InOrderCalls : public TextCallServices {
public:
    InOrderCalls(ScanState& scan, IdentifierScanner& cursor) : scan_(scan), cursor_(cursor) {}

    bool OutsideWaitfordoneBlock() override { return outsideWaitfordone; }
    bool ReverseArguments() override {
        ++reversals;
        count_ = CountArguments(scan_.ScanCursor ? scan_.ScanCursor : "");
        return true;
    }
    void RestoreArguments() override {
        ++restores;
        cursor_.SkipBlanks();
        if (cursor_.Peek() == ')') cursor_.Consume();
    }
    int ArgumentCount() override { return count_; }
    void SetArgumentCount(int count) override { count_ = count; }
    ParameterList Parameters(const symbol& function) override {
        auto found = prototypes.find(function.name);
        return found == prototypes.end() ? ParameterList{} : found->second;
    }
    bool PrototypeChecks() override { return tcprot; }
    bool MissingArgumentChecks() override { return tcdmtn; }

    bool outsideWaitfordone = true;
    bool tcprot = true;
    bool tcdmtn = true;
    int reversals = 0;
    int restores = 0;
    std::map<std::string, ParameterList> prototypes;

private:
    static int CountArguments(const char* text) {
        int depth = 0;
        int commas = 0;
        bool any = false;
        char quote = 0;
        for (; *text; ++text) {
            const char c = *text;
            if (quote) {
                if (c == '\\' && text[1]) ++text;
                else if (c == quote) quote = 0;
                continue;
            }
            if (c == '"' || c == '\'') quote = c;
            if (c == '(') ++depth;
            if (c == ')' && depth-- == 0) break;
            if (c == ',' && depth == 0) ++commas;
            if (c != ' ' && c != '\t') any = true;
        }
        return any ? commas + 1 : 0;
    }

    ScanState& scan_;
    IdentifierScanner& cursor_;
    int count_ = 0;
};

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

    DeclarationCompiler* decl = nullptr;
    IdentifierScanner* cursor = nullptr;
    SymbolTables* symbols = nullptr;
    uint32_t rootVariables = 0xC000;
};

}  // namespace textexpr

class TextExprRig : public ExprRig {
public:
    TextExprRig() {
        standIns.decl = &decl;
        standIns.cursor = &feed;
        standIns.symbols = &w.symbols;
    }

    // File-level declarations, one line of text.
    void Declare(const std::string& text) {
        Load({text});
        while (!feed.Rest().empty() || feed.LinesLeft() > 0) {
            if (!decl.CompileDeclarations(true)) break;
            feed.SkipBlanks();
        }
    }

    // The operand as sizeof reads it, at the cursor of a line of its own.
    object Compile(const std::string& source) {
        Load({source});
        object operand{};
        text.CompileTextExpression(operand, 0);
        return operand;
    }
    int16_t SizeOf(const std::string& operandText) {
        const object operand = Compile(operandText);
        return text.SizeOfExpression(operand);
    }

    // No code, no pooled literal, no fixup, no line-table entry since the rig was made.
    bool NothingEmitted() const {
        return w.Here() == w.Origin() && w.stubs.LiteralCount() == 0 && w.fixups.LocalCount() == 0 &&
               w.fixups.GlobalCount() == 0 && entries.empty() && w.lines.empty();
    }

    FunctionContext function;
    textexpr::DeclarationStandIns standIns;
    CompiledConstants constants{compiler};
    DeclarationState declState;
    LiteralInitializerServices initializers{literals, w.stubs, w.fixups, w.emission, *this};
    DeclarationCompiler decl{{w.scan, feed, util, w.reporter, w.symbols, w.tags, w.mover.Queries(), constants,
                              parseState, function, standIns, standIns, standIns, w.emissionServices, converter,
                              initializers},
                             declState};
    textexpr::ChainSizing sizing{w.mover.Queries()};
    textexpr::InOrderCalls calls{w.scan, feed};
    TextExpressionCompiler text{{feed, w.frontEnd.blocks, w.reporter, w.symbols, util, literals, w.mover.Queries(),
                                 sizing, w.emissionServices, w.switches, compiler, decl, *this, calls}};
};
