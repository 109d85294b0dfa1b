// Register tracking: the set of registers a value occupies (A or L for a
// char, HL for 16-bit values and addresses, DE then BC for 4-byte values),
// walked part by part as a move goes, and the test whether two operands'
// registers overlap.
#pragma once
#include <cstdint>

#include "cc_object.h"
#include "cc_opcode.h"
#include "message_ids.h"

class MessageReporter;
class OperandQueries;

struct RegisterEntry {
    uint8_t code = Reg::None;
    uint8_t high = Reg::None;
    uint8_t low = Reg::None;
    uint16_t size = 0;
};

class PrimaryRegister {
public:
    // The set for a value of the type; `pair` serves type 12 (pointers and
    // addresses). Reports 637 for another type. Nothing while the set is fixed.
    void SetForType(int32_t type, uint8_t pair, MessageReporter& reporter);
    // Exactly this register, and the set stays so.
    void SetRegister(uint8_t code);
    void AddRegister(uint8_t code);
    void Clear();

    uint8_t Current() const { return count_ ? entries_[cursor_].code : Reg::None; }
    // The next part of n bytes: a byte register while n is below the entry's
    // size (low byte first), the whole entry when n equals it.
    uint8_t NextPart(int n);
    uint8_t NextRegister();
    uint8_t High() const;

    int Count() const { return count_; }
    const RegisterEntry& Entry(int i) const { return entries_[i]; }
    int TotalSize() const { return total_; }
    bool Contains(uint8_t code) const;

    bool charInHl = false;  // a char goes into HL (its L) rather than A

private:
    RegisterEntry entries_[2];
    uint16_t count_ = 0;
    uint16_t cursor_ = 0;
    uint16_t bytePosition_ = 0;
    bool fixed_ = false;
    uint16_t total_ = 0;
};

// Whether an operand's registers overlap another set.
class ARegisterCollision : public PrimaryRegister {
public:
    ARegisterCollision(const object& operand, const PrimaryRegister& other, bool addressCounts,
                       const OperandQueries& queries, MessageReporter& reporter);
    bool collision = false;
};
