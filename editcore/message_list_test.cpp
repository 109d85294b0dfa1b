/*
 * Checks the message list against diagnostics lists built by hand, without running a compiler.
 * Each test fills a Messages fixture through Add and calls Refresh or an edit or navigation
 * method, then compares rows, the current entry, windowCursor and the list's counters. Refresh
 * normally comes before navigation, since it builds the rows and makes the head current. Edits are
 * given as packed positions counted from 0, while the entries they hit count lines and columns
 * from 1.
 */
#include "message_list.h"

#include <gtest/gtest.h>

#include "textpos.h"

namespace message_list_test {

// A diagnostics list made by hand: kinds in order, one line each.
struct Messages {
    explicit Messages(MessageLimits limitsGiven = {}) : limits(limitsGiven), messages(list, limits, mainFile) {}

    // Appends at the tail, so list order is the order of the calls. Both counters are raised here
    // because the message list only adjusts them and never counts the entries afresh. The returned
    // reference lasts until trimming or an edit removes the entry.
    sError& Add(int16_t kind, int16_t line, std::string text, uint8_t column = 1, bool inMain = true,
                std::string file = "/src/main.c") {
        auto entry = std::make_unique<sError>();
        entry->kind = kind;
        entry->line = line;
        entry->column = column;
        entry->flags = inMain ? kDiagnosticInMainProgram : 0;
        entry->message = std::move(text);
        entry->file = std::move(file);
        sError* raw = entry.get();
        std::unique_ptr<sError>* link = &list.head;
        while (*link) link = &(*link)->next;
        *link = std::move(entry);
        ++list.entryCount;
        if (kind != kDiagnosticError) ++list.warningCount;
        return *raw;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (sError* e = list.head.get(); e; e = e->next.get()) texts.push_back(e->message);
        return texts;
    }

    DiagnosticList list;
    MessageLimits limits;
    std::string mainFile = "/src/main.c";
    // Declared last because members are built in declaration order: the list, limits and file name
    // it refers to exist before it does.
    cMessageList messages;
};

// Of 14 errors e10 to e13 go, which leaves 10 errors, 3 warnings and the summary: 17 - 4 + 1 = 14
// entries. The summary raises entryCount but not warningCount.
TEST(MessageListTest, ListsAreCutToTheLimitsWithOneSummary) {
    Messages m;
    for (int i = 0; i < 14; ++i) m.Add(kDiagnosticError, static_cast<int16_t>(i + 1), "e" + std::to_string(i));
    m.Add(kDiagnosticSeriousWarning, 20, "w0");
    m.Add(kDiagnosticTrivialWarning, 21, "w1");
    m.Add(kDiagnosticSeriousWarning, 22, "w2");
    m.messages.Refresh();
    const std::vector<std::string> rows = m.messages.Rows();
    ASSERT_EQ(rows.size(), 14u);
    EXPECT_EQ(rows[9], "e9");
    EXPECT_EQ(rows[10], "w0");
    EXPECT_EQ(rows[12], "w2");
    EXPECT_NE(rows[13].find("10"), std::string::npos);
    EXPECT_NE(rows[13].find("errors"), std::string::npos);
    EXPECT_EQ(m.list.entryCount, 14);
    EXPECT_EQ(m.list.warningCount, 3);
    EXPECT_EQ(m.messages.Current(), m.list.head.get());

    // Ten errors no longer exceed the limit of ten, so the second pass cuts nothing and leaves the
    // old summary in place.
    m.messages.Refresh();
    EXPECT_EQ(m.messages.Rows().size(), 14u) << "refreshing again adds no second summary";
}

// Eleven is one over each default limit. Serious and trivial warnings share the sum 5 + 5, so
// trivial ones alone may fill all ten places.
TEST(MessageListTest, BothLimitsExceededNameBoth) {
    Messages m;
    for (int i = 0; i < 11; ++i) m.Add(kDiagnosticError, 1, "e");
    for (int i = 0; i < 11; ++i) m.Add(kDiagnosticTrivialWarning, 1, "w");
    m.messages.Refresh();
    EXPECT_EQ(m.messages.Rows().back(), "More than 10 errors and 10 warnings; the rest are not listed.");
    EXPECT_EQ(m.list.warningCount, 10);
    Messages onlyWarnings;
    for (int i = 0; i < 11; ++i) onlyWarnings.Add(kDiagnosticTrivialWarning, 1, "w");
    onlyWarnings.messages.Refresh();
    EXPECT_EQ(onlyWarnings.messages.Rows().back(), "More than 10 warnings; the rest are not listed.");
}

// Lower-case "error" inside a text neither counts as a tag nor matches the compiler's prefix, so
// "an error" shows no line. The entry without text still holds list position 1, which is why row 1
// leads to position 2.
TEST(MessageListTest, TaggedMessagesGetTheLineAndEntriesWithoutTextNoRow) {
    Messages m;
    m.Add(kDiagnosticError, 7, "ERROR in x");
    m.Add(kDiagnosticError, 8, "");
    m.Add(kDiagnosticError, 9, "an error");
    m.Add(kDiagnosticError, 3, std::string(200, 'x'));
    m.messages.Refresh();
    ASSERT_EQ(m.messages.Rows().size(), 3u);
    EXPECT_EQ(m.messages.Rows()[0], "Line 7: ERROR in x");
    EXPECT_EQ(m.messages.Rows()[1], "an error");
    EXPECT_EQ(m.messages.Rows()[2].size(), 179u);
    // Row 1 shows the third entry: the map, not the row number, says which.
    m.messages.SelectRow(1);
    EXPECT_EQ(m.messages.Current()->line, 9);
    EXPECT_EQ(m.list.windowCursor, 2);
    EXPECT_EQ(m.messages.CurrentRow(), 1);
    m.messages.SelectRow(40);
    EXPECT_EQ(m.messages.Current()->line, 3) << "below the last row: the last";
    EXPECT_EQ(m.list.windowCursor, 3);
}

// The compiler writes "<file>: error <message>" and "<file>: warning
// <message>"; such rows name their line whatever the case of the word.
TEST(MessageListTest, RowsTheCompilerWroteNameTheirLine) {
    struct Case {
        int16_t kind;
        std::string file;
        std::string message;
        std::string row;
    };
    // The accepted cases cover both severities, a differently capitalised word and paths that end
    // their directory part with a slash, a backslash or a drive colon. In the rejected ones the
    // word belongs to the other severity, the name is not that of the entry's own file, or the
    // prefix is absent.
    const std::vector<Case> cases = {
        {kDiagnosticError, "/src/prog.c", "prog.c: error 493: Undefined name 'x'.",
         "Line 4: prog.c: error 493: Undefined name 'x'."},
        {kDiagnosticSeriousWarning, "/src/prog.c", "prog.c: warning 12: odd", "Line 4: prog.c: warning 12: odd"},
        {kDiagnosticTrivialWarning, "lib/Serial.lib", "Serial.lib: Warning 7: w", "Line 4: Serial.lib: Warning 7: w"},
        {kDiagnosticError, "C:\\src\\w.c", "w.c: error 1: e", "Line 4: w.c: error 1: e"},
        {kDiagnosticError, "C:w.c", "w.c: error 1: e", "Line 4: w.c: error 1: e"},
        {kDiagnosticError, "/src/prog.c", "prog.c: warning 1: the wrong word", "prog.c: warning 1: the wrong word"},
        {kDiagnosticError, "/src/prog.c", "other.c: error 1: not this file", "other.c: error 1: not this file"},
        {kDiagnosticError, "/src/prog.c", "an error somewhere", "an error somewhere"},
    };
    for (const Case& c : cases) {
        Messages m;
        m.Add(c.kind, 4, c.message, 1, true, c.file);
        m.messages.Refresh();
        ASSERT_EQ(m.messages.Rows().size(), 1u);
        EXPECT_EQ(m.messages.Rows()[0], c.row) << c.message;
    }
}

TEST(MessageListTest, AnEntryMadeWithoutSourceNamesTheCompiledFileAndNoLine) {
    Messages m;
    // The last argument plays the catalogue's text for a missing file name, which is how such an
    // entry is recognised. The same text at the start of the message is replaced by the name of
    // the compiled file.
    m.Add(kDiagnosticError, 1, "ERROR: error Undefined name: main.", 1, false, "ERROR");
    m.Add(kDiagnosticSeriousWarning, 1, "ERROR: warning odd", 1, false, "ERROR");
    m.messages.Refresh();
    ASSERT_EQ(m.messages.Rows().size(), 2u);
    EXPECT_EQ(m.messages.Rows()[0], "main.c: error Undefined name: main.");
    EXPECT_EQ(m.messages.Rows()[1], "main.c: warning odd");
}

// Each command has to cope with a null head: SelectRow finds no rows, NextMessage sets a null head
// as current, and PreviousMessage gets null from Last.
TEST(MessageListTest, AnEmptyListHasNothingCurrent) {
    Messages m;
    m.messages.Refresh();
    m.messages.SelectRow(0);
    EXPECT_EQ(m.messages.Current(), nullptr);
    m.messages.NextMessage();
    m.messages.PreviousMessage();
    EXPECT_EQ(m.messages.Current(), nullptr);
    EXPECT_EQ(m.messages.CurrentRow(), -1);
}

TEST(MessageListTest, NextAndPreviousWrapAround) {
    Messages m;
    m.Add(kDiagnosticError, 1, "a");
    m.Add(kDiagnosticError, 2, "b");
    m.Add(kDiagnosticError, 3, "c");
    m.messages.Refresh();
    m.messages.PreviousMessage();
    EXPECT_EQ(m.messages.Current()->message, "c");
    EXPECT_EQ(m.list.windowCursor, 2);
    m.messages.NextMessage();
    EXPECT_EQ(m.messages.Current()->message, "a");
    EXPECT_EQ(m.list.windowCursor, 0);
    m.messages.NextMessage();
    EXPECT_EQ(m.messages.Current()->message, "b");
    // Clearing drops only the cursor and the rows; the three entries stay in the list.
    m.messages.ClearCurrentEntry();
    EXPECT_EQ(m.messages.Current(), nullptr);
}

TEST(MessageListTest, MainFileDiagnosticsFollowEdits) {
    struct Case {
        const char* name;
        int32_t start, oldEnd, newEnd;
        int line;    // of the entry at line 40, column 10 afterwards; 0: removed
        int column;
    };
    const Case cases[] = {
        {"two lines inserted above", PackPosition(10, 0), PackPosition(10, 0), PackPosition(12, 0), 42, 10},
        {"three characters before it", PackPosition(39, 2), PackPosition(39, 2), PackPosition(39, 5), 40, 13},
        {"characters after it", PackPosition(39, 10), PackPosition(39, 10), PackPosition(39, 15), 40, 10},
        {"a line below", PackPosition(45, 0), PackPosition(45, 0), PackPosition(46, 0), 40, 10},
        {"joined onto the line above", PackPosition(38, 4), PackPosition(39, 0), PackPosition(38, 4), 39, 14},
        {"deleted with its text", PackPosition(39, 0), PackPosition(39, 12), PackPosition(39, 0), 0, 0},
        {"its lines deleted", PackPosition(30, 0), PackPosition(44, 0), PackPosition(30, 0), 0, 0},
        {"column clamped", PackPosition(39, 0), PackPosition(39, 0), PackPosition(39, 300), 40, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Messages m;
        m.Add(kDiagnosticError, 40, "it", 10);
        // This entry names the main file but lacks the flag, so it shows that the flag decides
        // what moves and not the name.
        m.Add(kDiagnosticError, 40, "library", 10, false);
        m.Add(kDiagnosticError, 40, "other file", 10, false, "/src/other.c");
        m.messages.Refresh();
        // The call must return true exactly when the tracked entry moved or went, because the
        // other two entries never change.
        EXPECT_EQ(m.messages.ShiftDiagnostics("/src/main.c", c.start, c.oldEnd, c.newEnd),
                  c.line != 40 || c.column != 10);
        const sError& first = *m.list.head;
        if (c.line == 0) {
            EXPECT_EQ(first.message, "library");
            EXPECT_EQ(m.list.entryCount, 2);
            EXPECT_EQ(m.list.head->next->message, "other file");
        } else {
            EXPECT_EQ(first.line, c.line);
            EXPECT_EQ(first.column, c.column);
        }
        for (const sError* e = m.list.head.get(); e; e = e->next.get()) {
            if (e->flags & kDiagnosticInMainProgram) continue;
            EXPECT_EQ(e->line, 40) << "other files never move";
        }
    }
    Messages other;
    other.Add(kDiagnosticError, 40, "it", 10);
    EXPECT_FALSE(other.messages.ShiftDiagnostics("/src/MAIN.C", PackPosition(1, 0), PackPosition(1, 0),
                                                 PackPosition(3, 0)))
        << "names compare exactly";
    EXPECT_EQ(other.list.head->line, 40);
}

TEST(MessageListTest, RemovingTheCurrentEntryMakesThePreviousOneCurrent) {
    Messages m;
    m.Add(kDiagnosticError, 5, "a");
    m.Add(kDiagnosticSeriousWarning, 10, "b");
    m.Add(kDiagnosticError, 15, "c");
    m.messages.Refresh();
    m.messages.NextMessage();
    m.messages.NextMessage();
    ASSERT_EQ(m.messages.Current()->message, "c");
    m.messages.ShiftDiagnostics("/src/main.c", PackPosition(9, 0), PackPosition(10, 0), PackPosition(9, 0));
    EXPECT_EQ(m.messages.Current()->message, "c") << "an entry before the current one went";
    EXPECT_EQ(m.list.windowCursor, 1);
    EXPECT_EQ(m.list.warningCount, 0);
    EXPECT_EQ(m.messages.Current()->line, 14);
    m.messages.ShiftDiagnostics("/src/main.c", PackPosition(13, 0), PackPosition(14, 0), PackPosition(13, 0));
    EXPECT_EQ(m.messages.Current()->message, "a");
    EXPECT_EQ(m.list.windowCursor, 0);

    Messages first;
    first.Add(kDiagnosticError, 5, "a");
    first.Add(kDiagnosticError, 10, "b");
    first.Add(kDiagnosticError, 15, "c");
    first.messages.Refresh();
    // No entry survives before the removed head, so there is no previous one to fall back to. The
    // last entry takes over, at position 1 of the two that remain.
    first.messages.ShiftDiagnostics("/src/main.c", PackPosition(4, 0), PackPosition(5, 0), PackPosition(4, 0));
    EXPECT_EQ(first.messages.Current()->message, "c") << "the first went while current: the last";
    EXPECT_EQ(first.list.windowCursor, 1);
    EXPECT_EQ(first.messages.Rows().size(), 2u);
}

}  // namespace message_list_test
