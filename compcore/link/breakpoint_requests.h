// The breakpoint list's board side over the link's request routines: each set
// or clear becomes the breakpoint request of the open link.
#pragma once
#include "breakpoints.h"
#include "target_requests.h"

class RequestBreakpointTarget : public BreakpointTarget {
public:
    explicit RequestBreakpointTarget(TargetRequests& requests) : requests_(requests) {}

    void ToggleTargetBreakpoint(uint32_t address, uint8_t mode, uint16_t value) override {
        requests_.ToggleTargetBreakpoint(address, mode, value);
    }
    void RemoveAllTargetBreakpoints() override { requests_.RemoveAllTargetBreakpoints(); }

private:
    TargetRequests& requests_;
};
