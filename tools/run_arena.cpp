// The memory of a short run, for a tool started once per file: every
// operator new is served from one block of 2 MiB, aligned to 2 MiB, that the
// kernel may back with a single huge page. A run then touches one fresh page
// where it touched a hundred or more ordinary ones from the heap, each at the
// cost of a page fault, which is a large part of a short run's time.
//
// Freed memory in the block is not reused: a run frees little before it ends.
// Once the block is used up, or when it cannot be mapped, requests go to
// malloc as before, so a large input costs at most the block more memory.
// Memory from malloc goes back to free; the block is never given back.
//
// Linked only into tools that run without the sanitizers, which must see
// every allocation themselves.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t kBlockSize = std::size_t{2} << 20;
constexpr std::size_t kAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

// Zero until the first request; set up then, since requests come from static
// constructors before main too.
struct Block {
    char* begin = nullptr;
    char* next = nullptr;
    char* end = nullptr;
    bool tried = false;
};
constinit Block block;

// Maps twice the block's size and keeps the aligned half, so that the whole
// block lies in one huge page's range.
void MapBlock() {
    block.tried = true;
    void* mapped = mmap(nullptr, 2 * kBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kBlockSize - 1) & ~(kBlockSize - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    const std::uintptr_t tail = start + 2 * kBlockSize - (aligned + kBlockSize);
    if (tail) munmap(reinterpret_cast<void*>(aligned + kBlockSize), tail);
    block.begin = block.next = reinterpret_cast<char*>(aligned);
    block.end = block.begin + kBlockSize;
    madvise(block.begin, kBlockSize, MADV_HUGEPAGE);  // a refusal leaves ordinary pages
}

void* TakeFromBlock(std::size_t size) {
    if (!block.tried) MapBlock();
    const std::size_t rounded = (size + kAlignment - 1) & ~(kAlignment - 1);
    if (rounded < size || static_cast<std::size_t>(block.end - block.next) < rounded) return nullptr;
    void* taken = block.next;
    block.next += rounded;
    return taken;
}

bool InBlock(void* p) { return p >= block.begin && p < block.end; }

void* Allocate(std::size_t size) {
    if (size == 0) size = 1;
    if (void* p = TakeFromBlock(size)) return p;
    for (;;) {
        if (void* p = std::malloc(size)) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void Release(void* p) noexcept {
    if (!InBlock(p)) std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
