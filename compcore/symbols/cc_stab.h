// The symbol tables: every name the compiler declares (variables, functions,
// typedef names, labels, enumeration constants, structure members) is an entry
// of the global table, which outlives a compilation (the BIOS's globals stay
// for the program compiled after it), or of the local table, emptied at each
// top-level item. Both are open-addressing hash tables over fixed areas;
// entries and names are taken by moving a next-free position and never freed
// one by one, so a statement can be rolled back to a mark by moving the
// position back and emptying the hash slots filled since (the undo list).
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cc_scan.h"
#include "cc_zeropage.h"
#include "charclass.h"
#include "resources.h"

struct filenm_rec;  // a source file read in this compilation (diagnostics list)
struct symbol;

// A new slot array is null without being written (see ZeroPageAllocator).
using SlotArray = std::vector<symbol*, ZeroPageAllocator<symbol*>>;


// Storage classes as the declaration code passes them.
enum SymbolKind : uint16_t {
    kKindStatic = 1,         // static address: functions, file-level variables, global labels
    kKindAuto = 2,           // auto variable, value = frame offset
    kKindLocalStatic = 3,    // static storage (254 is stored as 3)
    kKindRegister = 4,
    kKindLocalTypedef = 6,
    kKindTypedef = 7,
    kKindLocalEnumConst = 8,
    kKindGlobalEnumConst = 9,
    kKindAsmLabel = 11,
    kKindExtern = 252,       // extern declaration, address not yet known
    kKindLocalMember = 253,  // struct or union member declared inside a function
    kKindStaticGlobal = 254,
    kKindGlobalMember = 255,
};

// Bits of symbol::flags.
enum : uint16_t {
    kSymDefinedHere = 0x0001,     // definition of storage class 1 (declaration compiler)
    kSymReferenced = 0x0002,      // an expression referred to the symbol
    kSymAccessClassMask = 0x000C, // 0 plain, 1 shared, 2 protected (bits 2-3)
    kSymTyped = 0x0010,
    kSymFirsttime = 0x0020,
    kSymSingleUser = 0x0040,      // the second function flag: single-user cofunction
    kSymCofunctionMask = 0x1F80,  // bits 7-12
    kSymAssignable = 0x2000,      // set when made; cleared for a const object
    kSymInternalIo = 0x4000,
    kSymExternalIo = 0x8000,
};

// Bits of symbol::moreFlags.
enum : uint8_t {
    kSymViaRootStub = 0x01,  // the function is called through its root entry stub
};

// Memory classes of symbol::memoryClass.
enum : uint16_t { kMemRoot = 0, kMemXmem = 2, kMemAnymem = 4 };

// One table entry. In the entry area it is followed directly by its value list
// (valueCount 16-bit values: the array dimensions, or parameter types).
struct symbol {
    const char* name;          // in the table's name area
    uint32_t link;             // offset from the global entry area start of the next entry position
    uint16_t flags;
    uint8_t moreFlags;
    uint8_t kind;              // storage class (SymbolKind)
    uint16_t memoryClass;
    uint16_t valueCount;       // length of the value list that follows
    int32_t type;              // base type code, or a tag type number (16 and up)
    uint32_t chain;            // declarator chain: 4 bits a level, outermost lowest
    uint32_t stubAddress;      // ADDR24 of the root entry stub of an xmem function
    uint32_t address;          // ADDR24 once placed
    uint32_t endAddress;       // ADDR24 end of a function's or chain segment's code
    int16_t value;             // frame offset, member offset, enum value; function: defined marker
    uint8_t defined;           // body or label definition compiled
    uint8_t precompiled;
    uint16_t declLine;
    uint16_t declColumn;
    const filenm_rec* declFile;  // null when no file was being compiled
    int16_t size;
    uint16_t functionWord;
    uint16_t prototypeOffset;  // into the prototype pool, 0 none
    uint8_t ixFrame;           // a local's frame is addressed through IX

    int16_t* Values() { return reinterpret_cast<int16_t*>(this + 1); }
    const int16_t* Values() const { return reinterpret_cast<const int16_t*>(this + 1); }
};

// Beside a table's hash slots: for every name in them, the slot that the
// search from the name's home slot meets first, kept in a hash map of its own
// over the whole name. Names that differ only in their last characters fall
// into one long run of the slots, which the search walks with a string
// compare a slot; the map answers in a probe or two. Its answer is the
// search's own while every filled slot was filled from its name's home and no
// slot refers to a discarded entry; when something else happens to the slots
// the map is switched off and the search walks them until they are emptied.
class SlotIndex {
public:
    static uint32_t KeyOf(const char* name);

    // Empty and in use.
    void Reset();
    void SwitchOff() { inUse_ = false; }
    bool InUse() const { return inUse_; }
    // Filled slots of the table (counted while in use).
    uint32_t Filled() const { return filled_; }
    void CountFilled() { ++filled_; }

    // The slot of the name, or -1.
    int32_t Find(const char* name, uint32_t key, const SlotArray& slots) const;
    // A name put into the slots; an earlier slot of the same name stays the answer.
    void Add(const char* name, uint32_t key, uint32_t slot, const SlotArray& slots);
    // The slot is about to be emptied.
    void Forget(const char* name, uint32_t key, uint32_t slot, const SlotArray& slots);

private:
    struct Cell {
        uint32_t key = 0;
        int32_t slot = -1;  // -1: empty
    };
    std::size_t CellOf(const char* name, uint32_t key, const SlotArray& slots) const;
    void Grow();

    std::vector<Cell> cells_;  // a power of two, at most half used; made when the first name comes
    uint32_t names_ = 0;
    uint32_t filled_ = 0;
    bool inUse_ = true;
};

// Beside a table's hash slots: one bit a slot, set while the slot holds an
// entry. Every write to the slots keeps it, so the first empty slot from a
// name's home is found 64 slots a step instead of one: names that differ only
// in their last characters fill long runs of neighbouring slots, which every
// new name of the run would otherwise walk.
class SlotOccupancy {
public:
    // Every slot of a table of `size` empty.
    void Reset(std::size_t size) { words_.assign((size + 63) / 64, 0); }
    void Fill(uint32_t slot) { words_[slot / 64] |= uint64_t{1} << (slot % 64); }
    void Empty(uint32_t slot) { words_[slot / 64] &= ~(uint64_t{1} << (slot % 64)); }
    // The first empty slot in [from, size), or size.
    uint32_t FirstEmpty(uint32_t from, uint32_t size) const;
    // Empties the filled slots of a table of `slots.size()` slots and clears
    // their marks: the work follows the filled slots, not the table's size.
    void EmptyFilledSlots(SlotArray& slots);

private:
    std::vector<uint64_t> words_;  // bits past the table's size stay clear
};

// One of the two tables. Entries and names at or above their next-free
// positions are discarded.
struct SymbolTable {
    SlotArray slots;  // null = empty
    SlotIndex index;
    SlotOccupancy occupancy;  // which slots are filled; changed only with them
    std::byte* entryBegin = nullptr;
    std::byte* entryEnd = nullptr;
    std::byte* nextFree = nullptr;
    symbol* lastEntry = nullptr;
    char* nameBegin = nullptr;
    char* nameEnd = nullptr;
    char* nextName = nullptr;

    uint32_t HashSize() const { return static_cast<uint32_t>(slots.size()); }
};

// The diagnostics and status services the tables report through. Each takes
// the number of a catalogue message and the arguments its directives take;
// an implementation gets the number and the filled text.
class SymbolReporter {
public:
    virtual ~SymbolReporter() = default;
    template <class... Arguments>
    void ReportError(MessageId number, const Arguments&... arguments) {
        VReportError(number, FormatNumbered(number, arguments...));
    }
    template <class... Arguments>
    void ReportSeriousWarning(MessageId number, const Arguments&... arguments) {
        VReportSeriousWarning(number, FormatNumbered(number, arguments...));
    }
    // A compile-status text the user must acknowledge (a message box).
    template <class... Arguments>
    void ShowStatusBox(MessageId number, const Arguments&... arguments) {
        VShowStatusBox(number, FormatNumbered(number, arguments...));
    }

protected:
    virtual void VReportError(MessageId number, const std::string& text) = 0;
    virtual void VReportSeriousWarning(MessageId number, const std::string& text) = 0;
    virtual void VShowStatusBox(MessageId number, const std::string& text) = 0;
};

// What a declaration takes from the rest of the compiler.
class SymbolEnvironment {
public:
    virtual ~SymbolEnvironment() = default;
    // Source position of the character at the scan cursor.
    virtual uint16_t CurrentLine() const = 0;
    virtual uint16_t CurrentColumn() const = 0;
    // The file being compiled (the compiled-files list's tail), null when none.
    virtual const filenm_rec* CurrentCompiledFile() const = 0;
    // Size in bytes of the object the new entry declares (operand sizing).
    virtual int16_t DeclaredSize(const symbol& entry) const = 0;
};

// Slot index of a name: over its leading run of identifier characters.
uint32_t HashSymbolName(const char* name, uint32_t size, CharClassMasks classes);

class SymbolTables {
public:
    // Sizes derived from the "sym" setting N.
    static constexpr uint32_t kDefaultSymbols = 4000;
    static constexpr std::size_t kEntryRoom = sizeof(symbol);  // one entry without values
    static constexpr std::size_t kNameRoom = 33;               // one name with its terminator
    static constexpr std::size_t kMaxNameArea = 0xFF00;
    static constexpr std::size_t kLocalSplitEntries = 256;     // local room given by a split
    static constexpr std::size_t kLocalSplitNames = 256;

    SymbolTables(SymbolReporter& reporter, SymbolEnvironment& environment, CharClassMasks classes);

    // Sets the tables up for a compilation. The areas are made the first time
    // and for a BIOS compile, which also empties the global table. A program
    // compile starts from the globals as the last BIOS compile left them (none
    // when no BIOS was compiled): what an earlier program declared, or changed
    // in a BIOS entry, is gone. The local table is emptied.
    void SetUp(uint32_t symbols, bool forBios);

    symbol* DeclareSymbol(const char* name, uint32_t chain, int16_t type, int16_t value,
                          uint16_t kind, const int16_t* values, int count);
    // DeclareSymbol for a name that the caller has just looked up, and not
    // found, in the table the kind puts it in: the name is not searched again.
    symbol* DeclareNewSymbol(const char* name, uint32_t chain, int16_t type, int16_t value, uint16_t kind);
    symbol* LookupSymbol(const char* name, bool membersOnly, SymbolTable& table);
    symbol* FindSymbol(SymbolTable& table, const char* name);
    // FindSymbol without its table-full report, for callers that only ask.
    const symbol* PeekSymbol(const SymbolTable& table, const char* name) const;

    // 1, or 0 with serious warning 2096 when the name is a reserved word.
    int IsReservedWord(const char* name);
    // Appends the member suffix of tag number `tag` ("_aA" for 16); the buffer
    // holds kNameBufferSize bytes. Answers 1.
    int AppendNameSuffix(char* name, int tag);

    void ClearLocalSymbols();
    // Before each top-level item: gives the local table room above the global
    // table's next free positions when enough is left, then empties it.
    void SplitSymbolSpace();

    // The statement snapshot: remembers both next-free positions and empties the undo list.
    void SetMark();
    // The statement retry: both tables back to the mark, then ResetGlobalSymbolsToMark.
    void RollBackToMark();
    // The global table back to the mark: its entries made since are discarded
    // and the slots they filled (the undo list) emptied.
    void ResetGlobalSymbolsToMark();

    SymbolTable global;
    SymbolTable local;
    symbol* lastLookup = nullptr;

    const std::byte* EntryAreaBegin() const { return entries_.get(); }

private:
    friend class SymbolTablesProbe;
    friend class CompositionProbe;

    bool InGlobalTable(uint16_t kind) const;
    // The entry of the name, or null; searchedAll tells that every slot was
    // looked at without finding it (the table is full).
    symbol* SearchSlots(const SymbolTable& table, const char* name, bool& searchedAll) const;
    // Stores the entry in the first empty slot from the start; its slot or -1.
    int32_t PlaceInSlots(uint32_t startSlot, SymbolTable& table, symbol* entry);
    symbol* Redeclare(symbol* entry, SymbolTable& table, uint32_t chain, int16_t type,
                      int16_t value, uint16_t kind, const int16_t* values, int count);
    void CompleteValueList(symbol* entry, SymbolTable& table, uint16_t kind, const int16_t* values,
                           int count);
    symbol* MakeEntry(SymbolTable& table, const char* name, uint32_t chain, int16_t type,
                      int16_t value, uint16_t kind, const int16_t* values, int count);
    void CheckEntryRoom(const SymbolTable& table, std::size_t valueBytes);
    void CheckNameRoom(const SymbolTable& table, std::size_t nameBytes);
    std::size_t IdentifierLength(const char* name) const;
    void AllocateAreas(uint32_t symbols);
    static SlotArray EmptySlots(std::size_t count);
    void ResetLocalArea();
    void KeepBiosGlobals();
    void RestoreBiosGlobals();

    SymbolReporter& reporter_;
    SymbolEnvironment& environment_;
    CharClassMasks classes_;

    std::unique_ptr<std::byte[]> entries_;
    std::size_t entryAreaSize_ = 0;
    std::unique_ptr<char[]> names_;
    std::size_t nameAreaSize_ = 0;

    std::vector<symbol**> undoList_;  // global slots filled since the mark
    std::size_t undoCapacity_ = 0;
    std::byte* markGlobal_ = nullptr;
    std::byte* markLocal_ = nullptr;
    bool undoMissed_ = false;  // a global slot filled since the mark is not in the undo list

    // The global table as the BIOS compile left it, copied when the first
    // program after that BIOS is set up and put back for every later one.
    struct BiosGlobals {
        bool pending = false;  // a BIOS compile ran; the copy is still to be taken
        std::vector<std::byte> entries;
        std::vector<char> names;
        SlotArray slots;  // empty until a BIOS compile's globals are kept
        SlotIndex index;
        SlotOccupancy occupancy;
        symbol* lastEntry = nullptr;
    };
    BiosGlobals biosGlobals_;
};
