#include "cc_conditions.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "cc_cpuword.h"
#include "cc_dis.h"

namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool WritesHl(std::string_view destination) { return destination == "hl" || destination == "h" || destination == "l"; }

// Registers whose copy into A sets flags ("ld a, i" and its relatives).
bool SourceSetsFlags(std::string_view source) {
    return source == "i" || source == "r" || source == "iir" || source == "eir" || source == "xpc";
}

}  // namespace

// Only the few instructions that code generation puts between a truth value
// and its test are passed over; anything else ends the fact, which costs at
// most a repeated test.
TruthKept TruthKeptBy(std::string_view instruction) {
    instruction = Trimmed(instruction);
    const std::size_t blank = instruction.find_first_of(" \t");
    const std::string_view mnemonic = instruction.substr(0, blank);
    const std::string_view operands = blank == std::string_view::npos ? std::string_view{} : Trimmed(instruction.substr(blank));
    const std::size_t comma = operands.find(',');
    const std::string_view first = Trimmed(operands.substr(0, comma));
    const std::string_view second = comma == std::string_view::npos ? std::string_view{} : Trimmed(operands.substr(comma + 1));
    if (mnemonic == "push") return {true, true};
    if (mnemonic == "pop") {
        if (first == "af") return {true, false};
        return {!WritesHl(first), true};
    }
    if (mnemonic == "ld") return {!WritesHl(first), !SourceSetsFlags(second)};
    return {};
}

void ConditionFacts::Mark() {
    words_.flagsHoldTest = 1;
    words_.hlHoldsTest = 1;
    words_.cache = emission_.slots.CurrentCodeCache;
    words_.mark = emission_.CurrentCodeAddress();
    words_.cacheMoves = emission_.cacheMoves;
}

TruthKept ConditionFacts::Held() {
    TruthKept held{words_.hlHoldsTest != 0, words_.flagsHoldTest != 0};
    if (!held.hl && !held.flags) return held;
    EmitCache* cache = emission_.slots.CurrentCodeCache;
    const bool sameCode = cache && cache == words_.cache && emission_.cacheMoves == words_.cacheMoves;
    // The marked address must still be readable in the cache's buffer, or be
    // where the cache stands.
    const ADDR24 now = sameCode ? cache->CurrentAddress() : 0;
    if (!sameCode || (words_.mark != now && cache->WindowIndex(words_.mark) < 0)) {
        Forget();
        return {};
    }
    const Addr24Window& window = emission_.window;
    Disassembler disassembler;
    disassembler.SelectDisassemblerTables(emission_.TargetCpuWord);
    disassembler.SelectInstructionLengthTables(emission_.TargetCpuWord);
    std::string text;
    for (ADDR24 at = words_.mark; at != now;) {
        const int32_t left = window.Addr24Distance(now, at);
        uint8_t bytes[8] = {};
        const int count = std::clamp(left, 0, 8);
        for (int i = 0; i < count; ++i) bytes[i] = cache->ReadByte(window.Addr24AddInCode(at, i));
        // The text alone says what the instruction does: the answer meant
        // for the look-back of loads does not matter here. Bytes that make
        // no instruction read as "???", which keeps nothing.
        int length = 0;
        if (count > 0)
            disassembler.DisassembleInstruction(at, bytes, static_cast<std::size_t>(count), length, text);
        if (length <= 0 || length > count) {
            Forget();
            return {};
        }
        const TruthKept kept = TruthKeptBy(text);
        held.hl = held.hl && kept.hl;
        held.flags = held.flags && kept.hl && kept.flags;
        if (!held.hl && !held.flags) {
            Forget();
            return {};
        }
        at = window.Addr24AddInCode(at, length);
    }
    return held;
}
