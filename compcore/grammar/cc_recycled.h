// Memory for the parser's short-lived objects (tokens, tree nodes): every
// expression makes a few dozen of them and frees them all when its parse or
// its tree ends, so the blocks of a freed object are kept for the next one
// of its size instead of going back to the heap.
#pragma once
#include <cstddef>
#include <new>
#include <vector>

template <std::size_t BlockSize>
class RecycledBlocks {
public:
    static void* Take(std::size_t size) {
        if (size == BlockSize && !gone && !kept.blocks.empty()) {
            void* block = kept.blocks.back();
            kept.blocks.pop_back();
            return block;
        }
        return ::operator new(size);
    }

    static void Give(void* memory, std::size_t size) {
        if (!memory) return;
        if (size == BlockSize && !gone && kept.blocks.size() < kMostKept) {
            kept.blocks.push_back(memory);
            return;
        }
        ::operator delete(memory);
    }

private:
    static constexpr std::size_t kMostKept = 4096;

    // Per thread. A thread's list frees its blocks when the thread ends; an
    // object deleted after that (by another object destroyed later at exit)
    // goes back to the heap.
    struct Kept {
        std::vector<void*> blocks;
        ~Kept() {
            for (void* block : blocks) ::operator delete(block);
            gone = true;
        }
    };
    static inline thread_local bool gone = false;
    static inline thread_local Kept kept;
};
