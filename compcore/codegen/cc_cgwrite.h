// The one way generated code leaves the code generator. Bytes go straight to
// the output; assembly lines are formatted here and, on the Z180, pass through
// the translation table below, which turns each Tarvex-only instruction that
// code generation writes into a Z180 sequence of the same effect. Lines that
// match no row, and every line on the Tarvex, go to the assembler unchanged.
// A user's #asm text never passes here, so the assembler still rejects a
// Tarvex-only instruction written by hand for the Z180.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "cc_cglinks.h"

class CodeWriter {
public:
    explicit CodeWriter(const CodeGenLinks& links) : links_(links) {}

    void Byte(uint8_t byte) { links_.output.EmitCodeByte(byte); }
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Code after a label can be reached by a jump, so the HL look-back stops there.
    void DefineLabelHere(const std::string& name);
    std::string NewLabel();

    // Passes a finished line through the Z180 table (nothing else on the Tarvex).
    void PutLine(const char* line);

private:
    bool TranslateForZ180(const char* line);
    void Raw(const char* line) { links_.output.EmitAsmLine(line); }
    void RawFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The substitutes, one per row of the table.
    void JumpOnOverflow(std::string_view target);
    void ReadBankRegister(std::string_view);
    void WriteBankRegister(std::string_view);
    void RotateRightHl(std::string_view);
    void RotateLeftDe(std::string_view);
    void RotateRightDe(std::string_view);
    void StoreHlThroughIy(std::string_view);
    void BoolHl(std::string_view);
    void FarJump(std::string_view target);
    void SaveInterruptState(std::string_view);
    void DisableInterrupts(std::string_view);
    void RestoreInterruptState(std::string_view);
    void AdjustStackPointer(std::string_view amount);
    void NearReturn(std::string_view);
    void NearCall(std::string_view target);

    struct Row {
        std::string_view tarvex;  // the line without blanks, lower case; a trailing '*' takes the rest as operand
        void (CodeWriter::*substitute)(std::string_view operand);
    };
    static const Row kZ180Rows[];

    const CodeGenLinks& links_;
};

// The text without blanks and tabs.
std::string WithoutBlanks(const char* line);
