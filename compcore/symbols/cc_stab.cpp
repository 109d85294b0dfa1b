/*
 * Stores declared names as entries in two tables that share one entry area and one name area,
 * global part below and local part above. A declaration picks its table by kind and searches for
 * the name, then either reconciles with the entry found or writes a new one, hashes it into a slot
 * and records it in the index. Slots, occupancy bits and index describe the same state, so code
 * that fills or empties a slot must keep all three in step. SetUp has to run before the first
 * declaration. SetMark then opens each stretch that a rollback can undo.
 */
#include "cc_stab.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <new>

#include "cc_er.h"
#include "message_ids.h"
#include "xerr.h"

namespace {

// Declarator chain levels: 4 bits each, outermost in the lowest bits.
constexpr uint32_t kLevelMask = 0x3;
// Both low bits must be set for a function, so a chain of 0x13 has a function as its outermost
// level and 0x31 does not.
constexpr uint32_t kLevelFunction = 0x3;

constexpr int kSuffixLength = 3;        // "_" and two characters from the tag number
// With the suffix a stem of 29 gives 32 characters, and the terminator makes 33 bytes, the room
// kNameRoom counts for one name.
constexpr std::size_t kSuffixedStem = 29;  // longest name kept whole before a suffix

constexpr const char* kReservedWords[] = {
    "abort",    "always_on", "anymem",  "auto",     "break",    "case",     "char",
    "continue", "costate",   "debug",   "default",  "do",       "else",     "enum",
    "extern",   "float",     "for",     "goto",     "if",       "init_on",  "int",
    "interrupt", "long",     "nodebug", "norst",    "nouseix",  "protected", "ret",
    "return",   "root",      "segchain", "shared",  "short",    "sizeof",   "speed",
    "static",   "struct",    "switch",  "typedef",  "union",    "unsigned", "useix",
    "waitfor",  "while",     "xdata",   "xmem",     "xmemok",   "xstring",  "yield",
    "asm",      "waitfordone", "size",  "firsttime",
};
static_assert(std::size(kReservedWords) == 53);

// The first letters of the reserved words, one bit each from 'a': most names
// are told from every reserved word by their first character alone.
constexpr uint32_t kReservedFirstLetters = [] {
    // Each word must begin with a lowercase letter: a first character below 'a' would make the
    // shift negative, which a constant expression rejects.
    uint32_t letters = 0;
    for (const char* word : kReservedWords) letters |= 1u << (word[0] - 'a');
    return letters;
}();

bool IsFunctionLevel(uint32_t chain) { return (chain & kLevelMask) == kLevelFunction; }

bool IsMemberKind(uint16_t kind) { return kind == kKindLocalMember || kind == kKindGlobalMember; }

// Bytes a value list takes, rounded so that the next entry stays aligned.
std::size_t ValueListRoom(std::size_t valueBytes) {
    constexpr std::size_t align = alignof(symbol);
    // With an alignment of 8, three values take 6 bytes and are given 8; an empty list takes 0.
    return (valueBytes + align - 1) / align * align;
}

template <typename T>
std::size_t Room(const T* position, const T* end) {
    // A position beyond the end counts as no room; the plain difference would turn into a huge
    // unsigned number and pass every room check.
    return position < end ? static_cast<std::size_t>(end - position) : 0;
}

}  // namespace

// Adds the plain sum of the characters to three times a sum that doubles at each step, so order
// matters: "ab" gives 195 + 3 * 292 = 1071 and "ba" gives 195 + 3 * 293 = 1074, before the
// remainder. Raising only the last character by one moves the home slot by just 4, which is why
// similar names crowd together.
uint32_t HashSymbolName(const char* name, uint32_t size, CharClassMasks classes) {
    if (size == 0) return 0;
    uint32_t s = 0;
    uint32_t t = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
         classes[*p] & kIdentifierChar; ++p) {
        s += *p;
        t = 2 * t + *p;
    }
    return (s + 3 * t) % size;
}

// FNV-1a over the text up to its terminator. Unlike HashSymbolName it does not stop at the first
// character outside the identifier class.
uint32_t SlotIndex::KeyOf(const char* name) {
    uint32_t key = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        key = (key ^ *p) * 16777619u;
    return key;
}

// With no cells left, the next Add allocates afresh; a map that was switched off comes back into
// use, so the table's slots must be empty too.
void SlotIndex::Reset() {
    cells_.clear();
    names_ = 0;
    filled_ = 0;
    inUse_ = true;
}

// The cell holding the name, or the empty cell where it would go.
std::size_t SlotIndex::CellOf(const char* name, uint32_t key, const SlotArray& slots) const {
    // The mask works because the cell count is a power of two, and the loop ends because at least
    // half of the cells are empty. Callers must rule out an empty cell vector first. A matching
    // key reads the name through the slot, so a slot named by a cell may not be null yet.
    const std::size_t mask = cells_.size() - 1;
    for (std::size_t i = key & mask;; i = (i + 1) & mask) {
        const Cell& cell = cells_[i];
        if (cell.slot < 0) return i;
        if (cell.key == key && std::strcmp(slots[static_cast<std::size_t>(cell.slot)]->name, name) == 0) return i;
    }
}

int32_t SlotIndex::Find(const char* name, uint32_t key, const SlotArray& slots) const {
    if (cells_.empty()) return -1;
    // A name that is absent lands on an empty cell, whose slot of -1 is already the right answer.
    return cells_[CellOf(name, key, slots)].slot;
}

void SlotIndex::Add(const char* name, uint32_t key, uint32_t slot, const SlotArray& slots) {
    // Grows before the cell is looked for, since growing moves every cell. With 64 cells the 33rd
    // name makes 66 > 64 and doubles them; the first name makes 2 > 0 and creates the initial 64.
    if ((names_ + 1) * 2 > cells_.size()) Grow();
    Cell& cell = cells_[CellOf(name, key, slots)];
    if (cell.slot >= 0) return;
    cell = {key, static_cast<int32_t>(slot)};
    ++names_;
}

void SlotIndex::Grow() {
    std::vector<Cell> old = std::move(cells_);
    cells_.assign(old.empty() ? 64 : old.size() * 2, Cell{});
    const std::size_t mask = cells_.size() - 1;
    for (const Cell& cell : old) {
        if (cell.slot < 0) continue;
        // The names in the old cells are distinct, so the stored key alone finds the new place and
        // no names are compared.
        std::size_t i = cell.key & mask;
        while (cells_[i].slot >= 0) i = (i + 1) & mask;
        cells_[i] = cell;
    }
}

void SlotIndex::Forget(const char* name, uint32_t key, uint32_t slot, const SlotArray& slots) {
    // Counted down even when the cell belongs to another slot: filled_ counts slots, names_ counts
    // distinct names.
    --filled_;
    if (cells_.empty()) return;
    std::size_t hole = CellOf(name, key, slots);
    if (cells_[hole].slot != static_cast<int32_t>(slot)) return;  // a later slot of a name met earlier
    // Closes the gap so that every later cell of the run stays reachable from its home cell.
    const std::size_t mask = cells_.size() - 1;
    for (std::size_t i = (hole + 1) & mask; cells_[i].slot >= 0; i = (i + 1) & mask) {
        const std::size_t home = cells_[i].key & mask;
        // A cell may stay only if its home lies after the hole and no later than the cell itself,
        // going round the end. With the hole at 5 and a cell at 7, home 6 stays but home 5 moves
        // into the hole, because a search from 5 would stop there. The second form covers runs
        // that wrapped past the last cell.
        const bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
        if (stays) continue;
        cells_[hole] = cells_[i];
        hole = i;
    }
    cells_[hole] = Cell{};
    --names_;
}

uint32_t SlotOccupancy::FirstEmpty(uint32_t from, uint32_t size) const {
    if (from >= size) return size;
    std::size_t word = from / 64;
    // Set bits mean empty slots here, and the shift drops those below the starting slot in its
    // word.
    uint64_t empty = ~words_[word] & (~uint64_t{0} << (from % 64));
    while (!empty) {
        if (++word == words_.size()) return size;
        empty = ~words_[word];
    }
    const std::size_t slot = word * 64 + static_cast<std::size_t>(std::countr_zero(empty));
    // Bits past the table's end stay clear and so look empty. With 100 slots and 70 to 99 filled,
    // a search from 70 hits bit 36 of word 1, slot 100, which must be answered as none.
    return slot < size ? static_cast<uint32_t>(slot) : size;
}

void SlotOccupancy::EmptyFilledSlots(SlotArray& slots) {
    // Marks made for another table size cannot be trusted to name the filled slots, so everything
    // is cleared and the marks are sized anew.
    if (words_.size() != (slots.size() + 63) / 64) {
        std::fill(slots.begin(), slots.end(), nullptr);
        Reset(slots.size());
        return;
    }
    for (std::size_t word = 0; word < words_.size(); ++word) {
        // Clearing the lowest set bit each time visits just the filled slots of the word.
        for (uint64_t filled = words_[word]; filled != 0; filled &= filled - 1)
            slots[word * 64 + static_cast<std::size_t>(std::countr_zero(filled))] = nullptr;
        words_[word] = 0;
    }
}

SlotArray SymbolTables::EmptySlots(std::size_t count) {
    SlotArray slots;
    slots.resize(count);  // fresh memory from calloc: already null
    return slots;
}

SymbolTables::SymbolTables(SymbolReporter& reporter, SymbolEnvironment& environment,
                           CharClassMasks classes)
    : reporter_(reporter), environment_(environment), classes_(classes) {}

// A program compile reuses existing areas and then ignores the symbol count. After a BIOS compile,
// the first program saves the globals before declaring anything, and later ones put that copy
// back.
void SymbolTables::SetUp(uint32_t symbols, bool forBios) {
    if (!entries_ || forBios) AllocateAreas(symbols);
    if (forBios) biosGlobals_.pending = true;
    else if (biosGlobals_.pending) KeepBiosGlobals();
    else RestoreBiosGlobals();
    // The list points into the global slots, whose storage may just have been replaced, so old
    // pointers must go before anything can roll back through them.
    undoList_.clear();
    undoList_.reserve(undoCapacity_);
    ClearLocalSymbols();
    // Has to follow ClearLocalSymbols, because the mark records the local position that call
    // resets.
    SetMark();
    lastLookup = nullptr;
}

void SymbolTables::AllocateAreas(uint32_t symbols) {
    entryAreaSize_ = std::size_t{symbols} * kEntryRoom;
    // For the default 4000 symbols, 4000 * 33 = 132000 bytes is cut to 65280.
    nameAreaSize_ = std::min(std::size_t{symbols} * kNameRoom, kMaxNameArea);
    // Every entry and name is written whole when it is made: the areas are
    // not cleared first (clearing them costs a run its start-up time).
    entries_ = std::make_unique_for_overwrite<std::byte[]>(entryAreaSize_);
    names_ = std::make_unique_for_overwrite<char[]>(nameAreaSize_);

    global.entryBegin = global.nextFree = entries_.get();
    // Multiplied in this order the border falls on a whole number of entries: 3000 of 4000. The
    // local entries starting there stay aligned.
    global.entryEnd = entries_.get() + std::size_t{symbols} * 3 / 4 * kEntryRoom;
    global.nameBegin = global.nextName = names_.get();
    global.nameEnd = names_.get() + nameAreaSize_ * 3 / 4;
    global.lastEntry = nullptr;
    // A quarter more slots than symbols, 5000 for 4000, so that searches keep meeting empty slots.
    global.slots = EmptySlots(std::size_t{symbols} + symbols / 4);
    global.occupancy.Reset(global.slots.size());
    global.index.Reset();
    undoCapacity_ = global.slots.size();
    // The saved slots and entries hold pointers into the areas just replaced, so an older copy
    // must not survive.
    biosGlobals_ = BiosGlobals{};

    local.entryBegin = global.entryEnd;
    local.nameBegin = global.nameEnd;
    ResetLocalArea();
    local.slots = EmptySlots(std::max<std::size_t>(symbols / 4, 128));
    local.occupancy.Reset(local.slots.size());
}

// The entries and names are copied whole, not only the positions: a program
// marks BIOS entries referenced, defines the ones the BIOS left external, and
// so on, and the next program must see them untouched.
void SymbolTables::KeepBiosGlobals() {
    biosGlobals_.pending = false;
    biosGlobals_.entries.assign(global.entryBegin, global.nextFree);
    biosGlobals_.names.assign(global.nameBegin, global.nextName);
    // Slots and entries hold plain addresses. They stay valid in the copy because the bytes go
    // back to the same places and only AllocateAreas replaces the areas.
    biosGlobals_.slots = global.slots;
    biosGlobals_.occupancy = global.occupancy;
    biosGlobals_.index = global.index;
    biosGlobals_.lastEntry = global.lastEntry;
}

void SymbolTables::RestoreBiosGlobals() {
    std::copy(biosGlobals_.entries.begin(), biosGlobals_.entries.end(), global.entryBegin);
    std::copy(biosGlobals_.names.begin(), biosGlobals_.names.end(), global.nameBegin);
    global.nextFree = global.entryBegin + biosGlobals_.entries.size();
    global.nextName = global.nameBegin + biosGlobals_.names.size();
    if (biosGlobals_.slots.empty()) {
        // The argument is read before the assignment, so the new array keeps the hash size.
        global.slots = EmptySlots(global.slots.size());  // no BIOS compile: no globals
        global.occupancy.Reset(global.slots.size());
    } else {
        global.slots = biosGlobals_.slots;
        global.occupancy = biosGlobals_.occupancy;
    }
    global.index = biosGlobals_.index;
    global.lastEntry = biosGlobals_.lastEntry;
}

// Sets the upper bounds only; the lower bounds are the caller's, and the next-free positions come
// from ClearLocalSymbols.
void SymbolTables::ResetLocalArea() {
    local.entryEnd = entries_.get() + entryAreaSize_;
    local.nameEnd = names_.get() + nameAreaSize_;
}

bool SymbolTables::InGlobalTable(uint16_t kind) const {
    switch (kind) {
        case kKindStatic:
        case kKindTypedef:
        case kKindGlobalEnumConst:
        case kKindGlobalMember:
        case kKindExtern:
        case kKindStaticGlobal:
            return true;
        default:
            return false;
    }
}

symbol* SymbolTables::DeclareSymbol(const char* name, uint32_t chain, int16_t type, int16_t value,
                                    uint16_t kind, const int16_t* values, int count) {
    // The answer is not used: a reserved word draws the warning and is declared all the same.
    IsReservedWord(name);
    SymbolTable& table = InGlobalTable(kind) ? global : local;
    // Comes after the table is chosen, since InGlobalTable would send the new kind to the local
    // table.
    if (kind == kKindStaticGlobal) kind = kKindLocalStatic;
    count = std::max(count, 0);
    // For a member, an entry of the same name but of another kind counts as not found, so a second
    // entry of that name can be made.
    if (symbol* entry = LookupSymbol(name, IsMemberKind(kind), table))
        return Redeclare(entry, table, chain, type, value, kind, values, count);
    return MakeEntry(table, name, chain, type, value, kind, values, count);
}

symbol* SymbolTables::DeclareNewSymbol(const char* name, uint32_t chain, int16_t type, int16_t value,
                                       uint16_t kind) {
    SymbolTable& table = InGlobalTable(kind) ? global : local;
    // A full table, or one searched slot by slot, reports from its search:
    // that search is made as DeclareSymbol makes it.
    if (!table.index.InUse() || table.index.Filled() >= table.HashSize())
        return DeclareSymbol(name, chain, type, value, kind, nullptr, 0);
    IsReservedWord(name);
    if (kind == kKindStaticGlobal) kind = kKindLocalStatic;
    lastLookup = nullptr;  // as the search that found nothing leaves it
    return MakeEntry(table, name, chain, type, value, kind, nullptr, 0);
}

// Answers the entry already in the table on every path, even after reporting a conflict; no second
// entry is made.
symbol* SymbolTables::Redeclare(symbol* entry, SymbolTable& table, uint32_t chain, int16_t type,
                                int16_t value, uint16_t kind, const int16_t* values, int count) {
    const char* name = entry->name;
    if (kind == kKindStatic) entry->value = value;
    if (IsFunctionLevel(chain) && IsFunctionLevel(entry->chain)) {
        if (chain != entry->chain || type != entry->type)
            reporter_.ReportError(kMsgFunctionRedeclared, name);
        else if (entry->value == 0)
            entry->value = value;
        else if (value != 0)
            reporter_.ReportError(kMsgRedefinition, name);
        return entry;
    }
    bool completes =
        (kind == kKindStatic && entry->kind == kKindExtern) ||
        (kind == kKindExtern && (entry->kind == kKindStatic || entry->kind == kKindExtern));
    if (completes && type == entry->type && chain == entry->chain) {
        CompleteValueList(entry, table, kind, values, count);
        return entry;
    }
    if (kind == kKindExtern) return entry;
    if (IsMemberKind(kind)) {
        char stem[kNameBufferSize] = "";
        std::size_t length = std::strlen(name);
        // Cuts the tag suffix off so the message shows the member as written: "left_aA" becomes
        // "left". Names of three characters or fewer leave an empty stem, and the zero-filled
        // buffer supplies the terminator.
        length = length > kSuffixLength ? length - kSuffixLength : 0;
        std::memcpy(stem, name, std::min<std::size_t>(length, kMaxNameLength));
        reporter_.ReportError(kMsgRedefinition, stem);
    } else {
        reporter_.ReportError(kMsgRedefinition, name);
    }
    return entry;
}

void SymbolTables::CompleteValueList(symbol* entry, SymbolTable& table, uint16_t kind,
                                     const int16_t* values, int count) {
    const filenm_rec* file = environment_.CurrentCompiledFile();
    for (int i = 0; i < count; ++i) {
        CheckEntryRoom(table, 0);
        // The entry keeps the list it was made with; positions beyond it have no room.
        if (i >= entry->valueCount) break;
        int16_t stored = entry->Values()[i];
        int16_t given = values[i];
        // Zero means a dimension not given, so it conflicts with nothing. A stored 0 and a given
        // 10 end as 10; a stored 10 and a given 12 are reported, after which an extern keeps 10
        // and a definition writes 12.
        if (stored != 0 && given != 0 && stored != given)
            reporter_.ReportError(kMsgDimensionConflict, static_cast<int>(entry->declLine),
                                  entry->declFile ? entry->declFile->name.c_str() : "");
        if (kind == kKindExtern && stored != 0) continue;
        entry->Values()[i] = given;
        if (file) {
            entry->declFile = file;
            entry->declLine = environment_.CurrentLine();
            entry->declColumn = environment_.CurrentColumn();
        }
    }
}

void SymbolTables::CheckEntryRoom(const SymbolTable& table, std::size_t valueBytes) {
    // Asks for one entry more than is about to be written, so a full spare entry remains beyond
    // it.
    if (Room(table.nextFree, table.entryEnd) >= 2 * kEntryRoom + ValueListRoom(valueBytes)) return;
    reporter_.ReportError(kMsgTableFull);
    reporter_.ShowStatusBox(&table == &global ? kMsgGlobalTableFull : kMsgLocalTableFull);
    THROW_AT(xCCErrOvflo);
}

void SymbolTables::CheckNameRoom(const SymbolTable& table, std::size_t nameBytes) {
    if (Room(table.nextName, table.nameEnd) >= nameBytes) return;
    reporter_.ShowStatusBox(kMsgNameAreaFull);
    THROW_AT(xCCErrOvflo);
}

std::size_t SymbolTables::IdentifierLength(const char* name) const {
    const auto* text = reinterpret_cast<const unsigned char*>(name);
    std::size_t length = 0;
    // Advances by the width of each character, so one of several bytes is taken whole. Reading the
    // following byte is within the text because the current one is not the terminator.
    while (classes_[text[length]] & kIdentifierChar)
        length += CharacterWidth(classes_[text[length]], text[length + 1]);
    return length;
}

symbol* SymbolTables::MakeEntry(SymbolTable& table, const char* name, uint32_t chain, int16_t type,
                                int16_t value, uint16_t kind, const int16_t* values, int count) {
    std::size_t valueBytes = static_cast<std::size_t>(count) * sizeof(int16_t);
    // Both room checks come before the first write, so an overflow leaves the table unchanged.
    CheckEntryRoom(table, valueBytes);
    std::size_t nameLength = IdentifierLength(name);
    CheckNameRoom(table, nameLength + 1);

    // The area is raw memory, perhaps holding a discarded entry. The braces zero the fields not
    // set below, such as address, defined and prototypeOffset.
    auto* entry = new (table.nextFree) symbol{};
    if (count > 0) std::memcpy(entry->Values(), values, valueBytes);
    std::byte* next = table.nextFree + kEntryRoom + ValueListRoom(valueBytes);

    std::memcpy(table.nextName, name, nameLength);
    table.nextName[nameLength] = '\0';
    entry->name = table.nextName;
    table.nextName += nameLength + 1;

    const int32_t slot = PlaceInSlots(HashSymbolName(name, table.HashSize(), classes_), table, entry);
    // The key is taken from the stored copy, which ends after the identifier, whereas the caller's
    // text may run on. If no slot was free the entry is still made, but a search will not find it.
    if (slot >= 0 && table.index.InUse())
        table.index.Add(entry->name, SlotIndex::KeyOf(entry->name), static_cast<uint32_t>(slot), table.slots);

    entry->chain = chain;
    entry->type = type;
    entry->value = value;
    entry->kind = static_cast<uint8_t>(kind);
    entry->valueCount = static_cast<uint16_t>(count);
    // Offset of the position after this entry and its values, which lets entries be walked in the
    // order they were made.
    entry->link = static_cast<uint32_t>(next - entries_.get());
    entry->flags = kSymAssignable;
    entry->memoryClass = kMemAnymem;
    entry->declLine = environment_.CurrentLine();
    entry->declColumn = environment_.CurrentColumn();
    entry->declFile = environment_.CurrentCompiledFile();
    // Left until type, chain and values are in place, because the environment works the size out
    // from the entry.
    entry->size = environment_.DeclaredSize(*entry);

    table.lastEntry = entry;
    table.nextFree = next;
    return entry;
}

symbol* SymbolTables::LookupSymbol(const char* name, bool membersOnly, SymbolTable& table) {
    symbol* entry = FindSymbol(table, name);
    if (entry && membersOnly && !IsMemberKind(entry->kind)) entry = nullptr;
    // Set to null as well when nothing fits, so it reflects the latest lookup rather than the
    // latest success.
    lastLookup = entry;
    return entry;
}

symbol* SymbolTables::FindSymbol(SymbolTable& table, const char* name) {
    bool searchedAll = false;
    symbol* entry = SearchSlots(table, name, searchedAll);
    if (searchedAll) reporter_.ReportError(kMsgTableFull);
    return entry;
}

const symbol* SymbolTables::PeekSymbol(const SymbolTable& table, const char* name) const {
    bool searchedAll = false;
    return SearchSlots(table, name, searchedAll);
}

symbol* SymbolTables::SearchSlots(const SymbolTable& table, const char* name,
                                  bool& searchedAll) const {
    uint32_t size = table.HashSize();
    if (size == 0) return nullptr;
    if (table.index.InUse()) {
        const int32_t found = table.index.Find(name, SlotIndex::KeyOf(name), table.slots);
        if (found >= 0) return table.slots[static_cast<std::size_t>(found)];
        // With every slot filled, a walk would have passed them all without success, so the map
        // gives the same verdict.
        searchedAll = table.index.Filled() == size;
        return nullptr;
    }
    uint32_t slot = HashSymbolName(name, size, classes_);
    for (int wraps = 0;;) {
        symbol* entry = table.slots[slot];
        // An entry at or above the next-free position was discarded by a rollback and ends the
        // search just like an empty slot.
        if (!entry || reinterpret_cast<std::byte*>(entry) >= table.nextFree) return nullptr;
        if (std::strcmp(entry->name, name) == 0) return entry;
        if (++slot == size) {
            slot = 0;
            // The first wrap comes before the slots below the start are seen, so only the second
            // proves a full round. From slot 3 of 5 the walk goes 3, 4, 0, 1, 2, 3, 4 and then
            // gives up.
            if (++wraps == 2) {
                searchedAll = true;
                return nullptr;
            }
        }
    }
}

int32_t SymbolTables::PlaceInSlots(uint32_t startSlot, SymbolTable& table, symbol* entry) {
    uint32_t size = table.HashSize();
    if (size == 0) return -1;
    // The first empty slot from the start slot on, wrapping round once.
    uint32_t slot = table.occupancy.FirstEmpty(startSlot % size, size);
    // Nothing was free up to the end, so this pass covers the slots before the start.
    if (slot == size) slot = table.occupancy.FirstEmpty(0, size);
    if (slot == size) {
        reporter_.ReportError(kMsgTableFull);
        return -1;
    }
    table.slots[slot] = entry;
    table.occupancy.Fill(slot);
    table.index.CountFilled();
    // Local slots need no undo record: a rollback discards their entries by position alone.
    if (&table != &global) return static_cast<int32_t>(slot);
    if (undoList_.size() < undoCapacity_)
        undoList_.push_back(&table.slots[slot]);
    else
        undoMissed_ = true;
    // Reported as soon as the last place is taken. A fill beyond that only sets undoMissed_, which
    // makes the next rollback stop using the index.
    if (undoList_.size() >= undoCapacity_) reporter_.ReportError(kMsgUndoListFull);
    return static_cast<int32_t>(slot);
}

int SymbolTables::IsReservedWord(const char* name) {
    const char first = name[0];
    // Also keeps the shift within 0 to 25. An empty name leaves here, and so does "key", as no
    // reserved word starts with k.
    if (first < 'a' || first > 'z' || !((kReservedFirstLetters >> (first - 'a')) & 1)) return 1;
    for (const char* word : kReservedWords) {
        if (word[0] == first && std::strcmp(word, name) == 0) {
            reporter_.ReportSeriousWarning(kMsgReservedWord, name);
            return 0;
        }
    }
    return 1;
}

int SymbolTables::AppendNameSuffix(char* name, int tag) {
    IsReservedWord(name);
    std::size_t length = std::strlen(name);
    if (length > kSuffixedStem) {
        // The last character is kept in the 29th place, so long names that differ only there
        // remain distinct. A name of 31 characters copies index 30 to index 28.
        name[kSuffixedStem - 1] = name[length - 1];
        length = kSuffixedStem;
    }
    name[length++] = '_';
    // Tag 37 gives 2 + 0x60, 'b', then 5 + 0x41, 'F', hence "_bF". Tags from 16 on start the first
    // character at 'a'.
    name[length++] = static_cast<char>(((tag >> 4) + 0x60) & 0xFF);
    name[length++] = static_cast<char>((tag & 15) + 0x41);
    name[length] = '\0';
    return 1;
}

void SymbolTables::ClearLocalSymbols() {
    // Once per function: a function fills few of the local slots.
    local.occupancy.EmptyFilledSlots(local.slots);
    local.index.Reset();
    local.lastEntry = nullptr;
    // Goes back to the current lower bound, so a change of the split must be made before this
    // call.
    local.nextFree = local.entryBegin;
    local.nextName = local.nameBegin;
}

void SymbolTables::SplitSymbolSpace() {
    if (entries_) {
        std::size_t globalUsed = static_cast<std::size_t>(global.nextFree - entries_.get());
        // Splits only while more than 512 entries' room is left, 256 for new globals and the rest
        // for locals; otherwise the old borders stay. Names are split by the same rule but
        // independently.
        if (globalUsed + 2 * kLocalSplitEntries * kEntryRoom < entryAreaSize_) {
            global.entryEnd = local.entryBegin = global.nextFree + kLocalSplitEntries * kEntryRoom;
            local.entryEnd = entries_.get() + entryAreaSize_;
        }
        std::size_t namesUsed = static_cast<std::size_t>(global.nextName - names_.get());
        if (namesUsed + 2 * kLocalSplitNames * kNameRoom < nameAreaSize_) {
            global.nameEnd = local.nameBegin = global.nextName + kLocalSplitNames * kNameRoom;
            local.nameEnd = names_.get() + nameAreaSize_;
        }
    }
    ClearLocalSymbols();
}

void SymbolTables::SetMark() {
    // Only entry positions are marked. Name positions are not, so names of entries rolled back
    // keep their room.
    markGlobal_ = global.nextFree;
    markLocal_ = local.nextFree;
    undoList_.clear();
    undoMissed_ = false;
}

void SymbolTables::RollBackToMark() {
    // A split between mark and rollback moved the local area; its mark then no longer applies.
    if (markLocal_ >= local.entryBegin && markLocal_ <= local.entryEnd) {
        // The local slots keep the discarded entries, which end a search there.
        if (markLocal_ < local.nextFree) local.index.SwitchOff();
        local.nextFree = markLocal_;
    }
    ResetGlobalSymbolsToMark();
}

void SymbolTables::ResetGlobalSymbolsToMark() {
    // Moving the position leaves the discarded bytes intact, so the loop below can still read
    // their names.
    global.nextFree = markGlobal_;
    // A slot missing from the list keeps pointing at a discarded entry, which the map would still
    // offer as an answer; the slot walk checks for that.
    if (undoMissed_) global.index.SwitchOff();
    for (symbol** slot : undoList_) {
        if (*slot && global.index.InUse()) {
            const char* name = (*slot)->name;
            // Must run before the slot is set to null, because finding the cell compares names
            // through the slots.
            global.index.Forget(name, SlotIndex::KeyOf(name), static_cast<uint32_t>(slot - global.slots.data()),
                                global.slots);
        }
        *slot = nullptr;
        global.occupancy.Empty(static_cast<uint32_t>(slot - global.slots.data()));
    }
    undoList_.clear();
    undoMissed_ = false;
}
