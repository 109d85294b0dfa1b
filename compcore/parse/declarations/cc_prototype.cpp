/*
 * Keeps parameter lists as runs of pool entries, each closed by a terminator, and lays out the
 * parameters of a function being defined. RecordOrCheckPrototype takes the parameters from the
 * local symbol table and either appends a run at the pool's free index or walks the run that the
 * function's prototypeOffset points to. AssignParameterOffsets reads the same table, so the
 * parameters must be declared there first; it replaces their values with frame offsets and then
 * passes these to the map.
 */
#include "cc_prototype.h"

#include <algorithm>

#include "cc_decl.h"
#include "cc_codegen.h"
#include "cc_parsestate.h"
#include "cc_parseutil.h"
#include "cc_stab.h"
#include "error_sites.h"
#include "xerr.h"

namespace {

// A pointer to void has a chain level and is an ordinary parameter.
bool IsPlainVoid(const symbol& entry) { return entry.type == kTypeVoid && CountChainLevels(entry.chain) == 0; }

bool IsParameterKind(uint8_t kind) {
    return kind == kKindAuto || kind == kKindLocalStatic || kind == kKindRegister;
}

}  // namespace

// The upper limit keeps each index within uint16_t. Starting at 1 leaves entry 0 unused, since
// offset 0 means that a function has no prototype.
void PrototypePool::Allocate(int entries) {
    decltype(entries_) fresh;
    fresh.resize(static_cast<std::size_t>(std::clamp(entries, 2, 0xFFFF)));  // calloc's memory: all entries zero
    entries_.swap(fresh);
    free_ = 1;
}

void PrototypePool::SetUp(int entries, bool forBios) {
    if (forBios) {
        Allocate(entries);
        biosCopyPending_ = true;
    } else if (biosCopyPending_) {
        // The pool still holds what the BIOS compile left, so this program can use it as it is.
        // The copy, entry 0 included, is for the programs after it.
        biosEntries_.assign(entries_.begin(), entries_.begin() + free_);
        biosCopyPending_ = false;
    } else if (biosEntries_.empty()) {
        Allocate(entries);  // no BIOS compiled yet
    } else {
        // Clearing first removes what the previous program added behind the BIOS's entries. The
        // copy's size is also the free index: with one BIOS entry it is 2.
        std::fill(entries_.begin(), entries_.end(), PrototypeEntry{});
        std::copy(biosEntries_.begin(), biosEntries_.end(), entries_.begin());
        free_ = static_cast<uint16_t>(biosEntries_.size());
    }
}

std::vector<symbol*> LocalSymbolsInOrder(SymbolTables& symbols) {
    std::vector<symbol*> found;
    const SymbolTable& local = symbols.local;
    const std::byte* base = symbols.EntryAreaBegin();
    for (std::byte* p = local.entryBegin; p && p < local.nextFree;) {
        auto* entry = reinterpret_cast<symbol*>(p);
        found.push_back(entry);
        std::byte* next = const_cast<std::byte*>(base) + entry->link;
        // Links are offsets from the start of the entry area. One that does not lead forwards,
        // such as 0, ends the walk instead of looping.
        if (next <= p) break;
        p = next;
    }
    return found;
}

// ---- prototypes ----

// The parameters the prototype covers: a firsttime function's definition
// leaves its first one out, and a plain void ends the list (alone it stands
// for an empty list; anywhere else it is reported when prototypes are checked).
std::vector<symbol*> ParameterFrames::PrototypeParameters(const symbol& function, bool hasBody) {
    std::vector<symbol*> all;
    for (symbol* entry : LocalSymbolsInOrder(links_.symbols))
        if (IsParameterKind(entry->kind)) all.push_back(entry);
    // The definition "char *state, int a" is thus compared as "int a", the form its prototype was
    // declared in.
    if ((function.flags & kSymFirsttime) && hasBody && !all.empty()) all.erase(all.begin());
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!IsPlainVoid(*all[i])) continue;
        const bool alone = i == 0 && all.size() == 1;
        if (!alone && links_.settings.PrototypeChecks()) ReportParseWarning(links_.reporter, kMsgVoidParameterNotAlone);
        // Cuts the list at the void: "void" leaves no parameters, "int a, void" leaves one.
        all.resize(i);
        break;
    }
    return all;
}

uint8_t ParameterFrames::ClassOf(const symbol& parameter) const {
    // The chain is tested first, so a pointer to a float or structure counts as a word.
    if (CountChainLevels(parameter.chain) > 0 || parameter.type < kTypeLong) return kProtoWord;
    if (parameter.type == kTypeLong || parameter.type == kTypeUnsignedLong) return kProtoLong;
    return kProtoOther;
}

// Checking calls this as well as recording, which keeps reads inside the pool too. It returns only
// if the entry may be used.
void ParameterFrames::RequireRoom(uint16_t index) {
    if (pool_.HasRoomAt(index)) return;
    ReportParseError(links_.reporter, kMsgPrototypePoolFull);
    throw xCCErrOvflo(error_module::kParser, __LINE__);
}

// Leaves index at the first entry not matched, which the caller inspects for leftover parameters.
// A type mismatch is reported but does not stop the walk or change the answer.
int ParameterFrames::CheckAgainst(const std::vector<symbol*>& parameters, uint16_t& index, bool hasBody) {
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        RequireRoom(index);
        const PrototypeEntry& entry = pool_.At(index);
        // Parameters a definition names beyond the fixed part have no entries to be compared with.
        if (entry.parameterClass == kProtoVariadicEnd && hasBody) return 0;
        if (entry.parameterClass == kProtoFixedEnd) {
            ReportParseError(links_.reporter, kMsgParameterCountDiffers);
            return 1;
        }
        if (entry.type != parameters[i]->type || entry.chain != parameters[i]->chain)
            ReportParseError(links_.reporter, kMsgParameterTypeDiffers, static_cast<int>(i + 1));
        // A declaration naming more parameters than a variadic prototype meets
        // the terminator once; nothing beyond it is read.
        if (entry.IsTerminator()) return 0;
        ++index;
    }
    return 0;
}

void ParameterFrames::Record(const std::vector<symbol*>& parameters, symbol& function) {
    const uint16_t first = pool_.FreeIndex();
    uint16_t index = first;
    for (const symbol* parameter : parameters) {
        RequireRoom(index);
        pool_.At(index++) = {ClassOf(*parameter), parameter->type, parameter->chain};
    }
    RequireRoom(index);
    pool_.At(index++) = {links_.function.variadic ? kProtoVariadicEnd : kProtoFixedEnd, 0, 0};
    // Offset and free index are set after the terminator is in place, so a full pool leaves both
    // unchanged. Two parameters recorded from index 1 use entries 1 and 2, the terminator takes 3,
    // and 4 becomes free.
    function.prototypeOffset = first;
    pool_.SetFreeIndex(index);
}

int ParameterFrames::RecordOrCheckPrototype(int listForm, symbol& function, bool hasBody) {
    const std::vector<symbol*> parameters = PrototypeParameters(function, hasBody);
    const bool hasPrototype = function.prototypeOffset != 0;
    // Without a list of types nothing is recorded, and naming fewer parameters than the prototype
    // has is not reported.
    if (listForm < 1) {
        if (!hasPrototype) return 0;
        uint16_t index = function.prototypeOffset;
        return CheckAgainst(parameters, index, hasBody);
    }
    if (!hasPrototype) {
        Record(parameters, function);
        return 0;
    }
    uint16_t index = function.prototypeOffset;
    if (CheckAgainst(parameters, index, hasBody)) return 1;
    const uint8_t rest = pool_.At(index).parameterClass;
    const bool prototypeVariadic = rest == kProtoVariadicEnd;
    // All parameters matched, so a terminator should be next. With int and char * recorded, "int
    // a" stops at the char * entry, whose class is below kProtoVariadicEnd: the count differs. It
    // also differs when just one side ends in "...".
    if (rest < kProtoVariadicEnd || (links_.function.variadic && !prototypeVariadic) ||
        (prototypeVariadic && !links_.function.variadic))
        ReportParseError(links_.reporter, kMsgParameterCountDiffers);
    return 0;
}

// ---- parameter frames ----

bool ParameterFrames::UseIx() const { return links_.parse.FunctionAttributes.second & kCodeUseIx; }

int16_t ParameterFrames::ObjectSize(const symbol& entry) const {
    if (CountChainLevels(entry.chain) > 0) return 2;
    return static_cast<int16_t>(links_.types.TypeSize(entry.type));
}

int16_t ParameterFrames::ParameterOffsetBase() const {
    int16_t base = 2;  // the return address
    // The result depends on this flag, so it must be set before offsets are handed out.
    if (links_.function.ixFrameWanted) base += 2;
    const DeclarationAttributes& a = links_.parse.FunctionAttributes;
    const bool xmem = a.first & kCodeXmem;
    if (xmem && CofunctionInstanceCount(a) == 0) {
        const bool z180 = links_.settings.TargetIsZ180();
        if (links_.settings.NoBouncersInForce())
            base += z180 ? 2 : 1;
        else
            base += z180 ? 4 : 3;
    }
    return base;
}

void ParameterFrames::AssignParameterOffsets() {
    FunctionContext& f = links_.function;
    const std::vector<symbol*> locals = LocalSymbolsInOrder(links_.symbols);
    f.stackParamBytes = 0;
    bool firstRegister = true;
    for (symbol* entry : locals) {
        if (entry->kind == kKindRegister) {
            const int16_t size = ObjectSize(*entry);
            entry->address = links_.storage.ReserveRootVariableSpace(size);
            // Space is reserved downwards, so the end of the first register variable is the top of
            // the whole block.
            if (firstRegister) f.registerBlockTop = static_cast<uint16_t>(entry->address + size);
            firstRegister = false;
        } else if (entry->kind == kKindAuto && entry->value >= 0 && !IsPlainVoid(*entry)) {
            // Has to come before the next line, where the base grows by 2 once the flag is set.
            if (UseIx()) f.ixFrameWanted = true;
            entry->value = static_cast<int16_t>(ParameterOffsetBase() + f.stackParamBytes);
            // A parameter takes at least a word: after a char at offset 2 the next one is at 4.
            f.stackParamBytes = static_cast<int16_t>(f.stackParamBytes + std::max<int16_t>(ObjectSize(*entry), 2));
        }
    }
    const bool useIx = UseIx();
    for (const symbol* entry : locals) {
        // A "(void)" list's stand-in is no parameter.
        if (entry->kind != kKindAuto || IsPlainVoid(*entry)) continue;
        // Without IX the map's offsets count from below the locals: with 2 local bytes, -2 becomes
        // 0 and 2 becomes 4.
        const int16_t offset = useIx ? entry->value : static_cast<int16_t>(entry->value + f.localBytes);
        links_.map.RecordAutoSymbol(*entry, f.name, offset, useIx);
    }
    f.argumentEnd = static_cast<int16_t>(ParameterOffsetBase() + f.stackParamBytes);
}
