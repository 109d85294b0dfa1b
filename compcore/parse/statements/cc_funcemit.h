// The function compiler's code services over the real emission caches, the
// fixups, the address directories and code generation: what a definition,
// its returns and its assembly statements write.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cc_codegen.h"
#include "cc_frame.h"  // the prolog and epilog
#include "cc_parseutil.h"  // StatementMarkTarget
#include "cc_funcdef.h"
#include "cc_return.h"
#include "cc_statement.h"

class AddressDirectories;
class Diagnostics;
class EmissionContext;
class FixupTables;
class OperandMover;
class StubsAndLiterals;
class SymbolTables;
struct CodeGenLinks;
struct ParseState;

// Where a segment in front of a function body joins its function chain.
class ChainSegmentSink {
public:
    virtual ~ChainSegmentSink() = default;
    virtual void AddChainSegment(const std::string& chain, uint32_t start) = 0;
};

struct FunctionEmissionLinks {
    EmissionContext& emission;
    FixupTables& fixups;
    AddressDirectories& directories;
    StubsAndLiterals& stubs;
    const CodeGenLinks& codegen;
    OperandMover& mover;
    SymbolTables& symbols;
    ParseState& parse;
    FunctionContext& function;
    ChainSegmentSink& chains;
    // The line table for an assembly statement's entry after its block.
    StatementMarkTarget& marks;
    const Diagnostics& diagnostics;
};

class FunctionEmission final : public FunctionCode,
                               public FunctionExitEmission,
                               public AsmStatementEmission,
                               private FrameServices {
public:
    explicit FunctionEmission(const FunctionEmissionLinks& links) : links_(links) {}

    // ---- FunctionCode ----
    uint32_t CurrentCodeAddress() override;
    uint32_t RootCodeAddress() override;
    uint32_t XmemCodeAddress() override;
    void SelectCodeCache(uint32_t address) override;
    uint32_t RootVariableAddress() override;
    void SetRootVariableAddress(uint32_t address) override;
    uint16_t XmemWindowStart() override;
    void EmitCodeByte(uint8_t byte) override;
    void WriteRootStub(symbol& function) override;
    void EnterStubDirectories(uint32_t stub, uint32_t function) override;
    void ReferenceBouncerRoutine() override;
    void DefineSymbol(const char* name, uint32_t address) override;
    void FlushPendingStubsAndStrings() override;
    void CloseLocalFixupScope() override;
    void EmitReturn() override;
    void EmitProlog(int16_t localBytes, int16_t registerBytes) override;
    void AddChainSegment(const std::string& chain, uint32_t start) override;
    void SetStackOffset(int16_t offset) override;
    int16_t TakeInterruptSaveBytes() override;

    // ---- FunctionExitEmission ----
    void EmitEpilog(bool returnsValue) override;
    void EmitJump(uint32_t target) override;

    // ---- AsmStatementEmission ----
    void CrossXmemPageWithJump() override;
    void LineTableAddStatement(uint16_t line, uint16_t column, uint32_t address) override;

private:
    // ---- FrameServices: the attribute bytes mirror the function's ----
    FunctionAttributeBytes& Attributes() override { return attributes_; }
    std::vector<symbol*> Parameters() override;
    bool WatchCompileMode() override;
    void LoadFrame();
    void StoreAttributes();

    FunctionEmissionLinks links_;
    FunctionAttributeBytes attributes_;
};
