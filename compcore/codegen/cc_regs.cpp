/*
 * Keeps a set of at most two registers that a value occupies and hands them out piece by piece as
 * the value is moved. SetForType picks the set from the value's type unless SetRegister has fixed
 * it, and NextPart then walks it with a cursor over the entries and a byte position within one.
 * The collision test builds such a set for an operand and looks for its entries in another set.
 */
#include "cc_regs.h"

#include "cc_operand.h"

void PrimaryRegister::Clear() {
    // charInHl and fixed_ survive, so a set pinned by SetRegister stays pinned after Clear.
    entries_[0] = entries_[1] = RegisterEntry{};
    count_ = cursor_ = bytePosition_ = total_ = 0;
}

void PrimaryRegister::AddRegister(uint8_t code) {
    if (count_ >= 2) return;
    RegisterEntry entry;
    entry.code = code;
    switch (code) {
        case Reg::A: entry.size = 1; break;
        case Reg::BC: entry = {code, Reg::B, Reg::C, 2}; break;
        case Reg::DE: entry = {code, Reg::D, Reg::E, 2}; break;
        case Reg::HL: entry = {code, Reg::H, Reg::L, 2}; break;
        default: break;
    }
    entries_[count_++] = entry;
    total_ = static_cast<uint16_t>(total_ + entry.size);
}

void PrimaryRegister::SetRegister(uint8_t code) {
    Clear();
    AddRegister(code);
    fixed_ = true;
}

void PrimaryRegister::SetForType(int32_t type, uint8_t pair, MessageReporter& reporter) {
    if (fixed_) return;
    Clear();
    switch (type) {
        // HL is entered with its full size of 2, so NextPart(1) gives L for the char.
        case kTypeChar: AddRegister(charInHl ? Reg::HL : Reg::A); break;
        case kTypeInt:
        case kTypeUnsigned: AddRegister(Reg::HL); break;
        case kTypeLong:
        case kTypeUnsignedLong:
        case kTypeFloat:
            AddRegister(Reg::DE);
            AddRegister(Reg::BC);
            break;
        case kTypeVoid: AddRegister(pair); break;
        default: ReportCodeError(reporter, kMsgInvalidRegisterType); break;
    }
}

uint8_t PrimaryRegister::NextPart(int n) {
    if (!count_) return Reg::None;
    const RegisterEntry& entry = entries_[cursor_];
    // A request larger than the entry restarts the walk at the first entry but still returns the
    // current one.
    if (n > entry.size) {
        cursor_ = 0;
        bytePosition_ = 0;
        return entry.code;
    }
    uint8_t part = entry.code;
    if (n < entry.size) {
        // With DE and BC entered, calls for 1 byte give E, D, C, B and then E again.
        part = (bytePosition_ % 2 == 0) ? entry.low : entry.high;
        bytePosition_ = static_cast<uint16_t>(bytePosition_ + n);
    } else {
        bytePosition_ = entry.size;
    }
    if (bytePosition_ >= entry.size) {
        bytePosition_ = 0;
        cursor_ = static_cast<uint16_t>((cursor_ + 1) % count_);
    }
    return part;
}

uint8_t PrimaryRegister::NextRegister() {
    if (!count_) return Reg::None;
    return NextPart(entries_[cursor_].size);
}

uint8_t PrimaryRegister::High() const {
    if (count_ == 2) return entries_[1].code;
    if (entries_[0].code == Reg::A) return Reg::A;
    return entries_[0].high;
}

bool PrimaryRegister::Contains(uint8_t code) const {
    // Codes are compared whole: a set holding HL does not contain L.
    for (int i = 0; i < count_; ++i)
        if (entries_[i].code == code) return true;
    return false;
}

ARegisterCollision::ARegisterCollision(const object& operand, const PrimaryRegister& other, bool addressCounts,
                                       const OperandQueries& queries, MessageReporter& reporter) {
    const bool designator = queries.IsFunctionOperand(operand) && !OperandQueries::IsFunctionPointer(operand);
    if (operand.location != kLocPrimary) {
        // Only a function about to be called will occupy registers: its result.
        if (!designator) return;
        if (operand.type == kTypeVoid && SecondLevel(operand.typeChain) == kLevelNone) return;
    } else if (operand.lvalue && addressCounts) {
        // An address in the primary register counts as an overlap whatever the other set holds.
        collision = true;
        return;
    }
    int32_t type = operand.type;
    if (designator) {
        if (type >= kTypeFirstTag) type = kTypeVoid;
    } else if (operand.HasDeclaratorLevel() || (operand.location == kLocPrimary && operand.lvalue) ||
               type >= kTypeFirstTag) {
        type = kTypeVoid;
    }
    // Must be set before SetForType, which reads it to choose between A and HL.
    charInHl = !(type == kTypeChar && operand.charInA);
    SetForType(type, Reg::HL, reporter);
    for (int i = 0; i < Count(); ++i)
        if (other.Contains(Entry(i).code)) collision = true;
}
