// What code generation takes from the rest of the compiler. The output of
// generated code (machine bytes and assembly lines), the emission services
// (code addresses, forward references, root entry stubs, the condition words,
// far jumps), the parser's services for the function being compiled, and the
// switches that choose between the two processors. Each is an interface so
// that the code generator can be tested with stand-ins and connected to the
// emission caches and the inline assembler by the compile driver.
#pragma once
#include <cstdint>
#include <string>

#include "cc_addr24.h"  // ADDR24, emission's address type
#include "cc_vocab.h"
#include "resources.h"

struct object;
struct symbol;
class Diagnostics;
class MessageReporter;
class BiosSymbolLookup;
class TagTables;
struct CodeGenState;

// Generated code as it leaves the code generator, in order: bytes put into the
// current code cache, assembly lines handed to the inline assembler at the
// current code address, and compiler labels defined at that address.
class CodeOutput {
public:
    virtual ~CodeOutput() = default;
    virtual void EmitCodeByte(uint8_t byte) = 0;
    // One complete line of assembly text.
    virtual void EmitAsmLine(const char* line) = 0;
    virtual void DefineLabelHere(const char* name) = 0;
};

// Addresses are emission's ADDR24 values: page << 16 | 16-bit logical address.
class EmissionServices {
public:
    virtual ~EmissionServices() = default;
    // The current address of the current code cache, and of the xmem code cache.
    virtual ADDR24 CodeAddress() = 0;
    virtual ADDR24 XmemCodeAddress() = 0;
    virtual uint16_t XmemWindowStart() = 0;
    // An address along in the code, under the page the code runs in.
    virtual ADDR24 Addr24Add(ADDR24 address, int32_t offset) = 0;
    // A patch site for the name at the site address; answers the name's address
    // when it is known, else the placeholder.
    virtual ADDR24 ReferenceSymbol(const char* name, ADDR24 site, uint16_t flags, int16_t addend,
                                   uint8_t opcode) = 0;
    // Whether the fixup record of the name (local table, then global) is resolved.
    virtual bool IsFixupResolved(const char* name) = 0;
    // Queues a function that needs a root entry stub.
    virtual void PushPendingStub(symbol& function) = 0;
    // Both condition words (cc_conditions.h): they no longer hold.
    virtual void ForgetConditionFlags() = 0;
    // Both condition words set for the code just emitted: HL holds a 0/1
    // truth value and the flags the test of it (after a comparison or a
    // logical not).
    virtual void MarkConditionFlags() = 0;
    // A byte of a static initialiser into the current constants destination.
    virtual void PutConstantByte(uint8_t byte) = 0;
    virtual JumpFixup EmitJump(ADDR24 target, uint8_t opcode, bool keepAf) = 0;
    // A call with the far-call rules; answers the address of its address field.
    virtual ADDR24 EmitCall(ADDR24 target, uint8_t opcode, symbol* callee) = 0;
    // The code bytes already emitted: whether the address lies in the current
    // code cache (between its start and its current address), and the byte there.
    virtual bool InCurrentCodeCache(ADDR24 address) = 0;
    virtual uint8_t ReadCodeByte(ADDR24 address) = 0;
    // The current address of the root variable cache.
    virtual void SetRootVariableAddress(ADDR24 address) = 0;
};

// The global symbol table, where run-time routines are looked up by name.
class RoutineSymbols {
public:
    virtual ~RoutineSymbols() = default;
    virtual symbol* LookupGlobalSymbol(const char* name) = 0;
};

// The disassembler as the HL look-back uses it: the length of the
// instruction at the bytes, and whether the look-back may pass over it.
class InstructionDecoder {
public:
    virtual ~InstructionDecoder() = default;
    virtual bool DisassembleInstruction(uint32_t address, const uint8_t* bytes, int& length) = 0;
};

// For a mover given no decoder: no instruction may be passed over.
class NoPassableInstructions : public InstructionDecoder {
public:
    bool DisassembleInstruction(uint32_t, const uint8_t*, int& length) override {
        length = 1;
        return false;
    }
};

// The type conversion of a value held in registers (out, operand, type code,
// pointer flag, mode).
class OperandConverter {
public:
    virtual ~OperandConverter() = default;
    virtual void ConvertOperand(object& out, object& operand, int32_t type, bool pointer, int mode) = 0;
    // Whether converting the operand to the type (pointer flag, mode) needs
    // no code at all: equal classes, a 16-bit or a 32-bit integer pair that
    // differ only in sign, or an impossible pair. Without an answer the
    // operand is taken to need converting, which is always correct.
    virtual bool ConversionChangesNothing(object&, int32_t, bool, int) { return false; }
};

// The parser's services for the operand and the function being compiled.
class ParsingServices {
public:
    virtual ~ParsingServices() = default;
    // Size of the object the operand points to.
    virtual int SizeOfOperand(const object& operand) = 0;
    virtual std::string FormatTypeText(const object& operand) = 0;
    // A fresh compiler label made from the base name.
    virtual std::string MakeUniqueLabel(const char* base) = 0;
    // The function being compiled.
    virtual bool FunctionHasIxFrame() = 0;
    virtual int16_t FrameBase() = 0;
    virtual bool InCofunction() = 0;
    virtual bool CompiledForSize() = 0;
    // Reports 399 when the operand is a plain void value (type 12 without a
    // declarator level); changes nothing.
    virtual void CheckNotVoid(const object& operand, MessageReporter& reporter);
    // The argument text of a call at the cursor, read in reverse argument
    // order until RestoreFunctionArguments puts the cursor and maps back.
    virtual void ReverseFunctionArguments() = 0;
    virtual void RestoreFunctionArguments() = 0;
    // The expression at the cursor from the assignment level into the record.
    virtual void CompileAssignmentExpression(object& out) = 0;
    // Reports that the character was expected at the cursor.
    virtual void ReportExpectedCharacter(char expected) = 0;
};

// The settings and switches that differ between compilations: the target
// processor, the "No Bouncers" setting and the DATAWAITSUSED pragma.
class CompileSwitches {
public:
    virtual ~CompileSwitches() = default;
    virtual bool TargetIsTarvex() = 0;
    virtual bool NoBouncers() = 0;
    virtual bool DataWaitsUsed() = 0;
};

// The modules code generation works with.
struct CodeGenLinks {
    CodeGenState& state;
    CodeOutput& output;
    EmissionServices& emission;
    ParsingServices& parsing;
    CompileSwitches& switches;
    MessageReporter& reporter;
    const Diagnostics& diagnostics;
    BiosSymbolLookup& bios;
    const TagTables& tags;
    RoutineSymbols& symbols;
};

// Reports a message as an error.
void ReportCodeErrorText(MessageReporter& reporter, const std::string& text);
// Reports numbered message `number` of the catalogue with its directives
// filled from the arguments.
template <class... Arguments>
void ReportCodeError(MessageReporter& reporter, MessageId number, const Arguments&... arguments) {
    ReportCodeErrorText(reporter, FormatNumbered(number, arguments...));
}
