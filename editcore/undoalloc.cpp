/*
 * Keeps the blocks in one list linked by slot index, between the sentinels kFirst and kLast: taken
 * blocks go to the back, returned ones to the front, and TakeBlock takes from the front. A second
 * set of links, chainLink and pPrevNext, threads a block into its buffer's chain. Since pPrevNext
 * can point into the caller's UndoChain, that object must keep its address while it holds blocks.
 */
#include "undoalloc.h"

#include <new>

#include "xerr.h"

uAlloc::uAlloc() {
    for (int16_t i = kFirst; i <= kLast; ++i) {
        slots_[i].next = static_cast<int16_t>(i + 1);
        slots_[i].previous = static_cast<int16_t>(i - 1);
        slots_[i].pPrevNext = &dummyLink_;
    }
    slots_[kFirst].previous = kFirst;
    slots_[kLast].next = kLast;
}

void uAlloc::Unlink(int16_t block) {
    Slot& slot = slots_[block];
    slots_[slot.previous].next = slot.next;
    slots_[slot.next].previous = slot.previous;
}

void uAlloc::InsertBefore(int16_t block, int16_t before) {
    Slot& slot = slots_[block];
    slot.next = before;
    slot.previous = slots_[before].previous;
    slots_[slot.previous].next = block;
    slots_[before].previous = block;
}

bool uAlloc::TakeBlock(UndoChain& chain) {
    const int16_t block = slots_[kFirst].next;
    Slot& slot = slots_[block];
    // Memory is allocated on first use and then kept; a failure throws before any link has
    // changed.
    if (!slot.memory) {
        slot.memory.reset(new (std::nothrow) uint32_t[kCellsPerBlock]);
        if (!slot.memory) THROW_AT(xNoMem);
    }
    ++generation_;
    // Must be read before relinking, since pPrevNext always points at chain.block afterwards.
    const bool ownOnlyBlock = slot.pPrevNext == &chain.block;
    Unlink(block);
    InsertBefore(block, kLast);
    // Cut the block out of its old chain, where it is the oldest block.
    *slot.pPrevNext = slot.chainLink;
    if (slot.chainLink != 0) slots_[slot.chainLink].pPrevNext = slot.pPrevNext;

    slot.chainLink = chain.block;
    if (chain.block != 0) slots_[chain.block].pPrevNext = &slot.chainLink;
    chain.block = block;
    slot.pPrevNext = &chain.block;
    return ownOnlyBlock;
}

void uAlloc::GiveBackHead(UndoChain& chain) {
    const int16_t block = chain.block;
    if (block == 0) return;
    ++generation_;
    Slot& slot = slots_[block];
    Unlink(block);
    InsertBefore(block, slots_[kFirst].next);
    chain.block = slot.chainLink;
    if (slot.chainLink != 0) slots_[slot.chainLink].pPrevNext = &chain.block;
    slot.chainLink = 0;
    slot.pPrevNext = &dummyLink_;
    dummyLink_ = 0;
}
