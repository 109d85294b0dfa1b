/*
 * Tests the directives at two levels. ParseTimeDirectives runs alone in a DirectiveRig, which
 * plays the driver, the services and the status line and records what it is told; the text
 * directives run through whole compilations or, in the last test, a preprocess-only run, since
 * they depend on the line's macro expansion. The rig's flags must be set before a handler is
 * called, as the handler asks for them while it runs. Table-driven tests build a new rig for each
 * case, so records and messages do not carry over.
 */
#include "cc_parsedirect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cc_asmstandin.h"
#include "cc_codegen.h"
#include "compcore/frontend/preprocess_run.h"
#include "compile_harness.h"
#include "parse_fixture.h"
#include "recording_message_boxes.h"

namespace {

using Texts = std::vector<std::string>;

// One object fills most of the links: it passes itself as cursor, driver and services. Driver
// calls that these directives do not make return fixed answers or do nothing.
class DirectiveRig : public ParseRig,
                     public DirectiveDriver,
                     public ParseDirectiveServices,
                     public vl::ProgressText {
public:
    // The body runs after the members are built, so the symbol tables exist by then and Function
    // can declare into them.
    DirectiveRig() { symbols.SetUp(SymbolTables::kDefaultSymbols, true); }

    // ---- DirectiveDriver ----
    bool CompilingBios() override { return compilingBios; }
    bool TargetlessBuildActive() override { return false; }
    bool CompileBiosFirst() override { return biosFirst; }
    bool IncludeBiosActive() override { return true; }
    uint8_t OutputFileFlags() override { return 0; }
    void SetRamsSetting(uint16_t) override {}
    void SetRootVariableStart(uint32_t) override {}
    void ResetProgramSymbols() override {}
    void ClearBiosMarkerFlag() override {}
    void SetBiosLoaded(bool) override {}
    void SetBiosReloadNeeded(bool) override {}
    std::vector<std::string>& BiosLibraryList() override { return biosLibraries; }

    // ---- ParseDirectiveServices ----
    bool BiosLoaded() override { return biosLoaded; }
    // The services share one list, so a test checks the order of the calls as well as their
    // arguments.
    void KillBiosSymbol(const char* name) override { done.push_back(std::string("kill ") + name); }
    void DeclareFunctionChain(const std::string& chain) override { done.push_back("chain " + chain); }
    void AddChainFunction(const std::string& chain, const std::string& function) override {
        done.push_back("add " + chain + " " + function);
    }
    void SetPrecompileFlag() override { done.push_back("precompile on"); }
    void RequestRoutine(const char* name) override { done.push_back(std::string("request ") + name); }
    void ClearLastReference() override { done.push_back("forget last reference"); }

    // ---- vl::ProgressText ----
    void SetText(const std::string& text) override { status.push_back(text); }

    // The entry starts with defined at 0, so a test can tell whether the directive set it. The
    // address is left to the test, as PrecompileName decides by it.
    symbol* Function(const char* name, uint16_t memoryClass) {
        symbol* entry = symbols.DeclareSymbol(name, 0, kTypeInt, 0, kKindStatic, nullptr, 0);
        entry->memoryClass = memoryClass;
        entry->defined = 0;
        return entry;
    }

    // With these defaults, a BIOS that is compiled first, the handlers have nothing to report
    // about the BIOS itself.
    bool compilingBios = true;
    bool biosFirst = true;
    bool biosLoaded = false;
    Texts done;
    Texts status;
    std::vector<std::string> biosLibraries;
    // Members are built in this order: the symbol tables need their services, and directives,
    // which refers to the others, comes last.
    UnsizedSymbolServices symbolServices{reporter, scan, diagnostics};
    SymbolTables symbols{symbolServices, symbolServices, CharClassMasks(scan.CharClassTable)};
    vl::RecordingMessageBoxes boxes;
    CompileStatus compileStatus{boxes, this};
    ParseTimeDirectives directives{{.scan = scan, .cursor = *this, .reporter = reporter, .symbols = symbols,
                                    .status = compileStatus, .driver = *this, .services = *this}};
};

TEST(ParseTimeDirectives, KillPassesNamesSeparatedByCommasAndDropsLongOnes) {
    // The longest name that is passed on, one below kKillNameLimit.
    const std::string n31(31, 'k');
    struct Case {
        std::string line;
        Texts killed;
    };
    // In " a, b c" the list ends at c, as no comma stands before it. The 40-character name ends
    // the list in its own middle, so z is not killed either.
    for (const Case& c : {Case{" a, b c", {"kill a", "kill b"}}, Case{" " + n31, {"kill " + n31}},
                          Case{" " + std::string(32, 'k'), {}}, Case{" " + std::string(40, 'k') + ", z", {}}}) {
        DirectiveRig rig;
        rig.SetLine(c.line);
        rig.directives.HandleKillDirective();
        EXPECT_EQ(rig.done, c.killed) << c.line;
        EXPECT_EQ(rig.diagnostics.list.entryCount, 0) << c.line;
    }
}

TEST(ParseTimeDirectives, FuncchainAddsTheFunctionToTheChain) {
    DirectiveRig rig;
    rig.SetLine(" c f");
    rig.directives.HandleFuncchainDirective();
    EXPECT_EQ(rig.done, Texts{"add c f"});
    EXPECT_EQ(rig.diagnostics.list.entryCount, 0);
}

TEST(ParseTimeDirectives, MissingChainOrFunctionNamesAreReportedOnTheDirectiveLine) {
    struct Case {
        std::string line;
        bool make;
        int message;
    };
    // A lone c supplies the chain but no function, hence 2048 and not 2030; a 9 cannot start a
    // name.
    for (const Case& c : {Case{"", false, 2030}, Case{"  ", false, 2030}, Case{" c", false, 2048},
                          Case{"", true, 2030}, Case{" 9", true, 2030}}) {
        DirectiveRig rig;
        rig.SetLine(c.line);
        // The queued line gives the handler something to read by mistake: a missing name must not
        // be taken from it.
        rig.QueueLine("next line");
        if (c.make)
            rig.directives.HandleMakechainDirective();
        else
            rig.directives.HandleFuncchainDirective();
        EXPECT_EQ(rig.Count(c.message), 1) << c.line;
        EXPECT_TRUE(rig.done.empty()) << c.line;
        EXPECT_EQ(rig.queued.size(), 1u) << "the next line is never read: " << c.line;
    }
}

TEST(ParseTimeDirectives, MakechainDeclaresTheChain) {
    DirectiveRig rig;
    rig.SetLine(" _GLOBAL_INIT");
    rig.directives.HandleMakechainDirective();
    EXPECT_EQ(rig.done, Texts{"chain _GLOBAL_INIT"});
}

TEST(ParseTimeDirectives, AChainInABiosThatIsNeitherLoadedNorCompiledFirstIsReportedAndStillAdded) {
    struct Case {
        bool bios, first, loaded;
        int reports;
    };
    // Each of the last three cases undoes one of the three conditions for the report.
    for (const Case& c : {Case{true, false, false, 1}, Case{true, true, false, 0}, Case{true, false, true, 0},
                          Case{false, false, false, 0}}) {
        DirectiveRig rig;
        rig.compilingBios = c.bios;
        rig.biosFirst = c.first;
        rig.biosLoaded = c.loaded;
        rig.SetLine(" c f");
        rig.directives.HandleFuncchainDirective();
        EXPECT_EQ(rig.Count(2029), c.reports) << c.bios << c.first << c.loaded;
        EXPECT_EQ(rig.done, Texts{"add c f"});
    }
}

// f is compiled already; g's body is still to come, and its definition will
// mark it: marked now, the definition would be a second one.
TEST(ParseTimeDirectives, PrecompileDefinesAndRequestsEachNamedFunction) {
    DirectiveRig rig;
    symbol* f = rig.Function("f", kMemAnymem);
    // The address alone decides whether defined is set; both functions are requested.
    f->address = 0x1234;
    symbol* g = rig.Function("g", kMemRoot);
    rig.SetLine(" f, g");
    rig.directives.HandlePrecompileDirective();
    EXPECT_EQ(rig.done, (Texts{"precompile on", "request f", "request g", "forget last reference"}));
    EXPECT_EQ(f->defined, 1);
    EXPECT_EQ(g->defined, 0);
    EXPECT_EQ(f->memoryClass, kMemXmem);
    EXPECT_EQ(g->memoryClass, kMemRoot) << "a zero placement stays";
    EXPECT_EQ(rig.status, (Texts{"Precompiling f", "Precompiling g"}));
    EXPECT_EQ(rig.diagnostics.list.entryCount, 0);
}

TEST(ParseTimeDirectives, PrecompileReportsUnknownAndMissingNames) {
    DirectiveRig rig;
    rig.SetLine(" nope");
    rig.directives.HandlePrecompileDirective();
    EXPECT_EQ(rig.Count(2130), 1);
    EXPECT_NE(rig.Messages().front().find("nope"), std::string::npos);

    DirectiveRig empty;
    empty.SetLine("");
    // The queued f must stay unread. The flag and the final clearing come even without a name.
    empty.QueueLine("f");
    empty.directives.HandlePrecompileDirective();
    EXPECT_EQ(empty.Count(2131), 1);
    EXPECT_EQ(empty.done, (Texts{"precompile on", "forget last reference"}));
}

TEST(ParseTimeDirectives, PrecompileInAProgramIsWarnedAndCarriedOut) {
    DirectiveRig rig;
    rig.compilingBios = false;
    rig.Function("f", kMemAnymem);
    rig.SetLine(" f");
    rig.directives.HandlePrecompileDirective();
    // The warning changes nothing else: the calls are those of a BIOS compilation.
    EXPECT_EQ(rig.Count(3039), 1);
    EXPECT_EQ(rig.done, (Texts{"precompile on", "request f", "forget last reference"}));
}

// ---- "#use" and the messages, through the compiler ----

class TextDirectivesTest : public ::testing::Test {
protected:
    CompileResult Bios(const std::string& text) {
        CompileOptions options;
        options.bios = true;
        return harness.Compile(text, options);
    }
    CompileResult Program(const std::string& text) { return harness.Compile(text); }

    // One harness serves all compilations of a test, so the BIOS library list can be compared
    // again after a program has been compiled.
    CompileHarness harness;
};

TEST_F(TextDirectivesTest, QuotedBareAndMacroNamesUseOneLibraryListedOnceForTheBios) {
    // The spellings differ in quotes and case, and the upper-cased list reduces them to one entry.
    // The macro form works because the line is expanded before the name is read.
    const CompileResult r = Bios(
        "#use \"Routines.lib\"\n#use Routines.lib\n#define ROUTINES \"routines.lib\"\n#use ROUTINES\n");
    EXPECT_EQ(r.Messages(), "");
    EXPECT_EQ(harness.BiosLibraries(), Texts{"ROUTINES.LIB"});

    Program("#use Routines.lib\n");
    EXPECT_EQ(harness.BiosLibraries(), Texts{"ROUTINES.LIB"}) << "a program adds nothing";
}

// A source line holds fewer characters than a name: the name is made by
// the line's expansion.
TEST_F(TextDirectivesTest, AUseNameLongerThanItsBufferIsWarnedAndCut) {
    // The expansion makes 3 * 100 = 300 characters for a buffer of 260, which keeps 259 and the
    // terminator.
    const CompileResult r = Bios("#define THRICE(x) x##x##x\n#use THRICE(" + std::string(100, 'n') + ")\n");
    EXPECT_EQ(r.Count(455), 1);
    ASSERT_EQ(harness.BiosLibraries().size(), 1u);
    EXPECT_EQ(harness.BiosLibraries()[0], std::string(259, 'N'));
}

TEST_F(TextDirectivesTest, MessagesReportTheirTextWhereItStarts) {
    // Each line has a form of its own: unquoted text, an escaped quote, plain quoted text, and a
    // tab before the quote with a tail behind it.
    const CompileResult r = Program(
        "#error the rest \"of\" it\n#error \"a\\\"b\"\n#warns \"careful\"\n#warnt\t\"minor\" tail\n");
    ASSERT_EQ(r.diagnostics.size(), 4u) << r.Messages();
    EXPECT_EQ(r.diagnostics[0].kind, kDiagnosticError);
    EXPECT_NE(r.diagnostics[0].text.find("the rest "), std::string::npos);
    EXPECT_EQ(r.diagnostics[0].text.find("of"), std::string::npos) << "unquoted text ends at a quote";
    EXPECT_NE(r.diagnostics[1].text.find("a\"b"), std::string::npos);
    EXPECT_EQ(r.diagnostics[2].kind, kDiagnosticSeriousWarning);
    EXPECT_EQ(r.diagnostics[3].kind, kDiagnosticTrivialWarning);
    EXPECT_EQ(r.diagnostics[3].line, 4);
    // The word #warnt takes columns 1 to 6 and the tab counts as one column, the 7th.
    EXPECT_EQ(r.diagnostics[3].column, 8) << "at the opening quote";
}

TEST_F(TextDirectivesTest, AMessageKeeps79CharactersAndWarns) {
    // The text buffer has 80 bytes, one of them for the terminator.
    const CompileResult r = Program("#error \"" + std::string(100, 'm') + "\"\n");
    EXPECT_EQ(r.Count(455), 1);
    EXPECT_NE(r.Messages().find(std::string(79, 'm')), std::string::npos);
    EXPECT_EQ(r.Messages().find(std::string(80, 'm')), std::string::npos);
}

TEST_F(TextDirectivesTest, FatalIsListedAndEndsTheCompile) {
    // The text is reported before the exception is thrown, so it is listed, while the second line
    // is not reached.
    const CompileResult r = Program("#fatal \"x\"\n#error \"never\"\n");
    EXPECT_NE(r.Messages().find("x"), std::string::npos);
    EXPECT_EQ(r.Messages().find("never"), std::string::npos);
}

TEST_F(TextDirectivesTest, FunctnumTakesAConstantOnly) {
    const CompileResult r = Program("#functnum 10\n");
    EXPECT_EQ(r.Messages(), "");
    // The counter holds the number before the next one: 10 - 1 = 9.
    EXPECT_EQ(harness.Parser().FunctionCounter, 9) << "the next function gets number 10";

    // The value of a variable is not known at compile time, so the operand is refused.
    const CompileResult variable = Program("int v;\n#functnum v\n");
    EXPECT_EQ(variable.Count(427), 1) << variable.Messages();
}

// The parser's own "#use" handler in a preprocess-only run.
TEST(FrontEnd, UseWithoutANameSaysSoAtItsLine) {
    FrontEndRun run("", MakeTextDirectives);
    // Directive lines give no output, and int b keeps its source line number 4. Both messages name
    // column 5, just behind the keyword, though the empty quotes stand further right.
    EXPECT_EQ(run.Preprocess("int a;\n#use\n#use   \"\"\nint b;\n"), (FrontEndRun::Lines{"1:1 int a;", "4:1 int b;"}));
    const std::string missing = "2171: #use needs the name of a library.";
    EXPECT_EQ(run.Messages(), (FrontEndRun::Lines{"main.c 2:5 " + missing, "main.c 3:5 " + missing}));
}

}  // namespace
