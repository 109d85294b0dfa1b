#include "cc_unary.h"

bool IsFourByteArithmetic(const object& record) {
    if (OutermostLevel(record.typeChain) != kLevelNone) return false;
    return record.type == kTypeLong || record.type == kTypeUnsignedLong || record.type == kTypeFloat;
}

void UnaryOperatorCode::Lines(std::initializer_list<const char*> lines) {
    for (const char* line : lines) writer_.PutLine(line);
}

// HL = 0 - DE: "bool hl" leaves H = 0 and the carry clear, "ld l, h" makes HL 0.
void UnaryOperatorCode::EmitNegateInt() {
    if (TarvexInline()) Lines({"ex de, hl", "bool hl", "ld l, h", "sbc hl, de"});
    else writer_.PutLine("call c_neg");
}

// HL = 1 exactly when it was 0; the zero flag is set from the result, so
// the caller marks the condition words once the result is recorded.
void UnaryOperatorCode::EmitLogicalNotInt() {
    if (links_.switches.TargetIsTarvex()) Lines({"bool hl", "dec hl", "bool hl"});
    else writer_.PutLine("call c_not");
}

// HL = 0 - DE - 1: "rr hl" shifts the 0 or 1 of "bool hl" out, "scf" borrows.
void UnaryOperatorCode::EmitComplementInt() {
    if (TarvexInline()) Lines({"ex de, hl", "bool hl", "rr hl", "scf", "sbc hl, de"});
    else writer_.PutLine("call c_com");
}

// The logical nots leave their 0/1 in HL, also for a 4-byte operand; the
// other 4-byte forms work in BC:DE; the Tarvex inline forms move the value
// through DE.
PrimaryRegister UnaryOperatorCode::RegistersWritten(char operatorCharacter, bool fourBytes) {
    PrimaryRegister written;
    if (operatorCharacter == '!' || !fourBytes) written.AddRegister(Reg::HL);
    if (operatorCharacter != '!' && (fourBytes || TarvexInline())) written.AddRegister(Reg::DE);
    if (operatorCharacter != '!' && fourBytes) written.AddRegister(Reg::BC);
    return written;
}
