// The defaults of where code goes and which storage class locals get: two
// stacks driven by "#memmap" and "#class", the anymem limit, the memory class
// of the declaration being parsed, and the choice of debug code with the
// matching debug or nodebug xmem cache.
#pragma once
#include <cstdint>

#include "cc_vocab.h"
#include "cc_parseglue.h"
#include "cc_parsestate.h"
#include "cc_parseutil.h"
#include "cc_report.h"
#include "envsettings.h"
#include "message_ids.h"

struct MemoryClassLinks {
    ParseState& state;
    ParseUtilities& util;
    MessageReporter& reporter;
    DirectiveLongReader& numbers;
    ParseEmission& emission;
    const EnvironmentState& environment;
};

class MemoryClasses {
public:
    static constexpr uint32_t kAnymemLimitMaximum = 0x10000;

    explicit MemoryClasses(const MemoryClassLinks& links) : links_(links) {}

    // The bodies of "#memmap" and "#class"; the cursor stands after the word.
    void HandleMemmapDirective();
    void HandleClassDirective();

    // 0 root, 2 xmem, 4 anymem (its limit expression read), else 128.
    uint16_t ParseMemoryClassKeyword();
    // 2 auto, 3 static, else 128.
    uint16_t ParseStorageClassKeyword();
    // Reads root, xmem or anymem at the cursor (declarations and "#asm"
    // lines); the word read becomes the current class and places the item.
    bool ParseDeclarationMemoryClass();
    // Sets or clears the xmem bit of the declaration being parsed.
    void ApplyMemoryClass(uint16_t memoryClass);

    uint16_t DefaultMemoryClass() const;
    // The default class of locals (auto or static) in place of the one on
    // top of the "#class" stack.
    void SetStorageClass(uint16_t storageClass);

    // Debug code on or off in the record, with the xmem cache of that mode.
    void SelectDebugMode(DeclarationAttributes& attributes, bool on);
    // Before each compilation: anymem, auto, no IX frame.
    void ResetDeclarationDefaults();

private:
    using KeywordParser = uint16_t (MemoryClasses::*)();
    template <std::size_t N>
    void HandleClassStackDirective(KeywordParser parser, std::array<uint16_t, N>& stack, int16_t& top,
                                   uint16_t fallback);

    MemoryClassLinks links_;
};
