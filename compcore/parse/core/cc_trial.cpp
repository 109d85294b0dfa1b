/*
 * Undoes compilation by snapshot: the constructor copies the emission position, record counts and
 * generator state, and Drop writes those copies back. The code cache rewinds first, then the
 * records, the generator and the statement marks. The destructor restores only the fixup switch,
 * so a trial that ends without Drop keeps its code.
 */
#include "cc_trial.h"

#include "cc_emit.h"
#include "cc_reloc.h"

CodeTrial::CodeTrial(const TrialLinks& links)
    : links_(links),
      cache_(links.emission.slots.CurrentCodeCache),
      mark_(links.emission.CurrentCodeAddress()),
      savedFixupsEnabled_(links.fixups.FixupsEnabled),
      lineTableCount_(links.records.LineTableCount()),
      listingLineCount_(links.records.ListingLineCount()),
      pending_(links.codegen.pending),
      runningStackOffset_(links.codegen.RunningStackOffset),
      lookBack_(links.codegen.lookBack),
      ledger_(links.codegen.ledger.Snapshot()),
      truthValueInHl_(links.codegen.truthValueInHl),
      markLine_(links.parse.LastMarkLine),
      markColumn_(links.parse.LastMarkColumn),
      markAddress_(links.parse.LastMarkAddress),
      restartAddress_(links.parse.LastDebugRestartAddress) {
    // The pending state refers to its operand by pointer, so the operand's contents need a copy of
    // their own: a spill rewrites them in place.
    if (pending_.operand) pendingRecord_ = *pending_.operand;
    links_.fixups.FixupsEnabled = 0;
}

CodeTrial::~CodeTrial() { links_.fixups.FixupsEnabled = savedFixupsEnabled_; }

void CodeTrial::Drop() {
    EmissionContext& emission = links_.emission;
    // The trial may have moved on to another cache; the one that held the mark must be current
    // before its address is set back.
    if (emission.slots.CurrentCodeCache != cache_) emission.SelectCodeCache(mark_);
    emission.slots.CurrentCodeCache->SetAddress(mark_);
    links_.records.CutLineTable(lineTableCount_);
    links_.records.CutListingLines(listingLineCount_);

    CodeGenState& state = links_.codegen;
    state.pending = pending_;
    // Writes through the saved pointer, so the operand must still exist when the trial is dropped.
    if (pending_.operand) *pending_.operand = pendingRecord_;
    state.RunningStackOffset = runningStackOffset_;
    state.lookBack = lookBack_;
    state.ledger.Restore(ledger_);
    state.truthValueInHl = truthValueInHl_;
    ParseState& parse = links_.parse;
    parse.LastMarkLine = markLine_;
    parse.LastMarkColumn = markColumn_;
    parse.LastMarkAddress = markAddress_;
    parse.LastDebugRestartAddress = restartAddress_;
}
