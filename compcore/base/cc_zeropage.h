// An allocator for large arrays that start out zero: the memory comes from
// calloc, and a resize leaves new elements as they are, so a fresh array is
// zero without being written and its pages are only touched when used. A
// program started once per file (the assembler driver) would otherwise pay a
// page fault for every page of tables sized for the largest compile.
//
// A block of several pages is mapped on its own: calloc clears heap memory
// it hands out again, and a program that raises malloc's mapping threshold
// (the assembler driver does) would have every such block written through.
#pragma once
#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>
#include <utility>

template <typename T>
struct ZeroPageAllocator {
    using value_type = T;
    ZeroPageAllocator() = default;
    template <typename U>
    ZeroPageAllocator(const ZeroPageAllocator<U>&) {}
    static constexpr std::size_t kMappedBytes = 16 * 1024;

    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
        if (n * sizeof(T) >= kMappedBytes) {
            void* mapped = mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (mapped == MAP_FAILED) throw std::bad_alloc();
            return static_cast<T*>(mapped);
        }
        void* memory = std::calloc(n, sizeof(T));
        if (!memory) throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* p, std::size_t n) {
        if (n * sizeof(T) >= kMappedBytes)
            munmap(p, n * sizeof(T));
        else
            std::free(p);
    }
    // Value-initialising construction does nothing: calloc's memory is zero.
    template <typename U>
    void construct(U*) {}
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <typename U>
    bool operator==(const ZeroPageAllocator<U>&) const { return true; }
};
