// Symbol table entries as the code generation tests build them by hand:
// assignable symbols of a kind and type, and static variables at an address.
#pragma once
#include <cstdint>

#include "cc_stab.h"

inline symbol MakeSymbol(const char* name, uint8_t kind, int32_t type, uint32_t chain, int16_t value = 0) {
    symbol s{};
    s.name = name;
    s.kind = kind;
    s.type = type;
    s.chain = chain;
    s.value = value;
    s.flags = kSymAssignable;
    return s;
}

inline symbol MakeStatic(const char* name, int32_t type, uint32_t address, uint32_t chain = 0) {
    symbol s = MakeSymbol(name, kKindStatic, type, chain);
    s.address = address;
    return s;
}
