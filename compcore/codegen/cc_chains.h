// Function chains: named routines assembled at the end of a compilation from
// code segments ("segchain" and "#GLOBAL_INIT" blocks) and whole functions
// ("#funcchain") declared anywhere in the program and its libraries. A chain
// saves the bank register, calls its segments and functions in the order
// they were added, restores the register and returns. A program chain named
// like a chain the BIOS placed is reached from the end of the BIOS's chain
// by a jump patched into the image. A program without such a chain writes
// the BIOS chain's own closing code back over a jump an earlier program
// left there, which would lead into code that is no longer on the board.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class CodeWriter;
class MessageReporter;
class SymbolTables;

// What chain assembly takes from emission, the fixups and the parser.
class ChainServices {
public:
    virtual ~ChainServices() = default;
    // Makes the root code cache current at its current address.
    virtual void SelectRootCodeCache() = 0;
    // The current code address (ADDR24).
    virtual uint32_t CodeAddress() = 0;
    virtual uint16_t XmemWindowStart() = 0;
    virtual bool TargetIsTarvex() = 0;
    virtual bool CompilingBios() = 0;
    // A call with the far-call rules: 0xCD a call, 0xCF a long call (address and page).
    virtual void EmitCall(uint32_t target, uint8_t opcode) = 0;
    // A call of a routine by name (a forward reference until it is placed).
    virtual void CallRuntimeRoutine(const char* name) = 0;
    // Marks the name as needed, so that a library module defining it is compiled.
    virtual void ReferenceRoutine(const char* name, uint16_t flags) = 0;
    // Resolves the global name's forward references at the address.
    virtual void DefineSymbol(const char* name, uint32_t address) = 0;
    virtual uint32_t RootAddressToAddr24(uint16_t logical) = 0;
    virtual void EmitImageBytes(uint16_t count, uint32_t address, const uint8_t* bytes) = 0;
    // A byte of root code already emitted.
    virtual uint8_t RootCodeByte(uint32_t address) = 0;
    // The call of "funcblk_init" with the function-block entries after it.
    virtual void EmitFuncblkInitTable() = 0;
};

class FunctionChains {
public:
    static constexpr const char* kGlobalInitChain = "_GLOBAL_INIT";

    FunctionChains(CodeWriter& writer, ChainServices& services, SymbolTables& symbols, MessageReporter& reporter)
        : writer_(writer), services_(services), symbols_(symbols), reporter_(reporter) {}

    // Empties the chains for a new compilation.
    void CreateFunctionChains();

    void DeclareFunctionChain(const std::string& chain);
    void AddChainSegment(const std::string& chain, uint32_t address);
    void AddChainFunction(const std::string& chain, const std::string& function);

    // Assembles every chain in name order into the root code, binds the
    // chain names and empties the chains.
    void EmitFunctionChains();

    const std::set<std::string>& Names() const { return names_; }

private:
    // False, after message 491 at the place being read, when a variable or a
    // function of that name is already placed.
    bool NameFreeForChain(const std::string& chain);
    void EmitChain(const std::string& chain);
    void CallSegment(uint32_t segment);
    void BindChain(const std::string& chain, uint32_t start, uint32_t end, uint32_t afterSave);
    void BridgeFromBiosChain(uint32_t biosEnd, uint32_t target);
    size_t BridgeSize();
    void KeepBiosClosing(const std::string& chain, uint32_t end);
    void RestoreBiosClosings(const std::set<std::string>& extended);

    CodeWriter& writer_;
    ChainServices& services_;
    SymbolTables& symbols_;
    MessageReporter& reporter_;

    std::set<std::string> names_;  // byte-wise order
    std::map<std::string, std::vector<uint32_t>> segments_;
    std::map<std::string, std::vector<std::string>> functions_;
    // The bytes the BIOS's chains close with, where a bridge would go; kept
    // from the BIOS's compilation for the programs compiled after it.
    std::map<std::string, std::vector<uint8_t>> biosClosings_;
};
