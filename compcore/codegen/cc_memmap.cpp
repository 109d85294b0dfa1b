/*
 * Computes where a program's start-up bytes, stack and heap lie in 16-bit logical memory.
 * InitMemoryMap has to run first, since ComputeMemoryMap builds on the root code end and start-up
 * size it stores. Both write into a shared MemoryMap.
 */
#include "cc_memmap.h"

#include "cc_emit.h"
#include "cc_startup.h"

namespace {

uint16_t Word(int value) { return static_cast<uint16_t>(value); }

constexpr int kParameterBlockBytes = 84;
constexpr int kCrcFieldBytes = 2;

}  // namespace

uint16_t StartupAreaStartFor(bool tarvex, uint16_t rootCodeEnd, const Addr24Window& window) {
    if (tarvex) return rootCodeEnd;
    // The Z180's base lies on the vector table's last byte, so the start-up
    // area never lands on the BIOS's root code or on the table.
    const ADDR24 z180Base = MakeAddr24(0, Word(rootCodeEnd + 0xFF));
    return Addr24Offset(window.Addr24Add(z180Base, 1));
}

ParameterBlockPlace ParameterBlockPlaceIn(uint16_t startupAreaStart, uint16_t blockOffset) {
    const uint16_t block = Word(startupAreaStart + blockOffset);
    // The time stamp lies 84 + 2 = 86 bytes past the block: a block at 0x1520 puts it at 0x1576.
    return {block, Word(block + kParameterBlockBytes + kCrcFieldBytes)};
}

void MemoryMapBuilder::InitMemoryMap(uint16_t rootEnd) {
    // Rounds up to a page and adds one more: 0x1234 gives 0x1400.
    if (rootEnd != 0)
        map_.RootCodeEnd = Word(((rootEnd + 0xFF) & 0xFF00) + 0x100);
    else
        map_.RootCodeEnd = Addr24Offset(emission_.BiosSet().rootCode.CurrentAddress());
    map_.StartupCodeSize = static_cast<uint16_t>(startup_.BuildStartupCode(0, true));
    map_.ParameterBlockOffset = startup_.StartupCodeSize;
    map_.PointerCheckReserve = settings_.Get(LayoutSetting::ptr) != 0 ? 0x100 : 0;
    settings_.Set(LayoutSetting::logx, 14);
    settings_.Set(LayoutSetting::logr, 2);
}

void MemoryMapBuilder::ComputeMemoryMap(uint16_t top) {
    const bool tarvex = emission_.IsTarvex();
    if (!tarvex) {
        map_.VectorTableStart = map_.RootCodeEnd;
        map_.Z180Base = MakeAddr24(0, Word(map_.VectorTableStart + 0xFF));
    }
    map_.StartupAreaStart = StartupAreaStartFor(tarvex, map_.RootCodeEnd, emission_.window);
    map_.StartupAreaEnd = Word(map_.StartupAreaStart + map_.StartupCodeSize - 1);
    map_.AfterStartupArea = Word(map_.StartupAreaEnd + 1);

    const bool serialLink = !board_.UseTcp();
    if ((board_.FlashIdFlag() == 0 && serialLink) || map_.BiosCodeEnd == 0)
        map_.BiosCodeEnd = Word(map_.StartupAreaStart - 1);

    if (top != 0) {
        // A given top is exclusive, so 0x8000 makes 0x7FFF the last data byte.
        map_.GivenDataTop = Word(top - 1);
        map_.DataTop = map_.GivenDataTop;
    } else {
        const EmitCache* variables = emission_.slots.RootVarCache;
        map_.DefaultDataTop = variables ? Addr24Offset(variables->CurrentAddress()) : 0;
        map_.DataTop = map_.DefaultDataTop;
    }
    map_.CommonDataEnd = map_.DataTop;

    // Ends are inclusive, hence the + 1. With a data top of 0xDFFF and sizes of 0x100 free, 0x800
    // stack and 0x400 heap, the areas start at 0xDF00, 0xD700 and 0xD300.
    map_.FreeAreaStart = Word(map_.DataTop - settings_.Get(LayoutSetting::free) + 1);
    map_.StackAreaEnd = Word(map_.FreeAreaStart - 1);
    map_.StackAreaStart = Word(map_.StackAreaEnd - settings_.Get(LayoutSetting::astk) + 1);
    map_.HeapAreaEnd = Word(map_.StackAreaStart - 1);
    map_.HeapAreaStart = Word(map_.HeapAreaEnd - settings_.Get(LayoutSetting::heap) + 1);
    map_.BelowHeap = Word(map_.HeapAreaStart - 1);
}
