// The declaration compiler over lines of text held in memory, with the real
// expression compiler for its constants (dimensions, enumerator values,
// initialisers) and the real code generation and emission behind it: the
// expression rig's cursor, reporter, symbol and tag tables, and type sizes
// from code generation's operand queries.
//
//   DeclRig rig;
//   rig.SetLine("int (*)[10]");
//   int32_t base = rig.decl.ParseTypeSpecifier();
//   rig.decl.ParseAbstractDeclarator(base);
//   rig.Declarator().chain, rig.Count(416), rig.Messages()
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "cc_decl.h"
#include "cc_declservices.h"
#include "cc_funcdef.h"
#include "cc_initializer.h"
#include "cc_operand.h"
#include "cc_stab.h"
#include "cc_tag.h"
#include "expr_fixture.h"

// The rest of the compiler as declarations see it: memory-class keywords
// ("root", "xmem", "anymem"), the debug switch, the target, the function
// hand-over (recorded; it reads a prototype list as the definition compiler
// does and answers 0), root variables reserved downwards from a fixed
// address, the constants destination of the real caches, and the data-symbol
// records written down.
struct DeclarationWorld : DeclarationServices, StaticStorage, DataSymbolRecorder {
    struct HandOver {
        int form;
        int32_t baseType;
        uint16_t storageClass;
        uint16_t memoryClass;
        int16_t listForm;
    };

    explicit DeclarationWorld(ExprRig& rig) : rig_(rig) {}

    bool CompileXdataDeclaration() override { return xdata ? xdata() : false; }
    void SelectDebugMode(DeclarationAttributes& attributes, bool on) override {
        if (on)
            attributes.first |= kCodeDebug;
        else
            attributes.first &= static_cast<uint8_t>(~kCodeDebug);
    }
    bool ParseDeclarationMemoryClass() override {
        const char* words[] = {"root", "xmem", "anymem"};
        const uint16_t classes[] = {kMemoryRoot, kMemoryXmem, kMemoryAnymem};
        for (int i = 0; i < 3; ++i)
            if (rig_.util.MatchKeyword(words[i])) {
                rig_.parseState.CurrentMemoryClass = classes[i];
                return true;
            }
        return false;
    }
    int CompileFunctionDefinition(int form, int32_t baseType, uint16_t storageClass, uint16_t memoryClass) override {
        handOvers.push_back({form, baseType, storageClass, memoryClass, -1});
        if (definitions) return definitions->CompileFunctionDefinition(form, baseType, storageClass, memoryClass);
        if (form == 2 && decl) {
            handOvers.back().listForm = decl->ParsePrototypeParameters();
            rig_.util.SkipBlanks();
            if (rig_.w.scan.ScanCursor && *rig_.w.scan.ScanCursor == ')')
                rig_.feed.Consume();
            else
                rig_.util.ReportExpectedCharacter(')');
        }
        return 0;
    }
    bool TargetIsZ180() const override { return z180; }
    bool WarnMissingStorageClass() const override { return storageClassWarning; }

    uint32_t ConstantsAddress() override { return rig_.w.emission.slots.ConstantsDestination->CurrentAddress(); }
    uint32_t ReserveRootVariableSpace(int32_t size) override {
        rootVariables -= static_cast<uint32_t>(size);
        return rootVariables;
    }
    bool XmemCodeCacheCurrent() override { return false; }
    void SelectRootCodeCache() override {}
    void SelectXmemCodeCache() override {}
    void DefineSymbol(const char* name, uint32_t address) override {
        defined.push_back(std::string(name) + "@" + std::to_string(address));
        rig_.w.fixups.DefineSymbol(name, address, kFixGlobal);
    }

    void RecordDataSymbol(symbol& entry, const char* copyName) override {
        records.push_back(copyName ? copyName : entry.name);
    }
    void RecordCall(const char*) override {}

    DeclarationCompiler* decl = nullptr;
    // The real function definitions, when a rig builds them.
    FunctionDefinitionCompiler* definitions = nullptr;
    std::function<bool()> xdata;  // an xstring and xdata compiler, when a test has one
    bool z180 = true;
    bool storageClassWarning = false;
    uint32_t rootVariables = 0xC000;  // reserved downwards
    std::vector<HandOver> handOvers;
    std::vector<std::string> records;
    std::vector<std::string> defined;

private:
    ExprRig& rig_;
};

struct DeclRig {
    explicit DeclRig(int cpu = kCpuZ180) : expr(cpu) { world.decl = &decl; }

    // The line becomes the one at the cursor; lines queued after it are read
    // when skipping blanks runs past its end.
    void SetLine(const std::string& text) { expr.Load({text}); }
    void QueueLine(const std::string& text) { expr.feed.Queue(text); }
    std::string Rest() const { return expr.feed.Rest(); }
    std::vector<std::string> Messages() const { return expr.w.Messages(); }
    int Count(int number) const { return expr.w.Count(number); }
    // Whether the diagnostic text carries the message number.
    static bool Has(const std::string& text, int number) {
        const std::string tag = std::to_string(number) + ":";
        for (std::size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1))
            if (at == 0 || !std::isdigit(static_cast<unsigned char>(text[at - 1]))) return true;
        return false;
    }
    // Inside or outside the body of a function: local tags, or global ones.
    void SetFunctionScope(int16_t level) {
        function.scopeLevel = level;
        expr.w.inFunctionScope = level;
    }
    // The bytes put into the constants destination since the rig was made.
    std::vector<uint8_t> Constants() { return expr.w.Code(); }

    DeclaratorState& Declarator() { return declState.declarator; }
    // A typedef entry of the global (kind 7) or local (kind 6) table.
    symbol* Typedef(const char* name, int32_t type, uint32_t chain, uint16_t kind = kKindTypedef,
                    std::initializer_list<int16_t> dimensions = {}) {
        return symbols.DeclareSymbol(name, chain, static_cast<int16_t>(type), 0, kind, dimensions.begin(),
                                     static_cast<int>(dimensions.size()));
    }

    ExprRig expr;
    ScanState& scan = expr.w.scan;
    Diagnostics& diagnostics = expr.w.diagnostics;
    ParseState& state = expr.parseState;
    ParseUtilities& util = expr.util;
    SymbolTables& symbols = expr.w.symbols;
    MessageReporter& reporter = expr.w.reporter;
    TagTables& tags = expr.w.tags;
    FunctionContext function;
    OperandQueries types{expr.w.links};
    CompiledConstants constants{expr.compiler};
    DeclarationWorld world{expr};
    LiteralInitializerServices initializers{expr.literals, expr.w.stubs, expr.w.fixups, expr.w.emission, expr};
    DeclarationState declState;
    DeclarationCompiler decl{{.scan = scan, .cursor = expr.feed, .util = util, .reporter = expr.w.reporter,
                              .symbols = symbols, .tags = tags, .types = types, .constants = constants,
                              .parse = state, .function = function, .services = world, .storage = world,
                              .recorder = world, .emission = expr.w.emissionServices, .converter = expr.converter,
                              .initializers = initializers},
                             declState};
};
