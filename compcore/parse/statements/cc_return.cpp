#include "cc_return.h"

#include <cstdlib>

#include "cc_assigntypes.h"
#include "cc_codegen.h"
#include "cc_decl.h"  // CofunctionInstanceCount
#include "cc_expr.h"
#include "cc_funcdef.h"  // CofunctionDefinitions
#include "cc_parsestate.h"
#include "cc_parseutil.h"
#include "cc_prototype.h"  // FunctionSettings

// ---- the exit ----

void ReturnExit::EmitExit(bool returnsValue) {
    if (function_.epilogDone) {
        emission_.EmitJump(function_.epilogAddress);
        return;
    }
    function_.epilogDone = function_.inBody;
    function_.epilogAddress = emission_.CurrentCodeAddress();
    const DeclarationAttributes& attributes = parse_.FunctionAttributes;
    if (CofunctionInstanceCount(attributes) == 0) {
        emission_.EmitEpilog(returnsValue);
        return;
    }
    cofunctions_.EmitCofunctionEpilog(attributes.third & kCodeSingleUser);
    util_.MarkStatementAtCursor(0);
}

// ---- the statement ----

bool ReturnStatement::ReturnsVoid() const {
    return links_.function.returnType == kTypeVoid && links_.function.returnChain == 0;
}

// A pointer to a structure is no structure: it comes back in the primary
// register like any pointer.
bool ReturnStatement::ReturnsStructure() const {
    return links_.function.returnType >= kTypeFirstTag && links_.function.returnChain == 0;
}

void ReturnStatement::CompileReturn(bool keyword) {
    FunctionContext& f = links_.function;
    if (f.inEverytime) ReportParseError(links_.reporter, kMsgInsideEverytime);
    bool returnsValue = false;
    if (keyword) {
        returnsValue = !links_.util.AtArgumentEnd();
        if (returnsValue)
            CompileValue();
        else if (!ReturnsVoid())
            ReportCodeTrivialWarning(links_.reporter, kMsgReturnWithoutValue);
    }
    links_.exit.EmitExit(returnsValue);
}

void ReturnStatement::CompileValue() {
    ReturnValueCode& code = links_.code;
    const FunctionContext& f = links_.function;
    object value{};
    code.CompileValue(value);
    if (code.PrototypeChecks() &&
        CompareAssignmentTypes(f.returnType, value.type, f.returnChain, value.typeChain, code.PointerTypeChecks()) != 0)
        ReportCodeTrivialWarning(links_.reporter, kMsgReturnTypeDiffers);
    if (value.type < kTypeFirstTag || value.HasDeclaratorLevel())
        ReturnScalar(value);
    else
        ReturnStructure(value);
    if (ReturnsVoid()) ReportCodeTrivialWarning(links_.reporter, kMsgReturnValueFromVoid);
}

// The value takes the function's own return type: a function returning a
// pointer gives back a pointer (0 the null pointer, in HL), whatever the
// value's type, and one returning a number converts a pointer to it.
void ReturnStatement::ReturnScalar(object& value) {
    const FunctionContext& f = links_.function;
    links_.code.LoadConverted(value, f.returnType, f.returnChain != 0);
    if (links_.parse.FunctionAttributes.second & kCodeInterruptKind)
        ReportCodeTrivialWarning(links_.reporter, kMsgReturnInInterrupt);
}

void ReturnStatement::ReturnStructure(object& value) {
    const FunctionContext& f = links_.function;
    const bool cofunction = CofunctionInstanceCount(links_.parse.FunctionAttributes) != 0;
    if (!cofunction && !ReturnsStructure()) ReportParseError(links_.reporter, kMsgReturnedStructure);
    if (f.variadic) ReportParseError(links_.reporter, kMsgVariadicStructure);
    links_.code.CopyStructureToFrame(value, f.argumentEnd);
}

// ---- over the expression compiler and code generation ----

void ReturnValueEmission::CompileValue(object& value) { expressions_.CompileExpression(value, 1); }

void ReturnValueEmission::LoadConverted(object& value, int32_t type, bool pointer) {
    // A constant is converted before it is loaded, by the constant rules: a
    // negative int returned as an unsigned long keeps its sign.
    if (value.location == kLocConstant) converter_.ConvertOperand(value, type, pointer, kConvertExactChar);
    mover_.LoadPrimary(value);
    // A char result leaves with a clear high byte: callers take HL whole.
    converter_.ConvertOperand(value, type, pointer, kConvertForOperators);
}

// The caller's result area: a structure in the frame just past the last
// stack parameter. A structure that a call left on the stack is copied from
// there, and its bytes are released before the epilog.
void ReturnValueEmission::CopyStructureToFrame(object& value, int16_t offset) {
    object area = MakeObject::FromTypeAndLocation(kTypeFirstTag, 0, kLocFrame, true);
    area.value = offset;
    const int size = mover_.Queries().OperandValueSize(value);
    if (!ExpressionCompiler::IsStackedStruct(value)) {
        transfers_.EmitStructCopy(value, area, size);
        return;
    }
    const int32_t depth =
        std::abs(codegen_.RunningStackOffset) + function_.frameBase + std::abs(codegen_.InterruptSaveBytes);
    object stacked{};
    stacked.Init(kLocFrame, kTypeFirstTag, 0, nullptr, -depth, nullptr, false, false);
    transfers_.EmitStructCopy(stacked, area, size);
    mover_.DiscardStackBytes(size);
}

bool ReturnValueEmission::PrototypeChecks() { return settings_.PrototypeChecks(); }

bool ReturnValueEmission::PointerTypeChecks() { return settings_.PointerTypeChecks(); }
