// Costatements and the function-block table. A costatement keeps its
// progress in a data block of the library's type "FuncBlk", so that its body
// can give up the processor (yield, waitfor), be left for good (abort) and be
// entered again where it stopped. This file compiles "costate"/"funcblk",
// waitfor, yield and abort, the resume store they share with waitfordone,
// the code that reaches the current data block, and the table of all data
// blocks that the initialisation chain hands to "funcblk_init".
//
// Cofunction bodies use the same machinery: their prolog parks the table's
// write position at entry 0 and makes a context of their own current, so
// that a write position at entry 0 means "a cofunction body outside every
// costatement", whose statements leave through the return label "cofr%04lx".
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "cc_chainemit.h"  // the function chains' start-up table
#include "cc_codegen.h"
#include "cc_costatestate.h"
#include "cc_vocab.h"
#include "cc_statement.h"
#include "message_ids.h"

class IdentifierScanner;
class MessageReporter;
class ParseUtilities;
class ScanState;
class SymbolTables;
class TagTables;
struct ParseState;
struct symbol;

// The code services costatements write with.
class CostateEmission {
public:
    virtual ~CostateEmission() = default;
    virtual uint32_t CurrentCodeAddress() = 0;
    virtual void EmitCodeByte(uint8_t byte) = 0;
    void EmitWord(uint16_t value) {
        EmitCodeByte(static_cast<uint8_t>(value));
        EmitCodeByte(static_cast<uint8_t>(value >> 8));
    }
    virtual void CallRuntimeRoutine(const char* name) = 0;
    // A jump (0xC3, or 0xCA on zero) to be patched later.
    virtual JumpFixup EmitPendingJump(uint8_t opcode) = 0;
    virtual void PatchJump(const JumpFixup& jump, uint32_t target) = 0;
    // "jp" to a label of the local table, by name.
    virtual void EmitJumpToLabel(const std::string& label) = 0;
    virtual void DefineLocalLabel(const std::string& label, uint32_t address) = 0;
    // Resolves the earlier references to a global name placed here.
    virtual void DefineGlobalSymbol(const char* name, uint32_t address) = 0;
    // A 16-bit operand: the global symbol's address plus the addend, a patch
    // site at the current code address while the name is unresolved.
    virtual void EmitSymbolWord(const symbol& s, int16_t addend) = 0;
    // The condition at the cursor up to ')', jumping when true to a target patched later.
    virtual JumpFixup CompileConditionJumpWhenTrue() = 0;
    virtual void CompileDiscardedExpression() = 0;
    // HL gets the value of the pointer variable.
    virtual void LoadPointerIntoHl(symbol& pointer) = 0;
    // HL is raised by the constant.
    virtual void AddToHl(int16_t value) = 0;
    virtual uint32_t ReserveRootVariableSpace(int32_t count) = 0;
    // The code cache serving the address becomes current, positioned there.
    virtual void SelectCodeCache(uint32_t address) = 0;
    virtual bool FixupRecording() = 0;
    virtual void SetFixupRecording(bool on) = 0;
};

struct CostateLinks {
    ScanState& scan;
    IdentifierScanner& cursor;  // reads at scan.ScanCursor
    ParseUtilities& util;
    MessageReporter& reporter;
    ParseState& parse;  // its `costate` member is this module's state
    FunctionContext& function;
    SymbolTables& symbols;
    TagTables& tags;
    StatementCompiler& statements;
    CostateEmission& emission;
};

class CostatementCompiler final : public FuncblkInitTable {
public:
    explicit CostatementCompiler(const CostateLinks& links) : links_(links) {}
    CostatementCompiler(const CostatementCompiler&) = delete;
    CostatementCompiler& operator=(const CostatementCompiler&) = delete;

    // Puts costate/funcblk, waitfor, yield and abort behind their keywords.
    void ConnectTo(StatementCompiler& statements);

    // After "costate"/"funcblk" (slice flag 0), or after a slice statement's
    // head (flag 1, the slice's data block). Answers the statement kind.
    int16_t CompileCostatement(int16_t sliceFlag, uint32_t dataAddress);
    int16_t CompileWaitfor();
    int16_t CompileYield();
    int16_t CompileAbort();

    // Stores a resume record (address + offset, page, check byte, and the
    // byte 1 with the flag) at offset 1 of the current data block. False,
    // with 481 naming the keyword, without a current context.
    bool StoreResumeAddress(const char* keyword, uint32_t address, uint16_t offset, bool withFlag);
    // The same record pointing behind its own store plus `following` bytes:
    // the store is emitted once to measure it (no patch sites recorded) and
    // again over the first.
    bool StoreResumeBehind(const char* keyword, bool withFlag, uint16_t following);

    // Gives up the processor as yield does outside slices: the resume record
    // pointing behind the jump, "xor a" in a cofunction body, the jump to the
    // leave label. Nothing after it is read. False (481) without a context.
    bool GiveUpProcessor(const char* keyword);

    // "cofr%04lx" of the current context at write position 0, else its "fbb%04lx".
    std::string LeaveLabel() const;
    static std::string CostateEndLabel(uint32_t number);   // "fba%04lx"
    static std::string CostateAfterLabel(uint32_t number); // "fbb%04lx"
    static std::string CofunctionReturnLabel(uint32_t number);  // "cofr%04lx"

    // HL = the current data block's address; false (636) when there is none.
    bool LoadCostateDataAddress();
    // Writes `count` constant bytes into the current data block, from `offset` on.
    void StoreCostateData(uint16_t offset, int count, const uint8_t* bytes);

    // Takes the entry at the write position with the address and kind;
    // 2066 when the table is full (nullptr answered).
    FuncblkEntry* TakeFuncblkEntry(uint32_t dataAddress, int8_t kind);

    // The function being compiled: its instance count (0 for ordinary
    // functions) and whether it is a single-user cofunction.
    int InstanceCount() const;

    // ---- FuncblkInitTable: the call of "funcblk_init" and its records ----
    void EmitFuncblkInitTable() override;

    CostateState& State();

private:
    class Handler final : public StatementHandler {
    public:
        Handler(CostatementCompiler& owner, int16_t (CostatementCompiler::*compile)())
            : owner_(owner), compile_(compile) {}
        int16_t CompileAfterKeyword() override { return (owner_.*compile_)(); }

    private:
        CostatementCompiler& owner_;
        int16_t (CostatementCompiler::*compile_)();
    };

    int16_t CompileCostateKeyword() { return CompileCostatement(0, 0); }

    struct Statement;
    // The steps of CompileCostatement; false where the statement is abandoned.
    bool FindFuncBlkType(Statement& s);
    bool ReadBlockName(Statement& s, uint32_t dataAddress);
    bool UseNamedBlock(Statement& s, symbol& found, char* nameStart, int16_t nameColumn);
    static bool NamedByPointer(const Statement& s);
    void PlaceBlock(Statement& s, uint32_t dataAddress);
    void DeclareNamedBlock(Statement& s, uint32_t block);
    void ReadStateKeyword(Statement& s);
    void EmitCostatement(Statement& s);
    // 2043 inside an everytime section; false with 481 outside every context.
    bool MayGiveUp(const char* keyword);
    bool InSlice();
    void SkipCondition();

    CostateLinks links_;
    Handler costate_{*this, &CostatementCompiler::CompileCostateKeyword};
    Handler waitfor_{*this, &CostatementCompiler::CompileWaitfor};
    Handler yield_{*this, &CostatementCompiler::CompileYield};
    Handler abort_{*this, &CostatementCompiler::CompileAbort};
};

class EmissionContext;
class EmissionServices;
class ExpressionCompiler;
class FixupTables;
class OperandMover;

// The costatement code over the emission caches, the fixups and code generation.
class CostateCodeEmission final : public CostateEmission {
public:
    CostateCodeEmission(EmissionContext& emission, EmissionServices& services, FixupTables& fixups,
                        OperandMover& mover, ExpressionCompiler& expressions)
        : emission_(emission), services_(services), fixups_(fixups), mover_(mover), expressions_(expressions) {}

    uint32_t CurrentCodeAddress() override;
    void EmitCodeByte(uint8_t byte) override;
    void CallRuntimeRoutine(const char* name) override;
    JumpFixup EmitPendingJump(uint8_t opcode) override;
    void PatchJump(const JumpFixup& jump, uint32_t target) override;
    void EmitJumpToLabel(const std::string& label) override;
    void DefineLocalLabel(const std::string& label, uint32_t address) override;
    void DefineGlobalSymbol(const char* name, uint32_t address) override;
    void EmitSymbolWord(const symbol& s, int16_t addend) override;
    JumpFixup CompileConditionJumpWhenTrue() override;
    void CompileDiscardedExpression() override;
    void LoadPointerIntoHl(symbol& pointer) override;
    void AddToHl(int16_t value) override;
    uint32_t ReserveRootVariableSpace(int32_t count) override;
    void SelectCodeCache(uint32_t address) override;
    bool FixupRecording() override;
    void SetFixupRecording(bool on) override;

private:
    EmissionContext& emission_;
    EmissionServices& services_;
    FixupTables& fixups_;
    OperandMover& mover_;
    ExpressionCompiler& expressions_;
};
