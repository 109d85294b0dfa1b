/*
 * Exercises the diagnostics list through its public calls and compares stored entries, counters
 * and return values with worked cases. A fixture wires one Diagnostics object to its own settings
 * and to a counting fake for both optional neighbours, and helpers flatten the linked list into
 * strings that can be compared whole. Table loops that list entries reuse that object and call
 * ClearDiagnostics before each case; since this also selects the default file name, a case that
 * needs another name sets it afterwards. SplitHelpText is tested on its own, without the fixture.
 */
#include "cc_er.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiled_file_list_probe.h"
#include "resources.h"
#include "xerr.h"

namespace {

// Plays both neighbours of the list at once, so one object can be passed for either constructor
// argument.
struct CallCounter : PositionMacros, MessageWindowCursor {
    int fileRefreshes = 0;
    int clearedCursors = 0;
    void UpdatePositionMacros(int lineOnly, int, int fileFlag) override {
        // Counts only full updates that carry the file flag, which is how AddCompiledFileName
        // calls it (0, 0, 1); a line-only update would not count.
        if (!lineOnly && fileFlag) ++fileRefreshes;
    }
    void ClearCurrentEntry() override { ++clearedCursors; }
};

class DiagnosticsTest : public ::testing::Test {
protected:
    DiagnosticsTest() : diagnostics(settings, &observer, &observer) {}

    // The entries as "line:message" in list order.
    std::vector<std::string> Listed() const {
        std::vector<std::string> out;
        for (const sError* e = diagnostics.list.head.get(); e; e = e->next.get())
            out.push_back(std::to_string(e->line) + ":" + e->message);
        return out;
    }

    // The same with each message's own text, after "file: error ".
    std::vector<std::string> ListedTexts() const {
        // Meant for entries made by AddError, since it looks for the first "error " with its
        // trailing space. A file named "error" does no harm: in "error: error c" the first "error"
        // is followed by a colon, so the match is the second one.
        std::vector<std::string> out;
        for (const sError* e = diagnostics.list.head.get(); e; e = e->next.get())
            out.push_back(std::to_string(e->line) + ":" + e->message.substr(e->message.find("error ") + 6));
        return out;
    }

    // Needs at least one entry in the list: a failed count is reported but does not end the test,
    // and the head is dereferenced next.
    const sError& Only() const {
        EXPECT_EQ(diagnostics.list.entryCount, 1);
        return *diagnostics.list.head;
    }

    // Goes through AddError, so CompileErrorCount rises along with the entry count.
    void FillList(int entries) {
        for (int i = 0; i < entries; ++i) diagnostics.AddError(1, 1, "%d", i);
    }

    // The order of these members matters: diagnostics keeps a reference to settings and pointers
    // to observer, so both must be built before it and destroyed after it. Through that reference
    // a test can change the limits between cases without building a new list.
    FrontEndSettings settings;
    CallCounter observer;  // the position macros and the message window
    Diagnostics diagnostics;
};

// The two limits act only as a sum plus one: 5 and 5 keep 5 + 5 + 1 = 11 warnings. With 2 and 7,
// ten are kept and five of them are serious, although the serious limit is 2.
TEST_F(DiagnosticsTest, WarningsBeyondBothLimitsPlusOneAreDropped) {
    struct Case {
        int maxSerious, maxTrivial, added, kept;
    } cases[] = {
        {5, 5, 12, 11},  // the twelfth is dropped
        {5, 5, 11, 11},
        {0, 0, 3, 1},
        {2, 7, 20, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maxSerious << "+" << c.maxTrivial << ", " << c.added << " added");
        settings.MaxSeriousWarnings = c.maxSerious;
        settings.MaxTrivialWarnings = c.maxTrivial;
        diagnostics.ClearDiagnostics();
        // A dropped warning answers 0 just like a listed one, so the return value cannot show the
        // drop; the counters below do. Odd numbers are serious.
        for (int i = 0; i < c.added; ++i) EXPECT_EQ(diagnostics.AddWarning(i % 2, 1, 1, "w%d", i), 0);
        EXPECT_EQ(diagnostics.list.warningCount, c.kept);
        EXPECT_EQ(diagnostics.list.entryCount, c.kept);
        EXPECT_EQ(diagnostics.list.seriousCount + diagnostics.list.trivialCount, c.kept);
        // Numbering starts with a trivial warning, so the serious half rounds down: of 11 kept,
        // numbers 1, 3, 5, 7 and 9 are serious, which is 11 / 2 = 5.
        EXPECT_EQ(diagnostics.list.seriousCount, c.kept / 2);
    }
}

TEST_F(DiagnosticsTest, FullListRefusesErrorsAndWarningsButNotBypassedReports) {
    FillList(kDiagnosticListLimit);
    // Filling the list has counted 1000 errors; starting again from zero lets the refused call
    // below show up as exactly 1.
    diagnostics.CompileErrorCount = 0;

    EXPECT_EQ(diagnostics.AddError(5, 1, "refused"), 1);
    EXPECT_EQ(diagnostics.AddWarning(1, 5, 1, "refused"), 1);
    EXPECT_EQ(diagnostics.list.entryCount, kDiagnosticListLimit);
    EXPECT_EQ(diagnostics.CompileErrorCount, 1) << "a refused error still counts";

    diagnostics.ListLimitBypass = 1;
    EXPECT_EQ(diagnostics.AddError(5, 1, "unbalanced block"), 0);
    EXPECT_EQ(diagnostics.AddWarning(1, 5, 1, "refused"), 1) << "the bypass is for errors only";
    diagnostics.ListLimitBypass = 0;
    EXPECT_EQ(diagnostics.list.entryCount, kDiagnosticListLimit + 1);
    // The list now holds 1001 entries. Fullness is tested with "at least 1000", so going past the
    // limit does not open it again.
    EXPECT_EQ(diagnostics.AddError(5, 1, "refused"), 1);
}

// The bypass lifts only the full-list test, not the fatal stop. AddError counts before it checks
// for refusal and AddWarning after, hence one error and no warning at the end.
TEST_F(DiagnosticsTest, FatalStopRefusesEverythingEvenWithTheBypass) {
    diagnostics.FatalStop = 1;
    diagnostics.ListLimitBypass = 1;
    EXPECT_EQ(diagnostics.AddError(1, 1, "e"), 1);
    EXPECT_EQ(diagnostics.AddWarning(0, 1, 1, "w"), 1);
    EXPECT_EQ(diagnostics.list.entryCount, 0);
    EXPECT_EQ(diagnostics.list.warningCount, 0);
    EXPECT_EQ(diagnostics.CompileErrorCount, 1);
}

TEST_F(DiagnosticsTest, EntriesAreOrderedByLineWithinTheCurrentFile) {
    struct Step {
        const char* file;
        int line;
        const char* text;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> expected;
    } cases[] = {
        {"equal lines go before a non-head entry of the same line",
         {{"main.c", 3, "a"}, {"main.c", 7, "b"}, {"main.c", 7, "c"}},
         {"3:a", "7:c", "7:b"}},
        {"equal lines go after the head",
         {{"main.c", 7, "a"}, {"main.c", 7, "b"}},
         {"7:a", "7:b"}},
        {"a smaller line than the head's becomes the head",
         {{"main.c", 7, "a"}, {"main.c", 2, "b"}},
         {"2:b", "7:a"}},
        {"a line between two entries goes between them",
         {{"main.c", 5, "a"}, {"main.c", 9, "b"}, {"main.c", 7, "c"}},
         {"5:a", "7:c", "9:b"}},
        {"entries of other files keep their places",
         {{"lib.c", 50, "a"}, {"main.c", 9, "b"}, {"lib.c", 10, "c"}, {"main.c", 4, "d"}},
         {"50:a", "4:d", "9:b", "10:c"}},
        {"file names compare without case",
         {{"MAIN.C", 8, "a"}, {"lib.c", 1, "b"}, {"main.c", 9, "c"}, {"Main.c", 8, "d"}},
         {"8:a", "1:b", "8:d", "9:c"}},
        {"the pseudo file ERROR appends in any case",
         {{"main.c", 5, "a"}, {"ERROR", 9, "b"}, {"error", 2, "c"}, {"Error", 1, "d"}},
         {"5:a", "9:b", "2:c", "1:d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        diagnostics.ClearDiagnostics();
        for (const Step& s : c.steps) {
            // Must come before AddError: the entry takes its file from the current name, and the
            // entries already listed are compared with that same name.
            diagnostics.SetDiagnosticFileName(s.file, 1);
            diagnostics.AddError(static_cast<int16_t>(s.line), 1, "%s", s.text);
        }
        EXPECT_EQ(ListedTexts(), c.expected);
        EXPECT_EQ(diagnostics.list.entryCount, static_cast<int16_t>(c.steps.size()));
    }
}

// Slash, backslash and a bare drive colon all end the directory part, so "C:MAIN.C" is shown as
// "MAIN.C". Only the message is shortened; the entry's file field, which the ordering compares,
// keeps the whole name.
TEST_F(DiagnosticsTest, ComposedTextNamesTheFileWithoutItsDirectory) {
    struct Case {
        const char* file;
        bool error;
        const char* expected;
    } cases[] = {
        {"/home/u/src/main.c", true, "main.c: error 2128: #include"},
        {"C:\\VL\\LIB\\STRING.LIB", false, "STRING.LIB: warning 2128: #include"},
        {"plain.c", true, "plain.c: error 2128: #include"},
        {"C:MAIN.C", true, "MAIN.C: error 2128: #include"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        diagnostics.ClearDiagnostics();
        diagnostics.SetDiagnosticFileName(c.file, 0);
        if (c.error)
            diagnostics.AddError(4, 2, "%d: #include", 2128);
        else
            diagnostics.AddWarning(0, 4, 2, "%d: #include", 2128);
        EXPECT_EQ(Only().message, c.expected);
        EXPECT_EQ(Only().file, c.file) << "the entry keeps the full name";
        EXPECT_EQ(Only().kind, c.error ? kDiagnosticError : kDiagnosticTrivialWarning);
    }
}

// The text is an argument, never a format, at each stage after the caller's own. Were it formatted
// a second time, "%d" would fetch an argument that is not there and "%%" would shrink to "%".
TEST_F(DiagnosticsTest, FinishedTextIsListedUnchanged) {
    diagnostics.SetDiagnosticFileName("m.c", 0);
    const char* literal = "2001: bad string \"100%d %s %%\"";
    diagnostics.AddError(1, 1, "%s", literal);
    diagnostics.AddWarning(1, 2, 1, "%s", literal);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"1:m.c: error " + std::string(literal),
                                                 "2:m.c: warning " + std::string(literal)}));
}

// Lines and columns below 1 become 1. The column is stored in one byte, where 250 still fits; the
// line has 16 bits, so 300 passes unchanged.
TEST_F(DiagnosticsTest, EntryFieldsAreTakenAndClamped) {
    struct Case {
        int16_t line, column;
        int expectedLine, expectedColumn;
    } cases[] = {{0, 0, 1, 1}, {-5, -1, 1, 1}, {12, 40, 12, 40}, {300, 250, 300, 250}};
    for (const Case& c : cases) {
        diagnostics.ClearDiagnostics();
        diagnostics.AddWarning(1, c.line, c.column, "w");
        EXPECT_EQ(Only().line, c.expectedLine);
        EXPECT_EQ(Only().column, c.expectedColumn);
    }

    diagnostics.SetDiagnosticFileName("main.c", 1);
    diagnostics.AddWarning(1, 1, 1, "x");
    EXPECT_EQ(diagnostics.list.head->flags, kDiagnosticInMainProgram);
    EXPECT_EQ(diagnostics.list.head->kind, kDiagnosticSeriousWarning);

    diagnostics.ClearDiagnostics();
    // Only a null name falls back to the resource text; a name that is given is used as it is.
    // Flag 0 leaves the main program bit clear in the entry.
    diagnostics.SetDiagnosticFileName("", 0);
    diagnostics.AddError(1, 1, "x");
    EXPECT_EQ(Only().flags, 0);
    EXPECT_TRUE(Only().file.empty());
}

TEST_F(DiagnosticsTest, LongMessagesAreCutAndHelpIsSplitOff) {
    const std::string help = "Use #use instead.";
    const std::string head = "m.c: error ";  // 179 characters are kept, this included
    // The prefix takes 11 characters, which leaves 179 - 11 = 168 for the text. The second case
    // fills that room exactly and loses nothing.
    const std::size_t room = 179 - head.size();
    struct Case {
        std::string text;
        std::string message;
        std::string help;
    } cases[] = {
        {std::string(200, 'x'), head + std::string(room, 'x'), kNoFurtherInformation},
        {std::string(room, 'y'), head + std::string(room, 'y'), kNoFurtherInformation},
        {"2128: no include\a\a" + help, head + "2128: no include", help},
        {"2128: no include\a\a", head + "2128: no include", kNoFurtherInformation},
        {std::string(200, 'z') + "\a\a" + help, head + std::string(room, 'z'), help},
    };
    // The help text is split off before the message is cut to 179 characters, so the last case
    // keeps its help although the bell pair stands far beyond the cut.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        diagnostics.ClearDiagnostics();
        diagnostics.SetDiagnosticFileName("m.c", 0);
        diagnostics.AddError(1, 1, "%s", c.text.c_str());
        EXPECT_EQ(Only().message, c.message);
        EXPECT_EQ(Only().help, c.help);
    }
}

// The limit covers message, bells and help together. After 1000 characters and two bells, help
// runs from index 1002 to 1022, which gives 21 characters. With the pair at 1022 and 1023 the
// message ends at 1022 and help would start past the limit, so the default sentence is used. A
// single bell is ordinary text, and a second pair stays inside the help.
TEST(SplitHelpText, SplitsAtTheFirstBellPairWithinTheFirst1023Characters) {
    struct Case {
        std::string text;
        std::string message;
        std::string help;
    } cases[] = {
        {"plain", "plain", kNoFurtherInformation},
        {"", "", kNoFurtherInformation},
        {"one\abell", "one\abell", kNoFurtherInformation},
        {"msg\a\ahelp\a\amore", "msg", "help\a\amore"},
        {"\a\ahelp only", "", "help only"},
        {std::string(1100, 'm'), std::string(1023, 'm'), kNoFurtherInformation},
        {std::string(1022, 'm') + "\a\ahelp", std::string(1022, 'm'), kNoFurtherInformation},
        {std::string(1000, 'm') + "\a\a" + std::string(100, 'h'), std::string(1000, 'm'), std::string(21, 'h')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        // The old contents show that both strings are replaced, not appended to.
        std::string message = "old", help = "old";
        SplitHelpText(c.text.c_str(), message, &help);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(help, c.help);
        // Without a help string the message must come out the same; this is how watch mode calls
        // it.
        SplitHelpText(c.text.c_str(), message, nullptr);
        EXPECT_EQ(message, c.message);
    }
    std::string message = "kept", help = "kept";
    SplitHelpText(nullptr, message, &help);
    EXPECT_EQ(message + help, "keptkept");
}

// Bit 1 comes from comparing the entry count with the warning count: two warnings and one error
// give 3 against 2, so both bits are set and the status is 3.
TEST_F(DiagnosticsTest, StatusTellsCleanWarningsOnlyAndErrors) {
    struct Case {
        const char* name;
        int warnings, errors;
        uint16_t status;
    } cases[] = {
        {"clean", 0, 0, 0},
        {"warnings only", 3, 0, 1},
        {"one error", 0, 1, 3},
        {"warnings and an error", 2, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        diagnostics.ClearDiagnostics();
        for (int i = 0; i < c.warnings; ++i) diagnostics.AddWarning(0, 1, 1, "w");
        for (int i = 0; i < c.errors; ++i) diagnostics.AddError(1, 1, "e");
        EXPECT_EQ(diagnostics.GetDiagnosticStatus(), c.status);
    }
}

TEST_F(DiagnosticsTest, WatchModeRaisesTheMessageInsteadOfListing) {
    diagnostics.SetDiagnosticFileName("watch.c", 0);
    diagnostics.WatchExpressionMode = 1;
    struct Case {
        bool error;
        const char* expected;
    } cases[] = {{true, "watch.c: error 310: bad operand"}, {false, "watch.c: warning 310: bad operand"}};
    // Nothing is cleared between the two cases, so the counts after the loop cover one error and
    // one warning together.
    for (const Case& c : cases) {
        try {
            if (c.error)
                diagnostics.AddError(1, 1, "%d: bad operand\a\ahelp text", 310);
            else
                diagnostics.AddWarning(1, 1, 1, "%d: bad operand\a\ahelp text", 310);
            // Reached only when the call returns normally; the raise skips it.
            ADD_FAILURE() << "no xWatch";
        } catch (const xWatch& e) {
            // The raised text carries the file prefix but not the help, which is discarded at the
            // bell pair.
            EXPECT_EQ(e.Text(), c.expected);
            EXPECT_EQ(e.MessageNumber(), 0);
        }
    }
    EXPECT_EQ(diagnostics.list.entryCount, 0);
    EXPECT_EQ(diagnostics.CompileErrorCount, 1);
    EXPECT_EQ(diagnostics.list.warningCount, 1) << "the warning was counted before the raise";
    EXPECT_EQ(diagnostics.list.seriousCount, 1);
}

TEST_F(DiagnosticsTest, ClearingEmptiesTheListAndFallsBackToTheDefaultFileName) {
    CallCounter& window = observer;
    diagnostics.SetDiagnosticFileName("main.c", 0);
    diagnostics.AddError(1, 1, "e");
    diagnostics.AddWarning(1, 1, 1, "w");
    diagnostics.AddWarning(0, 1, 1, "w");
    // ClearDiagnostics does not write this field itself; it asks the window to forget its entry.
    // The fake only counts that request, so the test checks the call and not the field.
    diagnostics.list.windowCursor = 1;

    diagnostics.ClearDiagnostics();
    EXPECT_EQ(diagnostics.list.head, nullptr);
    EXPECT_EQ(diagnostics.list.entryCount + diagnostics.list.warningCount + diagnostics.list.seriousCount +
                  diagnostics.list.trivialCount,
              0);
    EXPECT_EQ(diagnostics.GetDiagnosticFileName(), GetResourceString(kMsgNoFileName));
    EXPECT_EQ(diagnostics.list.mainProgramFlag, 1);
    EXPECT_EQ(window.clearedCursors, 1);
    EXPECT_EQ(diagnostics.GetDiagnosticStatus(), 0);

    // The default name is the pseudo file that keeps entries in the order made.
    diagnostics.AddError(9, 1, "a");
    diagnostics.AddError(2, 1, "b");
    EXPECT_EQ(diagnostics.list.head->next->line, 2);
}

// A name is recorded again when it returns, so main.c appears twice, and a 300-character name is
// cut to 259 both in the record and as the current name.
TEST_F(DiagnosticsTest, EveryCurrentFileIsRecordedAsCompiled) {
    CallCounter& macros = observer;
    diagnostics.SetDiagnosticFileName("main.c", 1);
    diagnostics.SetDiagnosticFileName("lib.c", 0);
    diagnostics.SetDiagnosticFileName("main.c", 1);
    diagnostics.SetDiagnosticFileName(std::string(300, 'n').c_str(), 0);

    std::vector<std::string> names;
    // The list offers only its tail publicly; the probe, a friend class, reaches the head so the
    // records can be walked from the oldest on.
    for (const filenm_rec* r = CompiledFileListProbe::Head(diagnostics.compiledFiles); r; r = r->next)
        names.push_back(r->name);
    EXPECT_EQ(names, (std::vector<std::string>{"main.c", "lib.c", "main.c", std::string(259, 'n')}));
    EXPECT_EQ(diagnostics.CurrentCompiledFile()->name, std::string(259, 'n'));
    EXPECT_EQ(diagnostics.GetDiagnosticFileName(), std::string(259, 'n'));
    // One refresh for each of the four names set above; building the fixture causes none.
    EXPECT_EQ(macros.fileRefreshes, 4);

    filenm_rec* declaring = diagnostics.CurrentCompiledFile();
    // Adds a record for the default name, so the one held here is no longer the tail but still
    // exists. Symbols rely on such pointers staying valid.
    diagnostics.ClearDiagnostics();
    EXPECT_EQ(declaring->name, std::string(259, 'n')) << "records outlive the diagnostics";

    // Deletes the records, so the pointer held above must not be used from here on.
    diagnostics.ClearCompiledFileNames();
    EXPECT_EQ(CompiledFileListProbe::Head(diagnostics.compiledFiles), nullptr);
    EXPECT_EQ(diagnostics.CurrentCompiledFile(), nullptr);
    diagnostics.AddCompiledFileName("again.c");
    // The first record after a clear must be head and tail at once. That depends on Clear
    // resetting the tail too; otherwise Append would link the new record to a deleted one.
    EXPECT_EQ(CompiledFileListProbe::Head(diagnostics.compiledFiles), diagnostics.CurrentCompiledFile());
}

}  // namespace
