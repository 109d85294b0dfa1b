#include "cc_exprtoken.h"

#include <new>
#include <vector>

namespace {

// The memory of deleted tokens, per thread. A thread's list frees its blocks
// when the thread ends; a token deleted after that (by an object destroyed
// later at exit) goes back to the heap.
thread_local bool poolGone = false;

struct TokenPool {
    static constexpr std::size_t kMostKept = 4096;
    std::vector<void*> blocks;
    ~TokenPool() {
        for (void* block : blocks) ::operator delete(block);
        poolGone = true;
    }
};

thread_local TokenPool pool;

}  // namespace

ANTLRAbstractToken* ExprToken::makeToken(ANTLRTokenType type, ANTLRChar* text, int line) {
    auto* token = new ExprToken(type, text);
    token->setLine(line);
    return token;
}

void* ExprToken::operator new(std::size_t size) {
    if (size == sizeof(ExprToken) && !poolGone && !pool.blocks.empty()) {
        void* block = pool.blocks.back();
        pool.blocks.pop_back();
        return block;
    }
    return ::operator new(size);
}

void ExprToken::operator delete(void* memory, std::size_t size) {
    if (!memory) return;
    if (size == sizeof(ExprToken) && !poolGone && pool.blocks.size() < TokenPool::kMostKept) {
        pool.blocks.push_back(memory);
        return;
    }
    ::operator delete(memory);
}
