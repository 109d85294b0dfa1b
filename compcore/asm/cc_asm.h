// The inline assembler of both processors. It takes assembly text a line at
// a time (from an #asm block, or formatted by the code generator through
// EmitAsmLine), splits it into statements at
// "$", defines labels and equates, and turns each instruction into bytes at
// the current code address. Operands go through one expression evaluator that
// queues a forward-reference fixup when a name is not yet defined.
//
// The statement level lives in cc_asm.cpp, operands and the evaluator in
// cc_asmexpr.cpp, the encoders in cc_asmenc.cpp.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "cc_asmhost.h"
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

struct AsmToken {
    int code = kTokEnd;
    char text[kNameBufferSize] = {};  // an identifier's first 32 characters
    int32_t value = 0;
    int column = 0;                 // offset of the token from the statement start
    const char* start = nullptr;    // a string's characters (without the quotes)
    std::size_t length = 0;
};

class Assembler;

// The record an encoder works on.
struct Assemble {
    Assemble(Assembler& assembler, uint32_t address, int token, uint16_t opcode, uint8_t* out, int* length);
    ~Assemble();
    Assemble(const Assemble&) = delete;
    Assemble& operator=(const Assemble&) = delete;

    Assembler& assembler;
    uint32_t address;
    int token;
    uint16_t opcode;
    uint8_t* out;
    int* length;
    bool alternate = false;  // the last register parsed carried the alternate mark

    uint8_t Opcode1() const { return static_cast<uint8_t>(opcode); }
    uint8_t Opcode2() const { return static_cast<uint8_t>(opcode >> 8); }
};

// The opcodes of a move between a register and an absolute address, one set
// per direction.
struct AbsoluteMoveOpcodes {
    uint8_t accumulator;  // a
    uint8_t hl;           // hl, and ix or iy after their prefix
    uint8_t pairAfterEd;  // bc, de, sp after ED: plus 16 times the pair's number
};

class Assembler : public AsmTokenizer {
public:
    static constexpr int kBufferSize = 128;
    static constexpr int kSelfEmitted = 128;  // length marker: the encoder emitted its code
    static constexpr int kStackDepth = 20;
    static constexpr std::size_t kAsmLineLimit = 1023;

    explicit Assembler(const AssemblerLinks& links);

    // Back to the state of a new compilation.
    void Reset();

    // Installs the table of the CPU word (0 Z180, 1 Tarvex); any other word
    // changes nothing.
    void SelectInstructionSet(int cpuWord);
    int Cpu() const { return set_->cpu; }
    bool Tarvex() const { return set_->cpu == kCpuTarvex; }

    // Assembles the statement at the cursor and emits its bytes, or compiles
    // the C statement; true when a "$" ended it and the cursor now stands at
    // the next statement.
    bool AssembleLine(const char*& cursor, bool debug);
    // User text line by line in assembly source mode, as in an #asm block.
    void AssembleUserText(const std::string& text, bool debug);
    bool AssembleStatement(uint32_t address, uint8_t* buffer, int& length);
    // Every statement of the text, as lines the code generator writes.
    void AssembleGeneratedText(const char* text);
    // Formats one line of assembly text and assembles it at the current code
    // address as generated text (no restart bytes, line entries or 3040).
    void EmitAsmLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void VEmitAsmLine(const char* format, va_list arguments);
    // The same for a line the caller has already made: nothing is formatted.
    void EmitAsmText(const char* line);

    // The padding question of EmitCodeByte: true when a 0x00 byte must come first.
    bool NeedsIoPrefixPadding(uint8_t opcode);

    void DefineLabel(const char* name, uint32_t address, bool global);
    void DefineEqu(const char* name, bool global);
    uint32_t LookupSymbolAddress(const char* name);
    bool ResolveMacroValue(const char* name, int32_t& value);
    void ReportAsmError(int number, ...);

    // ---- the tokenizer (AsmTokenizer) ----
    void StartTokens(const char* text) override;
    int NextAsmToken() override;
    int LookupRegisterToken() override;
    bool LookupMnemonic();

    const AsmToken& Token() const { return token_; }
    const char* Cursor() const { return cursor_; }
    bool GeneratedText() const { return generatedText_; }
    bool IoArmed() const { return ioArmed_; }
    const std::string& LastGlobalLabel() const { return lastGlobalLabel_; }
    // A function definition closed the label's map entry.
    void ForgetLastGlobalLabel() { lastGlobalLabel_.clear(); }

    // ---- operands (cc_asmexpr.cpp) ----
    int32_t EvaluateOperand(uint32_t field, uint16_t flags, uint8_t opcode, bool longCall, int32_t page);
    int32_t EvaluateOperand16(uint32_t field, uint16_t flags, uint8_t opcode);
    bool IsConditionName();
    int ParseCondition();
    int ConditionNumber() const;
    int ParseNumber();

private:
    friend struct Assemble;

    struct TokenizerState {
        const char* cursor;
        AsmToken token;
    };

    // Memory operand kinds of "ld".
    enum class MemoryKind { Address, RegisterIndirect, Indexed };
    struct MemoryOperand {
        MemoryKind kind = MemoryKind::Address;
        int reg = kRegNone;
        bool valid = true;               // read without an error
        bool emptyDisplacement = false;  // "(ix)"
        TokenizerState expression{};   // where the address or displacement begins
        TokenizerState after{};        // after the closing ")"
    };

    // cc_asm.cpp
    // A generated line that fits the line limit is assembled; guards against re-entry.
    void AssembleGeneratedLine(const char* line, bool fits);
    // Assembles a line that may depend on its text alone and keeps its bytes
    // when it did.
    void AssembleAndKeepFixedLine(const char* line);
    bool HasOnlyRegisterAndNumberOperands(const char* line) const;
    void ReadNumber();
    void ReadIdentifier();
    bool ReadSizeof();
    void ReadString();
    bool IsMnemonicOfOtherProcessor(const char* name) const;
    void SkipToStatementEnd();
    bool AssembleLabel(uint32_t address);
    void ApplyPrefixRule(uint32_t address, uint8_t* buffer, int& length);
    void EncodeInstruction(Assemble& record);
    void RunEncoder(Assemble& record);
    void AddAsmLineEntry();
    void CompileCStatement();
    void ReportWarning(bool serious, int number, ...);
    void PositionOf(const char* text, uint16_t& line, uint16_t& column);
    bool UserText() const { return !generatedText_; }
    symbol* FindLocalThenGlobal(const char* name, bool global);
    symbol* DeclareLabelSymbol(const char* name, bool global);
    void ReportRedefinition(const char* name);

    // cc_asmexpr.cpp
    TokenizerState SaveTokenizer() const { return {cursor_, token_}; }
    void RestoreTokenizer(const TokenizerState& state) {
        cursor_ = state.cursor;
        token_ = state.token;
    }
    bool NextIsComma();
    int ParseRegisterAlternate(Assemble& record, bool allowed);
    int ParseRegister(Assemble& record, bool allowed);
    int ParseRegisterOrIndirect(Assemble& record, int32_t& displacement, bool allowed, int displacementOffset);
    bool ParseMemoryOperand(Assemble& record, MemoryOperand& operand);
    int32_t EvaluateMemoryValue(const MemoryOperand& operand, uint32_t field, uint16_t flags, uint8_t opcode = 0);
    int32_t EvaluateDisplacement(uint32_t field);
    int32_t EvaluateIndexDisplacement(const MemoryOperand& operand, uint32_t field, int32_t low, int32_t high);
    void SkipParenthesized();
    bool Expect(int code, int message);
    bool LookupIdentifierValue(const char* name, int32_t& value, bool& forward);
    bool SymbolCounts(const symbol* entry) const;
    int32_t SymbolValue(const symbol* entry);
    void ParseTypeSelector();
    int32_t AtNameValue(uint32_t field);
    int32_t ParseCharConstant();
    int OperatorPrecedence(int code);
    // The stacks hold only what their counts say.
    struct Evaluation {
        int32_t values[kStackDepth];
        bool forward[kStackDepth];  // the value still depends on the forward reference
        int valueCount = 0;
        int operators[kStackDepth];
        int precedences[kStackDepth];
        int operatorCount = 0;
        bool unpatchable = false;  // the forward reference was not simply added
        bool overflow = false;
    };
    bool PushValue(Evaluation& e, int32_t value, bool forward);
    bool PushOperator(Evaluation& e, int op, int precedence);
    void ReduceOperators(Evaluation& e, int precedence);
    int32_t EvaluateAt(const TokenizerState& from, uint32_t field, uint16_t flags, uint8_t opcode = 0);
    uint32_t FieldAddress(const Assemble& record, int offset = 0);
    bool CheckByteRange(int32_t value, int32_t low, int32_t high);

    // cc_asmenc.cpp
    void Put(Assemble& record, uint8_t byte);
    void PutWord(Assemble& record, int32_t value);
    void EncodeFixed(Assemble& record);
    void EncodeRet(Assemble& record);
    void EncodeRst(Assemble& record);
    void EncodeIm(Assemble& record);
    void EncodeIpset(Assemble& record);
    void EncodeTst(Assemble& record);
    void EncodeTstio(Assemble& record);
    void EncodeMlt(Assemble& record);
    void EncodeOut(Assemble& record);
    void EncodeIn(Assemble& record);
    void EncodeIncDec(Assemble& record);
    void EncodeArith8(Assemble& record, uint8_t base);
    void EncodeArith16(Assemble& record);
    void EncodeRotateShift(Assemble& record);
    void EncodeBitOp(Assemble& record);
    void EncodeEx(Assemble& record);
    void EncodePushPop(Assemble& record);
    void EncodeLd(Assemble& record);
    void EncodeLdFromRegister(Assemble& record, int destination, int altdIndex);
    static const AbsoluteMoveOpcodes kLoadFromAddress;
    static const AbsoluteMoveOpcodes kStoreToAddress;
    void EncodeAbsoluteMove(Assemble& record, const MemoryOperand& address, int reg, const AbsoluteMoveOpcodes& opcodes);
    void EncodeLdToMemory(Assemble& record, MemoryOperand& destination);
    void EncodeLdp(Assemble& record);
    void EncodeLdpForm(Assemble& record, const MemoryOperand& memory, int reg, uint8_t registerForm,
                       uint8_t addressForm);
    void EncodeBlockMove(Assemble& record);
    void EncodeJump(Assemble& record);
    void EncodeRelativeJump(Assemble& record);
    // Bytes from `from` to `to` in the code: by physical place for two
    // window addresses (past a page's end one byte has two names).
    int32_t CodeDistance(uint32_t to, uint32_t from);
    void EncodeCall(Assemble& record);
    void ParseLongTarget(Assemble& record);
    void EncodeDw(Assemble& record);
    void EncodeDb(Assemble& record);
    int ParseJumpCondition();
    void EncodeIndexPrefix(Assemble& record, int reg);
    void TakeBackAltd(Assemble& record, int index);
    void WarnIndexForm(int token, int reg);
    std::string OperandName() const;

    AssemblerLinks links_;
    const InstructionSet* set_;

    // The tokenizer.
    const char* cursor_ = nullptr;
    const char* statementStart_ = nullptr;
    AsmToken token_;

    // The statement.
    const InstructionRow* row_ = nullptr;
    int structContext_ = 0;  // a struct type for member names, 0 none
    int parenBase_ = 0;
    int nesting_ = 0;
    bool altdAccepted_ = false;
    bool prefixCheck_ = true;
    bool memoryOperand_ = false;
    int altdCount_ = 0;
    int ioCount_ = 0;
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
    int contextReads_ = 0;  // counts every look outside the line's text
    int lineDepth_ = 0;     // lines being assembled, nested ones included
    FixedLine* capture_ = nullptr;
    bool debug_ = false;
    bool generatedText_ = false;
    bool emitAsmLineRunning_ = false;
    std::string lastGlobalLabel_;
    int statementErrors_ = 0;  // errors reported since the statement began

    uint8_t* bufferLimit_ = nullptr;  // the last byte a statement may fill
    bool bufferFull_ = false;
    int lastAltdIndex_ = -1;          // where the last alternate mark put its altd byte

    // The evaluator.
    bool forwardQueued_ = false;     // the last evaluation queued a forward reference
    const symbol* lastSymbol_ = nullptr;
    std::string firstName_;          // the first name of the last operand
};

