// Negation, complement and logical not of a value loaded into HL (16 bits)
// or BC:DE (4 bytes); the result stays in those registers. Each emitter writes
// assembly lines only; the library routines are called by a text line, so
// nothing pending in the primary register is pushed first: the caller asks
// RegistersWritten which registers a waiting value must not occupy.
#pragma once
#include <initializer_list>

#include "cc_cglinks.h"
#include "cc_cgwrite.h"
#include "cc_object.h"
#include "cc_regs.h"

// True for a long, unsigned long or float value (no declarator level).
bool IsFourByteArithmetic(const object& record);

class UnaryOperatorCode {
public:
    explicit UnaryOperatorCode(const CodeGenLinks& links) : links_(links), writer_(links) {}

    void EmitNegateInt();
    void EmitLogicalNotInt();
    void EmitComplementInt();
    void EmitNegateLong() { writer_.PutLine("call L_neg"); }
    void EmitComplementLong() { writer_.PutLine("call L_com"); }
    void EmitLogicalNotLong() { writer_.PutLine("call L_not"); }
    void EmitNegateFloat() { writer_.PutLine("call F_neg"); }
    void EmitLogicalNotFloat() { writer_.PutLine("call F_not"); }

    // The registers the code of an operator ('-', '~' or '!') writes, for a
    // 4-byte operand or a 16-bit one.
    PrimaryRegister RegistersWritten(char operatorCharacter, bool fourBytes);

private:
    // The Tarvex inline forms are used when compiling for speed.
    bool TarvexInline() { return links_.switches.TargetIsTarvex() && !links_.parsing.CompiledForSize(); }
    void Lines(std::initializer_list<const char*> lines);

    const CodeGenLinks& links_;
    CodeWriter writer_;
};
