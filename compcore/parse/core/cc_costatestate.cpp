/*
 * Moves the function-block write position and the current context together when a compilation
 * starts, a cofunction body is entered or left, or a statement is compiled again. There is one
 * saved slot, so a second park before the restore would overwrite the first. Snapshots copy
 * positions and pointers, not table entries.
 */
#include "cc_costatestate.h"

void CostateState::ClearFuncblkTable() {
    Table.write = 1;
    Table.parked = 1;
    CurrentContext = nullptr;
    NestingDepth = 0;
    SliceFlag = 0;
    SavedContext = nullptr;
    SavedWrite = 1;
    BodyParked = false;
}

void CostateState::ParkForCofunctionBody(uint32_t number, uint32_t dataAddress) {
    // Must come before write drops to 0, or the position to return to is lost.
    SavedWrite = Table.write;
    Table.parked = Table.write;
    Table.write = 0;
    Table.entries[0] = {0, kFuncblkOn};
    SavedContext = CurrentContext;
    CofunctionContext = {number, dataAddress, nullptr};
    CurrentContext = &CofunctionContext;
    BodyParked = true;
}

void CostateState::RestoreAfterCofunctionBody() {
    // With no park pending, the call changes nothing.
    if (!BodyParked) return;
    Table.write = SavedWrite;
    CurrentContext = SavedContext;
    BodyParked = false;
}

CostateSnapshot SaveCostateState(const CostateState& state) {
    return {state.CurrentContext, state.NestingDepth, state.SliceFlag, state.Table.write, state.Table.parked};
}

void RestoreCostateState(CostateState& state, const CostateSnapshot& snapshot) {
    state.CurrentContext = snapshot.context;
    state.NestingDepth = snapshot.nestingDepth;
    state.SliceFlag = snapshot.sliceFlag;
    state.Table.write = snapshot.write;
    state.Table.parked = snapshot.parked;
}
