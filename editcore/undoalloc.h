// uAlloc: the pool of undo blocks that every line buffer shares.
//
// 32 blocks of 500 four-byte cells (64,000 bytes in all) serve all buffers.
// A buffer's undo history is a chain of blocks, newest first. When no block
// is free, the least recently taken one is taken over: it is always the
// oldest block of some chain, which thereby loses its oldest cells. The shell
// owns one uAlloc for the program and gives it to every buffer; it must
// outlive them.
#pragma once
#include <cstdint>
#include <memory>

// The head of one chain: its newest block (0: the chain is empty) and the
// index of the first used cell in that block.
struct UndoChain {
    int16_t block = 0;
    int16_t firstCell = 0;
};

class uAlloc {
public:
    static constexpr int kCellsPerBlock = 500;
    static constexpr int kBlocks = 32;

    uAlloc();
    uAlloc(const uAlloc&) = delete;
    uAlloc& operator=(const uAlloc&) = delete;

    // Takes a block (a free one, else the least recently taken) and puts it
    // at the head of the chain. Throws xNoMem when its memory cannot be had.
    // True when the block taken was the chain's own only block, whose cells
    // are then gone.
    bool TakeBlock(UndoChain& chain);
    // Gives the chain's head block back.
    void GiveBackHead(UndoChain& chain);

    // The next older block of a chain; 0 at the end.
    int16_t NextOlder(int16_t block) const { return slots_[block].chainLink; }
    uint32_t* Cells(int16_t block) { return slots_[block].memory.get(); }

    // Changes whenever any chain gains or loses a block.
    uint32_t Generation() const { return generation_; }

private:
    friend class UndoPoolProbe;

    static constexpr int16_t kFirst = 0;
    static constexpr int16_t kLast = kBlocks + 1;

    struct Slot {
        std::unique_ptr<uint32_t[]> memory;
        int16_t next = 0;
        int16_t previous = 0;
        int16_t chainLink = 0;
        int16_t* pPrevNext = nullptr;  // the link that points at this block
    };

    void Unlink(int16_t block);
    void InsertBefore(int16_t block, int16_t before);

    Slot slots_[kBlocks + 2];
    int16_t dummyLink_ = 0;
    uint32_t generation_ = 0;  // where free blocks' pPrevNext points
};
