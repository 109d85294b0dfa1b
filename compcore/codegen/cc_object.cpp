/*
 * Fills operand records from symbols, constants or a bare type and location. The constructors all
 * pass through Init, which derives the access and I/O fields from a symbol's flags; callers then
 * adjust what differs. Records only point to symbols and dimension lists, so those must outlive
 * them.
 */
#include "cc_object.h"

#include <cstring>

#include "cc_stab.h"

symbol* StringLiteralMarker() {
    // Zero-initialised, so Init reads no flags from a string literal.
    static symbol marker{};
    return &marker;
}

// Fields not assigned here, such as constantOnly and name, keep their values when a record is
// reused.
void object::Init(uint8_t locationClass, int32_t typeCode, uint32_t chain, symbol* named, int32_t val,
                  const int16_t* dims, bool isLvalue, bool inA) {
    location = locationClass;
    type = static_cast<int16_t>(typeCode);
    typeChain = chain;
    sym = named;
    value = val;
    dimensions = dims;
    lvalue = isLvalue;
    lvalueAtCreation = isLvalue ? 1 : 0;
    charInA = inA;
    if (named) {
        const uint16_t flags = named->flags;
        accessClass = static_cast<uint8_t>((flags & kSymAccessClassMask) >> 2);
        cofunctionField = static_cast<uint8_t>((flags & kSymCofunctionMask) >> 7);
        functionFlags = static_cast<uint8_t>(((flags & kSymFirsttime) ? 2 : 0) | ((flags & kSymSingleUser) ? 1 : 0));
        ioi = (flags & kSymInternalIo) != 0;
        ioe = (flags & kSymExternalIo) != 0;
    } else {
        // The two function flags keep what the record held before.
        accessClass = 0;
        cofunctionField = 0;
        ioi = false;
        ioe = false;
    }
    noLoad = false;
    skipStore = false;
    reservedWord = 0;
    pendingCondition[0] = 0;
    pendingCondition[1] = 0;
    assignable = locationClass != kLocConstant && named != StringLiteralMarker();
}

namespace {

object Constant(int32_t type, uint32_t chain, int32_t value) {
    object record;
    record.Init(kLocConstant, type, chain, nullptr, value, nullptr, false, false);
    return record;
}

}  // namespace

object MakeObject::FromSymbol(symbol& s) {
    uint8_t location = s.kind;
    if (location == 4 || location == 5) location = kLocStaticLocal;
    const uint32_t outer = OutermostLevel(s.chain);
    object record;
    // Arrays and functions are not lvalues: their value is their address.
    record.Init(location, s.type, s.chain, &s, s.value, s.valueCount ? s.Values() : nullptr,
                outer == kLevelNone || outer == kLevelPointer, false);
    // Must follow Init, which sets a more general default.
    record.assignable = (s.flags & kSymAssignable) != 0;
    return record;
}

object MakeObject::FromShort(int16_t value) { return Constant(kTypeInt, 0, value); }
object MakeObject::FromLong(int32_t value) { return Constant(kTypeLong, 0, value); }
// The unsigned parameter keeps 0xFF as 255 instead of -1.
object MakeObject::FromChar(uint8_t value) { return Constant(kTypeChar, 0, value); }
object MakeObject::FromUnsigned(uint16_t value) { return Constant(kTypeUnsigned, 0, value); }

object MakeObject::FromTypeAndLocation(int32_t type, uint32_t chain, uint8_t location, bool isLvalue) {
    object record;
    record.Init(location, type, chain, nullptr, 0, nullptr, isLvalue, false);
    return record;
}

// Replaces the whole record, so earlier flags and symbol are lost.
void MakeObject::SetConstant(object& record, int32_t type, int32_t value) { record = Constant(type, 0, value); }
