// Constant operand records that code-generation tests start from; the
// compiler makes its constants as the expression compiler reads them.
#pragma once
#include <cstdint>
#include <cstring>

#include "cc_object.h"

struct ConstantOperand {
    static object Int(int32_t value) { return Of(kTypeInt, value); }
    static object UnsignedLong(uint32_t value) { return Of(kTypeUnsignedLong, static_cast<int32_t>(value)); }
    static object Float(float value) {
        int32_t bits;
        static_assert(sizeof bits == sizeof value);
        std::memcpy(&bits, &value, sizeof bits);
        return Of(kTypeFloat, bits);
    }
    // A constant address: a pointer to void.
    static object Address(uint32_t address) {
        object record = MakeObject::FromTypeAndLocation(kTypeVoid, kLevelPointer, kLocConstant, false);
        record.value = static_cast<int32_t>(address);
        return record;
    }

private:
    static object Of(int32_t type, int32_t value) {
        object record;
        MakeObject::SetConstant(record, type, value);
        return record;
    }
};
