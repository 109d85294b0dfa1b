// The inline assembler of both processors. It takes assembly text a line at
// a time (from an #asm block, or made by the code generator and handed over
// through EmitAsmText), splits it into statements at
// "$", defines labels and equates, and turns each instruction into bytes at
// the current code address. Operands go through one expression evaluator that
// queues a forward-reference fixup when a name is not yet defined.
//
// The Assembler keeps the flow of lines and statements (labels, equates,
// the prefix rules, the debug restart byte, the line table, the cache of
// generated lines); its parts each have their own class: the tokenizer
// (cc_asmlex.h), the operand evaluator (cc_asmexpr.h) and the encoders
// (cc_asmenc.h), which share the statement being assembled
// (cc_asmstatement.h).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "cc_asmenc.h"
#include "cc_asmexpr.h"
#include "cc_asmhost.h"
#include "cc_asmlex.h"
#include "cc_asmstatement.h"
#include "cc_asmtab.h"
#include "cc_er.h"
#include "cc_macro.h"
#include "cc_reader.h"
#include "cc_report.h"
#include "cc_scan.h"
#include "cc_stab.h"
#include "cc_tag.h"
#include "message_ids.h"

// The modules the assembler works with.
struct AssemblerLinks {
    ScanState& scan;  // character classes, SourceMode, the source position
    Diagnostics& diagnostics;
    MessageReporter& reporter;  // warning switches and watch mode
    SymbolTables& symbols;
    TagTables& tags;
    MacroDefinitions& macros;
    AsmEmission& emission;
    AsmFixups& fixups;
    ControlTransfer& transfer;
    AsmParserServices& parser;
    AsmDriverServices& driver;
};

class Assembler final : public AsmTokenizer, private AsmLineContext {
public:
    static constexpr int kBufferSize = 128;
    static constexpr std::size_t kAsmLineLimit = 1023;

    explicit Assembler(const AssemblerLinks& links);
    // Its parts keep references to each other and to the assembler.
    Assembler(const Assembler&) = delete;
    Assembler& operator=(const Assembler&) = delete;

    // Installs the table of the CPU word (0 Z180, 1 Tarvex); any other word
    // changes nothing.
    void SelectInstructionSet(int cpuWord);
    bool Tarvex() const { return statement_.Tarvex(); }

    // Assembles the statement at the cursor and emits its bytes, or compiles
    // the C statement; true when a "$" ended it and the cursor now stands at
    // the next statement.
    bool AssembleLine(const char*& cursor, bool debug);
    // Every statement of the line at the scan cursor, as user text: the
    // #asm blocks of the compiler and the lines of the assembler driver. The
    // cursor follows each "$", so that a C statement starts at its own text.
    void AssembleScanLine(bool debug);
    // Every statement of the text, as lines the code generator writes.
    void AssembleGeneratedText(const char* text);
    // Assembles one line the code generator or emission made at the current
    // code address as generated text (no restart bytes, line entries or 3040).
    void EmitAsmText(const char* line);

    // The padding question of EmitCodeByte: true when a 0x00 byte must come first.
    bool NeedsIoPrefixPadding(uint8_t opcode);

    // A label at the address: local, or global with its map file entry.
    void DefineLabel(const char* name, uint32_t address, bool global);
    bool ResolveMacroValue(const char* name, int32_t& value) { return operands_.ResolveMacroValue(name, value); }

    // ---- the tokenizer, for the line reader ----
    void StartTokens(const char* text) override { lexer_.StartTokens(text); }
    int NextAsmToken() override { return lexer_.NextAsmToken(); }
    int LookupRegisterToken() override { return lexer_.LookupRegisterToken(); }

    const std::string& LastGlobalLabel() const { return lastGlobalLabel_; }
    // A function definition closed the label's map entry.
    void ForgetLastGlobalLabel() { lastGlobalLabel_.clear(); }

private:
    friend class CompositionProbe;
    // A generated line that fits the line limit is assembled; guards against re-entry.
    void AssembleGeneratedLine(const char* line, bool fits);
    // Assembles a line that may depend on its text alone and keeps its bytes
    // when it did.
    void AssembleAndKeepFixedLine(const char* line);
    bool HasOnlyRegisterAndNumberOperands(const char* line) const;
    bool AssembleStatement(uint32_t address, uint8_t* buffer, int& length);
    // The mnemonic at the token, which becomes the statement's row.
    bool LookupMnemonic();
    bool AssembleLabel(uint32_t address);
    bool IsMnemonicOfOtherProcessor(const char* name) const;
    void DefineEqu(const char* name, bool global);
    void ApplyPrefixRule(uint32_t address, uint8_t* buffer, int& length);
    void EncodeInstruction(Assemble& record);
    void CompileCStatement();
    symbol* FindLocalThenGlobal(const char* name, bool global);
    // The symbol of a label that FindLocalThenGlobal did not find.
    symbol* DeclareLabelSymbol(const char* name, bool global);
    void ReportRedefinition(const char* name);

    const AsmToken& Token() const { return lexer_.Token(); }

    // ---- AsmLineContext ----
    bool UserText() const override { return !generatedText_; }
    void AddAsmLineEntry() override;

    AssemblerLinks links_;
    AsmLexer lexer_;
    AsmStatementState statement_;
    AsmOperandEvaluator operands_;
    AsmInstructionEncoder encoder_;

    bool ioSeen_ = false;
    bool ioArmed_ = false;

    // Nearly every line code generation writes is an instruction whose bytes
    // follow from its text alone ("ex de, hl", "ld (iy+1), h"). Such a line is
    // assembled once; after that its bytes are emitted directly. A line
    // counts only if assembling it read nothing from outside the text (no
    // name, no current address, no message) and needed no nested line.
    struct FixedLine {
        static constexpr int kMaxBytes = 8;
        uint8_t bytes[kMaxBytes] = {};
        int count = 0;
        bool spoiled = false;  // a second statement, or more bytes than kept
    };
    struct LineTextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    static constexpr std::size_t kFixedLineLimit = 4096;
    std::unordered_map<std::string, FixedLine, LineTextHash, std::equal_to<>> fixedLines_;
    int lineDepth_ = 0;  // lines being assembled, nested ones included
    FixedLine* capture_ = nullptr;
    bool debug_ = false;
    bool generatedText_ = false;
    bool emitAsmLineRunning_ = false;
    std::string lastGlobalLabel_;
};
