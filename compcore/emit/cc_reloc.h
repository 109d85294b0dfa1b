// Forward-reference fixups. Code is written in one pass, so a reference to a
// label, function, variable or literal whose address is not yet known is
// emitted as a placeholder and recorded as a patch site under the name.
// When the name is defined every site is patched in place, in a cache or in
// the image. Names live in a local scope (the labels of the current
// function) and a global one; closing a scope reports what is still
// unresolved. The unresolved global names also tell the library linker
// which module to read next.
//
// The changes of the statement being compiled are logged, and the retry of
// a statement can undo them.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cc_addr24.h"
#include "cc_vocab.h"
#include "cc_emitseams.h"
#include "cc_in.h"
#include "message_ids.h"

class AddressDirectories;
class Diagnostics;
class EmissionContext;
class MessageReporter;
struct symbol;

enum FixupFlag : uint16_t {
    kFixLocal = 0x0001,        // look up, and create in, the local table
    kFixGlobal = 0x0002,       // look up the global table; a local site moves there at scope close
    kFixRemap = 0x0008,        // Tarvex: the word goes through the stub directory
    kFixRelative8 = 0x0010,    // 8-bit displacement of a relative jump
    kFixByte = 0x0020,    // 8-bit value
    kFixQuery = 0x0040,        // answer the address when known, record nothing
    kFixLongAddress = 0x0080,   // Tarvex: word, then the page byte at site + 2
    kFixOpcodeHook = 0x0100,   // the opcode byte is the next byte put just below the site
    kFixLongCall = 0x0180,     // an assembler long call: 3-byte address, opcode hooked
    kFixRootOnly = 0x0200,     // an extended-memory value is an error
    kFixViaStub = 0x0400,      // reference through a root entry stub
    kFixPageByte = 0x2000,     // 1 byte: page of the remapped value plus the addend
    kFixNoPatch = 0x4000,
    kFixPageWord = 0x8000,     // 2 bytes: page of the remapped value plus the addend
};

// The attachment of an assembler long call or jump: where it was written
// and the page it named.
struct LcallFixup {
    uint16_t line = 0;
    std::string file;
    uint8_t flag = 1;
    int32_t page = 0;
};

// One patch site. A copy owns a copy of the attachment.
struct MVFixupItem {
    MVFixupItem(ADDR24 address, int16_t addend, uint16_t flags, uint8_t opcode, const LcallFixup* attachment);
    MVFixupItem(const MVFixupItem& other);
    MVFixupItem& operator=(const MVFixupItem&) = delete;

    ADDR24 address;
    int16_t addend;
    uint16_t flags;
    uint8_t opcode;
    std::unique_ptr<LcallFixup> attachment;
};

using FixupItems = std::vector<std::unique_ptr<MVFixupItem>>;  // newest last

// The sites of one name.
struct MVFixupRec {
    FixupItems pending;
    FixupItems kept;  // copies made at a commit, put back on a rollback
    bool resolved = false;
    ADDR24 address = 0;
    uint32_t madeInJournal = 0;  // the journal period (statement) that made it
};

// A library module that declares a name.
struct LibraryDeclaration {
    int headerLine = 0;       // 0-based line of the module's header
    std::string libraryFile;  // file name with extension; empty when the library has no path
};

// What the fixups take from the rest of the compiler.
class FixupNeighbours {
public:
    virtual ~FixupNeighbours() = default;
    // The "No Bouncers" setting; always off on the Z180.
    virtual bool NoBouncers() = 0;
    virtual symbol* LookupGlobalSymbol(const char* name) = 0;
    // The program's own source is being read (not a library or memory lines).
    virtual bool ReadingProgramSource() = 0;
    // A library module that declares the name, when the module index exists.
    virtual bool FindLibraryDeclaration(const char* name, LibraryDeclaration& declaration) = 0;
    // A jump or call to a target in extended memory, emitted again in its
    // far form by code generation.
    virtual void PatchFarJump(const JumpFixup& jump, ADDR24 target, uint16_t flags) = 0;
    // A name was defined, or a jump patched, to this address: code there can
    // now be reached by a jump. Code generation forgets what it assumed about
    // the registers when that is the current code address.
    virtual void CodeReachableAt(ADDR24) {}
};

class FixupTables : public ModuleLinkServices, public OpcodeByteHook {
public:
    FixupTables(EmissionContext& emission, AddressDirectories& directories, Diagnostics& diagnostics,
                MessageReporter& reporter, FixupNeighbours& neighbours);

    // Before a compilation: the opcode hook waits for nothing.
    void InitFixupTables();
    // The address when known; else records the site and answers 0 (the
    // caller emits a placeholder).
    ADDR24 ReferenceSymbol(const char* name, ADDR24 site, uint16_t flags, int16_t addend = 0, uint8_t opcode = 0,
                           const LcallFixup* attachment = nullptr);
    void DefineSymbol(const char* name, ADDR24 address, uint16_t flags);
    // Defines, then drops the name's record.
    void DefineAndReleaseSymbol(const char* name, ADDR24 address, uint16_t flags);
    // A local label: what defining it, dropping its record and defining it
    // once more does (the same patches, reports and journal entries), in one
    // step that keeps the record instead of making a fresh one.
    void DefineLocalLabel(const char* name, ADDR24 address);
    // 1 local, 2 global; 7 both and silent, 3 both and reporting.
    void CloseFixupScope(int flags);
    // A jump or call whose target is now known.
    void PatchJump(const JumpFixup& jump, ADDR24 target, uint16_t flags = 0);

    void FixupJournalCommit();
    // Takes the statement's changes back. A local record that the statement
    // defined or dropped is put back as the statement found it: the sites of
    // earlier statements wait again, so the statement compiled anew patches
    // them with its own address.
    void FixupJournalRollback();
    // The pending global names as they were before a statement (newest
    // first, as PendingGlobalNames answers): the names the library linker
    // took meanwhile wait again, as long as their record is still there and
    // unresolved.
    void RestorePendingGlobals(const std::vector<std::string>& newestFirst);

    // ---- ModuleLinkServices: the unresolved global names ----
    void PruneResolvedGlobals() override;
    bool PopPendingGlobal(std::string& name) override;

    // ---- OpcodeByteHook ----
    void NoteOpcodeByte(ADDR24 address, uint8_t byte) override;
    // The last reference waits for no opcode byte any more.
    void ForgetOpcodeHook() { hookItem_ = nullptr; }

    const MVFixupRec* FindLocal(std::string_view name) const;
    const MVFixupRec* FindGlobal(std::string_view name) const;
    // Newest first.
    std::vector<std::string> PendingGlobalNames() const;
    // Grows with every change of the pending global names: a copy taken
    // when it had a value is still true while it has that value.
    uint64_t PendingGlobalsChangeCount() const { return pendingGlobalsChanges_; }

    uint8_t FixupsEnabled = 0;  // while clear nothing is recorded

private:
    friend class FixupTablesProbe;
    // Looked up by any text of the name, without making a string of it.
    using Table = std::map<std::string, std::unique_ptr<MVFixupRec>, std::less<>>;
    struct SiteEntry {
        bool local;
        std::string name;
        const MVFixupItem* item;  // compared, never read: it may be gone
    };

    static MVFixupRec* Find(Table& table, std::string_view name);
    MVFixupRec& Create(const std::string& name, bool local, bool pending);
    void PatchFixupItem(const MVFixupItem& item, ADDR24 value, const std::string& name);
    void WarnLongCallToXmem(const LcallFixup& attachment);
    void DestroyItems(FixupItems& items);
    void CloseLocalScope();
    void CloseGlobalScope();
    void ReportUnresolved(const std::string& name, bool local);
    void ReportLibraryDeclaration(const std::string& name);
    void RemovePending(const std::string& name);
    bool Tarvex() const;
    // Before the statement first defines or drops a local record that it
    // did not create, the record as the statement found it is kept, so that
    // a rollback can put it back whole.
    void KeepLocalBeforeChange(std::string_view name, const MVFixupRec& record);
    bool LocalKeptBefore(std::string_view name) const;
    // Takes a site the statement made back out of the sites its global
    // definition patched; false when it is not among them.
    bool DropPatchedSite(const std::string& name, const MVFixupItem* item);

    EmissionContext& emission_;
    AddressDirectories& directories_;
    Diagnostics& diagnostics_;
    MessageReporter& reporter_;
    FixupNeighbours& neighbours_;

    Table globalFixups_;
    Table localFixups_;
    std::vector<std::string> pendingGlobals_;  // newest last
    uint64_t pendingGlobalsChanges_ = 0;

    std::vector<SiteEntry> journalSites_;
    std::vector<std::string> journalCreatedGlobals_;
    std::vector<std::string> journalCreatedLocals_;
    std::vector<std::string> journalDefined_;
    // The sites global definitions patched since the last commit, by name.
    std::map<std::string, FixupItems> journalPatched_;
    // Local records as they stood before the statement defined or dropped
    // them.
    struct LocalBefore {
        std::string name;
        bool resolved = false;
        ADDR24 address = 0;
        FixupItems pending;
    };
    std::vector<LocalBefore> journalLocalsBefore_;
    uint32_t journalPeriod_ = 1;  // counts commits and rollbacks

    MVFixupItem* hookItem_ = nullptr;  // waits for its opcode byte
    ADDR24 hookAddress_ = 0;

    bool unresolvedSeen_ = false;
    bool silent_ = false;
    std::string watchText_;
};
