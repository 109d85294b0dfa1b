// What the declaration compiler asks of the rooms above it, given by the
// expression compiler and the literal reader: the constants of dimensions,
// enumerators and initialisers, and the string literals and zero fill of
// initialisers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "cc_decl.h"
#include "cc_initializer.h"

class EmissionContext;
class ExpressionCompiler;
class ExpressionContext;
class FixupTables;
class LiteralReader;
class StubsAndLiterals;

// The declarations' constants as the expression compiler evaluates them.
class CompiledConstants final : public ConstantEvaluation {
public:
    explicit CompiledConstants(ExpressionCompiler& compiler) : compiler_(compiler) {}
    int32_t EvaluateConstantLong() override;
    int16_t EvaluateConstantExpression(int32_t& type) override;
    void CompileConstantOperand(object& operand) override;

private:
    ExpressionCompiler& compiler_;
};

// The services over the real literal reader, string pool, fixups and caches.
class LiteralInitializerServices final : public InitializerServices {
public:
    LiteralInitializerServices(LiteralReader& literals, StubsAndLiterals& pool, FixupTables& fixups,
                               EmissionContext& emission, ExpressionContext& context)
        : literals_(literals), pool_(pool), fixups_(fixups), emission_(emission), context_(context) {}

    int ParseStringConstant(object& operand) override;
    const std::string& StringText() override;
    std::size_t PooledLiteralCount() override;
    void TakeOverLiteral(const std::string& text, const char* label, uint32_t address) override;
    void PutZeroBytes(int count) override;
    bool PointerTypeChecks() override;

private:
    LiteralReader& literals_;
    StubsAndLiterals& pool_;
    FixupTables& fixups_;
    EmissionContext& emission_;
    ExpressionContext& context_;
};
