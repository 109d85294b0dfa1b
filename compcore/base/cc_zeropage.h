// An allocator for large arrays that start out zero: the memory comes from
// calloc, and a resize leaves new elements as they are, so a fresh array is
// zero without being written and its pages are only touched when used. A
// program started once per file (the assembler driver) would otherwise pay a
// page fault for every page of tables sized for the largest compile.
#pragma once
#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

template <typename T>
struct ZeroPageAllocator {
    using value_type = T;
    ZeroPageAllocator() = default;
    template <typename U>
    ZeroPageAllocator(const ZeroPageAllocator<U>&) {}
    T* allocate(std::size_t n) {
        void* memory = std::calloc(n, sizeof(T));
        if (!memory) throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* p, std::size_t) { std::free(p); }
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
