// The assembler's tokenizer for the parts made before the assembler: the
// front end's reader takes it when it is built, and it reaches the assembler
// only when assembly lines are read.
#pragma once
#include "cc_asm.h"

class LateAsmTokenizer final : public AsmTokenizer {
public:
    // Only the reference is kept: the assembler may still be unmade.
    explicit LateAsmTokenizer(Assembler& assembler) : assembler_(assembler) {}
    void StartTokens(const char* text) override { assembler_.StartTokens(text); }
    int NextAsmToken() override { return assembler_.NextAsmToken(); }
    int LookupRegisterToken() override { return assembler_.LookupRegisterToken(); }

private:
    Assembler& assembler_;
};
