/*
 * Answers code generation's questions about emitted code from the cache slots and the fixup
 * tables. Cache slots may be empty, so each is tested before use. An empty one gives 0 or false,
 * and setting an address then does nothing.
 */
#include "cc_cgemit.h"

#include "cc_stab.h"

ADDR24 CacheEmissionServices::XmemCodeAddress() {
    const EmitCache* xmem = emission_.slots.XmemCodeCache;
    return xmem ? xmem->CurrentAddress() : 0;
}

bool CacheEmissionServices::IsFixupResolved(const char* name) {
    // A local record hides a global one of the same name, even while the local one is unresolved.
    const MVFixupRec* record = fixups_.FindLocal(name);
    if (!record) record = fixups_.FindGlobal(name);
    return record && record->resolved;
}

ADDR24 CacheEmissionServices::EmitCall(ADDR24 target, uint8_t opcode, symbol* callee) {
    uint32_t field = 0;
    // The result is what the transfer stores in field, or 0 if it stores nothing.
    transfer_.EmitCall(target, opcode, &field, callee);
    return field;
}

bool CacheEmissionServices::InCurrentCodeCache(ADDR24 address) {
    const EmitCache* cache = emission_.slots.CurrentCodeCache;
    return cache && cache->WindowIndex(address) >= 0;
}

uint8_t CacheEmissionServices::ReadCodeByte(ADDR24 address) {
    EmitCache* cache = emission_.slots.CurrentCodeCache;
    if (!cache) return 0;
    const int16_t index = cache->WindowIndex(address);
    // -1: at or past the current address; -3: the cache never started.
    if (index == -1 || index == -3) return 0;
    return cache->ReadByte(address);
}

void CacheEmissionServices::SetRootVariableAddress(ADDR24 address) {
    if (EmitCache* variables = emission_.slots.RootVarCache) variables->SetAddress(address);
}

symbol* GlobalRoutineSymbols::LookupGlobalSymbol(const char* name) {
    return symbols_.LookupSymbol(name, false, symbols_.global);
}
