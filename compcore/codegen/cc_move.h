// Operand moves. A MoveObject is built on one operand record for one move
// and changes the record in place to describe the value's new form: loaded
// into registers (location 255), pushed (254), or stored. It chooses an
// addressing mode for the operand and drives the opcode templates step by
// step; a few sequences are assembly lines.
#pragma once
#include <cstdint>
#include <functional>

#include "cc_loadst.h"
#include "cc_object.h"
#include "cc_regs.h"
#include "cc_templ.h"
#include "message_ids.h"

class CodeGenForObject {
public:
    CodeGenForObject(OperandMover& mover, object& operand);
    virtual ~CodeGenForObject() = default;

    // SP += n, keeping HL when the operand occupies it.
    void AdjustStack(int n);

protected:
    OperandMover& mover_;
    const CodeGenLinks& links_;
    object& operand_;
    uint8_t kind_ = kModeNotAddressable;
    OpcodeOperand immediate_;
    int32_t offset_ = 0;
    PrimaryRegister registers_;
    bool holdsCharInA_ = false;
    bool immediatePrepared_ = false;
    int16_t displacement_ = 0;
    uint32_t lastAddress_ = 0;
};

class MoveObject : public CodeGenForObject {
public:
    MoveObject(OperandMover& mover, object& operand) : CodeGenForObject(mover, operand) {}

    void Load(uint8_t reg, bool addressWanted, bool byteAllowed);
    void LoadAddress(uint8_t reg);
    void Push(uint8_t reg);
    void Pop(uint8_t reg);
    void StoreFromPrimary();
    void Store(object& value);

protected:
    virtual void FlushTemplate();
    virtual void EmitIoPrefix();
    virtual void EmitDisplacement(int bytesStillToMove);

private:
    enum class Direction { Load, Store, StoreImmediateByte };

    uint8_t ChooseMode() const;
    void ValueMove();
    void Reshape();
    bool LoadLongByRoutine();
    int StepSize(Direction direction) const;
    bool TemplateMove(Direction direction, int bytes);
    bool EmitModeOperands(int step);
    bool IoPrefixApplies() const;
    bool RefuseIoOnZ180();
    void PreventCollision(const PrimaryRegister& target);
    bool PendingLoadOverwrites(const object& pending, const PrimaryRegister& target) const;
    void SetPushPopSet(uint8_t reg);
    void MoveHlTo(uint8_t reg);
    bool LookBackApplies(int size) const;
    bool LookBackCovers();
    void RememberHlStore();
    void StoreThroughAddress(int size);
    void StoreIntoFrame(int size);
    void StoreByteFromA(const std::function<void()>& addressIntoHl);
    void StoreWordFromBc(const std::function<void()>& addressIntoHl);
    const char* LongStoreRoutine() const;
    bool StoreConstant(object& value, int size);

    bool Skip() const;
};
