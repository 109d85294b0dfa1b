// What the parser takes from the rest of the system, as small interfaces and
// records: the board's identity, the emission caches and code generation as
// the top level uses them, and the parsers that later parts of the compiler
// supply.
#pragma once
#include <array>
#include <cstdint>

#include "cc_vocab.h"

// The board's identification block.
struct IdBlock {
    static constexpr std::size_t kSize = 132;
    std::array<uint8_t, kSize> bytes{};

    uint16_t Word(std::size_t offset) const {
        return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
    }
    uint32_t Long(std::size_t offset) const {
        return static_cast<uint32_t>(Word(offset)) | static_cast<uint32_t>(Word(offset + 2)) << 16;
    }
};

// What the board tells about itself.
struct BoardIdentity {
    IdBlock idBlock;
    uint16_t productId = 0;
    uint8_t ramUnits = 0;  // 32 KB units
    uint16_t flashId = 0;
    uint8_t crystalDivisor = 0;
};

class BoardInfoSource {
public:
    virtual ~BoardInfoSource() = default;
    // Failures of the link pass through as exceptions.
    virtual BoardIdentity ReadBoardInfo() = 0;
    virtual bool CheckIdBlock(const IdBlock& block) = 0;
};

// The emission caches and code generation as the parser's top level uses
// them. Addresses are ADDR24 values (page << 16 | 16-bit logical address).
class ParseEmission {
public:
    virtual ~ParseEmission() = default;
    // The BIOS is being compiled (code generation's BIOS flag).
    virtual bool BiosCodeMode() = 0;
    virtual uint32_t CurrentCodeAddress() = 0;
    virtual uint32_t RootCodeAddress() = 0;
    // The size of the origin region the root code cache is bound to; 0 when none.
    virtual int32_t RootCodeRegionSize() = 0;
    virtual uint32_t XmemCodeAddress() = 0;
    virtual void SelectCodeCache(uint32_t address) = 0;
    // The xmem code cache moves to its next page when it stands at the end
    // of its window (no jump is emitted).
    virtual void CrossXmemPageIfAtEnd() = 0;
    // With debug and nodebug xmem regions: the xmem cache of that mode.
    virtual void SwitchDebugXmemCache(bool debug) = 0;
    // The root-variable cache; the data top of the memory map as an ADDR24,
    // and the 16-bit bottom of the common area (data top - free + 1).
    virtual uint32_t RootVariableAddress() = 0;
    virtual void SetRootVariableAddress(uint32_t address) = 0;
    virtual uint32_t DataTopAddress() = 0;
    virtual uint16_t CommonAreaBottom() = 0;
    // Root entry stubs and string literals waiting to be emitted.
    virtual void FlushPendingStubsAndStrings(int mode) = 0;
    // Ends the scope of the labels local to a block.
    virtual void CloseLocalFixupScope() = 0;
    virtual void ForgetConditionFlags() = 0;
    virtual void PatchJump(const JumpFixup& jump, uint32_t target) = 0;
    virtual void EmitFunctionChains() = 0;
};

// The line sources and the library linker as the top level uses them.
class ParseSources {
public:
    virtual ~ParseSources() = default;
    virtual bool EndOfSource() = 0;
    // Reads the next active line with its directives handled; the cursor at its start.
    virtual void ReadActiveLine() = 0;
    virtual void ProcessDirectives() = 0;
    virtual void DiscardLine() = 0;
    virtual void LinkPendingLibraries(bool force) = 0;
    // Once the program's text has ended: the library bodies it needs follow;
    // false when there is nothing to continue.
    virtual bool ContinueAfterProgram() = 0;
    // Once the source has ended: reads on from the library bodies that names
    // referenced since need; false when none is needed.
    virtual bool LinkLibrariesAgain() = 0;
    // The main program's input goes back to the start of the program line
    // read last; false when no program line is being read.
    virtual bool RewindToLastProgramLine() = 0;
    // Library bodies are being read in the middle of the program.
    virtual bool LinkingEarly() = 0;
    // The line being read belongs to the main program (not to a library).
    virtual bool ReadingMainProgram() = 0;
    // A fresh, empty local symbol table for the next item; its labels are dropped.
    virtual void SplitSymbolSpace() = 0;
    virtual void ClearLocalSymbols() = 0;
    virtual void ReportUnclosedBlocks() = 0;
    virtual void TrackBlock(int16_t type, int32_t line, int32_t column) = 0;
    // The project's own macros.
    virtual void ApplyProjectDefines() = 0;
};

// The inline assembler: every statement of the line from the cursor on.
class StatementAssembler {
public:
    virtual ~StatementAssembler() = default;
    virtual void AssembleRestOfLine(bool debug) = 0;
};

// What later parts of the compiler supply: declarations and function
// definitions, the "#ximport" and "#precompile" directives, and the map file.
class LaterParsing {
public:
    virtual ~LaterParsing() = default;
    // The declaration or function definition at the cursor; false when none
    // stands there.
    virtual bool CompileDeclarations() { return false; }
    virtual void HandleXimportDirective() {}
    virtual void HandlePrecompileDirective() {}
    // Clears the flag the precompile directive sets.
    virtual void ClearPrecompileFlag() {}
    // The map file closes the function still open at the address.
    virtual void MapFileCloseOpenFunction(uint32_t) {}
    // Once a program is read: the start-up entry its library gives, asked
    // for so that the module defining it is compiled too.
    virtual void RequestStartupEntry() {}
};

// The constant expression at the scan cursor plus offset, in directive mode.
class DirectiveLongReader {
public:
    virtual ~DirectiveLongReader() = default;
    virtual int32_t ParseDirectiveLong(int offset) = 0;
};
