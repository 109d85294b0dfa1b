// Reads the breakpoints a debugger's list holds, in ascending physical
// address, for tests that reach the list only through the application.
#pragma once
#include <list>

#include "breakpoints.h"

class BreakpointListProbe {
public:
    static const std::list<bp>& Entries(const BreakpointList& breakpoints) { return breakpoints.list_; }
};
