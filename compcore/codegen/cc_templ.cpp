/*
 * Turns a register, an addressing mode and a direction into opcode bytes by table lookup. The mode
 * maps to a class, register and class pick a cell, and the cell's main template goes out at once
 * while its displacement and trailing parts wait in the shared template state. The caller then
 * emits the operand bytes, calls EmitDisplacement between the bytes of a longer value and
 * FlushTemplate at the end. On the Tarvex the processor's own tables are tried first and the
 * common tables fill what they leave empty.
 */
#include "cc_templ.h"

#include <algorithm>

#include "cc_cgstate.h"
#include "cc_report.h"

namespace {

// Template makers: opcode bytes, and opcode bytes followed by an immediate
// operand of one or two bytes.
constexpr OpcodeTemplate O(uint8_t a) { return {{0x01, a}}; }
constexpr OpcodeTemplate O(uint8_t a, uint8_t b) { return {{0x02, a, b}}; }
constexpr OpcodeTemplate O(uint8_t a, uint8_t b, uint8_t c) { return {{0x03, a, b, c}}; }
// The leading byte packs two counts: immediate size in the high half, opcode bytes in the low
// half. 0x12 therefore means two opcode bytes followed by a one-byte operand.
constexpr OpcodeTemplate I1(uint8_t a) { return {{0x11, a}}; }
constexpr OpcodeTemplate I1(uint8_t a, uint8_t b) { return {{0x12, a, b}}; }
constexpr OpcodeTemplate I2(uint8_t a) { return {{0x21, a}}; }
constexpr OpcodeTemplate E{};

constexpr OpcodeTemplate kIncHlTemplate = O(0x23);  // between the bytes of a value moved through HL

constexpr TemplateCell C(OpcodeTemplate main) { return {main, E, E}; }
constexpr TemplateCell ThroughHl(OpcodeTemplate main) { return {main, kIncHlTemplate, E}; }
constexpr TemplateCell Trailing(OpcodeTemplate main, OpcodeTemplate trailing) { return {main, E, trailing}; }

constexpr int kNoClass = 6;
constexpr int kTableRows = 10;  // B C D E H L A BC DE HL

// Class of each addressing mode 0-6, per table.
constexpr int kTarvexLoadClass[7] = {0, 1, 2, 3, kNoClass, 4, kNoClass};
constexpr int kCommonLoadClass[7] = {0, 1, 2, 3, kNoClass, kNoClass, kNoClass};
// Stores have no immediate class, so direct addressing becomes class 0 here where the load maps
// give it 1. A class number therefore fits only the table of its own direction.
constexpr int kTarvexStoreClass[7] = {kNoClass, 0, 1, 2, kNoClass, 3, kNoClass};
constexpr int kCommonStoreClass[7] = {kNoClass, 0, 1, 2, kNoClass, kNoClass, kNoClass};

// Loads, common: immediate, direct address, through HL, IX + d.
constexpr TemplateCell kCommonLoad[kTableRows][4] = {
    {C(I1(0x06)), C(E), ThroughHl(O(0x46)), C(O(0xDD, 0x46))},
    {C(I1(0x0E)), C(E), ThroughHl(O(0x4E)), C(O(0xDD, 0x4E))},
    {C(I1(0x16)), C(E), ThroughHl(O(0x56)), C(O(0xDD, 0x56))},
    {C(I1(0x1E)), C(E), ThroughHl(O(0x5E)), C(O(0xDD, 0x5E))},
    {C(I1(0x26)), C(E), ThroughHl(O(0x66)), C(O(0xDD, 0x66))},
    {C(I1(0x2E)), C(E), ThroughHl(O(0x6E)), C(O(0xDD, 0x6E))},
    {C(I1(0x3E)), C(O(0x3A)), ThroughHl(O(0x7E)), C(O(0xDD, 0x7E))},
    {C(I2(0x01)), C(O(0xED, 0x4B)), ThroughHl(E), C(E)},
    {C(I2(0x11)), C(O(0xED, 0x5B)), ThroughHl(E), C(E)},
    {C(I2(0x21)), C(O(0x2A)), ThroughHl(E), C(E)},
};

// Loads, Tarvex: classes 0 and 1 empty, through HL, IX + d, SP + n.
constexpr TemplateCell kTarvexLoad[kTableRows][5] = {
    {}, {}, {}, {}, {}, {}, {},
    {C(E), C(E), C(E), C(E), Trailing(O(0xC4), O(0x44, 0x4D))},
    {C(E), C(E), C(E), C(E), Trailing(O(0xC4), O(0xEB))},
    {C(E), C(E), C(O(0xDD, 0xE4, 0x00)), C(O(0xE4)), C(O(0xC4))},
};

// Stores, common: direct address, through HL, IX + d.
constexpr TemplateCell kCommonStore[kTableRows][3] = {
    {C(O(0x78, 0x32)), ThroughHl(O(0x70)), C(O(0xDD, 0x70))},
    {C(O(0x79, 0x32)), ThroughHl(O(0x71)), C(O(0xDD, 0x71))},
    {C(O(0x7A, 0x32)), ThroughHl(O(0x72)), C(O(0xDD, 0x72))},
    {C(O(0x7B, 0x32)), ThroughHl(O(0x73)), C(O(0xDD, 0x73))},
    {C(O(0x7C, 0x32)), ThroughHl(O(0x74)), C(O(0xDD, 0x74))},
    {C(O(0x7D, 0x32)), ThroughHl(O(0x75)), C(O(0xDD, 0x75))},
    {C(O(0x32)), ThroughHl(O(0x77)), C(O(0xDD, 0x77))},
    {C(O(0xED, 0x43)), ThroughHl(E), C(E)},
    {C(O(0xED, 0x53)), ThroughHl(E), C(E)},
    {C(O(0x22)), ThroughHl(E), C(E)},
};

// Stores, Tarvex: classes 0 and 1 empty, IX + d, SP + n.
constexpr TemplateCell kTarvexStore[kTableRows][4] = {
    {}, {}, {}, {}, {}, {}, {}, {}, {},
    {C(E), C(E), C(O(0xF4)), C(O(0xD4))},
};

// Immediate byte stores by addressing mode (1-byte values only).
constexpr TemplateCell kImmediateByteStore[1][7] = {
    {C(E), C(E), ThroughHl(I1(0x36)), C(I1(0xDD, 0x36)), C(E), C(E), C(E)},
};

// Has static lifetime because the lookups return references, and a refused lookup still needs a
// cell to refer to.
const TemplateCell kEmptyCell{};

int ClassOf(const int (&map)[7], uint8_t mode) { return mode < 7 ? map[mode] : kNoClass; }

}  // namespace

void GenericItem::PrepareFromConstant(const object& constant, MessageReporter& reporter) {
    value_ = static_cast<uint32_t>(constant.value);
    emitted_ = 0;
    if (constant.HasDeclaratorLevel() || constant.type == kTypeVoid) {
        // A constant with a declarator level, or of type void, keeps its low 16 bits: 0x0312345
        // goes out as 0x2345 and the page part is dropped.
        value_ &= 0xFFFF;
        count_ = 2;
        return;
    }
    switch (constant.type) {
        case kTypeChar: count_ = 1; break;
        case kTypeInt:
        case kTypeUnsigned: count_ = 2; break;
        case kTypeLong:
        case kTypeUnsignedLong:
        case kTypeFloat: count_ = 4; break;
        default:
            count_ = 0;
            ReportCodeError(reporter, kMsgInvalidConstantItem);
            break;
    }
}

int GenericItem::EmitBytes(int n) {
    const int out = std::min<int>(n, count_);
    // The shift counts from what earlier calls sent: for 0x12345678 after two bytes, emitted_ is 2
    // and the next byte comes from value_ >> 16, giving 0x34.
    for (int i = 0; i < out; ++i) Emit(static_cast<uint8_t>(value_ >> (8 * (emitted_ + i))));
    emitted_ = static_cast<uint16_t>(emitted_ + out);
    count_ = static_cast<uint16_t>(count_ - out);
    if (count_ == 0) {
        value_ = 0;
        emitted_ = 0;
    }
    return out;
}

const TemplateCell& TemplateEmitter::LoadCell(bool tarvex, uint8_t reg, int tableClass) {
    // kNoClass lies beyond the columns of the tables, so it must be caught before indexing. Other
    // class values are not checked and must come from LoadClass with the same tarvex value.
    if (reg >= kTableRows || tableClass == kNoClass) return kEmptyCell;
    return tarvex ? kTarvexLoad[reg][tableClass] : kCommonLoad[reg][tableClass];
}

const TemplateCell& TemplateEmitter::StoreCell(bool tarvex, uint8_t reg, int tableClass) {
    if (reg >= kTableRows || tableClass == kNoClass) return kEmptyCell;
    return tarvex ? kTarvexStore[reg][tableClass] : kCommonStore[reg][tableClass];
}

int TemplateEmitter::LoadClass(bool tarvex, uint8_t mode) {
    return ClassOf(tarvex ? kTarvexLoadClass : kCommonLoadClass, mode);
}

int TemplateEmitter::StoreClass(bool tarvex, uint8_t mode) {
    return ClassOf(tarvex ? kTarvexStoreClass : kCommonStoreClass, mode);
}

void TemplateEmitter::EmitTemplate(const OpcodeTemplate& opcodes) {
    for (int i = 0; i < opcodes.Length(); ++i) links_.output.EmitCodeByte(opcodes.Opcode(i));
    // An empty template sends no bytes but still overwrites the size, so a flush or displacement
    // replaces what the main template recorded.
    links_.state.templates.lastImmediateSize = static_cast<uint8_t>(opcodes.ImmediateSize());
}

void TemplateEmitter::EmitConstantByte(uint8_t byte) { OpcodeOperand(links_.output, byte, 1).EmitBytes(1); }

void TemplateEmitter::EmitConstantWord(uint16_t word) { OpcodeOperand(links_.output, word, 2).EmitBytes(2); }

void TemplateEmitter::Keep(const TemplateCell& cell) {
    links_.state.templates.pendingDisplacement = cell.displacement;
    links_.state.templates.pendingTrailing = cell.trailing;
}

bool TemplateEmitter::Select(uint8_t reg, uint8_t mode, bool store) {
    const bool tarvex = links_.switches.TargetIsTarvex();
    TemplateCell chosen;
    if (tarvex) {
        const int tarvexClass = store ? StoreClass(true, mode) : LoadClass(true, mode);
        // Each mode with a common class also has a Tarvex class, so refusing here loses no common
        // form.
        if (tarvexClass == kNoClass) {
            ReportCodeError(links_.reporter, kMsgNoAddressingClass);
            return false;
        }
        // HL has to be vacated before the opcode goes out, since the SP-relative load overwrites
        // it on the way to the other register.
        if (!store && mode == kModeSpRelative && reg != Reg::HL && guard_) guard_->FreeHl();
        chosen = store ? StoreCell(true, reg, tarvexClass) : LoadCell(true, reg, tarvexClass);
    }
    const int commonClass = store ? StoreClass(false, mode) : LoadClass(false, mode);
    // An empty Tarvex cell falls back to the common table as a whole. A load of A relative to SP
    // has an empty Tarvex cell and no common class, so it ends as a missing addressing class.
    if (chosen.main.Empty()) {
        if (commonClass == kNoClass) {
            ReportCodeError(links_.reporter, kMsgNoAddressingClass);
            return false;
        }
        chosen = store ? StoreCell(false, reg, commonClass) : LoadCell(false, reg, commonClass);
    } else if (commonClass != kNoClass) {
        const TemplateCell& common = store ? StoreCell(false, reg, commonClass) : LoadCell(false, reg, commonClass);
        // The main opcode may be Tarvex and the rest common: HL through HL takes DD E4 00 from one
        // table and INC HL from the other.
        if (chosen.displacement.Empty()) chosen.displacement = common.displacement;
        if (chosen.trailing.Empty()) chosen.trailing = common.trailing;
    }
    if (chosen.main.Empty()) {
        ReportCodeError(links_.reporter, store ? kMsgNoStoreTemplate : kMsgNoLoadTemplate);
        return false;
    }
    // Reached only with a main template in hand; the refusals above return before these fields are
    // written.
    links_.state.templates.currentRegister = reg;
    links_.state.templates.lastMode = mode;
    Keep(chosen);
    EmitTemplate(chosen.main);
    return true;
}

bool TemplateEmitter::SelectLoadTemplate(uint8_t reg, uint8_t mode) { return Select(reg, mode, false); }

bool TemplateEmitter::SelectStoreTemplate(uint8_t reg, uint8_t mode) { return Select(reg, mode, true); }

bool TemplateEmitter::SelectImmediateByteStoreTemplate(int size, uint8_t mode) {
    // Size 1 halves to row 0, the single row of the table; sizes 2 and up give row 1 or more and
    // are refused.
    const int row = size / 2;
    const TemplateCell& cell = (row == 0 && mode < 7) ? kImmediateByteStore[0][mode] : kEmptyCell;
    if (cell.main.Empty()) {
        ReportCodeError(links_.reporter, kMsgNoImmediateStoreTemplate);
        return false;
    }
    links_.state.templates.currentRegister = Reg::None;
    links_.state.templates.lastMode = mode;
    Keep(cell);
    EmitTemplate(cell.main);
    return true;
}

void TemplateEmitter::FlushTemplate() {
    EmitTemplate(links_.state.templates.pendingTrailing);
    links_.state.templates.pendingTrailing = kEmptyTemplate;
}

void TemplateEmitter::EmitDisplacement(int bytesStillToMove) {
    // The template stays pending while bytes remain, so each gap in a four-byte move gets its INC
    // HL; a count of zero or less drops it.
    if (bytesStillToMove > 0) EmitTemplate(links_.state.templates.pendingDisplacement);
    else links_.state.templates.pendingDisplacement = kEmptyTemplate;
}
