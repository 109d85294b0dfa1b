// Function prolog and epilog. The frame of a function is built inline (an
// IX frame or a plain stack adjustment) or by one of the library's frame
// routines ("sspix..." to set it up, "rspix..." to tear it down), which
// functions compiled for size and single-stepping code use. The steps run in
// a fixed order through the seven virtual operations of the generic prolog
// and epilog; the frame routine call comes last.
//
// The function definition compiler fills the frame record (IX wanted, the
// parameter area offset) and the attribute bytes, then builds one
// FunctionProlog at the start of the body and one FunctionEpilog at its end.
// The routine call is emitted by Finish() rather than by the destructor, so
// that an exception of the statement retry thrown while bytes are emitted
// never leaves a destructor.
#pragma once
#include <cstdint>
#include <vector>

#include "cc_cglinks.h"
#include "cc_loadst.h"
#include "message_ids.h"

struct FrameRecord;

// The attribute bytes of the function being compiled.
struct FunctionAttributeBytes {
    uint8_t bytes[3] = {};

    bool InXmem() const { return bytes[0] & 0x01; }
    bool StackCheck() const { return bytes[0] & 0x02; }  // enables the first two unnamed steps
    bool Step() const { return bytes[0] & 0x10; }
    int InterruptKind() const { return bytes[1] & 0x07; }
    bool ForSize() const { return bytes[1] & 0x10; }
    void ClearIxFrame() { bytes[1] &= static_cast<uint8_t>(~0x08); }
};

// Routine bits of the frame record.
enum : uint8_t {
    kFrameIx = 0x01,
    kFrameStackCheck = 0x16,  // 16, 4 and 2
    kFrameRegisterParameters = 0x08,
    kFrameRoutine = 0x10,
    kFrameStep = 0x40,
};

// What the prolog and epilog take from the function definition compiler.
class FrameServices {
public:
    virtual ~FrameServices() = default;
    virtual FunctionAttributeBytes& Attributes() = 0;
    // The function's parameters in declaration order.
    virtual std::vector<symbol*> Parameters() = 0;
    virtual bool WatchCompileMode() = 0;
};

// The name of the frame routine for the routine bits; null when none fits.
const char* PrologRoutineName(uint8_t routineBits);
const char* EpilogRoutineName(uint8_t routineBits);

class GenericFunctionProlog {
public:
    virtual ~GenericFunctionProlog() = default;
    // The seven steps in slot order.
    virtual void IxFrame() = 0;
    virtual void FirstUnnamedStep() = 0;
    virtual void SecondUnnamedStep() = 0;
    virtual void ThirdUnnamedStep() = 0;
    virtual void FourthUnnamedStep() = 0;
    virtual void ReserveFrame() = 0;
    virtual void SaveRegisterParameters() = 0;
};

class GenericFunctionEpilog {
public:
    virtual ~GenericFunctionEpilog() = default;
    virtual void IxFrame() = 0;
    virtual void FirstUnnamedStep() = 0;
    virtual void SecondUnnamedStep() = 0;
    virtual void ThirdUnnamedStep() = 0;
    virtual void FourthUnnamedStep() = 0;
    virtual void ReleaseFrame() = 0;
    virtual void RestoreRegisterParameters() = 0;
};

// The frame record and the inline save and restore shared by both ends.
class FrameCode {
public:
    FrameCode(const CodeGenLinks& links, FrameServices& services);

protected:
    // The bytes the frame occupies below the parameter area.
    int FrameSize() const;
    // Register parameters into their stack homes (restore: back).
    void SaveRegisterParametersInline(bool restore);
    void LoadRoutineRegisters(int16_t hl);

    const CodeGenLinks& links_;
    FrameServices& services_;
    FrameRecord& frame_;
    OperandMover mover_;
};

class FunctionProlog final : public GenericFunctionProlog, private FrameCode {
public:
    FunctionProlog(const CodeGenLinks& links, FrameServices& services, int localsBytes, int parameterBytes);
    // The call of the frame routine the steps chose.
    void Finish();

    void IxFrame() override;
    void FirstUnnamedStep() override {}
    void SecondUnnamedStep() override {}
    void ThirdUnnamedStep() override {}
    void FourthUnnamedStep() override {}
    void ReserveFrame() override;
    void SaveRegisterParameters() override;

private:
    void EmitInterruptEntry(int kind);
};

class FunctionEpilog final : public GenericFunctionEpilog, private FrameCode {
public:
    FunctionEpilog(const CodeGenLinks& links, FrameServices& services, bool returnsValue);
    // The frame routine or the return.
    void Finish();

    void IxFrame() override;
    void FirstUnnamedStep() override {}
    void SecondUnnamedStep() override {}
    void ThirdUnnamedStep() override {}
    void FourthUnnamedStep() override {}
    void ReleaseFrame() override;
    void RestoreRegisterParameters() override;
};

// What the function definition compiler calls: build, finish, destroy.
void EmitFunctionProlog(const CodeGenLinks& links, FrameServices& services, int localsBytes, int parameterBytes);
void EmitFunctionEpilog(const CodeGenLinks& links, FrameServices& services, bool returnsValue);
