// The calls inside a sizeof operand read their arguments through the same
// reversal as compiled calls, and the same prototypes and settings.
#pragma once
#include <memory>
#include <vector>

#include "cc_call.h"
#include "cc_textexpr.h"

class ReversingTextCalls final : public TextCallServices {
public:
    ReversingTextCalls(const ReversalLinks& reversal, const CallLinks& calls) : reversal_(reversal), calls_(calls) {}

    bool OutsideWaitfordoneBlock() override { return !calls_.environment.InsideWaitfordoneBlock(); }
    bool ReverseArguments() override;
    void RestoreArguments() override;
    int ArgumentCount() override { return calls_.state.ArgumentCount; }
    void SetArgumentCount(int count) override { calls_.state.ArgumentCount = static_cast<uint16_t>(count); }
    ParameterList Parameters(const symbol& function) override;
    bool PrototypeChecks() override { return calls_.environment.PrototypeChecks(); }
    bool MissingArgumentChecks() override { return calls_.environment.MissingArgumentWarnings(); }

private:
    ReversalLinks reversal_;
    CallLinks calls_;
    std::vector<std::unique_ptr<ReverseFunctionArguments>> open_;
};
