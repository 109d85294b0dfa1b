// Root entry stubs written at the end of a function, the string literals
// pooled while it was compiled, and the small byte emitters of code
// generation.
//
// With "No Bouncers" on (Tarvex only), an extended-memory function whose
// address is taken through its stub before the stub exists is pushed on the
// pending-stub stack; the stubs are written together once the function is
// done. The string literals of a function or top-level item go into the
// constants destination at their labels in one run.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cc_addr24.h"

class EmissionContext;
class FixupNeighbours;
class FixupTables;
struct symbol;

class EmitCache;

// What the processor flags and HL hold of a truth value: set where code left
// a 0/1 value in HL with the zero flag set from it (a comparison, a logical
// not, a truth test), read by the conditional jumps. The words describe the
// machine at the address where that code ended, in that code cache, while
// no cache has been moved since (EmissionContext::cacheMoves); whether they
// still hold further on is decided by the code emitted in between
// (compcore/codegen/cc_conditions.h).
struct ConditionWords {
    int16_t flagsHoldTest = 0;
    int16_t hlHoldsTest = 0;
    const EmitCache* cache = nullptr;
    ADDR24 mark = 0;
    uint32_t cacheMoves = 0;
};

class StubsAndLiterals {
public:
    StubsAndLiterals(EmissionContext& emission, FixupTables& fixups, FixupNeighbours& neighbours)
        : emission_(emission), fixups_(fixups), neighbours_(neighbours) {}

    // A function that needs a stub (it may be pushed more than once).
    void PushPendingStub(symbol* function) { pendingStubs_.push_back(function); }
    // A literal of the current function and the label it is known by; equal
    // texts stay separate entries.
    void AddLiteral(const std::string& text, const std::string& label) { literals_.emplace(text, label); }
    // The label of a pooled literal of that text; null when there is none.
    const std::string* FindLiteral(const std::string& text) const {
        auto found = literals_.find(text);
        return found == literals_.end() ? nullptr : &found->second;
    }
    // Drops the entry of that text and label (it is placed elsewhere).
    void RemoveLiteral(const std::string& text, const std::string& label) {
        auto [first, last] = literals_.equal_range(text);
        for (auto it = first; it != last; ++it)
            if (it->second == label) {
                literals_.erase(it);
                return;
            }
    }

    // Writes the pending stubs (last pushed first) in root code and the
    // pooled literals into the constants destination; both lists end empty.
    void FlushPendingStubsAndStrings();

    // The stub of a function whose address root code already took, written
    // at its definition into the current code cache.
    void WriteStubNow(symbol& function) { WriteStub(function); }

    // Code bytes for the current code cache; a count of 0 or less emits nothing.
    void EmitBytes(const uint8_t* bytes, int16_t count);
    // Forgets any comparison result the flags or HL were known to hold.
    void ForgetConditionFlags() { conditions = {}; }

    ConditionWords conditions;
    std::size_t LiteralCount() const { return literals_.size(); }

private:
    void WriteStub(symbol& function);

    EmissionContext& emission_;
    FixupTables& fixups_;
    FixupNeighbours& neighbours_;
    std::vector<symbol*> pendingStubs_;  // the top is the back
    std::multimap<std::string, std::string> literals_;  // byte-wise order of the texts
};
