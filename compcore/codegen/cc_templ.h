// Operand items and opcode templates. An item holds the bytes of one operand
// field of an instruction (an immediate value, an address, a displacement)
// and emits them low byte first; a template is the opcode part, selected from
// the load and store tables by register and addressing class.
#pragma once
#include <cstdint>

#include "cc_cglinks.h"
#include "cc_object.h"
#include "cc_opcode.h"
#include "message_ids.h"

// One pending operand field.
class GenericItem {
public:
    GenericItem() = default;
    GenericItem(uint32_t value, uint16_t count) : value_(value), count_(count) {}
    virtual ~GenericItem() = default;

    // The value bytes of a constant operand by its type; another type is
    // reported (623) and leaves the item empty.
    void PrepareFromConstant(const object& constant, MessageReporter& reporter);

    // Emits up to n of the remaining bytes; answers how many went out.
    int EmitBytes(int n);
    // Drops the remaining bytes unemitted.
    void Discard() { value_ = 0, count_ = 0, emitted_ = 0; }
    uint16_t Count() const { return count_; }
    uint32_t Value() const { return value_; }

protected:
    virtual void Emit(uint8_t byte) = 0;

private:
    uint32_t value_ = 0;
    uint16_t count_ = 0;    // still to emit
    uint16_t emitted_ = 0;
};

// Into the current code cache.
class OpcodeOperand : public GenericItem {
public:
    explicit OpcodeOperand(CodeOutput& output) : output_(output) {}
    OpcodeOperand(CodeOutput& output, uint32_t value, uint16_t count) : GenericItem(value, count), output_(output) {}

protected:
    void Emit(uint8_t byte) override { output_.EmitCodeByte(byte); }

private:
    CodeOutput& output_;
};

// Into the constants destination, for static initialisers.
class InitializedData : public GenericItem {
public:
    explicit InitializedData(EmissionServices& emission) : emission_(emission) {}

protected:
    void Emit(uint8_t byte) override { emission_.PutConstantByte(byte); }

private:
    EmissionServices& emission_;
};

// The main, displacement and trailing templates of one table cell.
struct TemplateCell {
    OpcodeTemplate main;
    OpcodeTemplate displacement;
    OpcodeTemplate trailing;
};

// Before an SP-relative Tarvex load into a register other than HL, whatever
// waits in HL must be moved out of the way (the load goes through HL).
class HlGuard {
public:
    virtual ~HlGuard() = default;
    virtual void FreeHl() = 0;
};

class TemplateEmitter {
public:
    // The guard is optional: without it nothing waits in HL.
    explicit TemplateEmitter(const CodeGenLinks& links, HlGuard* guard = nullptr) : links_(links), guard_(guard) {}

    // Each emits the selected main template and keeps its displacement and
    // trailing templates pending; false after a reported failure.
    bool SelectLoadTemplate(uint8_t reg, uint8_t mode);
    bool SelectStoreTemplate(uint8_t reg, uint8_t mode);
    bool SelectImmediateByteStoreTemplate(int size, uint8_t mode);

    void EmitTemplate(const OpcodeTemplate& opcodes);
    void EmitConstantByte(uint8_t byte);
    void EmitConstantWord(uint16_t word);
    void FlushTemplate();
    void EmitDisplacement(int bytesStillToMove);

    // The table cells and the classes that index them.
    static const TemplateCell& LoadCell(bool tarvex, uint8_t reg, int tableClass);
    static const TemplateCell& StoreCell(bool tarvex, uint8_t reg, int tableClass);
    static int LoadClass(bool tarvex, uint8_t mode);
    static int StoreClass(bool tarvex, uint8_t mode);

private:
    bool Select(uint8_t reg, uint8_t mode, bool store);
    void Keep(const TemplateCell& cell);

    const CodeGenLinks& links_;
    HlGuard* const guard_;
};
