// The declaration compiler over a line of text held in memory: the parse
// rig's cursor and reporter, real symbol and tag tables, type sizes from code
// generation's operand queries, and constant expressions read by a stand-in
// that takes a plain number (a suffix "L" or "U", or a fraction, gives the
// constant its type).
//
//   DeclRig rig;
//   rig.SetLine("int (*)[10]");
//   int32_t base = rig.decl.ParseTypeSpecifier();
//   rig.decl.ParseAbstractDeclarator(base);
//   rig.Declarator().chain, rig.Count(416), rig.Messages()
#pragma once
#include <cctype>
#include <cstdlib>
#include <string>

#include <cstdarg>
#include <cstdio>

#include "cc_convert.h"
#include "cc_decl.h"
#include "cc_initializer.h"
#include "cc_loadst.h"
#include "cc_operand.h"
#include "cc_stab.h"
#include "cc_tag.h"
#include "codegen_fixture.h"
#include "parse_fixture.h"
#include "resources.h"

// Reads an optional sign and a number at the cursor.
class NumberConstants : public ConstantEvaluation {
public:
    explicit NumberConstants(ParseRig& rig) : rig_(rig) {}

    int32_t EvaluateConstantLong() override {
        int32_t type = 0;
        return Read(type);
    }
    int16_t EvaluateConstantExpression(int32_t& type) override { return static_cast<int16_t>(Read(type)); }
    void CompileConstantOperand(object& operand) override {
        operand = object{};
        operand.location = kLocConstant;
        operand.value = Read(operand.type);
    }

private:
    int32_t Read(int32_t& type) {
        rig_.util.SkipBlanks();
        std::string text;
        while (Here() == '-' || std::isalnum(static_cast<unsigned char>(Here())) || Here() == '.') {
            text += Here();
            rig_.util.ConsumeTracked();
        }
        type = kTypeInt;
        if (text.find('.') != std::string::npos) type = kTypeFloat;
        if (!text.empty() && (text.back() == 'L' || text.back() == 'l')) type = kTypeLong;
        if (!text.empty() && (text.back() == 'U' || text.back() == 'u')) type = kTypeUnsigned;
        return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 0));
    }
    char Here() const { return rig_.scan.ScanCursor ? *rig_.scan.ScanCursor : '\0'; }

    ParseRig& rig_;
};

// The symbol tables' reports into the rig's diagnostics, at the cursor.
class RigSymbolServices final : public SymbolReporter, public SymbolEnvironment {
public:
    RigSymbolServices(MessageReporter& reporter, const ScanState& scan) : reporter_(reporter), scan_(scan) {}
    uint16_t CurrentLine() const override { return scan_.CurrentLine(); }
    uint16_t CurrentColumn() const override { return scan_.CurrentColumn(); }
    const filenm_rec* CurrentCompiledFile() const override { return nullptr; }
    int16_t DeclaredSize(const symbol&) const override { return 0; }

protected:
    void VReportError(int number, std::va_list args) override { Put(number, args); }
    void VReportSeriousWarning(int number, std::va_list args) override { Put(number, args); }
    void VShowStatusBox(int number, std::va_list args) override { Put(number, args); }

private:
    void Put(int number, std::va_list args) {
        char text[512];
        std::vsnprintf(text, sizeof text, GetResourceString(number), args);
        reporter_.ReportError("%s", text);
    }
    MessageReporter& reporter_;
    const ScanState& scan_;
};

// The rest of the compiler as declarations see it: memory-class keywords
// ("root", "xmem", "anymem"), the debug switch, the target, the function
// hand-over (recorded; it reads a prototype list as the definition compiler
// does and answers 0), static storage at fixed addresses, and the data-symbol
// records written down.
struct DeclarationWorld : DeclarationServices, StaticStorage, DataSymbolRecorder {
    struct HandOver {
        int form;
        int32_t baseType;
        uint16_t storageClass;
        uint16_t memoryClass;
        int16_t listForm;
    };

    DeclarationWorld(ParseRig& rig) : rig_(rig) {}

    bool CompileXdataDeclaration() override { return false; }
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
                rig_.state.CurrentMemoryClass = classes[i];
                return true;
            }
        return false;
    }
    int CompileFunctionDefinition(int form, int32_t baseType, uint16_t storageClass, uint16_t memoryClass) override {
        handOvers.push_back({form, baseType, storageClass, memoryClass, -1});
        if (form == 2 && decl) {
            handOvers.back().listForm = decl->ParsePrototypeParameters();
            rig_.util.SkipBlanks();
            if (rig_.scan.ScanCursor && *rig_.scan.ScanCursor == ')')
                rig_.util.ConsumeTracked();
            else
                rig_.util.ReportExpectedCharacter(')');
        }
        return 0;
    }
    bool TargetIsZ180() const override { return z180; }
    bool WarnMissingStorageClass() const override { return storageClassWarning; }

    uint32_t ConstantsAddress() override { return constantsAddress; }
    uint32_t ReserveRootVariableSpace(int32_t size) override {
        rootVariables -= static_cast<uint32_t>(size);
        return rootVariables;
    }
    bool XmemCodeCacheCurrent() override { return false; }
    void SelectRootCodeCache() override {}
    void SelectXmemCodeCache() override {}
    void DefineSymbol(const char* name, uint32_t address) override {
        defined.push_back(std::string(name) + "@" + std::to_string(address));
    }

    void RecordDataSymbol(symbol& entry, const char* copyName) override {
        records.push_back(copyName ? copyName : entry.name);
    }

    DeclarationCompiler* decl = nullptr;
    bool z180 = true;
    bool storageClassWarning = false;
    uint32_t constantsAddress = 0x3000;
    uint32_t rootVariables = 0xC000;  // reserved downwards
    std::vector<HandOver> handOvers;
    std::vector<std::string> records;
    std::vector<std::string> defined;

private:
    ParseRig& rig_;
};

// Initialisers without string literals: zero bytes go where the constant bytes go.
class NoLiteralInitializers final : public InitializerServices {
public:
    explicit NoLiteralInitializers(StandInEmission& emission) : emission_(emission) {}
    int ParseStringConstant(object&) override { return 0; }
    const std::string& StringText() override { return text_; }
    std::size_t PooledLiteralCount() override { return 0; }
    void TakeOverLiteral(const std::string&, const char*, uint32_t) override {}
    void PutZeroBytes(int count) override {
        for (int i = 0; i < count; ++i) emission_.PutConstantByte(0);
    }
    bool PointerTypeChecks() override { return true; }

private:
    StandInEmission& emission_;
    std::string text_;
};

struct DeclRig : ParseRig {
    DeclRig() {
        symbols.SetUp(SymbolTables::kDefaultSymbols, true);
        tags.AllocateTagTables();
        state.SetUpTables();
        world.decl = &decl;
    }

    DeclaratorState& Declarator() { return declState.declarator; }
    // A typedef entry of the global (kind 7) or local (kind 6) table.
    symbol* Typedef(const char* name, int32_t type, uint32_t chain, uint16_t kind = kKindTypedef,
                    std::initializer_list<int16_t> dimensions = {}) {
        return symbols.DeclareSymbol(name, chain, static_cast<int16_t>(type), 0, kind, dimensions.begin(),
                                     static_cast<int>(dimensions.size()));
    }

    FunctionContext function;
    RigSymbolServices symbolServices{reporter, scan};
    SymbolTables symbols{symbolServices, symbolServices, CharClassMasks(scan.CharClassTable)};
    TagTables tags{function.scopeLevel};
    CodeGenRig cg;
    CodeGenLinks cgLinks{cg.state, cg.output, cg.emission, cg.parsing, cg.switches, cg.reporter,
                         cg.diagnostics, cg.bios, tags, cg.symbols};
    OperandQueries types{cgLinks};
    NumberConstants constants{*this};
    OperandMover mover{cgLinks};
    FixedDemotionSetting demotion;
    TypeConverter converter{mover, demotion};
    DeclarationWorld world{*this};
    NoLiteralInitializers initializers{cg.emission};
    DeclarationState declState;
    DeclarationCompiler decl{{scan, *this, util, reporter, symbols, tags, types, constants, state, function,
                             world, world, world, cg.emission, converter, initializers},
                             declState};
};
