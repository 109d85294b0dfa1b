// The inline assembler's encoders: one per kind of instruction row. Each
// reads the operands of its instruction through the operand evaluator and
// writes the bytes into the statement's record, or emits a jump, call or
// run-time call itself. Every operand is evaluated at the address of the
// field that receives it.
#pragma once
#include <cstdint>

#include "cc_asmexpr.h"
#include "cc_asmhost.h"
#include "cc_asmlex.h"
#include "cc_asmstatement.h"
#include "cc_asmtab.h"
#include "cc_stab.h"

// What the encoders ask of the line being assembled.
class AsmLineContext {
public:
    virtual ~AsmLineContext() = default;
    // The line is the user's text, not a line the code generator wrote.
    virtual bool UserText() const = 0;
    // The line table's entry for the statement, before it emits code itself.
    virtual void AddAsmLineEntry() = 0;
};

struct AsmEncoderLinks {
    AsmLexer& lexer;
    AsmStatementState& statement;
    AsmOperandEvaluator& operands;
    AsmLineContext& line;
    AsmEmission& emission;
    ControlTransfer& transfer;
    SymbolTables& symbols;  // the callee of a call
    AsmDriverServices& driver;
};

class AsmInstructionEncoder {
public:
    explicit AsmInstructionEncoder(const AsmEncoderLinks& links);

    // Reads the operands of the record's instruction with the encoder its
    // row names and writes its bytes.
    void Encode(AsmEncoder encoder, Assemble& record);

private:
    const AsmToken& Token() const { return lexer_.Token(); }
    using MemoryKind = AsmOperandEvaluator::MemoryKind;
    using MemoryOperand = AsmOperandEvaluator::MemoryOperand;

    // The opcodes of a move between a register and an absolute address, one
    // set per direction.
    struct AbsoluteMoveOpcodes {
        uint8_t accumulator;  // a
        uint8_t hl;           // hl, and ix or iy after their prefix
        uint8_t pairAfterEd;  // bc, de, sp after ED: plus 16 times the pair's number
    };
    static const AbsoluteMoveOpcodes kLoadFromAddress;
    static const AbsoluteMoveOpcodes kStoreToAddress;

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
    void EncodeAbsoluteMove(Assemble& record, const MemoryOperand& address, int reg,
                            const AbsoluteMoveOpcodes& opcodes);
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

    AsmEncoderLinks links_;
    AsmLexer& lexer_;
    AsmStatementState& statement_;
    AsmOperandEvaluator& operands_;
};
