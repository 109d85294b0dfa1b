/*
 * Records the places in emitted code that refer to names without an address yet, and patches them
 * when the name is defined. ReferenceSymbol gives a known address or adds a waiting site to a
 * record in the local or global table; DefineSymbol patches the sites and marks the record
 * resolved. CloseFixupScope hands local sites that may be global to the global table and reports
 * what stays unresolved. Changes are journalled per statement: FixupJournalCommit makes them
 * final, FixupJournalRollback restores the earlier state. Sites are also reached through raw
 * pointers, in the opcode hook and the journal, so items must be destroyed with care.
 */
#include "cc_reloc.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>

#include "cc_addrdir.h"
#include "cc_emit.h"
#include "cc_er.h"
#include "cc_report.h"
#include "cc_stab.h"
#include "error_sites.h"
#include "message_ids.h"
#include "resources.h"
#include "xerr.h"

namespace {

// One more than the longest watch text kept, which is cut to 159 characters.
constexpr int kWatchTextSize = 160;

}  // namespace

// The attachment is copied, so each item owns its own and the caller's may go away. A null one
// means the site has none.
MVFixupItem::MVFixupItem(ADDR24 address, int16_t addend, uint16_t flags, uint8_t opcode,
                         const LcallFixup* attachment)
    : address(address),
      addend(addend),
      flags(flags),
      opcode(opcode),
      attachment(attachment ? std::make_unique<LcallFixup>(*attachment) : nullptr) {}

// Written out because the owned attachment rules out a default copy. The journal depends on such
// full copies to keep sites whose originals are destroyed.
MVFixupItem::MVFixupItem(const MVFixupItem& other)
    : MVFixupItem(other.address, other.addend, other.flags, other.opcode, other.attachment.get()) {}

FixupTables::FixupTables(EmissionContext& emission, AddressDirectories& directories, Diagnostics& diagnostics,
                         MessageReporter& reporter, FixupNeighbours& neighbours)
    : emission_(emission),
      directories_(directories),
      diagnostics_(diagnostics),
      reporter_(reporter),
      neighbours_(neighbours) {}

bool FixupTables::Tarvex() const { return emission_.IsTarvex(); }

// Only disarms the opcode hook; the tables, the pending list and the journals keep what they hold.
void FixupTables::InitFixupTables() { hookItem_ = nullptr; }

MVFixupRec* FixupTables::Find(Table& table, std::string_view name) {
    const auto found = table.find(name);
    return found == table.end() ? nullptr : found->second.get();
}

const MVFixupRec* FixupTables::FindLocal(std::string_view name) const {
    const auto found = localFixups_.find(name);
    return found == localFixups_.end() ? nullptr : found->second.get();
}

const MVFixupRec* FixupTables::FindGlobal(std::string_view name) const {
    const auto found = globalFixups_.find(name);
    return found == globalFixups_.end() ? nullptr : found->second.get();
}

// A record already stored under the name would be replaced and its sites lost, so the name is
// looked up first. The creation is journalled, which lets a rollback erase the record again. A
// definition passes false for pending, since a name that is about to get its address need not wait
// for one.
MVFixupRec& FixupTables::Create(const std::string& name, bool local, bool pending) {
    Table& table = local ? localFixups_ : globalFixups_;
    MVFixupRec& record = *(table[name] = std::make_unique<MVFixupRec>());
    // Marks the record as having no state older than this statement, so KeepLocalBeforeChange
    // makes no copy of it.
    record.madeInJournal = journalPeriod_;
    if (local) {
        journalCreatedLocals_.push_back(name);
    } else {
        journalCreatedGlobals_.push_back(name);
        if (pending) {
            pendingGlobals_.push_back(name);
            ++pendingGlobalsChanges_;
        }
    }
    return record;
}

// hookItem_ points at an item owned by some record. It is cleared before that item goes, or
// NoteOpcodeByte would later write into freed memory.
void FixupTables::DestroyItems(FixupItems& items) {
    for (const auto& item : items)
        if (item.get() == hookItem_) hookItem_ = nullptr;
    items.clear();
}

// ---- references and definitions ----

ADDR24 FixupTables::ReferenceSymbol(const char* name, ADDR24 site, uint16_t flags, int16_t addend, uint8_t opcode,
                                    const LcallFixup* attachment) {
    // A result of 0 means there is no address to use yet: the site was recorded for later
    // patching, the call was a mere query, or fixups are switched off.
    if (!FixupsEnabled) return 0;
    const bool local = (flags & kFixLocal) != 0;
    MVFixupRec* record = local ? Find(localFixups_, name) : nullptr;
    // Remembers which table holds the record. The flags alone do not tell, because a reference
    // marked both local and global may have found a global record; the rollback needs the right
    // table.
    bool inLocal = record != nullptr;
    if (!record && (flags & kFixGlobal)) record = Find(globalFixups_, name);
    if (record) {
        // For a reference through a stub while there are no bouncers, a known address is not
        // final. The site is added to the resolved record and waits for a definition with the same
        // flag, which DefineSymbol lets through a second time.
        if (!((flags & kFixViaStub) && neighbours_.NoBouncers())) {
            if (record->resolved) return record->address;
            if (flags & kFixQuery) return 0;
        }
    } else {
        if (flags & kFixQuery) return 0;
        record = &Create(name, local, reporter_.WatchCompileMode == 0);
        inLocal = local;
    }
    auto item = std::make_unique<MVFixupItem>(site, addend, flags, opcode, attachment);
    if (flags & kFixOpcodeHook) {
        hookItem_ = item.get();
        // The opcode sits one byte before its operand: for a site at 0x4001 the hook waits for the
        // byte at 0x4000.
        hookAddress_ = emission_.window.Addr24AddInCode(site, -1);
    } else {
        // A new site without the hook flag disarms the hook left by an earlier one.
        hookItem_ = nullptr;
    }
    // The raw pointer must be taken before the move below, which leaves item empty. Rollback uses
    // it to recognise this very site.
    journalSites_.push_back({inLocal, name, item.get()});
    record->pending.push_back(std::move(item));
    return 0;
}

// Completes the site recorded last when its opcode byte is emitted, then disarms itself. Bytes at
// other addresses leave the hook armed. A nonzero opcode later sends the site through PatchJump.
void FixupTables::NoteOpcodeByte(ADDR24 address, uint8_t byte) {
    if (!hookItem_ || !emission_.window.Addr24Equal(address, hookAddress_)) return;
    hookItem_->opcode = byte;
    hookItem_ = nullptr;
}

// With both flags set the local table is tried first and the global one only if nothing is there.
// A name already resolved is reported and keeps its first address, unless a stub definition may
// replace it; otherwise the waiting sites are patched and the record is marked resolved.
void FixupTables::DefineSymbol(const char* name, ADDR24 address, uint16_t flags) {
    const bool stubReplaces = (flags & kFixViaStub) && neighbours_.NoBouncers();
    MVFixupRec* record = nullptr;
    if (flags & kFixLocal) {
        record = Find(localFixups_, name);
        if (record && record->resolved && !stubReplaces)
            reporter_.ReportError("%s", FormatNumbered(kMsgLocalDefinedTwice, name).c_str());
    }
    const bool foundLocal = record != nullptr;
    if (!record && (flags & kFixGlobal)) {
        record = Find(globalFixups_, name);
        if (record && record->resolved && !stubReplaces)
            reporter_.ReportError("%s", FormatNumbered(kMsgGlobalDefinedTwice, name).c_str());
    }
    // A missing record is made on the spot, and a resolved one ends the call. An existing local
    // record is about to lose its sites, so its state is saved for a rollback first.
    if (!record)
        record = &Create(name, (flags & kFixLocal) != 0, false);
    else if (record->resolved && !stubReplaces)
        return;
    else if (foundLocal)
        KeepLocalBeforeChange(name, *record);
    ReportLibraryDeclaration(name);
    neighbours_.CodeReachableAt(address);
    // Rollback goes through these names to make older global records unresolved again.
    journalDefined_.emplace_back(name);
    for (auto it = record->pending.rbegin(); it != record->pending.rend(); ++it) PatchFixupItem(**it, address, name);
    record->resolved = true;
    record->address = address;
    if (FindGlobal(name) == record) {
        // Kept until the statement is committed: a rollback makes them wait
        // for the definition again.
        FixupItems& patched = journalPatched_[name];
        for (auto& item : record->pending) {
            // The site has been patched by now, so an opcode byte arriving later must not change
            // it.
            if (item.get() == hookItem_) hookItem_ = nullptr;
            patched.push_back(std::move(item));
        }
    }
    // For a global the list now holds only emptied pointers, which would still count as waiting
    // sites if they were not cleared. For a local the sites themselves end here; a rollback works
    // from the saved copies.
    DestroyItems(record->pending);
}

// Patches what waits for the name and then forgets it, so that the next use of the same name
// starts a fresh record.
void FixupTables::DefineAndReleaseSymbol(const char* name, ADDR24 address, uint16_t flags) {
    DefineSymbol(name, address, flags);
    if (flags & kFixLocal) {
        if (MVFixupRec* record = Find(localFixups_, name)) {
            // Matters when DefineSymbol returned early because the name was already resolved: the
            // record is unsaved and about to be erased. In the other cases the call finds a copy
            // or this statement's mark and does nothing.
            KeepLocalBeforeChange(name, *record);
            DestroyItems(record->pending);
        }
        localFixups_.erase(name);
    }
    if (flags & kFixGlobal) {
        PruneResolvedGlobals();
        if (MVFixupRec* record = Find(globalFixups_, name)) DestroyItems(record->pending);
        globalFixups_.erase(name);
        RemovePending(name);
    }
}

void FixupTables::DefineLocalLabel(const char* name, ADDR24 address) {
    DefineSymbol(name, address, kFixLocal);
    // The record is there now. Dropping it would destroy its sites and the
    // definition again would make a fresh record with the same journal
    // entries, reports and address; the record is reset to that instead.
    MVFixupRec& record = *Find(localFixups_, name);
    // Must come before madeInJournal is set below, as a record with the current period is taken to
    // have no earlier state and would not be saved.
    KeepLocalBeforeChange(name, record);
    DestroyItems(record.pending);
    DestroyItems(record.kept);
    record.resolved = false;
    record.address = 0;
    record.madeInJournal = journalPeriod_;
    // Rollback first erases the names in this list and then puts the saved copies back, so a label
    // that had an earlier record returns to it and a new one disappears.
    journalCreatedLocals_.emplace_back(name);
    ReportLibraryDeclaration(name);
    neighbours_.CodeReachableAt(address);
    journalDefined_.emplace_back(name);
    record.resolved = true;
    record.address = address;
}

// The statement's own sites are the newest of the record's: they go with
// the statement, so only the ones before them are kept.
void FixupTables::KeepLocalBeforeChange(std::string_view name, const MVFixupRec& record) {
    // Only the state before the first change of a statement is worth saving. A second copy would
    // hold what the statement itself has already altered.
    if (record.madeInJournal == journalPeriod_ || LocalKeptBefore(name)) return;
    const auto statementSites = static_cast<std::size_t>(std::count_if(
        journalSites_.begin(), journalSites_.end(),
        [&name](const SiteEntry& site) { return site.local && site.name == name; }));
    LocalBefore& before = journalLocalsBefore_.emplace_back();
    before.name = name;
    before.resolved = record.resolved;
    before.address = record.address;
    // With five waiting sites, two of them journalled by this statement, the first three are kept.
    // The minimum prevents the unsigned subtraction from wrapping when more sites were journalled
    // than are still waiting.
    const std::size_t earlier = record.pending.size() - std::min(statementSites, record.pending.size());
    for (std::size_t i = 0; i < earlier; ++i)
        before.pending.push_back(std::make_unique<MVFixupItem>(*record.pending[i]));
}

bool FixupTables::LocalKeptBefore(std::string_view name) const {
    return std::any_of(journalLocalsBefore_.begin(), journalLocalsBefore_.end(),
                       [name](const LocalBefore& before) { return before.name == name; });
}

// A program that defines a name a library module declares hides the
// library's definition: worth a warning, except for "main".
void FixupTables::ReportLibraryDeclaration(const std::string& name) {
    // The comparison ignores case, so "Main" is exempt as well.
    if (!neighbours_.ReadingProgramSource() || strcasecmp(name.c_str(), "main") == 0) return;
    LibraryDeclaration declaration;
    if (!neighbours_.FindLibraryDeclaration(name.c_str(), declaration)) return;
    if (!declaration.libraryFile.empty())
        reporter_.ReportSeriousWarning("%s", FormatNumbered(kMsgLibraryAlsoDeclares, name.c_str(), name.c_str(),
                                                            declaration.headerLine + 1, declaration.libraryFile.c_str())
                                                 .c_str());
    else
        reporter_.ReportSeriousWarning("%s", FormatNumbered(kMsgLibraryAlsoDeclaresNoPath, name.c_str()).c_str());
}

// ---- patching ----

void FixupTables::WarnLongCallToXmem(const LcallFixup& attachment) {
    // The warning belongs to the line of the call, which may be in another file than the one now
    // being compiled. The current name is saved and put back, so that later entries are listed
    // under the right file.
    const std::string file = diagnostics_.GetDiagnosticFileName();
    const uint8_t mainFlag = diagnostics_.list.mainProgramFlag;
    diagnostics_.SetDiagnosticFileName(attachment.file.c_str(), mainFlag);
    diagnostics_.AddWarning(1, static_cast<int16_t>(attachment.line), 1, "%s", GetResourceString(kMsgLongCallToXmem));
    diagnostics_.SetDiagnosticFileName(file.c_str(), mainFlag);
}

// The flags are tested in a fixed order and the first kind that fits decides, down to the plain
// 16-bit word at the end. A value out of range is reported and the site left unpatched.
void FixupTables::PatchFixupItem(const MVFixupItem& item, ADDR24 value, const std::string& name) {
    const Addr24Window& window = emission_.window;
    const ADDR24 site = item.address;
    const uint16_t flags = item.flags;
    if (item.attachment && window.InWindow(value)) {
        WarnLongCallToXmem(*item.attachment);
        // Replaces only bits 16 to 23, the page: value 0x10E123 with attachment page 0x20 becomes
        // 0x20E123.
        value = (value & 0xFF00FFFFu) | (item.attachment->page & 0xFF) << 16;
    }
    // Comes after the attachment check, so a long call into the window is warned about even where
    // nothing is patched.
    if (flags & kFixNoPatch) return;
    if (flags & kFixRelative8) {
        // Two window addresses may name one run of code under two pages
        // (past a page's end): their distance is physical.
        const int32_t distance = window.InWindow(value) && window.InWindow(site)
                                     ? window.Addr24Distance(value, site)
                                     : static_cast<int16_t>(Addr24Offset(value) - Addr24Offset(site));
        // A relative jump counts from the byte after its displacement, hence the 1 taken off. From
        // a site at 0x4001 to a target at 0x4010 the distance is 15 and the displacement 14.
        const int32_t displacement = distance + item.addend - 1;
        if (displacement >= -128 && displacement <= 127)
            emission_.PatchByte(site, static_cast<uint8_t>(displacement));
        else
            reporter_.ReportError("%s", GetResourceString(kMsgRelativeOutOfRange));
        return;
    }
    if (flags & kFixByte) {
        // The sum is unsigned, so a negative result fails the test below as well: offset 0 with
        // addend -1 gives 65535.
        const auto byte = static_cast<uint16_t>(Addr24Offset(value) + item.addend);
        if (byte <= 255)
            emission_.PatchByte(site, static_cast<uint8_t>(byte));
        else
            reporter_.ReportError("%s", GetResourceString(kMsgByteOutOfRange));
        return;
    }
    if (flags & kFixPageByte) {
        // The page is that of the remapped address, and the addend counts in pages. The word form
        // below differs only in keeping 16 bits of the sum instead of 8.
        emission_.PatchByte(site, static_cast<uint8_t>(Addr24Page(directories_.RemapAddress(value)) + item.addend));
        return;
    }
    if (flags & kFixPageWord) {
        emission_.PatchWord(site, static_cast<uint16_t>(Addr24Page(directories_.RemapAddress(value)) + item.addend));
        return;
    }
    if ((flags & kFixRootOnly) && window.InWindow(value)) {
        reporter_.ReportError("%s", FormatNumbered(kMsgRootOnlyInXmem, name.c_str()).c_str());
        return;
    }
    // An opcode of 0 means that none was noted and the site is plain data. A jump is patched from
    // its opcode, site and target; the addend plays no part.
    if (item.opcode) {
        PatchJump({item.opcode, site}, value, flags);
        return;
    }
    ADDR24 word = value;
    if (Tarvex()) {
        // An explicit remap is taken as it comes. For a long address outside the window the
        // remapped one is used only if it falls inside the window; otherwise the value stays.
        if (flags & kFixRemap) {
            word = directories_.RemapAddress(value);
        } else if ((flags & kFixLongAddress) && !window.InWindow(value)) {
            const ADDR24 remapped = directories_.RemapAddress(value);
            if (window.InWindow(remapped)) word = remapped;
        }
        if (neighbours_.NoBouncers() && window.InWindow(word)) {
            // Without bouncers a function in the window is referred to by its stub, if it has one;
            // a stub offset of 0 means it has none.
            const symbol* function = neighbours_.LookupGlobalSymbol(name.c_str());
            if (function && Addr24Offset(function->stubAddress) > 0) word = function->stubAddress;
        }
    }
    emission_.PatchWord(site, static_cast<uint16_t>(Addr24Offset(word) + item.addend));
    // A long address takes three bytes, the offset at the site and the page two bytes further on:
    // 0x10E123 with addend 0 puts 0xE123 at the site and 0x10 behind it.
    if (Tarvex() && (flags & kFixLongAddress)) emission_.PatchByte(window.Addr24AddInCode(site, 2), Addr24Page(word));
}

void FixupTables::PatchJump(const JumpFixup& jump, ADDR24 target, uint16_t flags) {
    neighbours_.CodeReachableAt(target);
    // Outside the window the 16-bit offset is enough to reach the target. Inside it the page
    // matters too, so the whole jump is handed on with its opcode.
    if (!emission_.window.InWindow(target)) {
        emission_.PatchWord(jump.address, Addr24Offset(target));
        return;
    }
    neighbours_.PatchFarJump(jump, target, flags);
}

// ---- scopes ----

void FixupTables::CloseFixupScope(int flags) {
    // Bit 1 closes the local scope and bit 2 the global one; exactly 7 closes both without
    // reports. Local comes first because it may pass sites on to the global table, which the
    // global close must then find.
    unresolvedSeen_ = false;
    silent_ = flags == 7;
    if (flags & 1) CloseLocalScope();
    if (flags & 2) CloseGlobalScope();
    // Thrown only after the closing is done, so the tables are already cleared when the watch
    // expression fails.
    if (!silent_ && unresolvedSeen_ && reporter_.WatchCompileMode)
        throw AtSite<xWatch>(error_site::kWatchNameUnresolved, watchText_.c_str());
}

// Sites that may also name a global move to the global table (or are
// patched at once); the others are unresolved labels of the function.
void FixupTables::CloseLocalScope() {
    for (auto& [name, record] : localFixups_) {
        if (!record->resolved) {
            int unresolved = 0;
            for (auto it = record->pending.rbegin(); it != record->pending.rend(); ++it) {
                const MVFixupItem& item = **it;
                if (!(item.flags & kFixGlobal)) {
                    ++unresolved;
                    continue;
                }
                // Without the local flag the call looks only in the global table. It either gives
                // the address of a resolved global, patched in right away, or records the site
                // there; a zero offset is taken as the latter.
                const ADDR24 address = ReferenceSymbol(name.c_str(), item.address, item.flags & ~kFixLocal, item.addend,
                                                       item.opcode, item.attachment.get());
                if (Addr24Offset(address) != 0) PatchFixupItem(item, address, name);
            }
            // One report for each name, however many of its sites are left over.
            if (unresolved) ReportUnresolved(name, true);
        }
        DestroyItems(record->pending);
        DestroyItems(record->kept);
    }
    localFixups_.clear();
    // The records of a closed scope never come back.
    journalLocalsBefore_.clear();
}

// Ends all global names. Records still unresolved are reported, and the queue of waiting names is
// emptied with them, since it must not name records that are gone.
void FixupTables::CloseGlobalScope() {
    pendingGlobals_.clear();
    ++pendingGlobalsChanges_;
    for (auto& [name, record] : globalFixups_) {
        if (!record->resolved) ReportUnresolved(name, false);
        DestroyItems(record->pending);
        DestroyItems(record->kept);
    }
    globalFixups_.clear();
}

// The outcome depends on the mode. A silent close records nothing. A watch compile stores a text
// for CloseFixupScope to throw, where a later name overwrites an earlier one. Otherwise an error
// is listed, at the symbol's declaration if a global has one.
void FixupTables::ReportUnresolved(const std::string& name, bool local) {
    if (silent_) return;
    unresolvedSeen_ = true;
    if (reporter_.WatchCompileMode) {
        hookItem_ = nullptr;
        watchText_ = FormatNumbered(kMsgUnresolvedInWatch, name).substr(0, kWatchTextSize - 1);
        return;
    }
    if (local) {
        diagnostics_.AddError(1, 1, "%s", FormatNumbered(kMsgLocalUnresolved, name.c_str()).c_str());
        return;
    }
    const symbol* declared = neighbours_.LookupGlobalSymbol(name.c_str());
    if (!declared) {
        diagnostics_.AddError(1, 1, "%s", FormatNumbered(kMsgGlobalUnresolved, name.c_str()).c_str());
        return;
    }
    // Reported at the declaration, in its file; the file name is put back
    // so that the next entry is not listed under this one's file.
    const std::string file = diagnostics_.GetDiagnosticFileName();
    const uint8_t mainFlag = diagnostics_.list.mainProgramFlag;
    diagnostics_.SetDiagnosticFileName(declared->declFile ? declared->declFile->name.c_str() : nullptr, 0);
    diagnostics_.AddError(static_cast<int16_t>(declared->declLine), static_cast<int16_t>(declared->declColumn), "%s",
                          FormatNumbered(kMsgGlobalUnresolved, name.c_str()).c_str());
    diagnostics_.SetDiagnosticFileName(file.c_str(), mainFlag);
}

// ---- the pending global names ----

void FixupTables::PruneResolvedGlobals() {
    // A name stays queued only while its record exists and is unresolved. The change counter goes
    // up only if something was removed.
    const auto pruned = std::erase_if(pendingGlobals_, [this](const std::string& name) {
        const MVFixupRec* record = FindGlobal(name);
        return !record || record->resolved;
    });
    if (pruned != 0) ++pendingGlobalsChanges_;
}

// Takes the newest name first and leaves the argument alone when the queue is empty. The record
// stays in its table unresolved; a further reference finds it there and does not queue the name
// again.
bool FixupTables::PopPendingGlobal(std::string& name) {
    if (pendingGlobals_.empty()) return false;
    name = pendingGlobals_.back();
    pendingGlobals_.pop_back();
    ++pendingGlobalsChanges_;
    return true;
}

void FixupTables::RemovePending(const std::string& name) {
    if (std::erase(pendingGlobals_, name) != 0) ++pendingGlobalsChanges_;
}

// Expects the order PendingGlobalNames gives. From c, b, a it pushes a, b, c, so that
// PopPendingGlobal again yields c first. Names resolved or dropped in the meantime are left out.
void FixupTables::RestorePendingGlobals(const std::vector<std::string>& newestFirst) {
    pendingGlobals_.clear();
    ++pendingGlobalsChanges_;
    for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it) {
        const MVFixupRec* record = FindGlobal(*it);
        if (record && !record->resolved) pendingGlobals_.push_back(*it);
    }
}

std::vector<std::string> FixupTables::PendingGlobalNames() const {
    return {pendingGlobals_.rbegin(), pendingGlobals_.rend()};
}

// ---- journals ----

void FixupTables::FixupJournalCommit() {
    // A global defined in this statement may have gained waiting sites since, through stub
    // references. Copies go to kept, so that a later rollback of a new definition can make them
    // wait again.
    for (const std::string& name : journalDefined_)
        if (MVFixupRec* record = Find(globalFixups_, name))
            for (const auto& item : record->pending) record->kept.push_back(std::make_unique<MVFixupItem>(*item));
    journalSites_.clear();
    journalCreatedGlobals_.clear();
    journalCreatedLocals_.clear();
    journalDefined_.clear();
    // This destroys the patched sites held back for a rollback; from here on the definitions of
    // the statement stand.
    journalPatched_.clear();
    journalLocalsBefore_.clear();
    // Records made so far now count as older than the next statement, so their first change will
    // be saved.
    ++journalPeriod_;
}

// Finds the site by identity, not by address, among those a global definition of the statement has
// patched. False tells the caller to look in the waiting list instead.
bool FixupTables::DropPatchedSite(const std::string& name, const MVFixupItem* item) {
    const auto patched = journalPatched_.find(name);
    if (patched == journalPatched_.end()) return false;
    FixupItems& items = patched->second;
    const auto found = std::find_if(items.begin(), items.end(), [item](const auto& kept) { return kept.get() == item; });
    if (found == items.end()) return false;
    if (found->get() == hookItem_) hookItem_ = nullptr;
    items.erase(found);
    return true;
}

// The order of the steps matters. The statement's own sites go first, then the records it created,
// then the saved locals return, and last the older globals it defined become unresolved. Put
// earlier, the last step would queue sites of the abandoned statement again.
void FixupTables::FixupJournalRollback() {
    // Newest first: each site is the newest pending one of its record when
    // its turn comes, unless a global definition of the statement patched it.
    for (auto entry = journalSites_.rbegin(); entry != journalSites_.rend(); ++entry) {
        if (entry->local && LocalKeptBefore(entry->name)) continue;  // put back whole below
        MVFixupRec* record = Find(entry->local ? localFixups_ : globalFixups_, entry->name);
        if (!record) continue;
        const bool newest = !record->pending.empty() && record->pending.back().get() == entry->item;
        // A site that is no longer the newest waiting one may have been patched and moved to the
        // journal. It must leave there too, or the last loop would hand it back to the record.
        if (!entry->local && !newest && DropPatchedSite(entry->name, entry->item)) continue;
        if (record->pending.empty()) continue;
        if (record->pending.back().get() == hookItem_) hookItem_ = nullptr;
        record->pending.pop_back();
    }
    for (const std::string& name : journalCreatedGlobals_) {
        if (symbol* declared = neighbours_.LookupGlobalSymbol(name.c_str())) declared->value = 0;
        if (MVFixupRec* record = Find(globalFixups_, name)) {
            DestroyItems(record->pending);
            DestroyItems(record->kept);
        }
        globalFixups_.erase(name);
        // The library linker must not meet a name whose record is gone.
        RemovePending(name);
    }
    for (const std::string& name : journalCreatedLocals_) {
        if (MVFixupRec* record = Find(localFixups_, name)) DestroyItems(record->pending);
        localFixups_.erase(name);
    }
    for (LocalBefore& before : journalLocalsBefore_) {
        // The record may be missing, erased above or by DefineAndReleaseSymbol; the index then
        // creates an empty slot. If it still exists, its changed sites are released before it is
        // replaced.
        std::unique_ptr<MVFixupRec>& slot = localFixups_[before.name];
        if (slot) {
            DestroyItems(slot->pending);
            DestroyItems(slot->kept);
        }
        slot = std::make_unique<MVFixupRec>();
        slot->pending = std::move(before.pending);
        slot->resolved = before.resolved;
        slot->address = before.address;
    }
    journalLocalsBefore_.clear();
    // The records put back must count as older than the next statement, so that its first change
    // to them is saved again.
    ++journalPeriod_;
    for (const std::string& name : journalDefined_)
        if (MVFixupRec* record = Find(globalFixups_, name)) {
            // Records the statement created are already erased, so only older globals get here.
            // The sites they had before the definition wait once more.
            record->resolved = false;
            // Copied rather than moved, so that the kept list is still there for another
            // definition and rollback.
            for (const auto& item : record->kept) record->pending.push_back(std::make_unique<MVFixupItem>(*item));
            for (auto& item : journalPatched_[name]) record->pending.push_back(std::move(item));
        }
    // Cleared only now, since the loop above takes the patched sites out of this map.
    journalPatched_.clear();
    journalSites_.clear();
    journalCreatedGlobals_.clear();
    journalCreatedLocals_.clear();
    journalDefined_.clear();
}
