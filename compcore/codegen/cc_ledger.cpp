/*
 * Follows the emitted code with a model of the machine: which value, known by its tag, lies in A,
 * HL, DE and BC and in each stack slot. Reports of pushes, pops, copies and calls move the tags
 * about, while operand records receive a tag when their value is made and are checked against the
 * model when it is used; a mismatch is a fatal error. The state lives in the LedgerBook of the
 * code generator's state, so ledgers built over the same links share it. Calls have to come in the
 * order of the instructions they describe, as each starts from the model the last one left.
 * StackCountSet starts a new model.
 */
#include "cc_ledger.h"

#if VLW_OPERAND_LEDGER

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>

#include "cc_cgstate.h"
#include "cc_exprhand.h"
#include "cc_operand.h"
#include "cc_regs.h"
#include "cc_report.h"
#include "resources.h"

namespace {

// Indexed by LedgerPair, so the order here has to follow that enumeration.
constexpr const char* kPairNames[] = {"A", "HL", "DE", "BC"};

// The tag of a record whose value was used up (by an operator, a store, a
// rewrite): no register or slot ever holds it. A record with tag 0 is one
// the ledger never saw made (built by hand in registers): it is taken as it
// stands.
constexpr uint32_t kUsedUp = 0xFFFFFFFFu;

// Half registers stand for their whole pair, so a write to H alone already loses what HL held. IX,
// IY and other codes give kLedgerNoPair, whose contents are not followed.
LedgerPair PairOf(uint8_t reg) {
    switch (reg) {
        case Reg::A:
        case Reg::AF: return kLedgerA;
        case Reg::H:
        case Reg::L:
        case Reg::HL: return kLedgerHl;
        case Reg::D:
        case Reg::E:
        case Reg::DE: return kLedgerDe;
        case Reg::B:
        case Reg::C:
        case Reg::BC: return kLedgerBc;
        default: return kLedgerNoPair;
    }
}

bool IsFourByteValue(int32_t type, uint32_t chain) {
    // The chain has four bits per declarator level, and a set bit among the low two of any level
    // rules the value out: a pointer to long is a two-byte address, not a four-byte value.
    return (chain & 0x33333333u) == 0 && (type == kTypeLong || type == kTypeUnsignedLong || type == kTypeFloat);
}

// Where a value of this form lies in the registers: A or HL for one byte, HL
// for two and for every address, DE (the low word) and BC for four.
struct Placement {
    // Entry i is where part i of the value lies, part 0 being the low word; LedgerCell numbers its
    // parts the same way.
    LedgerPair pairs[2] = {kLedgerNoPair, kLedgerNoPair};
    int count = 0;
};

Placement PlacementOfValue(const object& record) {
    Placement p;
    // A declarator level outweighs the base type, so a pointer to float goes to HL like any
    // address and a pointer to char never goes to A.
    const bool level = record.HasDeclaratorLevel();
    if (!level && IsFourByteValue(record.type, record.typeChain)) {
        p.pairs[0] = kLedgerDe;
        p.pairs[1] = kLedgerBc;
        p.count = 2;
    } else if (!level && record.type == kTypeChar && record.charInA) {
        p.pairs[0] = kLedgerA;
        p.count = 1;
    } else if (level || record.type <= kTypeUnsigned || record.type == kTypeVoid || record.type == kTypeLabel ||
               record.type >= kTypeFirstTag) {
        p.pairs[0] = kLedgerHl;
        p.count = 1;
    }
    // A type that fits none of the cases keeps count 0, and loops over the placement then write
    // and check nothing.
    return p;
}

// Where a record in the primary register says its value is.
Placement PlacementOfRecord(const object& record) {
    if (record.location != kLocPrimary) return {};
    // An lvalue in the primary register is an address, so it takes HL alone even when it points at
    // a long.
    if (record.lvalue) {
        Placement p;
        p.pairs[0] = kLedgerHl;
        p.count = 1;
        return p;
    }
    // A plain void value is nothing.
    if (record.type == kTypeVoid && !record.HasDeclaratorLevel()) return {};
    return PlacementOfValue(record);
}

// Gives neither A nor an empty placement: everything but a four-byte type counts as HL. Result
// replaces the pair itself when its value is in A.
Placement PlacementOfType(int32_t type) {
    Placement p;
    if (IsFourByteValue(type, 0)) {
        p.pairs[0] = kLedgerDe;
        p.pairs[1] = kLedgerBc;
        p.count = 2;
    } else {
        p.pairs[0] = kLedgerHl;
        p.count = 1;
    }
    return p;
}

std::string PlacementName(const Placement& p) {
    if (p.count == 2) return "BC:DE";
    return p.count == 1 ? kPairNames[p.pairs[0]] : "no register";
}

const char* BaseTypeWord(int32_t type) {
    switch (type) {
        case kTypeChar: return "char";
        case kTypeInt: return "int";
        case kTypeUnsigned: return "unsigned";
        case kTypeLong: return "long";
        case kTypeUnsignedLong: return "unsigned long";
        case kTypeFloat: return "float";
        case kTypeVoid: return "void";
        default: return type >= kTypeFirstTag ? "structure" : "value";
    }
}

// The type by its outermost level: "int", "pointer to char", "array of long".
std::string TypeText(int32_t type, uint32_t chain) {
    const char* base = BaseTypeWord(type);
    switch (OutermostLevel(chain)) {
        // Just the two outermost levels are told apart, so a pointer to a pointer to char reads
        // "pointer to pointer" with the base type left out.
        case kLevelPointer: return std::string("pointer to ") + (OutermostLevel(chain >> 4) ? "pointer" : base);
        case kLevelArray: return std::string("array of ") + (OutermostLevel(chain >> 4) ? "arrays" : base);
        case kLevelFunction: return std::string("function returning ") + base;
        default: return base;
    }
}

// The stack bytes a run-time routine takes off itself (the pushed left
// operand of an operator), and the pairs it leaves as they were; every other
// pair may hold anything after the call.
struct RoutineEffect {
    const char* name;
    int8_t bytesTaken;
    uint8_t keptPairs;  // bit per LedgerPair
};
// DE and BC together hold a four-byte value, so a routine that keeps both keeps the whole value.
constexpr uint8_t kKeepsValue = 1 << kLedgerDe | 1 << kLedgerBc;
constexpr uint8_t kKeepsAll = 0x0F;
// A routine without a row is taken to remove no stack bytes and to spoil every pair. One that
// takes its pushed operand off itself therefore needs a row, or the modelled depth stays too high
// after the call.
constexpr RoutineEffect kRoutineEffects[] = {
    {"L_add", 4, 0},  {"L_sub", 4, 0},  {"G_mul", 4, 0},  {"L_div", 4, 0},  {"G_div", 4, 0},
    {"L_mod", 4, 0},  {"G_mod", 4, 0},  {"L_asl", 4, 0},  {"L_asr", 4, 0},  {"G_asr", 4, 0},
    {"eq_4", 4, 0},   {"neq_4", 4, 0},  {"L_or", 4, 0},   {"L_xor", 4, 0},  {"L_and", 4, 0},
    {"cl_lt", 4, 0},  {"cl_le", 4, 0},  {"cl_gt", 4, 0},  {"cl_ge", 4, 0},  {"cg_lt", 4, 0},
    {"cg_le", 4, 0},  {"cg_gt", 4, 0},  {"cg_ge", 4, 0},  {"cf_eq", 4, 0},  {"cf_ne", 4, 0},
    {"cf_lt", 4, 0},  {"cf_le", 4, 0},  {"cf_gt", 4, 0},  {"cf_ge", 4, 0},  {"e_", 2, 0},
    {"n_", 2, 0},     {"o_", 2, 0},     {"x_", 2, 0},     {"a_", 2, 0},
    // A 4-byte store by routine leaves the value where it was.
    {"slong_", 0, kKeepsValue}, {"slong_s", 0, kKeepsValue}, {"slong_ss", 0, kKeepsValue},
    // The bound checks return only when the bound holds.
    {"bound_e", 0, kKeepsAll},  {"abound_e", 0, kKeepsAll},
};

// The conversions of a value on the stack ("I..L" and the like) work on the
// stack alone.
constexpr RoutineEffect kStackConversion = {"", 0, kKeepsAll};

const RoutineEffect* EffectOf(const char* name) {
    for (const RoutineEffect& effect : kRoutineEffects)
        if (std::strcmp(effect.name, name) == 0) return &effect;
    // Tried only after the table: any four-character name with two dots in the middle, such as
    // "I..L", counts as a conversion.
    if (std::strlen(name) == 4 && name[1] == '.' && name[2] == '.') return &kStackConversion;
    return nullptr;
}

// The label a jump line names: "jp NAME", "jr cc, NAME" and the like, never
// a jump through a register or to a number.
std::string JumpLabel(const char* line) {
    while (*line == ' ' || *line == '\t') ++line;
    if (std::strncmp(line, "jp", 2) != 0 && std::strncmp(line, "jr", 2) != 0) return {};
    const char* operand = line + 2;
    if (*operand != ' ' && *operand != '\t') return {};
    // With a condition the target follows the comma: "jr z, __VL_GEN_LAB1" moves on to the label,
    // while "jp NAME" has no comma and starts right after the blank.
    if (const char* comma = std::strchr(operand, ',')) operand = comma + 1;
    while (*operand == ' ' || *operand == '\t') ++operand;
    const char* end = operand;
    while (*end && *end != ' ' && *end != '\t') ++end;
    // A target that starts with a digit or a parenthesis is no label, and the empty result tells
    // LineWritten to skip the line.
    const bool named = *operand == '_' || (std::isalpha(static_cast<unsigned char>(*operand)) != 0);
    if (!named || *operand == '(') return {};
    return std::string(operand, end);
}

}  // namespace

// ---- state ----

LedgerBook& OperandLedger::Book() const { return links_.state.ledger; }

// False while a LedgerPause lives and after a compile error, a fatal stop or an error in the
// expression. The register and stack model then stays as it was, except that StackCountSet resets
// it regardless.
bool OperandLedger::Active() const {
    const LedgerBook& book = Book();
    return book.paused == 0 && links_.diagnostics.CompileErrorCount == 0 && links_.diagnostics.FatalStop == 0 &&
           links_.reporter.ErrorInExpression == 0;
}

template <class... Arguments>
void OperandLedger::Break(MessageId message, const Arguments&... arguments) {
    const std::string text = FormatNumbered(message, static_cast<int>(links_.reporter.CurrentLine()), arguments...);
    // The finished text is passed as an argument of "%s", so a percent sign in it, as in the
    // operator '%', is not read as a format.
    links_.reporter.ReportFatalError("%s", text.c_str());
}

// The tag is the index of the new note. Tag 0 means an unknown value, which works because
// StackCountSet leaves one entry in the notes and new ones therefore start at 1.
uint32_t OperandLedger::NewTag(const object* record, const char* operatorText, bool address) {
    LedgerBook& book = Book();
    LedgerNote note;
    note.line = links_.reporter.CurrentLine();
    // Just the pointer is kept, so the operator text has to live as long as the note.
    note.operatorText = operatorText;
    note.address = address;
    if (record) {
        note.type = record->type;
        note.chain = record->typeChain;
        const char* name = nullptr;
        if (record->IsStringLiteral()) name = "string literal";
        else if (record->sym) name = record->sym->name;
        if (name) std::strncpy(note.name, name, sizeof note.name - 1);
    }
    book.notes.push_back(note);
    return static_cast<uint32_t>(book.notes.size() - 1);
}

// ---- the machine ----

bool OperandLedger::IsProtected(const LedgerCell& cell) const {
    if (cell.tag == 0) return false;
    // A value is protected while the pending operand or a record listed by a LedgerLive carries
    // its tag and claims to be in the primary register or on the stack. Records located elsewhere
    // do not need the register copy.
    auto holds = [&cell](const object* record) {
        return record && record->ledgerTag == cell.tag &&
               (record->location == kLocPrimary || record->location == kLocStack);
    };
    if (holds(links_.state.pending.operand)) return true;
    const LedgerBook& book = Book();
    return std::any_of(book.live.begin(), book.live.end(), holds);
}

// Tag and part both have to agree, so the low word of a long is no copy of its high word. The
// alternate registers are not searched.
bool OperandLedger::HasOtherCopy(const LedgerCell& cell, LedgerPair except) const {
    const LedgerMachine& m = Book().machine;
    for (int pair = 0; pair < kLedgerPairs; ++pair)
        if (pair != except && m.registers[pair] == cell) return true;
    return std::any_of(m.stack.begin(), m.stack.end(), [&cell](const LedgerSlot& slot) { return slot.cell == cell; });
}

void OperandLedger::Write(LedgerPair pair, LedgerCell cell) {
    if (pair == kLedgerNoPair) return;
    LedgerCell& held = Book().machine.registers[pair];
    if (held == cell) return;
    // Overwriting is an error only for the last copy. After a push of HL the slot still holds the
    // value and HL may be reloaded; without the push, the same load would lose a pending operand.
    if (IsProtected(held) && !HasOtherCopy(held, pair))
        Break(kMsgLedgerOverwritten, DescribeCell(held).c_str(), kPairNames[pair]);
    held = cell;
}

int OperandLedger::StackDepth() const {
    const LedgerMachine& m = Book().machine;
    // below counts bytes taken from under everything seen pushed, so the depth can be negative:
    // popping 2 bytes off an empty model gives -2.
    int depth = -m.below;
    for (const LedgerSlot& slot : m.stack) depth += slot.bytes;
    return depth;
}

// Bytes put back under what the ledger saw pushed fill what was taken there first.
void OperandLedger::PushSlot(LedgerSlot slot) {
    LedgerMachine& m = Book().machine;
    // With below at 2, a slot of 4 bytes first fills those 2 and leaves a slot of 2.
    const int16_t refill = std::min(m.below, slot.bytes);
    m.below = static_cast<int16_t>(m.below - refill);
    slot.bytes = static_cast<int16_t>(slot.bytes - refill);
    // What is left of a split slot is no longer a whole value, so it must not keep the tag.
    if (refill != 0) slot.cell = {};
    if (slot.bytes > 0) m.stack.push_back(slot);
}

void OperandLedger::DropBytes(int bytes) {
    LedgerMachine& m = Book().machine;
    std::vector<LedgerSlot>& stack = m.stack;
    // Dropping 3 bytes from two slots of 2 removes the top one and cuts the next to 1 byte with no
    // value. Bytes still to drop when the slots run out are added to below.
    while (bytes > 0 && !stack.empty()) {
        LedgerSlot& top = stack.back();
        if (top.bytes <= bytes) {
            bytes -= top.bytes;
            stack.pop_back();
        } else {
            top.bytes = static_cast<int16_t>(top.bytes - bytes);
            top.cell = {};
            bytes = 0;
        }
    }
    m.below = static_cast<int16_t>(m.below + bytes);
}

void OperandLedger::Push(uint8_t reg) {
    if (!Active()) return;
    const LedgerPair pair = PairOf(reg);
    // IX and IY still take up two bytes, only with unknown contents; AF carries the value of A.
    const LedgerCell cell = pair == kLedgerNoPair ? LedgerCell{} : Book().machine.registers[pair];
    PushSlot({cell, 2});
}

void OperandLedger::Pop(uint8_t reg) {
    if (!Active()) return;
    std::vector<LedgerSlot>& stack = Book().machine.stack;
    // The value comes back only from a whole two-byte slot. It is copied before DropBytes removes
    // the slot, and written afterwards so that the popped slot no longer counts as another copy of
    // what the register held.
    const LedgerCell cell = !stack.empty() && stack.back().bytes == 2 ? stack.back().cell : LedgerCell{};
    DropBytes(2);
    Write(PairOf(reg), cell);
}

void OperandLedger::AdjustStack(int n, bool scratchA, bool scratchHl) {
    if (!Active()) return;
    // Reserved space becomes one slot of unknown contents, however large; -4 gives a single slot
    // of 4 bytes.
    if (n < 0) PushSlot({{}, static_cast<int16_t>(-n)});
    else DropBytes(n);
    // The registers are cleared after the stack has moved, so a value whose other copy was among
    // the dropped bytes is noticed as lost.
    if (scratchA) Write(kLedgerA, {});
    if (scratchHl) Write(kLedgerHl, {});
}

void OperandLedger::Scratch(uint8_t reg) {
    // Scratching writes the empty cell, which puts it through the same check for a lost value as
    // any other write.
    if (Active()) Write(PairOf(reg), {});
}

void OperandLedger::Scratch(const PrimaryRegister& written) {
    if (!Active()) return;
    for (int i = 0; i < written.Count(); ++i) Write(PairOf(written.Entry(i).code), {});
}

void OperandLedger::Copy(uint8_t to, uint8_t from) {
    if (!Active()) return;
    const LedgerPair source = PairOf(from);
    // The target gets the same tag and part as the source, so either register then counts as a
    // copy of the value. A source that is not followed makes the target unknown.
    Write(PairOf(to), source == kLedgerNoPair ? LedgerCell{} : Book().machine.registers[source]);
}

void OperandLedger::ExchangeDeHl() {
    if (!Active()) return;
    LedgerCell* registers = Book().machine.registers;
    // Swapped directly rather than through Write, because an exchange loses neither value.
    std::swap(registers[kLedgerDe], registers[kLedgerHl]);
}

void OperandLedger::SwapTop(int bytes) {
    if (!Active()) return;
    LedgerMachine& m = Book().machine;
    const std::size_t n = m.stack.size();
    // The swap is followed only when the stack is divided into matching two-byte slots: one for a
    // word, two for a four-byte value.
    const bool words = (bytes == 2 && n >= 1 && m.stack[n - 1].bytes == 2) ||
                       (bytes == 4 && n >= 2 && m.stack[n - 1].bytes == 2 && m.stack[n - 2].bytes == 2);
    if (!words) {
        // Only a value the code pushed is swapped; anything else is lost.
        Write(kLedgerHl, {});
        if (bytes == 4) Write(kLedgerBc, {});
        return;
    }
    if (bytes == 2) {
        std::swap(m.registers[kLedgerHl], m.stack[n - 1].cell);
    } else {
        // The low word lies on top and trades places with DE; the high word beneath it trades with
        // BC.
        std::swap(m.registers[kLedgerDe], m.stack[n - 1].cell);
        std::swap(m.registers[kLedgerBc], m.stack[n - 2].cell);
    }
}

void OperandLedger::Routine(const char* name) {
    if (!Active()) return;
    const RoutineEffect* effect = EffectOf(name);
    // The operand bytes leave the model before the registers are spoiled, so a pushed copy that
    // the routine removed cannot excuse the loss of a value still needed.
    if (effect) DropBytes(effect->bytesTaken);
    const uint8_t kept = effect ? effect->keptPairs : 0;
    for (int pair = 0; pair < kLedgerPairs; ++pair)
        if (!(kept & (1 << pair))) Write(static_cast<LedgerPair>(pair), {});
}

void OperandLedger::HandOverStack(int bytes) {
    if (Active()) DropBytes(bytes);
}

void OperandLedger::ResizeStackValue(object& record, int fromBytes, int toBytes) {
    if (!Active()) return;
    // The record must still have its old type here, since ExpectOnTop works out from it how many
    // words to look for.
    ExpectOnTop(record, 0);
    DropBytes(fromBytes);
    // The high word is pushed first so that part 0 ends on top, the order ExpectOnTop and SwapTop
    // count on. The tag stays, as it is still the record's value.
    if (toBytes == 4) PushSlot({{record.ledgerTag, 1}, 2});
    PushSlot({{record.ledgerTag, 0}, 2});
}

// ---- operand records ----

void OperandLedger::Loaded(object& record, const PrimaryRegister& set) {
    if (!Active()) return;
    // Every load makes a new tag, so copies left over from an earlier load of the same record no
    // longer match it.
    const uint32_t tag = NewTag(&record, nullptr, record.lvalue);
    // The order of the set decides the parts: the register for the low word has to be its first
    // entry.
    for (int i = 0; i < set.Count(); ++i) Write(PairOf(set.Entry(i).code), {tag, static_cast<uint8_t>(i)});
    record.ledgerTag = tag;
}

void OperandLedger::Loaded(object& record, uint8_t reg) {
    PrimaryRegister set;
    set.SetRegister(reg);
    Loaded(record, set);
}

void OperandLedger::Popped(object& record, uint8_t reg) {
    PrimaryRegister set;
    set.SetRegister(reg);
    Popped(record, set);
}

// Reads the registers as Pop left them, so it has to come after the pops have been reported.
void OperandLedger::Popped(object& record, const PrimaryRegister& set) {
    if (!Active()) return;
    if (OutermostLevel(record.typeChain) == kLevelArray && !record.lvalue)
        Break(kMsgLedgerArrayPopped, Describe(record).c_str());
    const LedgerCell* registers = Book().machine.registers;
    const LedgerPair firstPair = set.Count() ? PairOf(set.Entry(0).code) : kLedgerNoPair;
    if (firstPair == kLedgerNoPair) return;
    if (record.ledgerTag == 0) {
        // A record made for what lies on the stack takes it over.
        const LedgerCell first = registers[firstPair];
        // Taking over a tag requires part 0 in the first register. Anything else there cannot be
        // the start of a value, and the record is treated as freshly loaded.
        if (first.tag != 0 && first.part == 0) {
            record.ledgerTag = first.tag;
            return;
        }
        Loaded(record, set);
        return;
    }
    for (int i = 0; i < set.Count(); ++i) {
        const LedgerPair pair = PairOf(set.Entry(i).code);
        if (pair == kLedgerNoPair) continue;
        const LedgerCell held = registers[pair];
        // A different tag here means that pushes and pops got crossed; a different part means that
        // the two words came back in the wrong order.
        if (held != LedgerCell{record.ledgerTag, static_cast<uint8_t>(i)})
            Break(kMsgLedgerWrongPop, Describe(record).c_str(), DescribeCell(held).c_str());
    }
}

void OperandLedger::ExpectAt(const object& record, LedgerPair pair, uint8_t part) {
    if (pair == kLedgerNoPair) return;
    const LedgerCell held = Book().machine.registers[pair];
    // A record the ledger never saw made has nothing to compare, so it passes.
    if (record.ledgerTag == 0) return;
    if (held != LedgerCell{record.ledgerTag, part})
        Break(kMsgLedgerMisplaced, Describe(record).c_str(), kPairNames[pair], DescribeCell(held).c_str());
}

void OperandLedger::Expect(const object& record, const PrimaryRegister& set) {
    if (!Active()) return;
    for (int i = 0; i < set.Count(); ++i) ExpectAt(record, PairOf(set.Entry(i).code), static_cast<uint8_t>(i));
}

// `below`: bytes of the other operand that lie above this one.
void OperandLedger::ExpectOnTop(const object& record, int below) {
    const std::vector<LedgerSlot>& stack = Book().machine.stack;
    std::size_t index = stack.size();
    for (int skipped = 0; skipped < below && index > 0; skipped += stack[index - 1].bytes) --index;
    if (record.ledgerTag == 0) return;
    // An lvalue on the stack is an address of one word even when its type is long. For two words,
    // part 0 is expected on top and part 1 beneath it.
    const int words = IsFourByteValue(record.type, record.typeChain) && !record.lvalue ? 2 : 1;
    for (int part = 0; part < words; ++part) {
        const bool there = index > 0 && stack[index - 1].bytes == 2;
        const LedgerCell held = index > 0 ? stack[index - 1].cell : LedgerCell{};
        if (!there || held != LedgerCell{record.ledgerTag, static_cast<uint8_t>(part)})
            Break(kMsgLedgerMisplaced, Describe(record).c_str(), "the top of the stack", DescribeCell(held).c_str());
        if (index > 0) --index;
    }
}

void OperandLedger::Consume(object& record) {
    // The mark equals no cell's tag, so a second use of the record fails its check and the old
    // value stops being protected from overwriting.
    if (Active()) record.ledgerTag = kUsedUp;
}

void OperandLedger::Produced(object& record, const char* what) {
    if (!Active()) return;
    const Placement p = PlacementOfRecord(record);
    const uint32_t tag = NewTag(&record, what, record.lvalue);
    // A truth value in HL named anew (its retyping) is still the one the
    // condition words were set for.
    LedgerMachine& m = Book().machine;
    // Has to be worked out before the writes below, since they replace the very HL cell that truth
    // is compared with.
    const bool truthRenamed = p.count == 1 && p.pairs[0] == kLedgerHl && m.truth.tag != 0 &&
                              m.truth == m.registers[kLedgerHl];
    for (int i = 0; i < p.count; ++i) Write(p.pairs[i], {tag, static_cast<uint8_t>(i)});
    if (truthRenamed) m.truth = m.registers[kLedgerHl];
    // A record with no placement, such as a plain void value or one outside the primary register,
    // is left with tag 0 and is not followed.
    record.ledgerTag = p.count ? tag : 0;
}

// Names the value in the registers without giving the tag to a record; a later Adopt reads it from
// there.
void OperandLedger::ValueArrives(const object& form, const char* what) {
    if (!Active()) return;
    const Placement p = PlacementOfValue(form);
    const uint32_t tag = NewTag(&form, what, false);
    for (int i = 0; i < p.count; ++i) Write(p.pairs[i], {tag, static_cast<uint8_t>(i)});
}

void OperandLedger::Adopt(object& record) {
    if (!Active()) return;
    const Placement p = PlacementOfRecord(record);
    if (p.count == 0) return;
    const LedgerCell* registers = Book().machine.registers;
    // The first register supplies the tag, and the rest must hold the following parts of the same
    // value. DE with part 0 of one value and BC with part 1 of another is an error, as is an
    // unknown value.
    const uint32_t tag = registers[p.pairs[0]].tag;
    for (int i = 0; i < p.count; ++i)
        if (tag == 0 || registers[p.pairs[i]] != LedgerCell{tag, static_cast<uint8_t>(i)})
            Break(kMsgLedgerMisplaced, Describe(record).c_str(), kPairNames[p.pairs[i]],
                  DescribeCell(registers[p.pairs[i]]).c_str());
    record.ledgerTag = tag;
}

void OperandLedger::Narrowed(object& record, int32_t type) {
    if (!Active()) return;
    // The low word has to be in HL already, so the move out of DE must have been reported before
    // this call.
    ExpectAt(record, kLedgerHl, 0);
    // The 4-byte value is used up; its low word is a value of its own.
    record.ledgerTag = kUsedUp;
    // The narrower form is set up on a copy, so the type of the record itself is untouched and
    // only the new tag is taken back.
    object word = record;
    word.type = type;
    word.typeChain = 0;
    word.charInA = false;
    Produced(word, nullptr);
    record.ledgerTag = word.ledgerTag;
}

// The value about to be stored is where the store takes it from; the
// destination's address is used up by the store.
void OperandLedger::StoreBegins(object& destination) {
    if (!Active()) return;
    const Placement p = PlacementOfValue(destination);
    LedgerMachine& m = Book().machine;
    // The first register's tag stands for the whole value. If any other part does not belong to
    // it, the tag falls back to 0 and StoreEnds checks nothing.
    m.stored = p.count ? m.registers[p.pairs[0]].tag : 0;
    for (int i = 0; i < p.count; ++i)
        if (m.registers[p.pairs[i]] != LedgerCell{m.stored, static_cast<uint8_t>(i)}) m.stored = 0;
    destination.ledgerTag = kUsedUp;
}

void OperandLedger::StoreEnds(object& destination) {
    if (!Active()) return;
    LedgerMachine& m = Book().machine;
    const uint32_t value = std::exchange(m.stored, 0);
    // By now the record has to describe the stored value in the primary register. For a long, part
    // 0 must still be in DE and part 1 in BC, which is why the slong_ routines are listed as
    // keeping both.
    const Placement p = PlacementOfRecord(destination);
    destination.ledgerTag = 0;
    // A value the ledger did not see made is taken as it stands.
    if (value == 0) return;
    for (int i = 0; i < p.count; ++i) {
        const LedgerCell held = m.registers[p.pairs[i]];
        if (held != LedgerCell{value, static_cast<uint8_t>(i)}) {
            const std::string stored = "the value stored (" + Describe(value) + ")";
            Break(kMsgLedgerMisplaced, stored.c_str(), kPairNames[p.pairs[i]], DescribeCell(held).c_str());
        }
    }
    destination.ledgerTag = p.count ? value : 0;
}

// ---- the condition words ----

void OperandLedger::TruthMade() {
    if (!Active()) return;
    LedgerMachine& m = Book().machine;
    // Remembers which value HL held when the condition words were set, so that TruthTaken can
    // compare it later.
    m.truth = m.registers[kLedgerHl];
}

void OperandLedger::TruthTaken(const object& record) {
    if (!Active()) return;
    ExpectAt(record, kLedgerHl, 0);
    const LedgerMachine& m = Book().machine;
    const LedgerCell held = m.registers[kLedgerHl];
    // A value the ledger does not follow is taken as it stands.
    if (held.tag == 0 || record.ledgerTag == 0) return;
    // HL may hold the right value while the condition words still belong to an earlier one; a jump
    // on them would then test the wrong value.
    if (m.truth != held) Break(kMsgLedgerStaleTruth, Describe(record).c_str(), DescribeCell(m.truth).c_str());
}

// ---- operators ----

// Layout modes: 0 where it is, 1 the primary register, 2 DE, 3 pushed (or,
// when the operands ended reversed, the primary register).
void OperandLedger::ExpectOperand(const object& record, int mode, int32_t type, int stackBelow) {
    // An operand on the stack is looked for there whatever the mode says.
    if (record.location == kLocStack) {
        ExpectOnTop(record, stackBelow);
        return;
    }
    if (mode == 0) return;
    Placement p;
    // Mode 2 is a single word in DE whatever the type. The other modes go by the operator's result
    // type, not by the type of the record.
    if (mode == 2) {
        p.pairs[0] = kLedgerDe;
        p.count = 1;
    } else {
        p = PlacementOfType(type);
    }
    if (record.location != kLocPrimary)
        Break(kMsgLedgerMisplaced, Describe(record).c_str(), PlacementName(p).c_str(), "another value");
    for (int i = 0; i < p.count; ++i) ExpectAt(record, p.pairs[i], static_cast<uint8_t>(i));
}

void OperandLedger::TakeOperands(const ExpressionHandling& handler, int leftMode, int rightMode) {
    if (!Active()) return;
    object& left = *handler.left;
    object& right = *handler.right;
    ExpectOperand(left, leftMode, handler.resultType, 0);
    ExpectOperand(right, rightMode, handler.resultType, 0);
    // Once marked, the operands no longer protect their registers, which lets Result write the new
    // value over them.
    left.ledgerTag = kUsedUp;
    right.ledgerTag = kUsedUp;
}

void OperandLedger::TakeLeftInPlace(const ExpressionHandling& handler) {
    if (!Active()) return;
    object& left = *handler.left;
    // Goes by the record's own form, so a char in A is looked for in A, unlike TakeOperands with
    // its result type. The right operand keeps its tag.
    const Placement p = PlacementOfRecord(left);
    if (p.count == 0) Break(kMsgLedgerMisplaced, Describe(left).c_str(), "the primary register", "another value");
    for (int i = 0; i < p.count; ++i) ExpectAt(left, p.pairs[i], static_cast<uint8_t>(i));
    left.ledgerTag = kUsedUp;
}

void OperandLedger::Exchanged(object& first, object& second) {
    if (Active()) std::swap(first.ledgerTag, second.ledgerTag);
}

void OperandLedger::Result(const ExpressionHandling& handler, int32_t type, bool inA, const char* operatorText) {
    if (!Active()) return;
    Placement p = PlacementOfType(type);
    if (inA) {
        p.pairs[0] = kLedgerA;
        p.count = 1;
    }
    // A stand-alone record that carries just the type and the left operand's symbol into the note,
    // so that a message can read "the result of '+' on 'x'".
    object made{};
    made.type = type;
    made.sym = handler.left->sym;
    const uint32_t tag = NewTag(&made, operatorText, false);
    for (int i = 0; i < p.count; ++i) Write(p.pairs[i], {tag, static_cast<uint8_t>(i)});
    // Kept until Committed hands it to the records, since the result is in the registers before
    // the records describe it.
    Book().machine.result = tag;
}

void OperandLedger::Committed(ExpressionHandling& handler) {
    if (!Active()) return;
    // Taking the tag out also clears it, so a second call without a new Result does nothing.
    const uint32_t tag = std::exchange(Book().machine.result, 0);
    if (tag == 0) return;
    for (object* record : {handler.left, handler.right})
        if (record->location == kLocPrimary) record->ledgerTag = tag;
    const object& result = *handler.left;
    // The check goes by the form the record has now. A result left in HL while the record claims a
    // long in DE and BC is caught here.
    const Placement p = PlacementOfRecord(result);
    for (int i = 0; i < p.count; ++i) ExpectAt(result, p.pairs[i], static_cast<uint8_t>(i));
}

// ---- statements and functions ----

void OperandLedger::CheckDepthAgrees() {
    // The running offset goes down with each push, so two pushes give -4 and are counted as 4
    // bytes, to be matched by the depth of the model.
    const int counted = -links_.state.RunningStackOffset;
    const int pushed = StackDepth();
    if (counted != pushed) Break(kMsgLedgerCountDrift, counted, pushed);
}

void OperandLedger::ExpressionEnds(int expectedBytes) {
    if (!Active()) return;
    const std::vector<LedgerSlot>& stack = Book().machine.stack;
    // Comes before the comparison of the counts because it can name the value left behind, where
    // the other check has only two numbers.
    if (StackDepth() > expectedBytes && !stack.empty())
        Break(kMsgLedgerLeftOnStack, "expression", DescribeCell(stack.back().cell).c_str());
    CheckDepthAgrees();
}

void OperandLedger::StackCountSet(int16_t offset) {
    LedgerBook& book = Book();
    // Registers, alternates, truth and any result or stored value still waiting are forgotten
    // together with the stack.
    book.machine = LedgerMachine{};
    // An offset of -6 becomes one slot of 6 unknown bytes, and 6 is the depth that FrameLeaves
    // compares with.
    if (offset < 0) book.machine.stack.push_back({{}, static_cast<int16_t>(-offset)});
    book.functionBase = -offset;
    book.labelDepths.clear();
    // Entry 0 stays so that no value gets tag 0. Tags handed out earlier are void from here on,
    // because the numbers are used again from 1.
    book.notes.resize(1);
}

void OperandLedger::FrameLeaves() {
    if (!Active()) return;
    const std::vector<LedgerSlot>& stack = Book().machine.stack;
    if (StackDepth() > Book().functionBase && !stack.empty())
        Break(kMsgLedgerLeftOnStack, "function", DescribeCell(stack.back().cell).c_str());
}

// ---- jumps ----

void OperandLedger::JumpEmitted(JumpFixup& fixup) {
    // -1 stands for a depth that is not known, and JumpPatched skips such a jump.
    fixup.depth = Active() ? static_cast<int16_t>(StackDepth()) : int16_t{-1};
}

void OperandLedger::JumpPatched(const JumpFixup& fixup, uint32_t target) {
    // The model knows the depth only at the present address, so a jump patched to any other target
    // cannot be compared.
    if (!Active() || fixup.depth < 0 || target != links_.emission.CodeAddress()) return;
    CheckJumpDepth(fixup.depth, StackDepth(), "its target");
}

void OperandLedger::JumpOverPushes(JumpFixup& fixup) { fixup.depth = -1; }

// Exempts every jump to the label, and the label itself, from the depth check until StackCountSet
// clears the labels.
void OperandLedger::JumpOverPushes(const std::string& label) { Book().labelDepths[label] = -1; }

void OperandLedger::CheckJumpDepth(int from, int to, const std::string& where) {
    if (from != to) Break(kMsgLedgerJumpDepth, from, where.c_str(), to);
}

void OperandLedger::LabelDefined(const std::string& name) {
    if (!Active()) return;
    // Whichever comes first, a jump or the label, records the depth, and later ones are compared
    // with it. A jump at depth 2 to a label reached at depth 4 is reported with both numbers.
    const auto [entry, first] = Book().labelDepths.emplace(name, StackDepth());
    if (!first && entry->second >= 0) CheckJumpDepth(entry->second, StackDepth(), "label " + name);
}

void OperandLedger::LineWritten(const char* line) {
    if (!Active()) return;
    // The alternate sets trade places with the main ones.
    LedgerMachine& m = Book().machine;
    if (std::strcmp(line, "exx") == 0) {
        // The values are set aside rather than lost, so nothing is checked here, and a second
        // "exx" brings the cells back. In between they do not count as copies.
        for (LedgerPair pair : {kLedgerHl, kLedgerDe, kLedgerBc}) std::swap(m.registers[pair], m.alternates[pair]);
        return;
    }
    if (std::strcmp(line, "ex af, af'") == 0) {
        std::swap(m.registers[kLedgerA], m.alternates[kLedgerA]);
        return;
    }
    const std::string label = JumpLabel(line);
    if (label.empty()) return;
    // A backward jump finds the depth its label was defined at; a forward jump leaves its own
    // depth for LabelDefined to find.
    const auto [entry, first] = Book().labelDepths.emplace(label, StackDepth());
    if (!first && entry->second >= 0) CheckJumpDepth(StackDepth(), entry->second, "label " + label);
}

// ---- messages ----

std::string OperandLedger::Describe(uint32_t tag) const {
    const std::vector<LedgerNote>& notes = Book().notes;
    // Tested ahead of the range check, which would otherwise take this mark for an unknown tag.
    if (tag == kUsedUp) return "a value already used up";
    if (tag == 0 || tag >= notes.size()) return "a value the code generator does not follow";
    const LedgerNote& note = notes[tag];
    const std::string type = TypeText(note.type, note.chain);
    char text[200];
    const char* what = note.operatorText;
    // Text that starts with a letter describes the value by itself; anything else is an operator
    // sign and is worded as "the result of" it.
    if (what && std::isalpha(static_cast<unsigned char>(what[0])))
        std::snprintf(text, sizeof text, "%s (%s, made at line %u)", what, type.c_str(), note.line);
    else if (what && note.name[0])
        std::snprintf(text, sizeof text, "the result of '%s' on '%s' (%s, made at line %u)", what, note.name,
                      type.c_str(), note.line);
    else if (what)
        std::snprintf(text, sizeof text, "the result of '%s' (%s, made at line %u)", what, type.c_str(), note.line);
    else if (note.name[0] && note.address)
        std::snprintf(text, sizeof text, "the address of '%s' (loaded at line %u)", note.name, note.line);
    else if (note.name[0])
        std::snprintf(text, sizeof text, "the value of '%s' (%s, loaded at line %u)", note.name, type.c_str(),
                      note.line);
    else
        std::snprintf(text, sizeof text, "a computed %s (%s, made at line %u)", note.address ? "address" : "value",
                      type.c_str(), note.line);
    return text;
}

std::string OperandLedger::Describe(const object& record) const {
    // A valid tag leads to the note with the line where the value was made. Otherwise the record
    // can only be described by its own name and type.
    if (record.ledgerTag != 0 && record.ledgerTag != kUsedUp) return Describe(record.ledgerTag);
    const char* name = record.IsStringLiteral() ? "string literal" : record.sym ? record.sym->name : nullptr;
    const std::string type = TypeText(record.type, record.typeChain);
    std::string text = name ? "the operand '" + std::string(name) + "' (" + type + ")" : "an operand of type " + type;
    // Ends in a comma because the text is placed in the middle of a message.
    if (record.ledgerTag == kUsedUp) text += ", whose value was already used up,";
    return text;
}

std::string OperandLedger::DescribeCell(const LedgerCell& cell) const {
    if (cell.tag == 0) return "nothing the code generator follows";
    const std::vector<LedgerNote>& notes = Book().notes;
    // Only a four-byte value has halves to name; the address of a long is a single word.
    const bool fourBytes =
        cell.tag < notes.size() && !notes[cell.tag].address && IsFourByteValue(notes[cell.tag].type, notes[cell.tag].chain);
    if (!fourBytes) return Describe(cell.tag);
    return std::string(cell.part ? "the high word of " : "the low word of ") + Describe(cell.tag);
}

// ---- guards ----

LedgerLive::LedgerLive(const OperandLedger& ledger, const object& record) : book_(ledger.Book()), record_(&record) {
    // Only the pointer is stored, so the record must outlive this guard and stay at the same
    // address.
    book_.live.push_back(record_);
}

LedgerLive::~LedgerLive() {
    // Searched from the back so that, when nested guards list the same record twice, only the
    // latest entry goes and the outer guard still protects it.
    const auto found = std::find(book_.live.rbegin(), book_.live.rend(), record_);
    // next().base() turns the reverse iterator into a forward one to the same element, as erase
    // needs.
    if (found != book_.live.rend()) book_.live.erase(std::next(found).base());
}

// A count rather than a flag, so pauses can be nested. Code emitted during a pause is not
// followed, so afterwards the registers and stack have to match what the model last saw.
LedgerPause::LedgerPause(const OperandLedger& ledger) : book_(ledger.Book()) { ++book_.paused; }

LedgerPause::~LedgerPause() { --book_.paused; }

#endif
