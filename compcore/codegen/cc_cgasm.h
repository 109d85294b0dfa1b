// Generated code into the inline assembler: lines are assembled at the
// current code address as generated text, bytes go into the current code
// cache (which asks the assembler about I/O prefix padding first), and the
// code generator's labels become local labels at the current address.
#pragma once
#include "cc_asm.h"
#include "cc_asmhost.h"
#include "cc_cglinks.h"

class AssemblerCodeOutput : public CodeOutput {
public:
    AssemblerCodeOutput(Assembler& assembler, AsmEmission& emission) : assembler_(assembler), emission_(emission) {}

    void EmitCodeByte(uint8_t byte) override { emission_.EmitCodeByte(byte); }
    void EmitAsmLine(const char* line) override { assembler_.EmitAsmText(line); }
    void DefineLabelHere(const char* name) override {
        assembler_.DefineLabel(name, emission_.CurrentCodeAddress(), false);
    }

private:
    Assembler& assembler_;
    AsmEmission& emission_;
};
