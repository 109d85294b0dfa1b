/*
 * Counts how deeply statements nest and writes their bytes through a bounded buffer. Only the
 * outermost Assemble resets the flags, so what a prefix's inner statement sets outlives it.
 */
#include "cc_asmstatement.h"

#include "cc_asmlex.h"
#include "message_ids.h"

Assemble::Assemble(AsmStatementState& statement_, AsmLexer& lexer_, uint32_t address_, int token_, uint16_t opcode_,
                   uint8_t* out_, int* length_)
    : statement(statement_),
      lexer(lexer_),
      address(address_),
      token(token_),
      opcode(opcode_),
      out(out_),
      length(length_) {
    if (statement.nesting++ == 0) {
        statement.altdAccepted = false;
        statement.prefixCheck = true;
        statement.memoryOperand = false;
    }
}

Assemble::~Assemble() { --statement.nesting; }

void Assemble::Put(uint8_t byte) {
    uint8_t* at = out + *length;
    // Bytes land only below bufferLimit, a null limit means no check, and bufferFull keeps the
    // error to one report.
    if (statement.bufferLimit && at >= statement.bufferLimit) {
        if (!statement.bufferFull) lexer.ReportError(kMsgAsmStatementTooLong);
        statement.bufferFull = true;
        return;
    }
    *at = byte;
    ++*length;
}

void Assemble::PutWord(int32_t value) {
    Put(static_cast<uint8_t>(value));
    Put(static_cast<uint8_t>(value >> 8));
}
