// What the inline assembler needs of the rest of the compiler, as small
// interfaces: the emission caches and address arithmetic, the forward-
// reference fixups, the code generator's jumps and calls, the parser (sizeof,
// the "c" escape, frame offsets), and the compile driver (BIOS symbols, map
// file, line table). In a compile cc_asmemit.h fills the first two with the
// emission caches and the fixup tables, and the compiler the others with its
// code generator, parser and records; the tools without a compiler and the
// tests have plain parts of their own (tools/standalone).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "cc_vocab.h"
#include "cc_reloc.h"  // LcallFixup and the fixup flags

struct symbol;

// The emission caches and target addresses (ADDR24: page << 16 | logical).
class AsmEmission {
public:
    virtual ~AsmEmission() = default;
    // The current address of the current code cache.
    virtual uint32_t CurrentCodeAddress() = 0;
    // One code byte into the current code cache; the cache first asks the
    // assembler whether an I/O prefix wants a padding byte in front of it.
    virtual void EmitCodeByte(uint8_t byte) = 0;
    // A statement's bytes in order, each as EmitCodeByte emits it.
    virtual void EmitCodeBytes(const uint8_t* bytes, int count) {
        for (int i = 0; i < count; ++i) EmitCodeByte(bytes[i]);
    }
    virtual uint16_t XmemWindowStart() = 0;
    // An address along in the code, under the page the code runs in.
    virtual uint32_t Addr24Add(uint32_t address, int32_t offset) = 0;
    virtual uint32_t MakeAddr24(uint8_t page, uint16_t logical) = 0;
    // The root entry stub of an xmem function stands for the function.
    virtual uint32_t RemapAddress(uint32_t address) = 0;
};

// The forward-reference fixups.
class AsmFixups {
public:
    virtual ~AsmFixups() = default;
    // Records a patch site for the name, or answers its address when known
    // (with the query flag only the answer, 0 when unknown).
    virtual uint32_t ReferenceSymbol(const char* name, uint32_t site, uint16_t flags, int16_t addend,
                                     uint8_t opcode, const LcallFixup* attachment) = 0;
    virtual void DefineSymbol(const char* name, uint32_t address, uint16_t flags) = 0;
    virtual void DefineAndReleaseSymbol(const char* name, uint32_t address, uint16_t flags) = 0;
    // A local label: defined, released and defined again, so that it stays
    // defined for the lines that follow. A target may do that in one step.
    virtual void DefineLocalLabel(const char* name, uint32_t address) {
        DefineAndReleaseSymbol(name, address, kFixLocal);
        DefineSymbol(name, address, kFixLocal);
    }
};

// Jump and call opcodes with a page byte after the address (the Tarvex's
// long forms), and the plain call.
inline constexpr uint8_t kOpcodeLjp = 0xC7;
inline constexpr uint8_t kOpcodeLcall = 0xCF;
inline constexpr uint8_t kOpcodeCall = 0xCD;

// The code generator's control transfers.
class ControlTransfer {
public:
    virtual ~ControlTransfer() = default;
    virtual JumpFixup EmitJump(uint32_t target, uint8_t opcode, bool keepAf) = 0;
    // fieldAddress (optional) receives the address of the call's address field.
    virtual void EmitCall(uint32_t target, uint8_t opcode, uint32_t* fieldAddress, symbol* callee) = 0;
    virtual void CallRuntimeRoutine(const char* name) = 0;
};

// The parser's services.
class AsmParserServices {
public:
    virtual ~AsmParserServices() = default;
    // Compiles the unary expression at text with code emission off: false
    // when it is no constant; consumed tells how far the compiler read.
    virtual bool CompileSizeof(const char* text, std::size_t& consumed, int32_t& value) = 0;
    // Compiles the rest of the line from cursor as a C statement inside the
    // assembly (wrapped in braces, under the statement retry); false when no
    // statement compiler is there.
    virtual bool CompileCStatement(const char* cursor) = 0;
    virtual int16_t StackOffset() = 0;        // "@SP"
    virtual int16_t ReturnValueOffset() = 0;  // "@RETVAL"
    virtual int16_t ComputeTypeSize(const symbol& entry) = 0;
    // While on, labels may be defined again.
    virtual bool RedefinitionAllowed() = 0;
    // The escape after a backslash at cursor (which moves past it); -1 when bad.
    virtual int ParseCharEscape(const char*& cursor) = 0;
};

// The compile driver's services.
class AsmDriverServices {
public:
    virtual ~AsmDriverServices() = default;
    virtual int32_t LookupBiosSymbol(const char* name, int32_t defaultValue) = 0;
    virtual void MapFileAddFunction(const char* name, uint32_t address, bool label) = 0;
    virtual void MapFileSetFunctionEnd(const char* name, uint32_t endAddress) = 0;
    virtual void MapFileAddCall(const char* name) = 0;
    // A statement entry of the line table for the current source file.
    virtual void LineTableAddStatement(uint16_t line, uint16_t column, uint32_t address) = 0;
    // The DATAWAITSUSED setting.
    virtual bool DataWaitsUsed() = 0;
    // The name of the source file being read, for messages.
    virtual std::string CurrentFileName() = 0;
};
