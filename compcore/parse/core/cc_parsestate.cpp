/*
 * Resets the parser's counters and stack tops but not the stacks' entries, which stay until they
 * are overwritten; the case table is refilled with empty entries.
 */
#include "cc_parsestate.h"

#include <algorithm>

void ParseState::SetUpTables() {
    MemoryClassTop = 0;
    StorageClassTop = 0;
    AnymemLimit = kDefaultAnymemLimit;
    UniqueLabelCounter = 0;
    JumpTargetCount = 0;
    BreakJumpStack.top = 0;
    ContinueJumpStack.top = 0;
    std::fill(CaseTable.begin(), CaseTable.end(), CaseEntry{});
    CaseFreePosition = 0;
    SwitchCaseCount = 0;
    SwitchDefaultAddress = kNoSwitch;
    LastMarkLine = 0;
    LastMarkColumn = 0;
    LastMarkAddress = 0;
    LastDebugRestartAddress = 0;
    CommonAreaOpen = false;
    costate.ClearFuncblkTable();
}
