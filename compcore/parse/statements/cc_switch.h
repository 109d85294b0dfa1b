// The switch statement with its case and default labels.
//
// The switch value is loaded, then a jump leads over the body to the
// dispatch code that follows it: the "_switch" call with the table of the
// cases (value, address, page per row, in the order of the labels), then a
// jump to the default label when there is one. A value no case matches
// falls out of the dispatch code at the end of the switch, where the jump
// at the body's end and the breaks arrive too.
//
// All switches share the parser state's case table: each owns the entries
// it appended, and gives them back when it ends, so that switches nest.
#pragma once
#include <cstdint>

#include "cc_statement.h"
#include "message_ids.h"

class ConstantEvaluation;
class ControlEmission;
class ControlTransfers;
class EmissionContext;
class ExpressionCompiler;
class MessageReporter;
class OperandMover;
class TypeConverter;
struct CaseEntry;

// The code of a switch beyond its jumps.
class SwitchEmission {
public:
    virtual ~SwitchEmission() = default;
    // The expression at the cursor, as an int in the primary register.
    virtual void CompileSwitchValue() = 0;
    // The "_switch" call with its case table; nothing without cases.
    virtual void EmitSwitchTable(const CaseEntry* cases, int count) = 0;
    // On the Tarvex: the current code address lies below the xmem window.
    virtual bool DispatchInRoot() = 0;
    // The root code cache becomes current, at its own current address.
    virtual void SelectRootCodeCache() = 0;
};

struct SwitchLinks {
    ScanState& scan;
    ParseUtilities& util;
    MessageReporter& reporter;
    ParseState& parse;
    StatementCompiler& statements;
    ControlEmission& jumps;  // the current address, jumps and their patches
    SwitchEmission& emission;
    ConstantEvaluation& constants;
};

class SwitchStatements final : private StatementLabels {
public:
    explicit SwitchStatements(const SwitchLinks& links) : links_(links) {}
    SwitchStatements(const SwitchStatements&) = delete;
    SwitchStatements& operator=(const SwitchStatements&) = delete;

    // Puts "switch", "case" and "default" into the statement loop.
    void ConnectTo(StatementCompiler& statements);

    // "switch" consumed; answers the statement kind.
    int16_t CompileSwitchStatement();
    // "case" or "default" consumed.
    void CompileCaseLabel() override;
    void CompileDefaultLabel() override;

private:
    class Handler final : public StatementHandler {
    public:
        explicit Handler(SwitchStatements& owner) : owner_(owner) {}
        int16_t CompileAfterKeyword() override { return owner_.CompileSwitchStatement(); }

    private:
        SwitchStatements& owner_;
    };

    // What a switch puts back when it ends: its enclosing switch's state.
    struct Enclosing {
        uint16_t caseCount = 0;
        uint32_t defaultAddress = 0;
        int breakTop = 0;
        int targetLevels = 0;
    };

    void ExpectCharacter(char expected);
    void EmitDispatch();
    void PatchBreaks(int from, uint32_t target);
    void Leave(const Enclosing& enclosing);
    bool CaseValueTaken(int16_t value) const;

    SwitchLinks links_;
    Handler handler_{*this};
};

// The switch code over the expression compiler and code generation.
class SwitchCodeEmission final : public SwitchEmission {
public:
    SwitchCodeEmission(EmissionContext& emission, ExpressionCompiler& expressions, OperandMover& mover,
                       TypeConverter& converter, ControlTransfers& transfers)
        : emission_(emission),
          expressions_(expressions),
          mover_(mover),
          converter_(converter),
          transfers_(transfers) {}

    void CompileSwitchValue() override;
    void EmitSwitchTable(const CaseEntry* cases, int count) override;
    bool DispatchInRoot() override;
    void SelectRootCodeCache() override;

private:
    EmissionContext& emission_;
    ExpressionCompiler& expressions_;
    OperandMover& mover_;
    TypeConverter& converter_;
    ControlTransfers& transfers_;
};
