/*
 * Checks how a line of macro definitions is split, cleaned, stored and handed to the macro table.
 * The tests build a project in a fresh ProjectFixture, call ParseDefinesText directly or through
 * AskYesNo, and then look at DefinePairs, the raw result, or DefineList, the cleaned one. The list
 * is filled by RebuildDefineList, SetDefinesText or Load, so one of these comes between the parse
 * and a look at the list. Message boxes and the progress display are the fixture's, which lets a
 * test choose the answers and count the boxes.
 */
#include <gtest/gtest.h>

#include "cc_macro.h"
#include "macro_reports.h"
#include "project_fixture.h"
#include "resources.h"

namespace {

using Pairs = std::vector<std::string>;

TEST(ProjectDefines, ParsedAndCleanedDefinitions) {
    struct Case {
        const char* text;
        Pairs list;
        const char* error;
    };
    const Case cases[] = {
        {"", {}, ""},
        {"A=1; B ;C=2", {"A", "1", "B", "", "C", "2"}, ""},
        {"A=1;A=2", {"A", "2"}, ""},
        {"  X  =  a b  ", {"X", "a b"}, ""},
        {"P=x\\;y", {"P", "x;y"}, ""},
        {"Q=say \\\"hi\\\" \\\\ back\\slash", {"Q", "say \"hi\" \\ back\\slash"}, ""},
        {"1A=2", {}, "1"},
        {"AB-C=1", {}, "AB-"},
        {"X=1;AB-C=1", {"X", "1"}, "AB-"},
        {"A B=1", {}, "A B"},
        {"_a9\t;\tb", {"_a9", "", "b", ""}, ""},
        // Nothing after "=" gives an empty value; a backslash ending the text stays.
        {"A=;B", {"A", "", "B", ""}, ""},
        {"A=", {"A", ""}, ""},
        {"A= ", {"A", ""}, ""},
        {"A=x\\", {"A", "x\\"}, ""},
        {"A=\\", {"A", "\\"}, ""},
        {"U=\x07\x08", {"U", "\x07\x08"}, ""},
    };
    for (const Case& c : cases) {
        ProjectFixture fx;
        auto project = fx.Project("p.vlp");
        EXPECT_EQ(project->ParseDefinesText(c.text), c.error) << c.text;
        // Rebuilt even after an error, because the definitions before it must still reach the
        // list: "X=1;AB-C=1" keeps X.
        project->RebuildDefineList();
        EXPECT_EQ(project->DefineList, c.list) << c.text;
    }
}

TEST(ProjectDefines, PairsKeepTheTextAsWritten) {
    ProjectFixture fx;
    auto project = fx.Project("p.vlp");
    project->ParseDefinesText(" N  = v\\;w ;M");
    // The blanks after N and the backslash are still there, since trimming and unescaping wait for
    // SetDefine.
    EXPECT_EQ(project->DefinePairs, (Pairs{"N  ", "v\\;w ", "M", ""}));
    project->ParseDefinesText("Z=1");
    EXPECT_EQ(project->DefinePairs, (Pairs{"Z", "1"}));
}

// reports stands before table because members are built in declaration order and table is given a
// reference to it.
struct Macros {
    RecordedReports reports;
    MacroDefinitions table{reports};
    std::string Text(const char* name) {
        const char* text = table.GetMacroText(name);
        return text ? text : "<undefined>";
    }
};

TEST(ProjectDefines, ApplyDefinesSetsTheMacrosAndTheDebugKernelOnes) {
    ProjectFixture fx;
    fx.SetFixedPaths();
    auto project = fx.Project("p.vlp");
    project->CreateDefaultFile();
    Macros macros;
    // OLD exists beforehand so that its removal by the undefine marker in the next text can be
    // seen.
    macros.table.DefineMacro("OLD", "1");
    project->ParseDefinesText("NEW=5;OLD=\x07\x08");
    project->RebuildDefineList();
    EXPECT_TRUE(project->ApplyDefines(macros.table));
    EXPECT_EQ(macros.Text("NEW"), "5");
    EXPECT_EQ(macros.Text("OLD"), "<undefined>");
    EXPECT_EQ(macros.Text("_DK_MAX_BREAKPOINTS_"), "32");
    EXPECT_EQ(macros.Text("_DK_MAX_WATCHES_"), "8");
    EXPECT_EQ(macros.Text("_DK_ENABLE_BREAKPOINTS_"), "1");
}

TEST(ProjectDefines, AnEmptyLineStillDefinesTheDebugKernelMacros) {
    ProjectFixture fx;
    fx.options.EnableBreakpoints = 0;
    fx.options.EnableAsmSingleStep = 1;
    fx.options.EnableWatchExpressions = 0;
    fx.options.MaxBreakpoints = 65535;
    fx.options.MaxWatchExpressions = 0;
    // Nothing is parsed or loaded, so DefineList is empty and the options set above are the source
    // of the macros.
    auto project = fx.Project("p.vlp");
    Macros macros;
    EXPECT_TRUE(project->ApplyDefines(macros.table));
    EXPECT_EQ(macros.Text("_DK_ENABLE_BREAKPOINTS_"), "0");
    EXPECT_EQ(macros.Text("_DK_ENABLE_ASMSINGLESTEP_"), "1");
    EXPECT_EQ(macros.Text("_DK_ENABLE_WATCHEXPRESSIONS_"), "0");
    EXPECT_EQ(macros.Text("_DK_MAX_BREAKPOINTS_"), "65535");
    EXPECT_EQ(macros.Text("_DK_MAX_WATCHES_"), "0");
}

TEST(ProjectDefines, AskYesNoTakesGoodTextAndAsksAboutAnError) {
    ProjectFixture fx;
    auto project = fx.Project("p.vlp");
    EXPECT_TRUE(project->AskYesNo("A=1;B=2"));
    EXPECT_TRUE(fx.boxes.shown.empty());
    EXPECT_EQ(project->DefinePairs, (Pairs{"A", "1", "B", "2"}));

    fx.boxes.answers = {vl::kAnswerYes, vl::kAnswerNo};
    EXPECT_FALSE(project->AskYesNo("A=1;AB-C"));  // Yes: correct the text
    EXPECT_TRUE(project->AskYesNo("A=1;AB-C"));   // No: take it as it is
    ASSERT_EQ(fx.boxes.shown.size(), 2u);
    EXPECT_EQ(fx.boxes.shown[0].kind, vl::BoxKind::Error);
    EXPECT_EQ(fx.boxes.shown[0].buttons, vl::BoxButtons::YesNo);
    EXPECT_EQ(fx.boxes.shown[0].caption, GetResourceString(kMsgDefinesCaption));
    EXPECT_NE(fx.boxes.shown[0].text.find("AB-"), std::string::npos);
    // The last parse stopped at "AB-" after storing A, and the answer No took that much.
    EXPECT_EQ(project->DefinePairs, (Pairs{"A", "1"}));

    // With the progress display shown, the bad text "1" is accepted without a third box.
    fx.progress.Show(false, "", "");
    EXPECT_TRUE(project->AskYesNo("1"));
    EXPECT_EQ(fx.boxes.shown.size(), 2u);
}

TEST(ProjectDefines, SetDefinesTextStoresTheLineAndTheListFromTheLastParse) {
    ProjectFixture fx;
    fx.SetFixedPaths();
    auto project = fx.Project("p.vlp");
    // This parse supplies the pairs that SetDefinesText turns into the list.
    ASSERT_TRUE(project->AskYesNo("A=1;A=3;B"));
    project->SetDefinesText("A=1;A=3;B");
    EXPECT_EQ(project->DefineList, (Pairs{"A", "3", "B", ""}));
    // The stored line keeps both definitions of A; duplicates are merged in the list alone.
    EXPECT_EQ(fx.Value("p.vlp", "DEFINES", "Defines"), "A=1;A=3;B");

    auto loaded = fx.Project("p.vlp");
    ASSERT_TRUE(loaded->Load());
    EXPECT_EQ(loaded->DefineList, (Pairs{"A", "3", "B", ""}));
}

TEST(ProjectDefines, AnErrorAtLoadTimeKeepsTheDefinitionsBeforeIt) {
    ProjectFixture fx;
    fx.SetFixedPaths();
    // Parsing ends at the "-" of AB-C, so Y=2 is not reached although it is well formed.
    auto project = fx.Project("p.vlp", "[DEFINES]\r\nDefines=X=1;AB-C=1;Y=2\r\n");
    ASSERT_TRUE(project->Load());
    EXPECT_EQ(project->DefineList, (Pairs{"X", "1"}));
    EXPECT_TRUE(fx.boxes.shown.empty());
}

}  // namespace
