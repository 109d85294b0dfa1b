// The assembler without a compiler around it: what the tools that have no
// compiler (vlwasm, vlwpp) and the tests put at the assembler's seams. It
// assembles a file of assembly lines into one root code region.
// StandaloneAsmTarget keeps the region's bytes and the forward references
// itself; the compiler puts the emission caches and the fixup tables behind
// the same interfaces (cc_asmemit.h), and its own parser, code generator and
// symbol sizes behind the others. Nothing of this file may be linked into a
// compile.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cc_asm.h"
#include "cc_asmemit.h"  // AssemblerPadding
#include "cc_asmsymbols.h"
#include "cc_asmtokens.h"
#include "cc_frontend.h"
#include "cc_zeropage.h"

// One root code region from the origin up to the xmem window, the forward
// references with their patch sites, and the driver services of a run
// without BIOS, map file or line table.
class StandaloneAsmTarget final : public AsmEmission, public AsmFixups, public AsmDriverServices {
public:
    static constexpr uint16_t kWindowStart = 0xE000;

    // The padding is asked before every code byte whether an I/O prefix
    // needs a pad byte in front of it.
    StandaloneAsmTarget(MessageReporter& reporter, IoPrefixPadding& padding)
        : reporter_(reporter), padding_(padding), image_(0x10000) {}
    void SetOrigin(uint16_t origin);

    // At the end: every name still unresolved is reported (784 local, 785 global).
    void Finish();

    uint16_t Origin() const { return origin_; }
    uint16_t End() const { return end_; }            // one past the last byte written
    bool Overflowed() const { return overflowed_; }  // bytes went past the window start
    uint8_t ByteAt(uint16_t address) const { return image_[address]; }
    std::vector<uint8_t> Bytes(uint16_t from, uint16_t to) const;

    struct LineEntry {
        uint16_t line;
        uint16_t column;
        uint32_t address;
    };
    std::vector<LineEntry> lineEntries;
    std::vector<std::string> calls;  // names given to MapFileAddCall
    bool dataWaitsUsed = false;
    std::string fileName;

    // ---- AsmEmission ----
    uint32_t CurrentCodeAddress() override { return address_; }
    void EmitCodeByte(uint8_t byte) override;
    void EmitCodeBytes(const uint8_t* bytes, int count) override;
    uint16_t XmemWindowStart() override { return kWindowStart; }
    uint32_t Addr24Add(uint32_t address, int32_t offset) override;
    uint32_t MakeAddr24(uint8_t page, uint16_t logical) override {
        return static_cast<uint32_t>(page) << 16 | logical;
    }
    uint32_t RemapAddress(uint32_t address) override { return address; }

    // ---- AsmFixups ----
    uint32_t ReferenceSymbol(const char* name, uint32_t site, uint16_t flags, int16_t addend, uint8_t opcode,
                             const LcallFixup* attachment) override;
    void DefineSymbol(const char* name, uint32_t address, uint16_t flags) override;
    void DefineAndReleaseSymbol(const char* name, uint32_t address, uint16_t flags) override;
    // In one step: the sites waiting for the name are patched and the name stays defined.
    void DefineLocalLabel(const char* name, uint32_t address) override;

    // ---- AsmDriverServices ----
    int32_t LookupBiosSymbol(const char*, int32_t defaultValue) override { return defaultValue; }
    void MapFileAddFunction(const char*, uint32_t, bool) override {}
    void MapFileSetFunctionEnd(const char*, uint32_t) override {}
    void MapFileAddCall(const char* name) override { calls.emplace_back(name); }
    void LineTableAddStatement(uint16_t line, uint16_t column, uint32_t address) override {
        lineEntries.push_back({line, column, address});
    }
    bool DataWaitsUsed() override { return dataWaitsUsed; }
    std::string CurrentFileName() override { return fileName; }

private:
    struct Site {
        uint32_t address;
        uint16_t flags;
        int16_t addend;
    };
    struct Record {
        bool resolved = false;
        uint32_t address = 0;
        std::vector<Site> sites;
    };
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    using Table = std::unordered_map<std::string, Record, NameHash, std::equal_to<>>;
    // The entries of the table with sites still waiting, in the order of their names.
    static std::vector<Table::value_type*> WaitingInNameOrder(Table& table);

    void PutByte(uint8_t byte);
    void Patch(const Site& site, uint32_t value);
    void PatchByte(uint32_t address, uint8_t byte);
    void DefineIn(Table& table, const char* name, uint32_t address);

    MessageReporter& reporter_;
    IoPrefixPadding& padding_;
    std::vector<uint8_t, ZeroPageAllocator<uint8_t>> image_;  // zero until written
    uint16_t origin_ = 0;
    uint32_t address_ = 0;
    uint16_t end_ = 0;
    bool overflowed_ = false;
    Table local_;
    Table global_;
};

// The parser's services where there is no C compiler: "sizeof" is no
// constant, a "c" line cannot be compiled, frame offsets are 0; character
// escapes are read as C reads them.
class NoParserServices final : public AsmParserServices {
public:
    bool CompileSizeof(const char* text, std::size_t& consumed, int32_t& value) override;
    bool CompileCStatement(const char*) override { return false; }
    int16_t StackOffset() override { return 0; }
    int16_t ReturnValueOffset() override { return 0; }
    int16_t ComputeTypeSize(const symbol&) override { return 0; }
    bool RedefinitionAllowed() override { return false; }
    int ParseCharEscape(const char*& cursor) override;
};

// The symbol tables of an assembly without a compiler: no object is measured.
class UnsizedSymbolServices final : public ReportingSymbolServices {
public:
    using ReportingSymbolServices::ReportingSymbolServices;
    int16_t DeclaredSize(const symbol&) const override { return 0; }
};

// Jumps and calls written as they stand: the opcode, the 16-bit address (or
// a relative jump's displacement byte) and, for the Tarvex long forms, the
// page byte. Without a code generator nothing reaches a target on another
// page than the code that jumps.
class PlainControlTransfer final : public ControlTransfer {
public:
    PlainControlTransfer(AsmEmission& emission, AsmFixups& fixups) : emission_(emission), fixups_(fixups) {}

    JumpFixup EmitJump(uint32_t target, uint8_t opcode, bool keepAf) override;
    void EmitCall(uint32_t target, uint8_t opcode, uint32_t* fieldAddress, symbol* callee) override;
    // A call of a run-time routine by name, resolved through the fixups.
    void CallRuntimeRoutine(const char* name) override;

private:
    void EmitAddress(uint32_t target, uint8_t opcode);

    AsmEmission& emission_;
    AsmFixups& fixups_;
};

// The assembler with the front end and the stand-ins wired together; the
// values of #if lines come from the evaluator the factory makes.
class StandaloneAssembler {
public:
    // The second factory makes the handlers of "#use" and the message
    // directives (none: those lines are read past).
    StandaloneAssembler(const DirectiveEvaluatorFactory& makeEvaluator, int cpuWord, uint16_t origin = 0,
                        const TextDirectiveFactory& makeTexts = {});
    StandaloneAssembler(const StandaloneAssembler&) = delete;
    StandaloneAssembler& operator=(const StandaloneAssembler&) = delete;

    // Reads the program through the front end (as an #asm block) and hands
    // each line to the assembler; lineDone runs after each line with its
    // source line and the addresses before and after.
    template <typename LineDone>
    void AssembleProgram(LineDone lineDone);

    // Texts of the diagnostics listed so far ("E758 ..." style is left to callers).
    std::vector<const sError*> DiagnosticEntries() const;

    FrontEndSettings settings;
    LateAsmTokenizer tokenizer{assembler};  // the front end's reader is made before the assembler
    vl::ConsoleMessageBoxes boxes;  // the front end's status boxes, on standard error
    PreprocessOnlyFrontEnd run;
    PreprocessOnlyNeighbours& neighbours = run.neighbours;
    CompilerFrontEnd& frontEnd = run.frontEnd;
    UnsizedSymbolServices symbolServices;
    SymbolTables symbols;
    int16_t inFunctionScope = 0;
    TagTables tags;
    AssemblerPadding padding{assembler};  // the assembler is made below; only its address is kept here
    StandaloneAsmTarget target;
    NoParserServices parser;
    PlainControlTransfer transfer;
    Assembler assembler;
};

template <typename LineDone>
void StandaloneAssembler::AssembleProgram(LineDone lineDone) {
    frontEnd.BeginCompilation(false);
    ScanState& scan = frontEnd.scan;
    scan.SetSourceMode(kSourceAsm);
    while (frontEnd.NextParserLine()) {
        scan.SetSourceMode(kSourceAsm);
        const uint16_t line = scan.CurrentLine();
        const uint32_t start = target.CurrentCodeAddress();
        assembler.AssembleScanLine(false);
        lineDone(line, start, target.CurrentCodeAddress());
    }
    frontEnd.EndCompilation();
}
