// A code trial: code compiled to be kept or taken back. While a trial runs no
// forward reference is recorded (a site in code that may be dropped would be
// patched later, over whatever code lies there then); diagnostics stay on, as
// the code is part of the source. Dropping the trial moves the code cache back
// to where the trial began and puts back what the dropped code changed in the
// code generator's and the statement records' state. Code kept from a trial
// has no patch sites, so a trial suits code that is compiled to be measured or
// thrown away. Either way the fixup switch is restored when the trial ends,
// also when an exception leaves it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "cc_addr24.h"
#include "cc_codegen.h"
#include "cc_parsestate.h"

class EmissionContext;
class EmitCache;
class FixupTables;

// The records of compiled code that other modules keep and that a dropped
// trial cuts back: the statement line table and the listing lines.
class TrialRecords {
public:
    virtual ~TrialRecords() = default;
    virtual std::size_t LineTableCount() = 0;
    virtual void CutLineTable(std::size_t count) = 0;
    virtual std::size_t ListingLineCount() = 0;
    virtual void CutListingLines(std::size_t count) = 0;
};

struct TrialLinks {
    EmissionContext& emission;
    FixupTables& fixups;
    CodeGenState& codegen;
    TrialRecords& records;
    ParseState& parse;  // its statement marks
};

class CodeTrial {
public:
    explicit CodeTrial(const TrialLinks& links);
    ~CodeTrial();
    CodeTrial(const CodeTrial&) = delete;
    CodeTrial& operator=(const CodeTrial&) = delete;

    // Takes back everything since the trial began.
    void Drop();
    // The code address where the trial began.
    ADDR24 Mark() const { return mark_; }

private:
    TrialLinks links_;
    EmitCache* cache_;
    ADDR24 mark_;
    uint8_t savedFixupsEnabled_;
    std::size_t lineTableCount_;
    std::size_t listingLineCount_;
    PendingPrimary pending_;
    object pendingRecord_{};  // the pending operand as it was
    int16_t runningStackOffset_;
    LookBack lookBack_;
    LedgerSnapshot ledger_;
    bool truthValueInHl_;
    // The statement marks: last position, its address, last restart address.
    uint16_t markLine_;
    uint16_t markColumn_;
    uint32_t markAddress_;
    uint32_t restartAddress_;
};
