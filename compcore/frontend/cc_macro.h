// The preprocessor's macro tables. Every macro lives in one hashed table of
// names, MacroTable: a chained hash table with a fixed bucket count, no
// rehashing and no order, whose entries are reused in place once freed. The
// same table template, MacroSymbolTable, serves any other table keyed by a
// macro-like name.
//
// Every entry owns its value: removing a name or clearing the table frees
// what it removes, and a freed entry takes the next name inserted into its
// bucket.
//
// MacroDefinitions wraps MacroTable with the operations other modules use to
// add, find and drop macros. Redefinition is never silent: defining a known
// name with a different text draws a warning and keeps the old definition.
#pragma once
#include <algorithm>
#include <array>
#include <bitset>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cc_zeropage.h"
#include "message_ids.h"
#include "resources.h"

// The compiler's message wrappers as the preprocessor uses them. Each takes a
// finished text (the caller formats a numbered message exactly once) and
// attaches the current source position.
class PreprocessorReports {
public:
    virtual ~PreprocessorReports() = default;
    virtual void ReportError(const char* text) = 0;
    virtual void ReportTrivialWarning(const char* text) = 0;
};

// Records where each macro was defined, for the map file.
class MacroDefinitionLog {
public:
    virtual ~MacroDefinitionLog() = default;
    virtual void MapFileAddMacro(const char* name) = 0;
};

// Message `number` of the catalogue with its directives filled from the
// arguments, at most 1023 characters.
template <class... Arguments>
std::string FormatMacroMessage(MessageId number, const Arguments&... arguments) {
    return FormatNumbered(number, arguments...).substr(0, 1023);
}
// Reports a message as an error.
void ReportMacroErrorText(PreprocessorReports& reports, const std::string& text);
// Reports that message as an error.
template <class... Arguments>
void ReportMacroError(PreprocessorReports& reports, MessageId number, const Arguments&... arguments) {
    ReportMacroErrorText(reports, FormatMacroMessage(number, arguments...));
}

// One macro.
struct macroinfo {
    // Expansions of this macro being read at the moment; while it is 1 or
    // more the macro is not expanded again.
    int16_t inUse = 0;
    int16_t parameterCount = 0;  // 0 to 32
    bool functionLike = false;   // defined with a parameter list (maybe empty)
    std::string text;            // the body, parameter references as ParameterMarks
};

// One table entry. It is in use while it holds a value.
template <typename V>
struct MacroSymbol {
    std::string name;
    std::unique_ptr<V> value;
    std::unique_ptr<MacroSymbol> next;
};

// Chained hash table of named values with a fixed bucket count. A bucket
// holds the first entry of its chain, made when a name first comes to it: the
// bucket array itself stays zero until used, so a table sized for the largest
// compile costs nothing for the buckets a small one never reaches.
template <typename V>
class MacroSymbolTable {
public:
    explicit MacroSymbolTable(uint16_t bucketCount) : buckets_(bucketCount) {}
    ~MacroSymbolTable() { Clear(); }
    MacroSymbolTable(const MacroSymbolTable&) = delete;
    MacroSymbolTable& operator=(const MacroSymbolTable&) = delete;

    // Each byte is taken as a signed 8-bit value (the compiler's char).
    static uint32_t Hash(const char* name) {
        uint32_t h = 0;
        for (const char* p = name; *p; ++p) {
            h = (h << 4) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
            const uint32_t g = h & 0xF0000000u;
            if (g != 0) h ^= g >> 24;
            h &= ~g;
        }
        return h;
    }
    uint16_t BucketOf(const char* name) const { return static_cast<uint16_t>(Hash(name) % buckets_.size()); }
    uint16_t BucketCount() const { return static_cast<uint16_t>(buckets_.size()); }

    // A name with its length and bucket, worked out once for a name looked up again and again.
    struct Key {
        const char* name;
        std::size_t length;
        uint16_t bucket;
    };
    Key KeyOf(const char* name) const { return {name, std::strlen(name), BucketOf(name)}; }

    MacroSymbol<V>* Find(const char* name) { return Find(KeyOf(name)); }
    MacroSymbol<V>* Find(const Key& key) {
        for (MacroSymbol<V>* e = buckets_[key.bucket]; e; e = e->next.get())
            if (e->value && e->name.size() == key.length && std::memcmp(e->name.data(), key.name, key.length) == 0)
                return e;
        return nullptr;
    }
    // False when no entry can hold the name: a quick answer for the many
    // names that are no macro. It looks at the length and the first and last
    // characters of the names inserted since the table was last cleared: first
    // at the lengths of the names with the same first character, which most
    // names fail at a shift and a test.
    bool MayHold(std::string_view name) const {
        if (name.empty()) return names_.test(0);
        const uint64_t lengths = lengthsByFirst_[static_cast<unsigned char>(name.front())];
        return ((lengths >> LengthBit(name.size())) & 1) != 0 && names_.test(FilterBit(name));
    }
    V* Lookup(const char* name) {
        MacroSymbol<V>* entry = Find(name);
        return entry ? entry->value.get() : nullptr;
    }
    // Takes the first free entry of the name's chain, or appends one. Nothing
    // checks for an entry of the same name.
    V* Insert(const char* name, std::unique_ptr<V> value) {
        const uint16_t bucket = BucketOf(name);
        MacroSymbol<V>* e = buckets_[bucket];
        if (!e) {
            e = buckets_[bucket] = new MacroSymbol<V>();
            usedBuckets_.push_back(bucket);
        }
        while (e->value && e->next) e = e->next.get();
        if (e->value) {
            e->next = std::make_unique<MacroSymbol<V>>();
            e = e->next.get();
        }
        e->name = name;
        e->value = std::move(value);
        names_.set(FilterBit(e->name));
        if (!e->name.empty())
            lengthsByFirst_[static_cast<unsigned char>(e->name.front())] |= uint64_t{1} << LengthBit(e->name.size());
        return e->value.get();
    }
    // Frees the entry's name and value; the entry stays in its chain for reuse.
    bool Remove(const char* name) {
        MacroSymbol<V>* entry = Find(name);
        if (!entry) return false;
        Free(*entry);
        return true;
    }
    // Frees every entry, values and chains.
    void Clear() {
        names_.reset();
        lengthsByFirst_.fill(0);
        for (uint16_t bucket : usedBuckets_) {
            MacroSymbol<V>* head = buckets_[bucket];
            // Cut the chain one entry at a time: a long chain must not recurse.
            while (head->next) head->next = std::move(head->next->next);
            delete head;
            buckets_[bucket] = nullptr;
        }
        usedBuckets_.clear();
    }
private:
    friend class MacroTableProbe;

    static std::size_t FilterBit(std::string_view name) {
        if (name.empty()) return 0;
        const auto first = static_cast<unsigned char>(name.front());
        const auto last = static_cast<unsigned char>(name.back());
        return (name.size() * 0x9E5u + first * 0x41u + last) % kFilterBits;
    }
    // Lengths from 63 up share the last bit.
    static unsigned LengthBit(std::size_t length) { return static_cast<unsigned>(std::min<std::size_t>(length, 63)); }
    static void Free(MacroSymbol<V>& entry) {
        entry.value.reset();
        std::string().swap(entry.name);
    }

    static constexpr std::size_t kFilterBits = 4096;

    // The first entry of each chain (owned; freed by Clear), null until a name comes.
    std::vector<MacroSymbol<V>*, ZeroPageAllocator<MacroSymbol<V>*>> buckets_;
    std::vector<uint16_t> usedBuckets_;  // the buckets that hold a chain, in the order they got it
    std::bitset<kFilterBits> names_;     // see MayHold
    // Bit n of the entry for a first character: a name of length n (see LengthBit) starts with it.
    std::array<uint64_t, 256> lengthsByFirst_{};
};

using macrotable = MacroSymbolTable<macroinfo>;

// The names of the four position macros, which neither #define nor #undef may touch.
bool IsPositionMacroName(const char* name);

// MacroTable and the operations the compiler uses on it.
class MacroDefinitions {
public:
    static constexpr uint16_t kBucketCount = 4001;

    // The log is optional: none when no map file is made.
    explicit MacroDefinitions(PreprocessorReports& reports, MacroDefinitionLog* log = nullptr)
        : reports_(reports), log_(log) {}

    macroinfo* LookupMacro(const char* name) {
        macroinfo* macro = MacroTable.Lookup(name);
        if (macro && macro == pendingNumber_) WritePendingNumber();
        return macro;
    }
    // Body of the macro, or null when the name is not defined.
    const char* GetMacroText(const char* name);
    // Defines a macro; an existing name keeps its definition (a different text
    // gives warning 537 and false). Blanks around the text are dropped.
    bool AddMacro(const char* name, const char* text, int parameterCount, bool functionLike);
    // Replaces the definition of a defined name; false when it is not defined.
    bool RedefineMacro(const char* name, const char* text, int parameterCount, bool functionLike);
    // RedefineMacro or AddMacro, object-like.
    void SetMacro(const char* name, const char* text);
    // SetMacro with the decimal digits of the value. The line macro changes
    // on every line but is seldom read: the digits of a defined name are only
    // written when LookupMacro next finds it.
    void SetNumberMacro(const macrotable::Key& name, int value);
    bool DefineMacro(const char* name, const char* text) { return AddMacro(name, text, 0, false); }
    void UndefineMacro(const char* name) { RemoveMacro(name); }
    // The four position macros are refused with error 2139 and stay.
    void RemoveMacro(const char* name);
    // Empties the table. The mode (0 during compiling, 1 at destruction) no
    // longer matters: every entry owns its record and both free it all.
    void ClearMacroTable(int mode = 0);

    macrotable MacroTable{kBucketCount};

private:
    void WritePendingNumber();

    PreprocessorReports& reports_;
    MacroDefinitionLog* log_;
    // The macro whose text is still to become the digits of pendingValue_,
    // and its entry.
    macroinfo* pendingNumber_ = nullptr;
    MacroSymbol<macroinfo>* pendingEntry_ = nullptr;
    int pendingValue_ = 0;
};
