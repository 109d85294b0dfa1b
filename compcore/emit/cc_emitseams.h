// The services the emission caches use from other parts of the compiler.
// Each is a small interface so that the parts that own them (the compile
// driver's image writer, the target link, the inline assembler, the fixups,
// the statement retry and the target CPU) fill them when they are built; the
// defaults below make the caches work alone.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "cc_addr24.h"

// Receives the bytes a cache flushes: into the listing or onto the board.
class ImageSink {
public:
    virtual ~ImageSink() = default;
    virtual void EmitImageBytes(uint16_t count, ADDR24 address, const uint8_t* bytes) = 0;
};

// Reads back bytes that were already flushed.
class TargetReader {
public:
    virtual ~TargetReader() = default;
    virtual void ReadTargetMemory(ADDR24 address, uint16_t count, uint8_t* buffer) = 0;
};

// The inline assembler's entry for one line of assembly text that the
// compiler itself writes (a jump between regions or pages, a stub). The line
// is assembled at once at the current code address.
class GeneratedLineEntry {
public:
    // Room for the longest line the assembler takes and more, so that a
    // formatted line that is too long still arrives too long.
    static constexpr std::size_t kFormatBufferSize = 1100;

    virtual ~GeneratedLineEntry() = default;
    // Assembles a finished line; answers the assembler's result.
    virtual int EmitAsmText(const char* line) = 0;

    // Formats the line printf-style first (a format without conversions is
    // the line itself and goes on as it is).
    int EmitAsmLine(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (!std::strchr(format, '%')) return EmitAsmText(format);
        char line[kFormatBufferSize];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(line, sizeof line, format, arguments);
        va_end(arguments);
        return EmitAsmText(line);
    }
};

// The fixups' hook on every code byte: a fixup item may wait for the opcode
// byte put at a given address.
class OpcodeByteHook {
public:
    virtual ~OpcodeByteHook() = default;
    virtual void NoteOpcodeByte(ADDR24 address, uint8_t byte) = 0;
};

// The statement retry as a code cache's room check drives it.
class StatementRetrySeam {
public:
    virtual ~StatementRetrySeam() = default;
    // The statement depth equals the depth of the state saved last.
    virtual bool AtSavedDepth() = 0;
    // Puts the state saved before the statement back.
    virtual void RestoreState() = 0;
    // Restarts the statement (throws the retry exception).
    [[noreturn]] virtual void RestartStatement() = 0;
};

// The inline assembler's question before each code byte.
class IoPrefixPadding {
public:
    virtual ~IoPrefixPadding() = default;
    // True when a 0x00 byte must go in front of this opcode byte.
    virtual bool NeedsIoPrefixPadding(uint8_t opcode) = 0;
};

// The questions of the current memory configuration that emission asks.
class MemoryConfigurationSeam {
public:
    virtual ~MemoryConfigurationSeam() = default;
    // Constants go to a cache of their own.
    virtual bool SeparateConstants() = 0;
    // The lowest logical address root variables may use.
    virtual uint16_t DataLowLimit() = 0;
    // Where the BIOS's Z180 page-switch routine lies (0: it has none).
    virtual uint16_t PageSwitchRoutine() { return 0; }
};

// ---- plain parts for what places nothing: the directive values of the
// tools without a compiler, and tests ----

class NoOpcodeHook final : public OpcodeByteHook {
public:
    void NoteOpcodeByte(ADDR24, uint8_t) override {}
};

// No statement state is ever saved: every overflow switches in place.
class SwitchInPlace final : public StatementRetrySeam {
public:
    bool AtSavedDepth() override { return false; }
    void RestoreState() override {}
    [[noreturn]] void RestartStatement() override;
};

class NoPadding final : public IoPrefixPadding {
public:
    bool NeedsIoPrefixPadding(uint8_t) override { return false; }
};

// Constants stay with the code, and root variables may go down to a fixed
// address.
class FixedMemoryConfiguration final : public MemoryConfigurationSeam {
public:
    explicit FixedMemoryConfiguration(uint16_t dataLowLimit = 0) : dataLowLimit_(dataLowLimit) {}
    bool SeparateConstants() override { return false; }
    uint16_t DataLowLimit() override { return dataLowLimit_; }
    uint16_t PageSwitchRoutine() override { return pageSwitchRoutine; }

    uint16_t pageSwitchRoutine = 0;

private:
    uint16_t dataLowLimit_;
};
