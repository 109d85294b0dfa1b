#include "cc_retry.h"

#include "cc_emit.h"
#include "cc_reloc.h"
#include "cc_report.h"

namespace {

constexpr int16_t kCodeSnapshotCapacity = 512;
constexpr int16_t kVariableSnapshotCapacity = 64;

}  // namespace

StatementRetry::StatementRetry(EmissionContext& emission, FixupTables& fixups, MessageReporter& reporter,
                               RetryNeighbours& neighbours, const ReadingParts& reading)
    : emission_(emission),
      fixups_(fixups),
      reporter_(reporter),
      neighbours_(neighbours),
      reading_parts_(reading),
      rootSnapshot_(emission, kCodeSnapshotCapacity),
      xmemSnapshot_(emission, kCodeSnapshotCapacity),
      variableSnapshot_(emission, kVariableSnapshotCapacity) {}

bool StatementRetry::InCInsideAsm() const { return emission_.links.scan.SourceMode == kSourceCInAsm; }

void StatementRetry::CheckCurrentRoom() {
    if (EmitCache* current = emission_.slots.CurrentCodeCache) current->CheckRoom();
}

void StatementRetry::SaveState(int32_t depth) {
    CacheSlots& slots = emission_.slots;
    saved_ = true;
    savedDepth_ = depth;
    rootSnapshot_.CopyStateFrom(*slots.RootCodeCache);
    xmemSnapshot_.CopyStateFrom(*slots.XmemCodeCache);
    variableSnapshot_.CopyStateFrom(*slots.RootVarCache);
    // The snapshots keep what was buffered; the statement starts with empty
    // buffers.
    slots.XmemCodeCache->Flush();
    slots.RootCodeCache->Flush();
    slots.RootVarCache->Flush();
    if (!reporter_.WatchCompileMode) neighbours_.SetSymbolMark();
    neighbours_.LineTableSnapshot();
    neighbours_.SaveStatementState();
    fixups_.FixupJournalCommit();
    // Most statements leave the pending names alone: the copy of an earlier
    // snapshot then still holds them.
    if (fixups_.PendingGlobalsChangeCount() != pendingGlobalsCopied_) {
        pendingGlobals_ = fixups_.PendingGlobalNames();
        pendingGlobalsCopied_ = fixups_.PendingGlobalsChangeCount();
    }
    neighbours_.CheckpointRomOutput();
    reading_.CaptureFrom(reading_parts_);
    codeAddress_ = emission_.CurrentCodeAddress();
}

void StatementRetry::RestoreState() {
    CacheSlots& slots = emission_.slots;
    saved_ = false;
    slots.RootCodeCache->CopyStateFrom(rootSnapshot_);
    slots.XmemCodeCache->CopyStateFrom(xmemSnapshot_);
    slots.RootVarCache->CopyStateFrom(variableSnapshot_);
    neighbours_.LineTableRollback();
    neighbours_.RestoreStatementState();
    if (!reporter_.WatchCompileMode) neighbours_.RollBackSymbols();
    fixups_.FixupJournalRollback();
    fixups_.RestorePendingGlobals(pendingGlobals_);
    neighbours_.RollbackRomOutput();
    reading_.Restore(reading_parts_, restoredLine_);
    // The restored buffers are written again where they were written at the
    // save; the statement's own bytes are overwritten when it is compiled anew.
    if (EmitCache* current = slots.CurrentCodeCache) current->SetAddress(codeAddress_);
}
