#include "cc_stubs.h"

#include "cc_emit.h"
#include "cc_reloc.h"
#include "cc_stab.h"

void StubsAndLiterals::FlushPendingStubsAndStrings() {
    CacheSlots& slots = emission_.slots;
    const bool fromXmem = emission_.window.InWindow(emission_.CurrentCodeAddress());
    if (fromXmem) emission_.SelectCodeCache(slots.RootCodeCache->CurrentAddress());
    // Only the Tarvex with "No Bouncers" writes these stubs; elsewhere every
    // extended-memory function already has its bouncer.
    while (!pendingStubs_.empty() && neighbours_.NoBouncers()) {
        symbol* function = pendingStubs_.back();
        pendingStubs_.pop_back();
        WriteStub(*function);
    }
    pendingStubs_.clear();
    for (const auto& [text, label] : literals_) {
        EmitCache& constants = *slots.ConstantsDestination;
        fixups_.DefineAndReleaseSymbol(label.c_str(), constants.CurrentAddress(), kFixLocal);
        constants.PutBytes(reinterpret_cast<const uint8_t*>(text.c_str()), static_cast<int>(text.size()) + 1);
    }
    literals_.clear();
    if (fromXmem) emission_.SelectCodeCache(slots.XmemCodeCache->CurrentAddress());
}

// The stub keeps the caller's return address and page on the stack and
// jumps on to the function.
void StubsAndLiterals::WriteStub(symbol& function) {
    const ADDR24 stub = emission_.CurrentCodeAddress();
    function.stubAddress = stub;
    GeneratedLineEntry& lines = emission_.links.lines;
    lines.EmitAsmLine("pop de");
    lines.EmitAsmLine("ld a,xpc");
    lines.EmitAsmLine("ld h, a");
    lines.EmitAsmLine("push hl");
    lines.EmitAsmLine("inc sp");
    lines.EmitAsmLine("push de");
    lines.EmitAsmLine("ljp %d", static_cast<int>(function.address));
    fixups_.DefineSymbol(function.name, stub, kFixViaStub | kFixGlobal);
}

void StubsAndLiterals::EmitBytes(const uint8_t* bytes, int16_t count) {
    for (int16_t i = 0; i < count; ++i) emission_.EmitCodeByte(bytes[i]);
}

