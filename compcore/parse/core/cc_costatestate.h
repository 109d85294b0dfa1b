// The state of costatements and cofunction bodies, in one object that the
// parser state holds: the function-block table, the current costatement
// context and the counters that name their labels.
#pragma once
#include <array>
#include <cstdint>

struct symbol;

// The kinds of a function-block entry: the state it starts with.
enum : int8_t {
    kFuncblkOff = 0,     // a named costatement without a state keyword
    kFuncblkInitOn = 1,  // "init_on"
    kFuncblkOn = 3,      // unnamed, "always_on", every slice and scofunc
};

// Offsets in the data block that compiled code writes.
enum : uint16_t {
    kFuncBlkResume = 1,       // resume address, page and check byte
    kFuncBlkWaitFlag = 5,     // 1, written by waitfor
    kFuncBlkWaitResult = 10,  // the signed result byte of a waitfordone block
};

// One costatement (or cofunction body) being compiled.
struct CostateContext {
    uint32_t number = 0;
    uint32_t dataAddress = 0;  // ADDR24 of the data block
    symbol* namingSymbol = nullptr;  // the variable that is, or points at, the block
};

struct FuncblkEntry {
    uint32_t dataAddress = 0;  // ADDR24; 0: no static block, left out of the init table
    int8_t kind = kFuncblkOff;
};

// Entry 0 belongs to cofunction bodies; costatements take entries from 1 on.
// Positions are entry indexes, so a full table is refused, never overrun.
struct FuncblkTable {
    static constexpr int kEntries = 256;
    std::array<FuncblkEntry, kEntries> entries{};
    int write = 1;   // the next entry to take
    int parked = 1;  // the write position while a cofunction body holds it at 0
};

// The state of this module. The two counters live as long as the
// environment (labels made from them are local to their function); the rest
// is set up for each compilation by ClearFuncblkTable.
struct CostateState {
    uint32_t CostatementCounter = 0;
    uint32_t CofunctionNumber = 0;

    CostateContext* CurrentContext = nullptr;
    int16_t NestingDepth = 0;
    int16_t SliceFlag = 0;
    FuncblkTable Table;

    // A cofunction body's own context and what its prolog put aside.
    CostateContext CofunctionContext;
    CostateContext* SavedContext = nullptr;
    int SavedWrite = 1;
    bool BodyParked = false;

    void ClearFuncblkTable();
    // A cofunction body outside every costatement of it is being compiled.
    bool InCofunctionBodyOutsideCostatement() const { return Table.write == 0; }

    // Raises the cofunction number and answers it.
    uint32_t NextCofunctionNumber() { return ++CofunctionNumber; }
    // The prolog's step: the write position is saved and parked at entry 0
    // (unresolved address, kind 3) and the body's context made current.
    void ParkForCofunctionBody(uint32_t number, uint32_t dataAddress);
    // After the body: the saved write position and context are back.
    void RestoreAfterCofunctionBody();
};

// What the retry saves with a statement and puts back when it compiles the
// statement again.
struct CostateSnapshot {
    CostateContext* context = nullptr;
    int16_t nestingDepth = 0;
    int16_t sliceFlag = 0;
    int write = 1;
    int parked = 1;
};
CostateSnapshot SaveCostateState(const CostateState& state);
void RestoreCostateState(CostateState& state, const CostateSnapshot& snapshot);

