// The inline assembler's operands: registers with the alternate mark,
// memory operands, conditions, numbers, and the expression evaluator. An
// expression's names get their values from the symbol tables, the BIOS, the
// fixups, macros and struct tags; a name nothing knows yet queues a forward
// reference at the address of the field the value goes to.
#pragma once
#include <cstdint>
#include <string>

#include "cc_asmhost.h"
#include "cc_asmlex.h"
#include "cc_asmstatement.h"
#include "cc_macro.h"
#include "cc_stab.h"
#include "cc_tag.h"

struct AsmOperandLinks {
    AsmLexer& lexer;
    AsmStatementState& statement;
    ScanState& scan;
    SymbolTables& symbols;
    TagTables& tags;
    MacroDefinitions& macros;
    AsmEmission& emission;
    AsmFixups& fixups;
    AsmParserServices& parser;
    AsmDriverServices& driver;
};

class AsmOperandEvaluator {
public:
    // Memory operand kinds of "ld" and "ldp".
    enum class MemoryKind { Address, RegisterIndirect, Indexed };
    struct MemoryOperand {
        MemoryKind kind = MemoryKind::Address;
        int reg = kRegNone;
        bool valid = true;               // read without an error
        bool emptyDisplacement = false;  // "(ix)"
        AsmTokenPosition expression{};   // where the address or displacement begins
        AsmTokenPosition after{};        // after the closing ")"
    };

    explicit AsmOperandEvaluator(const AsmOperandLinks& links)
        : links_(links), lexer_(links.lexer), statement_(links.statement) {}

    // A statement begins: no struct type gives member names their context.
    void BeginStatement() { structContext_ = 0; }

    // ---- tokens ----
    // Takes the token when it is code, else reports the message.
    bool Expect(int code, MessageId message);
    // Whether the token after the current one is ",", without moving on.
    bool NextIsComma();

    // ---- registers and memory ----
    // The register at the token, with its alternate mark when allowed; the
    // token stays. An altd byte for the mark goes into the record.
    int ParseRegisterAlternate(Assemble& record, bool allowed);
    int ParseRegister(Assemble& record, bool allowed);
    // An 8-bit register, or (hl), (ix+d), (iy+d) as 12, 14, 15; -1 after an
    // error. The displacement field lies displacementOffset bytes after the
    // bytes already in the buffer.
    int ParseRegisterOrIndirect(Assemble& record, int32_t& displacement, bool allowed, int displacementOffset);
    // False when the token is no "(": then nothing is read.
    bool ParseMemoryOperand(MemoryOperand& operand);
    int32_t EvaluateMemoryValue(const MemoryOperand& operand, uint32_t field, uint16_t flags, uint8_t opcode = 0);
    // The displacement of an indexed operand, checked against its range; the
    // tokenizer is left where it stood.
    int32_t EvaluateIndexDisplacement(const MemoryOperand& operand, uint32_t field, int32_t low, int32_t high);

    // ---- conditions and numbers ----
    int ParseCondition();
    int ParseNumber();

    // ---- expressions ----
    // The value of the expression at the token for the field at address
    // field; flags and opcode go with a forward reference. A long call
    // attaches the page and the statement's position to it.
    int32_t EvaluateOperand(uint32_t field, uint16_t flags, uint8_t opcode, bool longCall, int32_t page);
    int32_t EvaluateOperand16(uint32_t field, uint16_t flags, uint8_t opcode);
    int32_t EvaluateAt(const AsmTokenPosition& from, uint32_t field, uint16_t flags, uint8_t opcode = 0);
    // The address of a field offset bytes past the record's bytes so far.
    uint32_t FieldAddress(const Assemble& record, int offset = 0);
    bool CheckByteRange(int32_t value, int32_t low, int32_t high);
    // A macro whose text is a number, or names a BIOS symbol (also with "IOP_").
    bool ResolveMacroValue(const char* name, int32_t& value);

    // What the last evaluation found: whether it queued a forward reference,
    // and the first name it read.
    bool ForwardQueued() const { return forwardQueued_; }
    const std::string& FirstName() const { return firstName_; }

private:
    const AsmToken& Token() const { return lexer_.Token(); }
    static constexpr int kStackDepth = 20;

    int ConditionNumber() const;
    int32_t EvaluateDisplacement(uint32_t field);
    void SkipParenthesized();
    bool LookupIdentifierValue(const char* name, int32_t& value, bool& forward);
    bool SymbolCounts(const symbol* entry) const;
    int32_t SymbolValue(const symbol* entry);
    void ParseTypeSelector();
    int32_t AtNameValue(uint32_t field);
    int OperatorPrecedence(int code);
    // The value of a finished expression for fields of the flags (a page or
    // long address is remapped).
    int32_t FinalValue(int32_t result, uint16_t flags);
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

    AsmOperandLinks links_;
    AsmLexer& lexer_;
    AsmStatementState& statement_;
    int structContext_ = 0;  // a struct type for member names, 0 none
    int parenBase_ = 0;
    bool forwardQueued_ = false;  // the last evaluation queued a forward reference
    const symbol* lastSymbol_ = nullptr;
    std::string firstName_;  // the first name of the last operand
};
