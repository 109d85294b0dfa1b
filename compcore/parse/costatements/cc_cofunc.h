// Cofunction definitions and the slice statement. A cofunction runs as a
// cooperative task: every instance keeps its locals, its parameters and its
// task data block in root data, and the run-time routines "cofprolog_" and
// "cofepilog_" (or their single-user forms) start, resume and leave it. The
// function-definition compiler hands over the steps particular to
// cofunctions: the sections "everytime" and "abandon" that precede the body,
// the instance data with its table "__cofunc", the prolog, the restore of the
// costatement state after the body; the return exit hands over the epilog.
//
// Layout of the instances (one after the other, the block reserved downwards
// in root data): locals, saved parameters (the instance's address), 6 bytes,
// the data block; the instance table in the code stream reads: count,
// stack parameter bytes, local bytes (16 bits each), one address per instance.
//
// The slice statement pushes its buffer, size and time slice and compiles its
// body as a costatement with the slice flag; the costatement compiler owns the
// function-block table, the contexts and the data-block code that this file
// uses through CofunctionCostates.
#pragma once
#include <cstdint>
#include <string>

#include "cc_costate.h"
#include "cc_funcdef.h"
#include "cc_statement.h"
#include "message_ids.h"

class ChainSegmentSink;
class EmissionContext;
class ExpressionCompiler;
class FixupTables;
class MessageReporter;
class OperandMover;
class SymbolTables;
class TypeConverter;
struct ParseState;
struct object;

// What a cofunction takes of the costatement compiler's state: the
// cofunction number, the function-block table and the current context.
class CofunctionCostates {
public:
    virtual ~CofunctionCostates() = default;
    // Raises the cofunction number and answers it.
    virtual uint32_t NextCofunctionNumber() = 0;
    // A single-user cofunction's own entry (kind 3) at the write position.
    virtual void TakeSingleUserEntry(uint32_t dataAddress) = 0;
    // The write position parked at entry 0 and a context of the body made
    // current; undone by RestoreAfterCofunctionBody.
    virtual void ParkForCofunctionBody(uint32_t number, uint32_t dataAddress) = 0;
    virtual void RestoreAfterCofunctionBody() = 0;
    // HL = the current data block's address.
    virtual void LoadCostateDataAddress() = 0;
    virtual int16_t CompileCostatement(int16_t sliceFlag, uint32_t dataAddress) = 0;
};

// The costatement compiler as cofunctions use it.
class CostateCompilerLink final : public CofunctionCostates {
public:
    explicit CostateCompilerLink(CostatementCompiler& costate) : costate_(costate) {}
    uint32_t NextCofunctionNumber() override { return costate_.State().NextCofunctionNumber(); }
    void TakeSingleUserEntry(uint32_t dataAddress) override { costate_.TakeFuncblkEntry(dataAddress, kFuncblkOn); }
    void ParkForCofunctionBody(uint32_t number, uint32_t dataAddress) override {
        costate_.State().ParkForCofunctionBody(number, dataAddress);
    }
    void RestoreAfterCofunctionBody() override { costate_.State().RestoreAfterCofunctionBody(); }
    void LoadCostateDataAddress() override { costate_.LoadCostateDataAddress(); }
    int16_t CompileCostatement(int16_t sliceFlag, uint32_t dataAddress) override {
        return costate_.CompileCostatement(sliceFlag, dataAddress);
    }

private:
    CostatementCompiler& costate_;
};

// The code a cofunction writes: bytes, generated lines (which pass the Z180
// table), run-time calls and the labels of its body.
class CofunctionEmission {
public:
    virtual ~CofunctionEmission() = default;
    virtual uint32_t CurrentCodeAddress() = 0;
    virtual uint32_t RootVariableAddress() = 0;
    // Reserves the bytes downwards; answers the block's start.
    virtual uint32_t ReserveRootVariableSpace(int32_t size) = 0;
    virtual void EmitCodeByte(uint8_t byte) = 0;
    virtual void EmitLine(const std::string& line) = 0;
    virtual void CallRuntimeRoutine(const char* name) = 0;
    virtual void DefineLocalLabel(const std::string& name) = 0;
    virtual void AddChainSegment(const std::string& chain, uint32_t start) = 0;
    virtual bool NoBouncers() = 0;  // never on the Z180
    virtual bool TargetIsZ180() = 0;
};

// The slice statement's arguments as code: each push is one 16-bit value.
class SliceArguments {
public:
    virtual ~SliceArguments() = default;
    virtual void CompileValue(object& out) = 0;
    virtual bool HasStaticStorage(const object& value) = 0;
    virtual void PushConstant(uint16_t value) = 0;
    // The value loaded (an array gives its address) and pushed.
    virtual void PushValue(object& value) = 0;
    // Converted to int first.
    virtual void PushAsInt(object& value) = 0;
    virtual int16_t& RunningStackOffset() = 0;
};

// What the cofunction compiler keeps of the definition being compiled.
struct CofunctionState {
    uint32_t number = 0;               // the cofunction number its prolog took
    uint16_t instanceTable = 0;        // "__cofunc"'s address (16-bit logical part)
    uint16_t lastInstanceAddress = 0;  // the last instance entered in the table
    bool parked = false;               // the prolog parked the function-block table

    void Reset() { *this = CofunctionState{}; }
};

struct CofunctionLinks {
    ScanState& scan;
    ParseUtilities& util;
    MessageReporter& reporter;
    SymbolTables& symbols;
    ParseState& parse;
    FunctionContext& function;
    StatementCompiler& statements;
    CofunctionCostates& costates;
    CofunctionEmission& emission;
    SliceArguments& slice;
};

class CofunctionCompiler final : public CofunctionDefinitions {
public:
    explicit CofunctionCompiler(const CofunctionLinks& links) : links_(links) {}
    CofunctionCompiler(const CofunctionCompiler&) = delete;
    CofunctionCompiler& operator=(const CofunctionCompiler&) = delete;

    // Puts "slice" behind its keyword in the statement loop.
    void ConnectTo(StatementCompiler& statements);

    // ---- CofunctionDefinitions ----
    bool TrySection() override;
    void PlaceInstanceData() override;
    void EmitCofunctionProlog() override;
    void RestoreCostatementContext() override;

    // The epilog at the first return of a cofunction.
    void EmitCofunctionEpilog(bool singleUser) override;

    // "slice" matched: ( [buffer,] size, time slice ) statement.
    int16_t CompileSliceStatement();

    // Each compilation starts without a definition.
    void Reset() { state_.Reset(); }

private:
    class SliceHandler final : public StatementHandler {
    public:
        explicit SliceHandler(CofunctionCompiler& owner) : owner_(owner) {}
        int16_t CompileAfterKeyword() override { return owner_.CompileSliceStatement(); }

    private:
        CofunctionCompiler& owner_;
    };

    // One "everytime" or "abandon" section; `address` is the function's field for it.
    void CompileSection(uint32_t& address, MessageId secondMessage, bool everytime);
    void EmitFrameReservation();
    void EmitWordBytes(uint8_t opcode, uint16_t value);
    void EmitFrameRelease(bool xmem);
    void EmitSingleUserSegments(bool xmem);
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)));
    uint32_t DataBlockAddress() const;
    bool InXmem() const;
    bool AtChar(char c) const;
    // Reads the size or buffer argument; false when the statement ends.
    bool PushBufferAndSize(uint32_t& dataAddress);
    bool ExpectSliceChar(char c, MessageId message);

    CofunctionLinks links_;
    SliceHandler slice_{*this};
    CofunctionState state_;
};

// The cofunction code over the emission caches, the fixups, code generation
// and the function chains.
class CofunctionCodeEmission final : public CofunctionEmission, public SliceArguments {
public:
    struct Links {
        EmissionContext& emission;
        FixupTables& fixups;
        OperandMover& mover;
        TypeConverter& converter;
        ExpressionCompiler& expressions;
        ChainSegmentSink& chains;
        DefinitionEnvironment& environment;
    };
    explicit CofunctionCodeEmission(const Links& links) : links_(links) {}

    uint32_t CurrentCodeAddress() override;
    uint32_t RootVariableAddress() override;
    uint32_t ReserveRootVariableSpace(int32_t size) override;
    void EmitCodeByte(uint8_t byte) override;
    void EmitLine(const std::string& line) override;
    void CallRuntimeRoutine(const char* name) override;
    void DefineLocalLabel(const std::string& name) override;
    void AddChainSegment(const std::string& chain, uint32_t start) override;
    bool NoBouncers() override;
    bool TargetIsZ180() override;

    void CompileValue(object& out) override;
    bool HasStaticStorage(const object& value) override;
    void PushConstant(uint16_t value) override;
    void PushValue(object& value) override;
    void PushAsInt(object& value) override;
    int16_t& RunningStackOffset() override;

private:
    Links links_;
};
