/*
 * Drives the fixup tables through a small emission world: a test references a name at a site,
 * defines the name, then reads the patched bytes back from the root code cache. Neighbours answers
 * what the tables ask of the rest of the compiler from fields that a test sets beforehand, and
 * collects the far jumps it is handed. Message counts and texts come from the diagnostics of the
 * same world. The last tests commit a statement, change the tables, roll back and compare the
 * records with what the commit left, once for each way of defining a name.
 */
#include "cc_reloc.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "cc_addrdir.h"
#include "cc_stab.h"
#include "emit_fixture.h"
#include "xerr.h"
#include "xerr_probe.h"

namespace {

// Answers from plain maps and flags, so a test sets the state first and then calls the tables.
// With nothing set there are no symbols, no library declarations, "No Bouncers" is off and the
// source being read is not the program's own.
class Neighbours : public FixupNeighbours {
public:
    bool NoBouncers() override { return noBouncers; }
    symbol* LookupGlobalSymbol(const char* name) override {
        const auto found = symbols.find(name);
        return found == symbols.end() ? nullptr : found->second.get();
    }
    bool ReadingProgramSource() override { return readingProgram; }
    bool FindLibraryDeclaration(const char* name, LibraryDeclaration& declaration) override {
        const auto found = libraryNames.find(name);
        if (found == libraryNames.end()) return false;
        declaration = found->second;
        return true;
    }
    // Keeps the jump and its target and writes nothing to the cache, so a test can tell a far jump
    // handed over to code generation from a site patched in place.
    void PatchFarJump(const JumpFixup& jump, ADDR24 target, uint16_t) override { farJumps.push_back({jump, target}); }

    symbol& Declare(const std::string& name) {
        auto& entry = symbols[name];
        // Declaring a name again replaces its symbol, so a reference returned by an earlier call
        // for the same name must not be used afterwards.
        entry = std::make_unique<symbol>();
        entry->name = entry == nullptr ? "" : names.emplace_back(name).c_str();
        return *entry;
    }

    bool noBouncers = false;
    bool readingProgram = false;
    std::map<std::string, std::unique_ptr<symbol>> symbols;
    std::vector<std::string> names{};
    std::map<std::string, LibraryDeclaration> libraryNames;
    std::vector<std::pair<JumpFixup, ADDR24>> farJumps;
};

// A complete set of tables over a real root cache, used both as a base of the fixture and as a
// local object where one test needs several fresh worlds. The member order matters: the
// directories and the tables are built from references to w and neighbours, so these must be
// declared before them.
struct FixupWorld {
    FixupWorld() {
        names_.reserve(64);
        // Links the emission side to the tables' opcode hook; the jump test depends on it to see
        // the opcode of a byte put into the cache.
        w.opcodes.forward = &fixups;
        // The flag starts at 0, and while it is 0 a reference leaves no record, so without this
        // line no site would be there to patch.
        fixups.FixupsEnabled = 1;
        w.Bind(Root(), "rc", 0x0800, 0x2000);
        // The fill is zero, so a site that was refused or not yet patched reads back as 0, which
        // several tests rely on.
        Root().PutRepeated(0, 0x1000);  // room for sites from 0x0800 to 0x17FF
    }
    EmitCache& Root() { return *w.emission.slots.RootCodeCache; }
    uint8_t At(ADDR24 address) { return Root().ReadByte(address); }
    // Low byte first, as the tables write a word: bytes 0x34 0x12 read as 0x1234.
    uint16_t WordAt(ADDR24 address) { return static_cast<uint16_t>(At(address) | At(address + 1) << 8); }

    fake::EmitWorld w;
    std::vector<std::string> names_;
    AddressDirectories directories{w.emission};
    Neighbours neighbours;
    FixupTables fixups{w.emission, directories, w.diagnostics, w.reporter, neighbours};
};

// Each test gets a new world, and the inheritance lets test bodies use its members by their bare
// names.
class FixupTest : public ::testing::Test, protected FixupWorld {};

// The displacement counts from the byte after the site. For the site 0x1000 that is 0x1001: label
// 0x1080 gives +0x7F, the largest that fits; 0x0F81 gives -0x80, stored as 0x80; 0x1081 would need
// +0x80 and is refused.
TEST_F(FixupTest, RelativeSitesTakeDisplacementsThatFitASignedByte) {
    struct Case {
        ADDR24 label;
        int patched;  // -1: not patched, error 771
    } cases[] = {{0x1080, 0x7F}, {0x0F81, 0x80}, {0x1081, -1}};
    int name = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new name for each case, because the label of the previous case is already resolved and
        // a reference to it would be answered at once instead of recorded.
        const std::string label = "L" + std::to_string(name++);
        // A marker that matches none of the expected displacements, so a refused patch shows as an
        // untouched byte.
        Root().PutByteAt(0x1000, 0x55);
        EXPECT_EQ(fixups.ReferenceSymbol(label.c_str(), 0x1000, kFixLocal | kFixRelative8), 0u);
        fixups.DefineSymbol(label.c_str(), c.label, kFixLocal);
        EXPECT_EQ(At(0x1000), c.patched < 0 ? 0x55 : c.patched);
    }
    EXPECT_EQ(w.Count(kMsgRelativeOutOfRange), 1);
}

// The limit applies to the sum and not to the address alone: 0xFD + 2 = 0xFF still fits, while
// 0xFE + 2 = 0x100 is reported and leaves the byte at the zero of the fill.
TEST_F(FixupTest, AbsoluteByteSitesMustStayBelow256WithTheirAddend) {
    fixups.ReferenceSymbol("a", 0x1000, kFixLocal | kFixByte, 2);
    fixups.DefineSymbol("a", 0x00FD, kFixLocal);
    EXPECT_EQ(At(0x1000), 0xFF);
    fixups.ReferenceSymbol("b", 0x1001, kFixLocal | kFixByte, 2);
    fixups.DefineSymbol("b", 0x00FE, kFixLocal);
    EXPECT_EQ(At(0x1001), 0x00);
    EXPECT_EQ(w.Count(kMsgByteOutOfRange), 1);
}

TEST_F(FixupTest, AKnownAddressIsAnsweredAtOnce) {
    fixups.DefineSymbol("known", 0x1234, kFixGlobal);
    EXPECT_EQ(fixups.ReferenceSymbol("known", 0x1000, kFixGlobal), 0x1234u);
    // The answer is the final address, so no site may be queued; a queued one would wait for a
    // definition that has already happened.
    EXPECT_EQ(fixups.FindGlobal("known")->pending.size(), 0u);
}

// Both cases answer 0, the same value as for a recorded forward reference, so the absence of a
// record and of a pending global name is what tells them apart.
TEST_F(FixupTest, AQueryOrADisabledTableRecordsNothing) {
    EXPECT_EQ(fixups.ReferenceSymbol("q", 0x1000, kFixGlobal | kFixQuery), 0u);
    EXPECT_EQ(fixups.FindGlobal("q"), nullptr);
    fixups.FixupsEnabled = 0;
    EXPECT_EQ(fixups.ReferenceSymbol("q", 0x1000, kFixGlobal), 0u);
    EXPECT_EQ(fixups.FindGlobal("q"), nullptr);
    EXPECT_TRUE(fixups.PendingGlobalNames().empty());
}

TEST_F(FixupTest, SitesArePatchedNewestFirstAndDroppedWhenTheNameIsDefined) {
    fixups.ReferenceSymbol("f", 0x1000, kFixGlobal);
    fixups.ReferenceSymbol("f", 0x1010, kFixGlobal, 3);
    fixups.DefineSymbol("f", 0x1234, kFixGlobal);
    EXPECT_EQ(WordAt(0x1000), 0x1234);
    // The addend given with the reference is stored with the site and added at the patch: 0x1234 +
    // 3 = 0x1237.
    EXPECT_EQ(WordAt(0x1010), 0x1237);
    const MVFixupRec* record = fixups.FindGlobal("f");
    EXPECT_TRUE(record->resolved);
    EXPECT_TRUE(record->pending.empty());
}

// With both scope flags and no record yet, the site waits in the local table, where the global
// definition of g does not take it out. Closing the local scope settles each name: g is patched
// from its global record, lost may only be local and is reported, and later moves to the global
// table to wait for a definition there.
TEST_F(FixupTest, ALocalSiteThatMayNameAGlobalIsPatchedWhenTheFunctionEnds) {
    fixups.ReferenceSymbol("g", 0x1000, kFixLocal | kFixGlobal);  // no record yet: a local one
    fixups.DefineSymbol("g", 0x1500, kFixGlobal);
    fixups.ReferenceSymbol("lost", 0x1002, kFixLocal);
    fixups.ReferenceSymbol("lost", 0x1004, kFixLocal);
    fixups.ReferenceSymbol("later", 0x1006, kFixLocal | kFixGlobal);
    fixups.CloseFixupScope(1);
    EXPECT_EQ(WordAt(0x1000), 0x1500);
    // One report for the name although two sites wait for it, and none for later, which has moved
    // instead of failing.
    EXPECT_EQ(w.Count(kMsgLocalUnresolved), 1);
    EXPECT_EQ(fixups.FindLocal("lost"), nullptr);
    EXPECT_EQ(fixups.FindLocal("g"), nullptr);
    ASSERT_NE(fixups.FindGlobal("later"), nullptr);
    EXPECT_EQ(fixups.FindGlobal("later")->pending.size(), 1u);
    fixups.DefineSymbol("later", 0x1600, kFixGlobal);
    EXPECT_EQ(WordAt(0x1006), 0x1600);
}

TEST_F(FixupTest, ASilentCloseReportsNothingAndEmptiesBothTables) {
    fixups.ReferenceSymbol("l", 0x1000, kFixLocal);
    fixups.ReferenceSymbol("g", 0x1002, kFixGlobal);
    // The value 7 closes both scopes without reports; 3 would close the same two and report l and
    // g.
    fixups.CloseFixupScope(7);
    EXPECT_TRUE(w.Messages().empty());
    EXPECT_EQ(fixups.FindLocal("l"), nullptr);
    EXPECT_EQ(fixups.FindGlobal("g"), nullptr);
    EXPECT_TRUE(fixups.PendingGlobalNames().empty());
}

// An ordinary second definition is reported and the first address stays, in either table.
// DefineLocalLabel differs in this: there a second definition moves the label, as the one-step
// test further down shows.
TEST_F(FixupTest, ASecondDefinitionKeepsTheFirstAddressUnlessAStubReplacesIt) {
    fixups.DefineSymbol("l", 0x1100, kFixLocal);
    fixups.DefineSymbol("l", 0x1200, kFixLocal);
    fixups.DefineSymbol("g", 0x1100, kFixGlobal);
    fixups.DefineSymbol("g", 0x1200, kFixGlobal);
    EXPECT_EQ(w.Count(kMsgLocalDefinedTwice), 1);
    EXPECT_EQ(w.Count(kMsgGlobalDefinedTwice), 1);
    EXPECT_EQ(fixups.FindLocal("l")->address, 0x1100u);
    EXPECT_EQ(fixups.FindGlobal("g")->address, 0x1100u);

    neighbours.noBouncers = true;
    fixups.ReferenceSymbol("g", 0x1000, kFixGlobal | kFixViaStub);  // queued although resolved
    // With "No Bouncers" on, a definition through a stub is a replacement and not a duplicate: the
    // address becomes 0x1300, the queued site is patched with it and the error count stays at the
    // 1 of the earlier redefinition.
    fixups.DefineSymbol("g", 0x1300, kFixGlobal | kFixViaStub);
    EXPECT_EQ(fixups.FindGlobal("g")->address, 0x1300u);
    EXPECT_EQ(WordAt(0x1000), 0x1300);
    EXPECT_EQ(w.Count(kMsgGlobalDefinedTwice), 1);
}

// The site takes three bytes: the 16-bit offset 0xE345, low byte first, then the page 0x12 at site
// + 2.
TEST_F(FixupTest, ATarvexFarAddressIsTheWordThenThePage) {
    w.Bind(*w.emission.slots.XmemCodeCache, "xc", MakeAddr24(0x10, 0xE000), 0x1000);
    fixups.ReferenceSymbol("far", 0x1000, kFixGlobal | kFixLongAddress);
    fixups.DefineSymbol("far", MakeAddr24(0x12, 0xE345), kFixGlobal);
    EXPECT_EQ(WordAt(0x1000), 0xE345);
    EXPECT_EQ(At(0x1002), 0x12);
}

// The name is defined at the root address 0x1400, which the directory maps to page 0x12, offset
// 0xE000. The remapped word site and the long site both take that far address in place of 0x1400.
TEST_F(FixupTest, ARootAddressSeesThroughItsStubOnTheTarvexOnly) {
    directories.AddStub(0x1400, MakeAddr24(0x12, 0xE000));
    fixups.ReferenceSymbol("s", 0x1000, kFixGlobal | kFixRemap);
    fixups.ReferenceSymbol("s", 0x1003, kFixGlobal | kFixLongAddress);
    fixups.DefineSymbol("s", 0x1400, kFixGlobal);
    EXPECT_EQ(WordAt(0x1000), 0xE000);
    EXPECT_EQ(WordAt(0x1003), 0xE000);
    EXPECT_EQ(At(0x1005), 0x12);

    // The target is switched in the middle of the test with the stub still registered, so the
    // plain 0x1400 below follows from the processor alone. A new name is needed because s is
    // already resolved.
    w.emission.TargetCpuWord = kCpuZ180;
    fixups.ReferenceSymbol("z", 0x1010, kFixGlobal | kFixRemap);
    fixups.DefineSymbol("z", 0x1400, kFixGlobal);
    EXPECT_EQ(WordAt(0x1010), 0x1400);
}

// The site carries no stub flag. The setting alone makes the patch look up the global symbol and
// write its stubAddress, 0x1450, in place of the extended-memory address the name was defined
// with.
TEST_F(FixupTest, WithNoBouncersAWindowAddressIsReplacedByTheFunctionsStub) {
    neighbours.noBouncers = true;
    neighbours.Declare("xf").stubAddress = 0x1450;
    fixups.ReferenceSymbol("xf", 0x1000, kFixGlobal);
    fixups.DefineSymbol("xf", MakeAddr24(0x12, 0xE000), kFixGlobal);
    EXPECT_EQ(WordAt(0x1000), 0x1450);
}

TEST_F(FixupTest, ARootOnlySiteRefusesAnExtendedMemoryAddress) {
    fixups.ReferenceSymbol("xf", 0x1000, kFixGlobal | kFixRootOnly);
    fixups.DefineSymbol("xf", MakeAddr24(0x12, 0xE000), kFixGlobal);
    EXPECT_EQ(w.Count(kMsgRootOnlyInXmem), 1);
    // The refused site is left as it was and does not take the low word 0xE000.
    EXPECT_EQ(WordAt(0x1000), 0);
}

// The addend is added to the page and not to the address: 0x12 + 1 = 0x13 in one byte, and 0x12 +
// 0x100 = 0x112 in two, a sum that one byte could not hold.
TEST_F(FixupTest, PageSitesTakeThePageOfTheValue) {
    fixups.ReferenceSymbol("p", 0x1000, kFixGlobal | kFixPageByte, 1);
    fixups.ReferenceSymbol("p", 0x1002, kFixGlobal | kFixPageWord, 0x100);
    fixups.DefineSymbol("p", MakeAddr24(0x12, 0xE000), kFixGlobal);
    EXPECT_EQ(At(0x1000), 0x13);
    EXPECT_EQ(WordAt(0x1002), 0x112);
}

TEST_F(FixupTest, AJumpSiteTakesTheOpcodePutJustBelowIt) {
    // The reference must come before the opcode is put: the hook waits for the next byte at site -
    // 1, here 0x1000. The two zero bytes that follow are the placeholder and must not replace the
    // opcode already caught.
    fixups.ReferenceSymbol("target", 0x1001, kFixLocal | kFixOpcodeHook);
    Root().SetAddress(0x1000);
    Root().PutByte(0xC3);
    Root().PutByte(0);
    Root().PutByte(0);
    EXPECT_EQ(fixups.FindLocal("target")->pending.back()->opcode, 0xC3);
    fixups.DefineSymbol("target", 0x1234, kFixLocal);
    EXPECT_EQ(WordAt(0x1001), 0x1234);

    fixups.ReferenceSymbol("far", 0x1011, kFixLocal | kFixOpcodeHook);
    Root().SetAddress(0x1010);
    Root().PutByte(0xCD);
    // The target is in extended memory and the site knows its opcode, so the jump goes to
    // PatchFarJump. It is handed over with the address of the site, 0x1011, and not with that of
    // the opcode at 0x1010.
    fixups.DefineSymbol("far", MakeAddr24(0x12, 0xE000), kFixLocal);
    ASSERT_EQ(neighbours.farJumps.size(), 1u);
    EXPECT_EQ(neighbours.farJumps[0].first.opcode, 0xCD);
    EXPECT_EQ(neighbours.farJumps[0].first.address, 0x1011u);
}

TEST_F(FixupTest, ALongCallToExtendedMemoryWarnsAtItsLineAndKeepsTheFileName) {
    w.diagnostics.SetDiagnosticFileName("MAIN.C", 1);
    // The attachment names page 0x20 while the target lies in page 0x12. The two differ on purpose
    // so that the byte at site + 2 shows which one was used.
    const LcallFixup call{12, "LIB.C", 1, 0x20};
    fixups.ReferenceSymbol("xf", 0x1000, kFixGlobal | kFixLongAddress, 0, 0, &call);
    fixups.DefineSymbol("xf", MakeAddr24(0x12, 0xE000), kFixGlobal);
    EXPECT_EQ(At(0x1002), 0x20);  // the page written with the call
    ASSERT_EQ(w.Count(kMsgLongCallToXmem), 1);
    EXPECT_EQ(w.diagnostics.list.head->line, 12);
    EXPECT_EQ(w.diagnostics.list.head->file, "LIB.C");
    // The warning is filed under LIB.C, but the current file name must be back afterwards, or
    // later messages would be filed under the wrong source.
    EXPECT_EQ(w.diagnostics.GetDiagnosticFileName(), "MAIN.C");
}

TEST_F(FixupTest, UnresolvedGlobalsAreReportedAtTheirDeclarationsInTheirFiles) {
    w.diagnostics.SetDiagnosticFileName("MAIN.C", 1);
    filenm_rec first{"FIRST.C"};
    symbol& declared = neighbours.Declare("declared");
    declared.declFile = &first;
    declared.declLine = 7;
    declared.declColumn = 3;
    fixups.ReferenceSymbol("declared", 0x1000, kFixGlobal);
    // This name sorts after "declared" in the global table, and it has no symbol to supply a file.
    // If the file set for the declared name were not put back, it would show up here.
    fixups.ReferenceSymbol("zundeclared", 0x1002, kFixGlobal);
    fixups.CloseFixupScope(3);
    ASSERT_EQ(w.Count(kMsgGlobalUnresolved), 2);
    const sError* entries[2] = {};
    int n = 0;
    for (const sError* e = w.diagnostics.list.head.get(); e; e = e->next.get()) entries[n++] = e;
    // The entries are told apart by file and not by position, so the test does not depend on the
    // order in which the list holds them.
    const sError* atDeclaration = entries[0]->file == "FIRST.C" ? entries[0] : entries[1];
    const sError* other = atDeclaration == entries[0] ? entries[1] : entries[0];
    EXPECT_EQ(atDeclaration->line, 7);
    EXPECT_EQ(atDeclaration->column, 3);
    EXPECT_EQ(other->file, "MAIN.C");  // not the previous symbol's file
    EXPECT_EQ(w.diagnostics.GetDiagnosticFileName(), "MAIN.C");
}

// In a watch compile an unresolved name is thrown as xWatch with the name in its text, and the
// message list stays empty. The name is not offered to the library linker either, though its
// record exists and is found when the scope closes.
TEST_F(FixupTest, AnUnresolvedNameEndsAWatchCompile) {
    w.reporter.WatchCompileMode = 1;
    fixups.ReferenceSymbol("nothere", 0x1000, kFixGlobal);
    EXPECT_TRUE(fixups.PendingGlobalNames().empty());  // watch compiles link no modules
    try {
        fixups.CloseFixupScope(3);
        FAIL() << "no xWatch";
    } catch (const xWatch& watch) {
        EXPECT_NE(watch.Text().find("nothere"), std::string::npos);
        EXPECT_STREQ(XErrProbe::SourceFile(watch), "cc_reloc");
        EXPECT_EQ(XErrProbe::Line(watch), 418);
    }
    EXPECT_TRUE(w.Messages().empty());
}

TEST_F(FixupTest, TheProgramHidingALibraryNameIsWarnedAbout) {
    neighbours.libraryNames["printf"] = {41, "STDIO.LIB"};
    neighbours.libraryNames["puts"] = {0, ""};
    neighbours.libraryNames["main"] = {1, "X.LIB"};
    neighbours.readingProgram = false;
    fixups.DefineSymbol("printf", 0x1100, kFixGlobal);  // a library body defines it
    EXPECT_TRUE(w.Messages().empty());
    neighbours.readingProgram = true;
    fixups.DefineSymbol("printf", 0x1200, kFixLocal);
    fixups.DefineSymbol("puts", 0x1300, kFixGlobal);
    fixups.DefineSymbol("MAIN", 0x1400, kFixGlobal);
    ASSERT_EQ(w.Count(kMsgLibraryAlsoDeclares), 1);
    EXPECT_NE(w.Messages()[0].find("line 42 of STDIO.LIB"), std::string::npos) << w.Messages()[0];
    EXPECT_EQ(w.Count(kMsgLibraryAlsoDeclaresNoPath), 1);
}

TEST_F(FixupTest, PendingGlobalNamesFeedTheLibraryLinkerNewestFirst) {
    fixups.ReferenceSymbol("first", 0x1000, kFixGlobal);
    fixups.ReferenceSymbol("second", 0x1002, kFixGlobal);
    fixups.ReferenceSymbol("third", 0x1004, kFixGlobal);
    fixups.DefineSymbol("second", 0x1100, kFixGlobal);
    // Defining second leaves its name in the pending list until this call. The linker therefore
    // prunes before it pops, or it would be sent looking for a module it no longer needs.
    fixups.PruneResolvedGlobals();
    std::string name;
    ASSERT_TRUE(fixups.PopPendingGlobal(name));
    EXPECT_EQ(name, "third");
    ASSERT_TRUE(fixups.PopPendingGlobal(name));
    EXPECT_EQ(name, "first");
    EXPECT_FALSE(fixups.PopPendingGlobal(name));
}

TEST_F(FixupTest, ARollbackTakesTheStatementsRecordsAndSitesAway) {
    fixups.ReferenceSymbol("g", 0x1000, kFixGlobal);
    fixups.ReferenceSymbol("l", 0x1002, kFixLocal);
    // The commit draws the line: g and l and their sites now belong to an earlier statement and
    // must survive the rollback, while what follows must not.
    fixups.FixupJournalCommit();

    // The statement: both names defined, a new global referenced, one more site.
    neighbours.Declare("fresh").value = 5;
    fixups.DefineSymbol("g", 0x1200, kFixGlobal);
    fixups.DefineSymbol("l", 0x1300, kFixLocal);
    fixups.ReferenceSymbol("fresh", 0x1004, kFixGlobal);
    fixups.ReferenceSymbol("l2", 0x1006, kFixLocal);
    fixups.ReferenceSymbol("other", 0x1008, kFixGlobal);
    fixups.FixupJournalRollback();

    EXPECT_FALSE(fixups.FindGlobal("g")->resolved);
    // The local waits again for its definition, with its earlier site.
    EXPECT_FALSE(fixups.FindLocal("l")->resolved);
    ASSERT_EQ(fixups.FindLocal("l")->pending.size(), 1u);
    EXPECT_EQ(fixups.FindLocal("l")->pending[0]->address, 0x1002u);
    EXPECT_EQ(fixups.FindGlobal("fresh"), nullptr);
    EXPECT_EQ(fixups.FindGlobal("other"), nullptr);
    EXPECT_EQ(fixups.FindLocal("l2"), nullptr);
    // Taking back a global record that the statement created also clears the value of its symbol,
    // which was set to 5 above.
    EXPECT_EQ(neighbours.symbols["fresh"]->value, 0);
    // Only names whose records still exist reach the library linker.
    EXPECT_EQ(fixups.PendingGlobalNames(), std::vector<std::string>{"g"});
}

TEST_F(FixupTest, SitesKeptAtACommitArePendingAgainAfterARollback) {
    fixups.ReferenceSymbol("g", 0x1000, kFixGlobal);
    fixups.DefineSymbol("g", 0x1200, kFixGlobal);  // defined in the statement before
    fixups.FixupJournalCommit();
    EXPECT_TRUE(fixups.FindGlobal("g")->kept.empty());  // nothing was pending any more
    fixups.FixupJournalRollback();
    // A commit makes a definition final: the rollback reaches back to the last commit and no
    // further, so g keeps its address.
    EXPECT_TRUE(fixups.FindGlobal("g")->resolved);

    // A site of an earlier statement patched by a definition that is taken
    // back waits again, so the definition compiled anew patches it again.
    fixups.ReferenceSymbol("h", 0x1004, kFixGlobal);
    fixups.FixupJournalCommit();
    fixups.DefineSymbol("h", 0x1300, kFixGlobal);
    fixups.FixupJournalRollback();
    const MVFixupRec* h = fixups.FindGlobal("h");
    EXPECT_FALSE(h->resolved);
    // Resolving h had emptied its pending list. The site is there again because the commit, made
    // while it was still waiting, kept a copy of it.
    ASSERT_EQ(h->pending.size(), 1u);
    Root().PutByteAt(0x1004, 0);  // the restored caches write the placeholder again
    Root().PutByteAt(0x1005, 0);
    fixups.DefineSymbol("h", 0x1400, kFixGlobal);
    EXPECT_EQ(WordAt(0x1004), 0x1400);
}

// A local label defined in one step, against defining it, dropping its
// record and defining it again: statements that define labels are committed
// and retried (rolled back and compiled again), and every step must leave the
// same tables, patched bytes and messages.
TEST(FixupLocalLabel, OneStepDefinitionLeavesWhatDefiningTwiceLeavesThroughRetries) {
    // Plays the same script in a new world for either way of defining a label and returns one log
    // line per step, so that a single comparison covers tables, bytes and message counts.
    const auto run = [](bool oneStep) {
        FixupWorld world;
        FixupTables& fixups = world.fixups;
        std::vector<std::string> log;
        const auto label = [&](const char* name, ADDR24 address) {
            if (oneStep) {
                fixups.DefineLocalLabel(name, address);
            } else {
                // The reference behaviour. The release drops the record, so the second definition
                // starts from a fresh one and does not count as a duplicate.
                fixups.DefineAndReleaseSymbol(name, address, kFixLocal);
                fixups.DefineSymbol(name, address, kFixLocal);
            }
        };
        // For each name the local record comes first, then the global one, each as
        // resolved/address/pending/kept, or "-" when there is none. Then follow the eight bytes
        // from 0x1000 and the number of messages, all in decimal: address 0x1010 appears as 4112.
        const auto look = [&](const char* step) {
            std::string line = step;
            for (const char* name : {"L1", "L2", "Lib"})
                for (const MVFixupRec* record : {fixups.FindLocal(name), fixups.FindGlobal(name)}) {
                    line += std::string(" ") + name + ":";
                    if (!record) {
                        line += "-";
                        continue;
                    }
                    line += std::to_string(record->resolved) + "/" + std::to_string(record->address) + "/" +
                            std::to_string(record->pending.size()) + "/" + std::to_string(record->kept.size());
                }
            for (ADDR24 site = 0x1000; site < 0x1008; ++site) line += " " + std::to_string(world.At(site));
            line += " messages " + std::to_string(world.w.Messages().size());
            log.push_back(line);
        };
        world.neighbours.readingProgram = true;
        world.neighbours.libraryNames["Lib"] = {3, "X.LIB"};

        // A statement whose label is waited for by a jump and a word, and
        // which a global of the same name also waits for.
        fixups.ReferenceSymbol("L1", 0x1000, kFixLocal | kFixRelative8);
        fixups.ReferenceSymbol("L1", 0x1001, kFixLocal);
        // Waits in the global table, so the local label L2 defined below must leave this site
        // alone.
        fixups.ReferenceSymbol("L2", 0x1003, kFixGlobal);
        fixups.FixupJournalCommit();
        label("L1", 0x1010);
        label("L2", 0x1020);
        label("Lib", 0x1030);  // a library declares it: warned about
        look("defined");
        fixups.FixupJournalRollback();  // the retry
        look("rolled back");
        // The bytes patched the first time are cleared, so what is read after the second
        // definition cannot be left over from the first.
        world.Root().PutByteAt(0x1000, 0);
        world.Root().PutByteAt(0x1001, 0);
        world.Root().PutByteAt(0x1002, 0);
        label("L1", 0x1040);  // compiled again further on
        label("L2", 0x1050);
        look("defined again");
        fixups.FixupJournalCommit();
        look("committed");
        label("L1", 0x1060);  // a second definition: an error, and the new address
        // L1 is resolved at this point, so the reference is answered with 0x1060 and adds no site:
        // the log shows 4192 with nothing pending.
        fixups.ReferenceSymbol("L1", 0x1005, kFixLocal);
        look("redefined");
        fixups.FixupJournalRollback();
        look("rolled back again");
        return log;
    };
    const std::vector<std::string> oneStep = run(true);
    EXPECT_EQ(oneStep, run(false));
    // Guards the indexing below: one entry for each call of look.
    ASSERT_EQ(oneStep.size(), 6u);
    // What a retry must give in any case: the label patches its sites, is
    // gone with the rolled-back statement and is defined again without an
    // error; a second definition is an error and moves the label.
    EXPECT_NE(oneStep[0].find(" L1:1/4112/0/0 L1:-"), std::string::npos) << oneStep[0];
    EXPECT_NE(oneStep[0].find(" 15 16 16 "), std::string::npos) << oneStep[0];  // jr +0x0F, word 0x1010
    EXPECT_NE(oneStep[1].find(" L1:0/0/2/0 L1:-"), std::string::npos) << oneStep[1];  // waits again
    EXPECT_NE(oneStep[2].find(" L1:1/4160/0/0"), std::string::npos) << oneStep[2];
    EXPECT_NE(oneStep[2].find(" 63 64 16 "), std::string::npos) << oneStep[2];  // jr +0x3F, word 0x1040
    // Defining L1 and L2 again after the rollback adds no message, since the rollback made them
    // undefined; a label left resolved would be reported as a duplicate here.
    EXPECT_EQ(oneStep[2].substr(oneStep[2].find("messages")), oneStep[1].substr(oneStep[1].find("messages")));
    EXPECT_NE(oneStep[4].find(" L1:1/4192/0/0"), std::string::npos) << oneStep[4];
    EXPECT_NE(oneStep[3].substr(oneStep[3].find("messages")), oneStep[4].substr(oneStep[4].find("messages")));
    EXPECT_NE(oneStep[5].find(" L1:1/4160/0/0"), std::string::npos) << oneStep[5];  // as committed
}

// A record as text: its address when it has one, then every pending site.
std::string Describe(const MVFixupRec* record) {
    if (!record) return "none";
    std::string text = record->resolved ? "@" + std::to_string(record->address) : "waits";
    // Sites are listed in stored order, oldest first, so a rollback that brought back the right
    // sites in another order would also fail the comparison.
    for (const auto& item : record->pending)
        text += " " + std::to_string(item->address) + "/" + std::to_string(item->flags) + "/" +
                std::to_string(item->addend);
    return text;
}

// A statement that defines (or drops) a name that earlier statements made,
// rolled back by the retry: the record must be exactly as the statement
// found it, so that the statement compiled again patches the earlier sites
// with its new address and reports what it reported the first time. Each way
// of defining a local name and a global definition, with the name waiting
// and with it defined already.
TEST(FixupRollback, ARollbackPutsBackTheRecordTheStatementFound) {
    using Define = void (*)(FixupTables&, ADDR24);
    // Each entry pairs a way of defining with the scope its references use. Each runs twice, with
    // the name waiting and with it defined, which makes eight worlds.
    const struct {
        const char* what;
        uint16_t scope;
        Define define;
    } ways[] = {
        {"local", kFixLocal, [](FixupTables& f, ADDR24 a) { f.DefineSymbol("L", a, kFixLocal); }},
        {"label", kFixLocal, [](FixupTables& f, ADDR24 a) { f.DefineLocalLabel("L", a); }},
        {"local dropped", kFixLocal, [](FixupTables& f, ADDR24 a) { f.DefineAndReleaseSymbol("L", a, kFixLocal); }},
        {"global", kFixGlobal, [](FixupTables& f, ADDR24 a) { f.DefineSymbol("L", a, kFixGlobal); }},
    };
    for (const auto& way : ways) {
        for (const bool definedBefore : {false, true}) {
            SCOPED_TRACE(std::string(way.what) + (definedBefore ? ", defined before" : ", waited for"));
            FixupWorld world;
            FixupTables& fixups = world.fixups;
            // Looked up anew at each call, because dropping or rolling back a name can replace its
            // record and leave an earlier pointer dangling.
            const auto record = [&] { return way.scope == kFixLocal ? fixups.FindLocal("L") : fixups.FindGlobal("L"); };
            fixups.ReferenceSymbol("L", 0x1000, way.scope | kFixRelative8);
            fixups.ReferenceSymbol("L", 0x1001, way.scope, 2);
            // This definition reports a message of its own: 0x1100 - 0x1001 = 0xFF does not fit
            // the relative site. The message count is taken further down so that it falls outside
            // the comparison.
            if (definedBefore) fixups.DefineSymbol("L", 0x1100, way.scope);
            fixups.FixupJournalCommit();
            const std::string found = Describe(record());
            const std::size_t messages = world.w.Messages().size();

            // The statement: a site of its own, the definition, a use after it.
            const auto statement = [&](ADDR24 label) {
                fixups.ReferenceSymbol("L", 0x1004, way.scope);
                way.define(fixups, label);
                fixups.ReferenceSymbol("L", 0x1006, way.scope);
            };
            statement(0x1010);
            // A rollback does not take messages back. The retry must therefore add as many again,
            // which gives the factor 2 below; fewer or more would mean that it met another record
            // than the first run did.
            const std::size_t firstMessages = world.w.Messages().size() - messages;
            fixups.FixupJournalRollback();
            EXPECT_EQ(Describe(record()), found);

            for (ADDR24 site = 0x1000; site < 0x1008; ++site) world.Root().PutByteAt(site, 0);
            statement(0x1040);
            EXPECT_EQ(world.w.Messages().size() - messages, 2 * firstMessages);
            // Applies only when the sites were still waiting; otherwise the earlier definition had
            // used them up before the commit. The retry gives 0x1040 - 0x1001 = 0x3F for the jump,
            // 0x1040 + 2 = 0x1042 for the word with its addend, and the plain label for the
            // statement's own site.
            if (!definedBefore) {
                EXPECT_EQ(world.At(0x1000), 0x3F);  // jr to 0x1040
                EXPECT_EQ(world.WordAt(0x1001), 0x1042);
                EXPECT_EQ(world.WordAt(0x1004), 0x1040);
            }
        }
    }
}

}  // namespace
