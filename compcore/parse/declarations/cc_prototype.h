// Prototypes and parameter frames. The first declaration of a function that
// lists its parameter types records them in the prototype pool; every later
// declaration, the definition and the calls are checked against that record.
// When a function is defined its stack parameters get their frame offsets
// above the return address, its register variables get root data, and its
// automatic symbols go to the map file.
#pragma once
#include <cstdint>
#include <vector>

#include "cc_funccontext.h"
#include "cc_zeropage.h"
#include "message_ids.h"

class MessageReporter;
class OperandQueries;
class StaticStorage;
class SymbolTables;
struct ParseState;
struct symbol;

// The class byte of a prototype entry.
enum : uint8_t {
    kProtoWord = 2,           // at most 2 bytes, or a pointer
    kProtoLong = 4,           // long and unsigned long
    kProtoOther = 253,        // float, structures
    kProtoVariadicEnd = 254,  // the list ended with "..."
    kProtoFixedEnd = 255,
};

// One parameter of a recorded prototype, or the list's terminator (type and
// chain 0). The whole type code is kept, tag numbers above 255 included.
struct PrototypeEntry {
    uint8_t parameterClass = 0;
    int32_t type = 0;
    uint32_t chain = 0;

    bool IsTerminator() const { return parameterClass >= kProtoVariadicEnd; }
};

// The pool of every prototype of the compilation. Entry 0 is never used, so a
// symbol's prototype index 0 means "no prototype"; a new entry may not reach
// the last entry.
class PrototypePool {
public:
    static constexpr int kDefaultEntries = 8192;

    explicit PrototypePool(int entries = kDefaultEntries) { Allocate(entries); }
    // Empties the pool with room for `entries` entries (the IDE setting).
    void Allocate(int entries);
    // Before a compilation: a BIOS compile empties the pool; a program
    // compile starts from the prototypes the last BIOS compile left (its
    // functions keep their offsets into the pool), none without a BIOS.
    void SetUp(int entries, bool forBios);

    bool HasRoomAt(uint16_t index) const { return index + 1u < entries_.size(); }
    const PrototypeEntry& At(uint16_t index) const { return entries_[index]; }
    PrototypeEntry& At(uint16_t index) { return entries_[index]; }
    uint16_t FreeIndex() const { return free_; }
    void SetFreeIndex(uint16_t index) { free_ = index; }
    std::size_t Capacity() const { return entries_.size(); }

private:
    std::vector<PrototypeEntry, ZeroPageAllocator<PrototypeEntry>> entries_;  // zero until written
    uint16_t free_ = 1;
    // The BIOS's entries, copied when the first program after it is set up.
    std::vector<PrototypeEntry> biosEntries_;
    bool biosCopyPending_ = false;
};

// The settings the parameter frames depend on.
class FunctionSettings {
public:
    virtual ~FunctionSettings() = default;
    // The prototype check option ("tcprot").
    virtual bool PrototypeChecks() = 0;
    // The pointer type check option ("tcptr").
    virtual bool PointerTypeChecks() = 0;
    // "No Bouncers" as it applies to the target (always off on the Z180).
    virtual bool NoBouncersInForce() = 0;
    virtual bool TargetIsZ180() = 0;
};

// The map file's list of data symbols: an automatic symbol of the function
// under "function:name", with its frame offset as the map shows it.
class LocalSymbolMap {
public:
    virtual ~LocalSymbolMap() = default;
    virtual void RecordAutoSymbol(const symbol& local, const char* functionName, int16_t frameOffset,
                                  bool useIx) = 0;
};

// The local symbol table's entries in the order they were declared.
std::vector<symbol*> LocalSymbolsInOrder(SymbolTables& symbols);

struct PrototypeLinks {
    SymbolTables& symbols;
    MessageReporter& reporter;
    FunctionContext& function;
    ParseState& parse;  // the function's attributes
    const OperandQueries& types;
    FunctionSettings& settings;
    StaticStorage& storage;  // root data for register variables
    LocalSymbolMap& map;
};

class ParameterFrames {
public:
    ParameterFrames(const PrototypeLinks& links, PrototypePool& pool) : links_(links), pool_(pool) {}

    // Records the parameters now in the local table as the function's
    // prototype, or checks them against the one it has. `listForm`: the
    // parameter parser's answer (0 names only, positive a prototype list),
    // -1 when no list was read. Answers 1 when the parameters outnumber the
    // prototype (the body is then not compiled), else 0. A full pool ends
    // the compilation.
    int RecordOrCheckPrototype(int listForm, symbol& function, bool hasBody);
    // The frame offset of the first stack parameter.
    int16_t ParameterOffsetBase() const;
    // Register variables into root data, stack parameters to their offsets,
    // and every automatic symbol to the map file.
    void AssignParameterOffsets();

    // The bytes a parameter or register variable occupies.
    int16_t ObjectSize(const symbol& entry) const;

private:
    std::vector<symbol*> PrototypeParameters(const symbol& function, bool hasBody);
    // Answers 1 when a fixed prototype ended before the parameters did.
    int CheckAgainst(const std::vector<symbol*>& parameters, uint16_t& index, bool hasBody);
    void Record(const std::vector<symbol*>& parameters, symbol& function);
    void RequireRoom(uint16_t index);
    uint8_t ClassOf(const symbol& parameter) const;
    bool UseIx() const;

    PrototypeLinks links_;
    PrototypePool& pool_;
};
