/*
 * Answers questions about operand records for the code generator: the size and type code of a
 * value, its storage, and the address or frame offset an instruction needs. Several queries read
 * the record first and fall back on its symbol. OperandAddress joins many of these paths: it sorts
 * the operand into string, function, constant or other symbol, uses an address already known, and
 * otherwise looks in the BIOS table or records a reference. That last step changes emission state,
 * so asking for an address can have side effects.
 */
#include "cc_operand.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cc_cgstate.h"
#include "cc_er.h"
#include "cc_pp.h"
#include "cc_report.h"
#include "cc_stab.h"
#include "cc_tag.h"
#include "resources.h"

// The text goes through "%s", so a percent sign in it is printed and not read as a format.
void ReportCodeErrorText(MessageReporter& reporter, const std::string& text) { reporter.ReportError("%s", text.c_str()); }

int OperandQueries::TypeSize(int32_t type) const {
    switch (type) {
        case kTypeChar: return 1;
        case kTypeInt:
        case kTypeUnsigned: return 2;
        case kTypeLong:
        case kTypeUnsignedLong:
        case kTypeFloat: return 4;
        default: break;
    }
    if (type >= kTypeFirstTag) return links_.tags.GetTagSize(type);
    return 0;
}

// A char on the stack fills a whole 16-bit push, so it counts 2 bytes there and 1 elsewhere.
// Declarator levels are otherwise ignored: a char pointer gives 1 here, and OperandSize supplies
// its real size.
int OperandQueries::OperandValueSize(const object& operand) const {
    const int size = TypeSize(operand.type);
    if (operand.location == kLocStack && !operand.HasDeclaratorLevel() && size < 2) return 2;
    return size;
}

// Mode 2 ignores declarator levels, mode 0 counts an operand with a level as a 2-byte address, and
// other modes ask the parser for the full size.
int OperandQueries::OperandSize(const object& operand, int mode) const {
    if (mode == 2 || !operand.HasDeclaratorLevel()) return OperandValueSize(operand);
    if (mode == 0) return 2;
    return links_.parsing.SizeOfOperand(operand);
}

int32_t OperandQueries::OperandTypeCode(const object& operand, int mode) const {
    const bool addressInRegister = operand.location == kLocPrimary && operand.lvalue;
    if ((!operand.HasDeclaratorLevel() && !addressInRegister) || mode == 2) return operand.type;
    if (mode == 0) return kTypeVoid;
    object inner = operand;
    // The outermost level sits in the low 4 bits, so the shift peels it off: a pointer to int
    // gives int, a pointer to pointer gives void. With lvalue left set, an address in the primary
    // register would give void again.
    inner.typeChain >>= 4;
    inner.lvalue = false;
    return OperandTypeCode(inner, 0);
}

std::string OperandQueries::OperandTypeText(const object& operand) const {
    return links_.parsing.FormatTypeText(operand);
}

// The result is null for a constant without a string, even when the record has a symbol.
const char* OperandQueries::OperandName(const object& operand) const {
    if (operand.IsStringLiteral()) return operand.name;
    if (operand.location != kLocConstant && operand.sym) return operand.sym->name;
    return nullptr;
}

uint8_t OperandQueries::OperandAccessClass(const object& operand) {
    // Zero in the record means no class of its own, and the symbol's flags decide.
    if (operand.accessClass) return operand.accessClass;
    if (operand.sym) return static_cast<uint8_t>((operand.sym->flags & kSymAccessClassMask) >> 2);
    return kAccessPlain;
}

bool OperandQueries::HasStaticStorage(const object& operand, int location) {
    switch (location) {
        case kLocStatic:
        case kLocStaticLocal:
        case 4:
        case kLocExtern: return true;
        case kLocStack:
        case kLocPrimary:
            if (operand.IsStringLiteral()) return true;
            // The kind must differ from both register and stack locations, or the recursion could
            // repeat without end.
            return operand.sym && operand.sym->kind != kLocStack && operand.sym->kind != kLocPrimary &&
                   HasStaticStorage(operand, operand.sym->kind);
        default: return false;
    }
}

// The symbol's declared chain is tested, not the record's, so a change to the record's chain does
// not alter the answer.
bool OperandQueries::IsFunctionOperand(const object& operand) const {
    return operand.sym && !operand.IsStringLiteral() && HasStaticStorage(operand, operand.location) &&
           OutermostLevel(operand.sym->chain) == kLevelFunction;
}

bool OperandQueries::IsFunctionPointer(const object& operand) {
    const uint32_t outer = OutermostLevel(operand.typeChain);
    return (outer == kLevelPointer || outer == kLevelArray) && SecondLevel(operand.typeChain) == kLevelFunction;
}

bool OperandQueries::IsAddressKnown(const object& operand) const {
    if (operand.IsStringLiteral() || !operand.sym) return false;
    // A function with zero in the low 16 bits of its address counts as not placed yet.
    if (IsFunctionOperand(operand)) return (operand.sym->address & 0xFFFF) != 0;
    if (operand.sym->kind != kKindExtern) return true;
    return links_.emission.IsFixupResolved(operand.sym->name);
}

// Constants fold in 32 bits, so a char or a 16-bit constant may hold more
// than its type does ('\xFF' + '\x01' is 0x100, 65535U + 1U is 0x10000).
// Loaded, it is the value of its type; every test of its truth or of its
// 0 or 1 takes that value too, so one constant never reads two ways. An
// address constant keeps its bits.
int64_t OperandQueries::ConstantValueOfItsType(const object& operand) {
    // As char 0x100 gives 0, as int 0xFFFF gives -1, and as unsigned long all bits set gives
    // 4294967295, which needs the 64-bit result.
    const uint32_t bits = static_cast<uint32_t>(operand.value);
    if (operand.HasDeclaratorLevel()) return operand.value;
    switch (operand.type) {
        case kTypeChar: return bits & 0xFF;
        case kTypeInt: return static_cast<int16_t>(bits & 0xFFFF);
        case kTypeUnsigned: return bits & 0xFFFF;
        case kTypeUnsignedLong: return bits;
        default: return operand.value;
    }
}

bool OperandQueries::ConstantEquals(const object& operand, double number) {
    if (operand.location != kLocConstant) return false;
    if (operand.type >= kTypeChar && operand.type <= kTypeUnsignedLong)
        return static_cast<double>(ConstantValueOfItsType(operand)) == number;
    if (operand.type == kTypeFloat) {
        float f;
        std::memcpy(&f, &operand.value, sizeof f);
        // The number is rounded to float first, so 0.1 equals a float constant 0.1 despite the
        // double's extra digits.
        return static_cast<double>(f) == static_cast<double>(static_cast<float>(number));
    }
    return false;
}

// Zero tells the caller that no IX displacement is usable.
int OperandQueries::IxDisplacement(const object& operand) const {
    if (!links_.parsing.FunctionHasIxFrame()) return 0;
    const bool fits = OperandValueSize(operand) <= 2 || operand.type >= kTypeFirstTag;
    // At the upper limit of 125 the second byte of a word, at 126, is still within the signed
    // displacement byte.
    if (!fits || operand.value < -128 || operand.value > 125) return 0;
    return operand.value;
}

int OperandQueries::StackOffsetOfLocal(const object& operand) const {
    return operand.value + FrameOffsetFromStack();
}

// Pushes make the running offset negative, hence the absolute value: a frame base of 10, 6 saved
// bytes and an offset of -4 give 20. In a cofunction the pushed bytes are left out.
int OperandQueries::FrameOffsetFromStack() const {
    int offset = links_.parsing.FrameBase() + std::abs(links_.state.InterruptSaveBytes);
    if (!links_.parsing.InCofunction()) offset += std::abs(links_.state.RunningStackOffset);
    return offset;
}

uint16_t OperandQueries::InWatchMode(uint16_t flags) const {
    return links_.reporter.WatchCompileMode ? static_cast<uint16_t>(flags | kRefQueryOnly) : flags;
}

// "No Bouncers" means nothing on the Z180: its functions in extended memory
// are always entered through their root stubs.
bool OperandQueries::NoBouncersInForce() const {
    return links_.switches.NoBouncers() && links_.switches.TargetIsTarvex();
}

uint32_t OperandQueries::FunctionAddress(const object& operand, uint16_t& flags) const {
    symbol& function = *operand.sym;
    flags |= kRefLocal | kRefGlobal;
    uint32_t address = function.address;
    // This must come before the early return below, or a function in the xmem window would be
    // reached by its direct address instead of its root stub.
    if (NoBouncersInForce() && (address & 0xFFFF) >= links_.emission.XmemWindowStart()) {
        address = function.stubAddress;
        // Without a stub yet, one is queued and the address stays 0, so the lookup and reference
        // below take over.
        if (address == 0) {
            flags |= kRefViaStub;
            links_.emission.PushPendingStub(function);
        }
        flags &= static_cast<uint16_t>(~kRefNoPatch);
        function.moreFlags |= kSymViaRootStub;
    }
    if (address != 0) return address;
    address = static_cast<uint32_t>(links_.bios.LookupBiosSymbol(function.name, 0));
    if (address != 0) return address;
    flags = InWatchMode(flags);
    return links_.emission.ReferenceSymbol(function.name, links_.emission.CodeAddress(), flags, 0, 0);
}

uint32_t OperandQueries::OperandAddress(const object& operand, int32_t offset, uint16_t flags) const {
    uint32_t address = 0;
    if (operand.IsStringLiteral()) {
        offset += operand.value;
        flags = InWatchMode(static_cast<uint16_t>(flags | kRefLocal));
        address = links_.emission.ReferenceSymbol(operand.name, links_.emission.CodeAddress(), flags,
                                                  static_cast<int16_t>(offset), 0);
    } else if (IsFunctionOperand(operand)) {
        address = FunctionAddress(operand, flags);
    } else if (operand.location == kLocConstant) {
        // The message is given only while there are no errors, so it does not follow on from an
        // earlier one.
        if (links_.diagnostics.CompileErrorCount == 0) ReportCodeError(links_.reporter, kMsgAddressOfConstant);
        return 0;
    } else if (operand.sym) {
        offset += operand.value;
        if (IsAddressKnown(operand)) {
            address = operand.sym->address;
        } else {
            // The BIOS table is asked first, and a reference is recorded only when it has no
            // address.
            address = static_cast<uint32_t>(links_.bios.LookupBiosSymbol(operand.sym->name, 0));
            if (address == 0)
                address = links_.emission.ReferenceSymbol(operand.sym->name, links_.emission.CodeAddress(),
                                                          static_cast<uint16_t>(flags | kRefLocal | kRefGlobal),
                                                          static_cast<int16_t>(offset), 0);
        }
    }
    return links_.emission.Addr24Add(address, offset);
}
