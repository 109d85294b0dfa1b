/*
 * Forwards the declaration compiler's requests for constants, string literals and zero fill to the
 * expression compiler, literal reader, pool, fixups and emission that the two adapters hold by
 * reference.
 */
#include "cc_declservices.h"

#include "cc_codegen.h"
#include "cc_emit.h"
#include "cc_expr.h"
#include "cc_literal.h"
#include "cc_reloc.h"
#include "cc_stubs.h"

// ---- constants through the expression compiler ----

int32_t CompiledConstants::EvaluateConstantLong() { return compiler_.EvaluateConstantLong(); }

int16_t CompiledConstants::EvaluateConstantExpression(int32_t& type) {
    const int16_t value = compiler_.EvaluateConstantExpression();
    // Read after the evaluation, which sets ConstantType on success and failure alike: a text that
    // is no constant answers 0 with type int.
    type = compiler_.State().ConstantType;
    return value;
}

void CompiledConstants::CompileConstantOperand(object& operand) {
    operand = object{};
    operand.constantOnly = 1;  // a value that is no constant generates no code
    compiler_.CompileAssignmentExpression(operand, 1);
}

// ---- the initialisers' services over the real modules ----

int LiteralInitializerServices::ParseStringConstant(object& operand) { return literals_.ParseStringConstant(operand); }
const std::string& LiteralInitializerServices::StringText() { return literals_.StringText(); }
std::size_t LiteralInitializerServices::PooledLiteralCount() { return pool_.LiteralCount(); }

void LiteralInitializerServices::TakeOverLiteral(const std::string& text, const char* label, uint32_t address) {
    // The label is defined at the given address first; then the text leaves the pool.
    fixups_.DefineAndReleaseSymbol(label, address, kFixLocal);
    pool_.RemoveLiteral(text, label);
}

void LiteralInitializerServices::PutZeroBytes(int count) {
    // A zero or negative count writes nothing.
    if (count > 0) emission_.slots.ConstantsDestination->PutRepeated(0, count);
}

bool LiteralInitializerServices::PointerTypeChecks() { return context_.PointerTypeChecks(); }
