// The call of a function: the arguments pushed last first from the reversed
// argument text, the call instruction (by name, or through a pointer that
// was pushed before the arguments), and the arguments removed again.
#include "cc_call.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cc_assigntypes.h"
#include "cc_block.h"
#include "cc_codegen.h"
#include "cc_emit.h"
#include "cc_expr.h"
#include "cc_operandmoves.h"
#include "cc_parseutil.h"
#include "cc_stab.h"
#include "cc_trial.h"

namespace {

// The Z80 instruction CALL nn: this byte and then a 16-bit address, low byte first.
constexpr uint8_t kOpcodeDirectCall = 0xCD;

// The chain's outermost level is the function itself, so no second level means that the structure
// is returned by value. A function returning a pointer to a structure has a second level and does
// not count.
bool ReturnsStructure(const object& function) {
    return function.type >= kTypeFirstTag && SecondLevel(function.typeChain) == kLevelNone;
}

// The count lies in two bytes: its lowest bits from bit 6 of second, the higher ones in third,
// shifted up by 2. With bit 6 of second and bit 0 of third set and inside their masks, the result
// is 1 | 1 << 2 = 5.
int InstanceCountOf(const DeclarationAttributes& attributes) {
    return (attributes.second & kCodeInstancesLow) >> 6 | (attributes.third & kCodeInstancesHigh) << 2;
}

// Makes the function being compiled no cofunction while it lives.
class CofunctionPropertiesOff {
public:
    explicit CofunctionPropertiesOff(DeclarationAttributes& attributes) : attributes_(attributes), saved_(attributes) {
        attributes.second &= static_cast<uint8_t>(~kCodeInstancesLow);
        attributes.third &= static_cast<uint8_t>(~(kCodeInstancesHigh | kCodeSingleUser));
    }
    // Puts the whole structure back, so changes made to other attributes in the meantime are lost
    // too.
    ~CofunctionPropertiesOff() { attributes_ = saved_; }
    // A copy would write the saved values back a second time, at the end of its own life.
    CofunctionPropertiesOff(const CofunctionPropertiesOff&) = delete;
    CofunctionPropertiesOff& operator=(const CofunctionPropertiesOff&) = delete;

private:
    DeclarationAttributes& attributes_;
    DeclarationAttributes saved_;
};

// Switches the run-time index and pointer checks off while it lives.
class RunTimeChecksOff {
public:
    explicit RunTimeChecksOff(DeclarationAttributes& attributes) : attributes_(attributes), saved_(attributes.first) {
        attributes.first &= static_cast<uint8_t>(~(kCodeIndexCheck | kCodePointerCheck));
    }
    // Only the first byte goes back; unlike in the class above, changes to the other attributes
    // stay.
    ~RunTimeChecksOff() { attributes_.first = saved_; }
    RunTimeChecksOff(const RunTimeChecksOff&) = delete;
    RunTimeChecksOff& operator=(const RunTimeChecksOff&) = delete;

private:
    DeclarationAttributes& attributes_;
    uint8_t saved_;
};

}  // namespace

// Either mark is enough here, but the two are not equal everywhere: CompileFunctionCall builds the
// call frame only for a nonzero cofunctionField.
bool IsCofunctionCall(const object& function) {
    return function.cofunctionField != 0 || (function.functionFlags & 1) != 0;
}

// The count starts at bit 7: masked flags of 0x180 give 3.
int CofunctionInstanceCount(const symbol& entry) { return (entry.flags & kSymCofunctionMask) >> 7; }

// Copies the function's entries from the pool, from prototypeOffset up to and including the
// terminator. The terminator has to stay in the list, because its marker tells CompileArgumentList
// whether more arguments may follow.
std::vector<ParameterEntry> PoolPrototypeSource::ParameterList(const symbol& function) {
    std::vector<ParameterEntry> list;
    // Offset 0 stands for no prototype. The empty list differs from one that holds just a
    // terminator, which is a prototype that names no parameters.
    if (function.prototypeOffset == 0) return list;
    // The capacity bounds the walk if no terminator turns up.
    for (uint16_t index = function.prototypeOffset; index < pool_.Capacity(); ++index) {
        const PrototypeEntry& entry = pool_.At(index);
        list.push_back({entry.parameterClass, entry.type, entry.chain});
        if (entry.IsTerminator()) break;
    }
    return list;
}

// ---- code generation's reversal ----

ReversalLinks FunctionCallCompiler::Reversal() {
    return ReversalLinks{.scan = links_.scan, .cursor = links_.cursor, .blocks = links_.blocks,
                         .reporter = links_.reporter, .state = links_.calls.state};
}

// The reversal lasts until the matching CloseArgumentReversal. Open ones form a stack in the
// shared call state, so a nested one lies above the outer one and has to be closed first.
void FunctionCallCompiler::OpenArgumentReversal() {
    links_.calls.state.OpenReversals.push_back(std::make_unique<ReverseFunctionArguments>(Reversal()));
}

void FunctionCallCompiler::CloseArgumentReversal() {
    auto& open = links_.calls.state.OpenReversals;
    // A close with nothing open does nothing.
    if (open.empty()) return;
    // The reversed text's ")" closes the list's "(".
    if (open.back()->Made()) {
        links_.util.SkipSpacesAndTabs();
        if (links_.cursor.Peek() == ')') links_.cursor.Consume();
    }
    // Destroys the reversal; the ")" above is read while it still lives.
    open.pop_back();
}

// ---- the call ----

void FunctionCallCompiler::CompileFunctionCall(object& function) {
    // Two numbers are kept in step. pushed counts the bytes that have to leave the stack after the
    // call: a pointer, the arguments and their extras. runningOffset follows the stack and sinks
    // as it grows. At the end pushed is added back, so the offset is as before the call, except
    // for a structure result, which stays on the stack.
    CallState& calls = links_.calls.state;
    CofunctionCallSteps& steps = links_.calls.cofunctionSteps;
    OperandMover& mover = links_.mover;
    int16_t& runningOffset = links_.trial.codegen.RunningStackOffset;
    // A call inside an argument uses the same ArgumentCount, so the old value is put back at the
    // end for the enclosing call.
    const uint16_t savedCount = calls.ArgumentCount;
    links_.cursor.SkipBlanks();

    const bool cofunction = IsCofunctionCall(function);
    if (cofunction) steps.CheckCallPlace(function);
    mover.SpillPendingPrimary();
    if (cofunction) {
        steps.KeepCofunctionIndex(function);
        steps.TestSingleUserLock(function);
    }

    const bool structResult = ReturnsStructure(function);
    // Room for the result is reserved before pointer and arguments, so it lies beneath them and
    // remains when they are removed. It is not counted in pushed: with a 6-byte structure and 4
    // bytes of arguments the offset sinks by 10 and gets 4 back.
    if (structResult) {
        mover.SpillPendingPrimary();
        const int size = mover.Queries().TypeSize(function.type);
        mover.Emitters().AdjustStackPointer(-size, true);
        runningOffset = static_cast<int16_t>(runningOffset - size);
    }

    // at keeps the location from before the push; the choice after the arguments reads
    // function.location afresh.
    const uint8_t at = function.location;
    const bool byName = at == kLocStatic || at == kLocStaticLocal || at == kLocExtern;
    int pushed = 0;
    // The pointer goes to the stack before the arguments, since compiling them uses the registers.
    // One that already stands there is just counted: 2 bytes either way.
    if (!byName) {
        if (at != kLocStack) {
            if (at != kLocPrimary) mover.LoadPrimary(function);
            function.lvalue = false;  // the register holds the function's address
            mover.PushPrimary(function);
        }
        pushed = 2;
        if (structResult) ReportCodeError(links_.reporter, kMsgCallStructResultThroughPointer);
    }

    {
        // The inner block ends the reversal before the call instruction is emitted. If Made() is
        // false, no arguments are compiled and pushed keeps its value.
        ReverseFunctionArguments reversal(Reversal());
        if (reversal.Made()) {
            object last{};
            pushed = CompileArgumentList(function, pushed, last, true);
        }
    }

    bool callEmitted = true;
    if (byName) {
        if (function.cofunctionField != 0) steps.EmitCallFrame(function);
        callEmitted = EmitDirectCall(function, pushed);
        // The function may use every register.
        if (callEmitted) mover.Ledger().Routine("");
    } else if (function.location == kLocStack) {
        CallThroughStackedPointer(function, pushed);
    } else {
        ReportCodeError(links_.reporter, kMsgCallNotPlaced);
    }

    if (!callEmitted) {
        // FPUSH and FNULL leave what they pushed for code the compiler does not follow.
        mover.Ledger().HandOverStack(pushed);
        links_.mover.Links().emission.ForgetConditionFlags();
    } else if (!(cofunction && steps.FinishCall(function, pushed))) {
        // The result's registers are kept while the stack is cleaned up.
        object result = MakeObject::FromTypeAndLocation(function.type, function.typeChain >> 4, kLocPrimary, false);
        // The shift by 4 above took the function level off the chain and left the result's own
        // type. A structure lies in the room reserved on the stack instead of in registers. None
        // of this runs when FinishCall returns true.
        if (structResult) result.location = kLocStack;
        AdjustStackAround(mover, result, pushed);
    }
    runningOffset = static_cast<int16_t>(runningOffset + pushed);
    calls.ArgumentCount = savedCount;
}

// The pointer stands on the stack below the arguments. With arguments above
// it, a copy is pushed on top and consumed by the call; else the pointer itself.
void FunctionCallCompiler::CallThroughStackedPointer(object& function, int& pushed) {
    // The pointer's slot is found through the running stack offset, which a
    // cofunction's frame addressing leaves out.
    CofunctionPropertiesOff plainFunction(links_.trial.parse.FunctionAttributes);
    OperandMover& mover = links_.mover;
    int16_t& runningOffset = links_.trial.codegen.RunningStackOffset;
    object pointer = function;
    if (pushed > 2) {
        const CodeGenLinks& code = mover.Links();
        // A frame operand whose stack offset is that of the pushed pointer.
        const int slot = pushed - 2;
        // slot counts the argument bytes above the pointer, so value lands that far above the
        // stack top. With 4 bytes of arguments pushed is 6 and slot 4; for a FrameBase of 2, no
        // interrupt bytes and a running offset of -10, value is 4 - 2 - 0 - 10 = -8, while the top
        // itself is at -12.
        int value = slot - code.parsing.FrameBase() - std::abs(code.state.InterruptSaveBytes);
        if (!code.parsing.InCofunction()) value -= std::abs(runningOffset);
        pointer = MakeObject::FromTypeAndLocation(kTypeVoid, kLevelPointer, kLocFrame, true);
        pointer.value = value;
        mover.ReachStackSlot(pointer);
        mover.LoadPrimary(pointer);
        // This copy is not added to pushed, because the call consumes it. The original stays
        // counted and goes with the arguments in the caller's cleanup.
        mover.PushPrimary(pointer);
    } else {
        // With no arguments above it the call uses up the pointer itself, so the caller must not
        // remove its 2 bytes again.
        pushed -= 2;
    }
    links_.transfers.EmitIndirectCall(pointer);
    // Either way the call takes one word off the stack, and the offset has to follow.
    runningOffset = static_cast<int16_t>(runningOffset + 2);
}

// Returns false, with nothing emitted, for a name that begins with FPUSH or FNULL; just 5
// characters are compared, so longer names with that start count too. pushed grows if a hidden
// argument is added here.
bool FunctionCallCompiler::EmitDirectCall(object& function, int& pushed) {
    const char* name = function.sym ? function.sym->name : "";
    if (std::strncmp(name, "FPUSH", 5) == 0 || std::strncmp(name, "FNULL", 5) == 0) return false;
    OperandMover& mover = links_.mover;
    CallEnvironment& environment = links_.calls.environment;
    mover.SpillPendingPrimary();
    environment.MapFileAddCall(name);

    SymbolTables& symbols = links_.symbols;
    // The first-time flag is read from the global table's entry of this name, not from
    // function.sym.
    const symbol* global = symbols.LookupSymbol(name, false, symbols.global);
    if (global && OutermostLevel(global->chain) == kLevelFunction && (global->flags & kSymFirsttime)) {
        // The costatement's data address is pushed last and so lies next to the return address. It
        // is counted in pushed to be removed with the arguments.
        if (environment.LoadCostateDataAddress()) {
            mover.Emitters().EmitPush(Reg::HL);
            pushed += 2;
        } else {
            ReportCodeError(links_.reporter, kMsgNoCostatement, "First Time Func");
        }
    }
    if (InstanceCountOf(links_.trial.parse.FunctionAttributes) != 0) links_.util.MarkStatementAtCursor(0);

    EmissionServices& emission = mover.Links().emission;
    uint32_t target = function.sym ? function.sym->address : 0;
    // Address 0 means that the function has no place yet. The site to patch is the operand, one
    // byte behind the opcode at the current code address, so no code may be emitted between this
    // and EmitCall.
    if (target == 0) {
        const uint32_t site = emission.Addr24Add(emission.CodeAddress(), 1);
        target = emission.ReferenceSymbol(name, site, static_cast<uint16_t>(kRefOpcodeHook | static_cast<uint16_t>(kRefLocal | kRefGlobal)), 0, kOpcodeDirectCall);
    }
    links_.transfers.EmitCall(target, kOpcodeDirectCall, function.sym);
    return true;
}

// ---- the arguments ----

int FunctionCallCompiler::CompileArgumentList(object& function, int pushed, object& lastArgument, bool code) {
    // Returns pushed plus the bytes this list adds. With code false the arguments are compiled for
    // their types alone. lastArgument ends as the argument compiled last, which in reversed text
    // is the first one written; a structure passed by value does not set it.
    CallEnvironment& environment = links_.calls.environment;
    CofunctionCallSteps& steps = links_.calls.cofunctionSteps;
    const int argumentCount = links_.calls.state.ArgumentCount;

    std::vector<ParameterEntry> parameters;
    // When code is made for a call through a stacked pointer, the list stays empty, so the
    // arguments are neither checked nor converted.
    if (function.sym && !(function.location == kLocStack && code))
        parameters = links_.calls.prototypes.ParameterList(*function.sym);
    const auto listEnd = std::find_if(parameters.begin(), parameters.end(),
                                      [](const ParameterEntry& entry) { return entry.marker >= kParameterListVariadic; });
    // Markers from kParameterListVariadic up end the list and are not counted as parameters; that
    // value itself allows further arguments.
    const int parameterCount = static_cast<int>(listEnd - parameters.begin());
    const bool variadic = listEnd != parameters.end() && listEnd->marker == kParameterListVariadic;
    bool useList = !parameters.empty();
    const bool checks = environment.PrototypeChecks();
    // Three arguments for two fixed parameters drop the list for the whole call, also for the two
    // that have a parameter. Too few arguments keep it, as those present can still be matched.
    if (useList && argumentCount > parameterCount && !variadic) {
        if (checks) ReportCodeSeriousWarning(links_.reporter, kMsgCallSurplusArguments);
        useList = false;
    } else if (useList && argumentCount < parameterCount && checks) {
        ReportCodeTrivialWarning(links_.reporter, kMsgCallMissingArguments);
    }

    const bool cofunction = IsCofunctionCall(function);
    if (code && cofunction) steps.BeginArgumentGuard(function);
    const bool typed = function.sym && (function.sym->flags & kSymTyped);
    OperandMover& mover = links_.mover;
    // These two zero words are pushed ahead of the arguments and so lie beneath all of them and
    // their descriptions.
    if (code && typed) {
        mover.PushIntConstant(0);
        mover.PushIntConstant(0);
        pushed += 4;
    }

    int compiled = 0;
    while (!AtArgumentListEnd()) {
        ++compiled;
        object argument{};
        if (code) {
            links_.arguments.CompileArgument(argument);
        } else {
            // For its type only: the code, its patch sites and its effects go.
            RunTimeChecksOff checksOff(links_.trial.parse.FunctionAttributes);
            CodeTrial trial(links_.trial);
            links_.arguments.CompileArgument(argument);
            trial.Drop();
        }
        // The text is reversed: with 3 arguments the first one compiled has position 2 and the
        // last one position 0. Positions past the list, such as the extras of a variadic call, get
        // no parameter and pass unchecked.
        const int position = argumentCount - compiled;
        const ParameterEntry* parameter =
            useList && position >= 0 && position < parameterCount ? &parameters[static_cast<std::size_t>(position)]
                                                                   : nullptr;
        // Checked before PassArgument, whose conversion may change the argument to the parameter's
        // type and hide the difference. Messages count positions from 1.
        if (parameter && checks) CheckArgumentType(*parameter, argument, position + 1);
        pushed += PassArgument(argument, parameter, lastArgument, code);
        // Pushed after its argument, the description lies on top of it and gives the type after
        // conversion.
        if (code && typed) pushed += PushArgumentType(argument);

        links_.cursor.SkipBlanks();
        if (links_.cursor.Peek() == ',') {
            links_.cursor.Consume();
            continue;
        }
        // Has its own switch and goes by the arguments really compiled, unlike the check before
        // the loop, which goes by ArgumentCount.
        if (useList && compiled < parameterCount && environment.MissingArgumentWarnings())
            ReportCodeSeriousWarning(links_.reporter, kMsgCallMissingArguments);
        break;
    }
    // Without arguments the caller still gets a defined value: void, on the stack.
    if (compiled == 0) lastArgument = MakeObject::FromTypeAndLocation(kTypeVoid, 0, kLocStack, false);
    links_.cursor.SkipBlanks();
    if (links_.cursor.Peek() == ')')
        links_.cursor.Consume();
    else
        ReportCodeError(links_.reporter, kMsgTextExpected, ")");
    if (code && cofunction) steps.EndArgumentGuard(function);
    return pushed;
}

// End of text and ";" stop the loop as well, so a list without ")" does not run into the next
// statement; the missing ")" is then reported after the loop.
bool FunctionCallCompiler::AtArgumentListEnd() {
    links_.cursor.SkipBlanks();
    const unsigned char c = links_.cursor.Peek();
    return c == ')' || c == 0 || c == ';';
}

// Only reports; the argument is left as it is. Results 1, 2 and 4 are trivial warnings, 3 is an
// error, and other results are silent.
void FunctionCallCompiler::CheckArgumentType(const ParameterEntry& parameter, const object& argument, int position) {
    const int difference = CompareAssignmentTypes(parameter.type, argument.type, parameter.chain, argument.typeChain,
                                                  links_.context.PointerTypeChecks());
    switch (difference) {
        case 1:
        case 4:
            ReportCodeTrivialWarning(links_.reporter, kMsgCallArgumentTypeDiffers, position);
            break;
        case 2:
            ReportCodeTrivialWarning(links_.reporter, kMsgCallArgumentPointerDiffers, position);
            break;
        case 3:
            ReportCodeError(links_.reporter, kMsgCallArgumentIncompatible, position);
            break;
        default:
            break;
    }
}

// Returns the bytes the argument takes on the stack. Plain values and pointers, also pointers to
// structures, go through the primary register; a structure by value is copied.
int FunctionCallCompiler::PassArgument(object& argument, const ParameterEntry* parameter, object& lastArgument,
                                       bool code) {
    OperandMover& mover = links_.mover;
    if (argument.type < kTypeFirstTag || argument.HasDeclaratorLevel()) {
        const bool voidValue = argument.type == kTypeVoid && !argument.HasDeclaratorLevel();
        // In a watch expression a void argument takes no bytes and leaves lastArgument untouched.
        if (voidValue && links_.calls.environment.CompilingWatchExpression()) return 0;
        if (parameter && code) {
            // This does not depend on PrototypeChecks. The argument's type comes first here, the
            // other way round than in CheckArgumentType. Results 0, 2 and 4 convert; with others
            // the argument is pushed in its own type.
            const int difference = CompareAssignmentTypes(argument.type, parameter->type, argument.typeChain,
                                                          parameter->chain, links_.context.PointerTypeChecks());
            if (difference == 0 || difference == 2 || difference == 4)
                links_.operators.converter.ConvertOperand(argument, parameter->type, parameter->chain != 0, 1);
        }
        if (code) {
            mover.LoadPrimary(argument);
            mover.PushPrimary(argument);
        }
        lastArgument = argument;
        lastArgument.location = kLocPrimary;
        // Pushes go by words, so a 1-byte char counts as 2; a 4-byte long counts as 4.
        return std::max(2, mover.Queries().OperandSize(argument, 0));
    }
    if (!code) return 0;
    // A structure passed by value: copied into bytes reserved on the stack.
    // Reached through its address in HL, that address survives the reserve.
    const int size = mover.Queries().TypeSize(argument.type);
    // A structure already on the stack, such as the result of a call, is in place; only its size
    // is counted.
    if (argument.location != kLocStack) {
        int16_t& runningOffset = links_.trial.codegen.RunningStackOffset;
        // The offset is lowered before value is computed, so that value names the new stack top:
        // it is the formula of CallThroughStackedPointer with a slot of 0.
        AdjustStackAround(mover, argument, -size);
        runningOffset = static_cast<int16_t>(runningOffset - size);
        const CodeGenLinks& codeLinks = mover.Links();
        object destination = MakeObject::FromTypeAndLocation(argument.type, 0, kLocFrame, true);
        int value = -codeLinks.parsing.FrameBase() - std::abs(codeLinks.state.InterruptSaveBytes);
        if (!codeLinks.parsing.InCofunction()) value -= std::abs(runningOffset);
        destination.value = value;
        links_.transfers.EmitStructCopy(argument, destination, size);
    }
    return size;
}

// A Typed function's argument description: its 32-bit type chain (as a long,
// high word first), then its size and type code in one word.
int FunctionCallCompiler::PushArgumentType(const object& argument) {
    OperandMover& mover = links_.mover;
    object chain = MakeObject::FromLong(static_cast<int32_t>(argument.typeChain));
    mover.LoadPrimary(chain);
    mover.PushPrimary(chain);
    const int size = mover.Queries().OperandSize(argument, 0);
    // Size in the low byte, type code in the high one: size 4 and type 3 give 4 + 768 = 0x0304.
    // This word and the 4 bytes of the chain make the 6 returned.
    mover.PushIntConstant(static_cast<int16_t>(size + 256 * argument.type));
    return 6;
}
