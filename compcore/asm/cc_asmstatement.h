// The statement being assembled, as the assembler's line level, its operand
// evaluator and its encoders share it: the instruction set, the row of the
// mnemonic, the bookkeeping of the Tarvex prefixes, and the record an
// encoder writes the statement's bytes through.
#pragma once
#include <cstdint>

#include "cc_asmtab.h"

class AsmLexer;

struct AsmStatementState {
    explicit AsmStatementState(const InstructionSet* instructionSet) : set(instructionSet) {}

    bool Tarvex() const { return set->cpu == kCpuTarvex; }

    const InstructionSet* set;
    const InstructionRow* row = nullptr;  // the row of the mnemonic found last
    int nesting = 0;                      // statements being assembled (a prefix assembles the rest)
    // The outermost statement's: an operand took an alternate register, the
    // prefix rules apply, an operand was a memory operand.
    bool altdAccepted = false;
    bool prefixCheck = true;
    bool memoryOperand = false;
    int altdCount = 0;               // altd prefixes in front of the statement
    int ioCount = 0;                 // ioi/ioe prefixes in front of the statement
    int lastAltdIndex = -1;          // where the last alternate mark put its altd byte
    uint8_t* bufferLimit = nullptr;  // the last byte a statement may fill
    bool bufferFull = false;
};

// The record an encoder works on: the statement's address, its row's token
// and opcodes, and the buffer its bytes go to.
struct Assemble {
    static constexpr int kSelfEmitted = 128;  // length marker: the encoder emitted its code

    Assemble(AsmStatementState& statement, AsmLexer& lexer, uint32_t address, int token, uint16_t opcode, uint8_t* out,
             int* length);
    ~Assemble();
    Assemble(const Assemble&) = delete;
    Assemble& operator=(const Assemble&) = delete;

    // One byte into the buffer; past its limit the statement is too long.
    void Put(uint8_t byte);
    void PutWord(int32_t value);
    void MarkSelfEmitted() { *length = kSelfEmitted; }

    uint8_t Opcode1() const { return static_cast<uint8_t>(opcode); }
    uint8_t Opcode2() const { return static_cast<uint8_t>(opcode >> 8); }

    AsmStatementState& statement;
    AsmLexer& lexer;
    uint32_t address;
    int token;
    uint16_t opcode;
    uint8_t* out;
    int* length;
    bool alternate = false;  // the last register parsed carried the alternate mark
};
