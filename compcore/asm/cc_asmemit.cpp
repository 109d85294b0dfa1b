/*
 * Passes emission's padding question and generated lines on to the assembler, judging a line by
 * whether CompileErrorCount changed meanwhile.
 */
#include "cc_asmemit.h"

#include "cc_asm.h"
#include "cc_er.h"

bool AssemblerPadding::NeedsIoPrefixPadding(uint8_t opcode) { return assembler_.NeedsIoPrefixPadding(opcode); }

int AssemblerLineEntry::EmitAsmText(const char* line) {
    const int16_t errorsBefore = diagnostics_.CompileErrorCount;
    assembler_.EmitAsmText(line);
    return diagnostics_.CompileErrorCount == errorsBefore ? 1 : 0;
}
