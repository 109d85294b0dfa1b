// The return statement and the exit of a function. The returned value is
// checked against the function's return type and left where the caller
// looks for it: a scalar in the primary register, a structure in the result
// area of the frame. The first return of a function carries the epilog,
// every later one (and the implicit return at the body's end when a return
// came before) jumps to it. Outside a function body every return carries its
// own epilog.
#pragma once
#include <cstdint>

#include "cc_funccontext.h"
#include "cc_statement.h"
#include "message_ids.h"

class CofunctionDefinitions;
class ControlTransfers;
class ExpressionCompiler;
class FunctionSettings;
class MessageReporter;
class OperandMover;
class TypeConverter;
struct CodeGenState;
struct ParseState;
struct object;

// The code the exit writes.
class FunctionExitEmission {
public:
    virtual ~FunctionExitEmission() = default;
    virtual uint32_t CurrentCodeAddress() = 0;
    // The function's epilog, told whether a value is returned.
    virtual void EmitEpilog(bool returnsValue) = 0;
    // "jp" to the address.
    virtual void EmitJump(uint32_t target) = 0;
};

// A cofunction's epilog is the cofunction compiler's: the exit calls
// CofunctionDefinitions::EmitCofunctionEpilog with the single-user flag.
class ReturnExit {
public:
    ReturnExit(FunctionContext& function, ParseState& parse, ParseUtilities& util, FunctionExitEmission& emission,
               CofunctionDefinitions& cofunctions)
        : function_(function), parse_(parse), util_(util), emission_(emission), cofunctions_(cofunctions) {}

    void EmitExit(bool returnsValue);

private:
    FunctionContext& function_;
    ParseState& parse_;
    ParseUtilities& util_;
    FunctionExitEmission& emission_;
    CofunctionDefinitions& cofunctions_;
};

// The code a returned value takes: compiled, then either loaded and
// converted to the function's return type, or, for a structure, copied into
// the caller's result area in the frame.
class ReturnValueCode {
public:
    virtual ~ReturnValueCode() = default;
    // The expression at the cursor.
    virtual void CompileValue(object& value) = 0;
    // Into the primary register, converted to the type (as a pointer when `pointer`).
    virtual void LoadConverted(object& value, int32_t type, bool pointer) = 0;
    // The structure value copied into the frame area at the offset.
    virtual void CopyStructureToFrame(object& value, int16_t offset) = 0;
    // The options "tcprot" (a value is checked against the return type) and
    // "tcptr" (pointers to different types differ).
    virtual bool PrototypeChecks() = 0;
    virtual bool PointerTypeChecks() = 0;
};

struct ReturnLinks {
    ParseUtilities& util;
    MessageReporter& reporter;
    ParseState& parse;
    FunctionContext& function;
    ReturnValueCode& code;
    ReturnExit& exit;
};

// The return statement.
class ReturnStatement final : public StatementHandler {
public:
    explicit ReturnStatement(const ReturnLinks& links) : links_(links) {}

    void ConnectTo(StatementCompiler& statements) { statements.ConnectHandler(StatementWord::Return, *this); }

    // With the keyword the value, if any, is compiled and checked; without it
    // (the implicit return at a body's end) only the exit is written.
    void CompileReturn(bool keyword);
    // "return" consumed; the statement loop expects the ';'.
    int16_t CompileAfterKeyword() override {
        CompileReturn(true);
        return kStatementReturned;
    }

private:
    void CompileValue();
    void ReturnScalar(object& value);
    void ReturnStructure(object& value);
    bool ReturnsVoid() const;
    bool ReturnsStructure() const;

    ReturnLinks links_;
};

// The returned value over the expression compiler and code generation.
class ReturnValueEmission final : public ReturnValueCode {
public:
    ReturnValueEmission(ExpressionCompiler& expressions, OperandMover& mover, TypeConverter& converter,
                        ControlTransfers& transfers, const CodeGenState& codegen, const FunctionContext& function,
                        FunctionSettings& settings)
        : expressions_(expressions), mover_(mover), converter_(converter), transfers_(transfers), codegen_(codegen),
          function_(function), settings_(settings) {}

    void CompileValue(object& value) override;
    void LoadConverted(object& value, int32_t type, bool pointer) override;
    void CopyStructureToFrame(object& value, int16_t offset) override;
    bool PrototypeChecks() override;
    bool PointerTypeChecks() override;

private:
    ExpressionCompiler& expressions_;
    OperandMover& mover_;
    TypeConverter& converter_;
    ControlTransfers& transfers_;
    const CodeGenState& codegen_;
    const FunctionContext& function_;
    FunctionSettings& settings_;
};
