// Constant data in extended memory: string tables ("xstring"), value lists
// ("xdata") and whole files ("#ximport"). Each block goes at the current end
// of the xmem code, straight into the target image, and the xmem code cache
// goes on behind it. Programs find a block by its 20-bit physical
// address, kept for xstring and xdata in a 4-byte variable in root memory
// and given by "#ximport" as a macro.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "message_ids.h"

class BiosSymbolLookup;
class ConstantEvaluation;
class EmissionContext;
class FixupTables;
class IdentifierScanner;
class LiteralReader;
class MacroDefinitions;
class MessageReporter;
class OperandQueries;
class ParseUtilities;
class ScanState;
class StubsAndLiterals;
class SymbolTables;
struct OriginDirective;
struct symbol;

inline constexpr int kXstringTableEntries = 1024;  // the last one never holds a string
inline constexpr std::size_t kXstringBufferSize = 256;
inline constexpr std::size_t kXimportNameLimit = 512;
inline constexpr uint32_t kXimportSizeLimit = 0x100000;  // 1 MB: more can never fit

// Where the next block goes, for the whole compilation.
struct XdataPlacement {
    uint32_t pointer = 0;          // physical address of the next block
    uint32_t separatePointer = 0;  // the xdata segment of the flash layout
    uint32_t limit = 0;
    bool flashLayout = false;
};

// One address inside an xdata block that is known only later.
struct xFixInfo {
    std::string name;
    uint32_t offset = 0;  // of its 2-byte slot in the block
    uint16_t flags = 0;   // reference flags
    int16_t addend = 0;
};

struct XdataLinks {
    ScanState& scan;
    IdentifierScanner& cursor;  // reads at scan.ScanCursor
    ParseUtilities& util;
    MessageReporter& reporter;
    SymbolTables& symbols;
    LiteralReader& literals;
    ConstantEvaluation& constants;  // the values of an xdata list
    const OperandQueries& types;
    EmissionContext& emission;
    FixupTables& fixups;
    StubsAndLiterals& stubs;
    BiosSymbolLookup& bios;
    MacroDefinitions& macros;
    const std::string& programDirectory;  // with a trailing '/'
};

class XdataCompiler {
public:
    XdataCompiler(const XdataLinks& links, XdataPlacement& placement) : links_(links), placement_(placement) {}

    // Before each compilation: `rame` is the compiler setting; the xdata
    // segment base counts only with the flash layout.
    void InitXdataPlacement(uint16_t rame, bool flashLayout, uint32_t xdataSegmentBase);
    // The physical address where xdata is placed next: in the flash layout
    // the xdata segment's base, else the xmem code's current address (xdata
    // lies among the xmem code). The memory view of a run records it.
    uint32_t GetXdataAddress() const;

    // "xstring" or "xdata" at the cursor, compiled whole; false, nothing
    // consumed, for anything else.
    bool CompileXdataDeclaration();
    // After "{": the physical address of the string table, 0 when it could not be placed.
    uint32_t CompileXstring();
    // After "{": the physical address of the block; 0 after errors.
    uint32_t CompileXdataList();
    // At "[": the unsupported form; 0.
    uint32_t CompileXdataArray();
    // The "#ximport" directive, the cursor after its word.
    void HandleXimportDirective();

    // Room for n bytes of xmem data in the xmem code region or its follow-on
    // regions; the xmem code cache then stands at the xdata pointer. False
    // (433) when no region has the room: the cache stays where it was.
    bool ReserveXmemData(uint32_t count);

private:
    // The code cache that was current when a block began, selected again after it.
    struct CodePlace {
        bool xmem;
    };
    CodePlace RememberCodePlace() const;
    void ReturnTo(CodePlace place);
    uint32_t XmemPhysical() const;
    bool RegionHasRoom(const OriginDirective& region, uint32_t count) const;
    // Writes the bytes at the xdata pointer into the image; the pointer and
    // the xmem code cache move behind them.
    void WriteBlock(const std::vector<uint8_t>& bytes);
    void DeclareAddressVariable(const char* name, uint32_t address, CodePlace place);
    bool ReadXstringEntry(std::vector<uint8_t>& text, std::vector<uint32_t>& offsets, int& placed);
    bool AppendXdataValue(std::vector<uint8_t>& block, std::vector<xFixInfo>& fixes);
    void AppendFunctionAddress(symbol& function, std::vector<uint8_t>& block, std::vector<xFixInfo>& fixes);
    bool ReadXimportName(std::string& name);
    bool ReadXimportFile(const std::string& name, std::vector<uint8_t>& bytes);
    void EmitXimportByte(uint8_t byte);
    void SkipSymbolName();
    void SkipRestOfLine();
    bool AtChar(char c) const;
    void Consume();

    XdataLinks links_;
    XdataPlacement& placement_;
};
