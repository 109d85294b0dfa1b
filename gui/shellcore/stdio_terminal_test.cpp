/*
 * Drives the terminal and the debugger's input/output channel with real byte strings, then reads
 * back cells, cursor, queue and log file. The terminal cases go through a small holder that owns
 * the options, the terminal and a beep counter, so a test can alter an option after construction
 * and see it obeyed. The channel case runs in order as one session: its log, screen and input
 * checks depend on the program starts and options set before them.
 */
#include "stdio_terminal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "temp_folder.h"
#include "terminal_rows.h"

namespace vl {
namespace {

constexpr TerminalColour kBlack = 0x000000;
constexpr TerminalColour kWhite = 0xFFFFFF;
// Colours of the console palette (0x00BBGGRR).
constexpr TerminalColour kPaletteGreen = 0x00AA00;     // 2
constexpr TerminalColour kPaletteBlue = 0xAA0000;      // 4
// The last digit of a colour sequence is the palette entry, and bold adds 8: 1;31 gives 1 + 8 = 9.
constexpr TerminalColour kPaletteLightRed = 0x5555FF;  // 9

// The terminal keeps a reference to the options, so they are declared first and outlive it. The
// beep callback captures this, so a holder must stay where it was built.
struct Terminal {
    explicit Terminal(int rows = 25, int columns = 80) {
        options.maxRows = rows;
        options.maxCols = columns;
        terminal = std::make_unique<StdioTerminal>(options, kBlack, kWhite, [this] { ++beeps; });
    }
    StdioTerminal& operator*() { return *terminal; }
    StdioTerminal* operator->() { return terminal.get(); }
    void Put(const std::string& text) { terminal->Write(text.data(), text.size()); }
    // Trailing blanks are cut so that rows compare with short literals. On a blank row
    // find_last_not_of gives npos, and npos + 1 is 0, so the result is an empty string.
    std::string Row(int row) {
        std::string text = TerminalRow(*terminal, row);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    StdioWindowOptions options;
    std::unique_ptr<StdioTerminal> terminal;
    int beeps = 0;
};

TEST(StdioTerminal, TextAndLineEnds) {
    // A bare LF must also return to column 0: in both forms C lands at row 1, column 0 and leaves
    // the cursor at column 1.
    for (const std::string& output : {std::string("AB\nC"), std::string("AB\r\nC")}) {
        Terminal t;
        t.Put(output);
        EXPECT_EQ(t.Row(0), "AB");
        EXPECT_EQ(t.Row(1), "C");
        EXPECT_EQ(t->CursorRow(), 1);
        EXPECT_EQ(t->CursorColumn(), 1);
    }
    Terminal t;
    // Backspace only moves the cursor, from column 2 to 1, where X then overwrites the b. The bell
    // calls the callback and leaves no character.
    t.Put("ab\bX\a");
    EXPECT_EQ(t.Row(0), "aX");
    EXPECT_EQ(t.beeps, 1);
}

TEST(StdioTerminal, WrapAndTabs) {
    struct WrapCase {
        std::string mode;
        bool wraps;
    } wrapCases[] = {{"", true}, {"\x1b[07l", true} /* not "=7": nothing changes */, {"\x1b[=7l", false}};
    for (const WrapCase& c : wrapCases) {
        Terminal t;
        // The 80 z fill columns 0 to 79, so the w shows the mode: with wrapping it starts row 1,
        // without it it replaces the z in column 79 and row 1 stays blank.
        t.Put(c.mode + std::string(80, 'z') + "w");
        EXPECT_EQ(TerminalRow(*t, 0).substr(78), c.wraps ? "zz" : "zw") << c.mode.substr(1);
        EXPECT_EQ(t.Row(1), c.wraps ? "w" : "") << c.mode.substr(1);
    }

    // Tab stops lie 8 columns apart: from 5 the next is 8. From 78 it would be 80, past the last
    // column, so the cursor goes to the next row's start, or stays at 79 when wrapping is off.
    struct Case {
        int column;
        bool wrap;
        int row, newColumn;
    } cases[] = {{5, true, 0, 8}, {78, true, 1, 0}, {78, false, 0, 79}};
    for (const Case& c : cases) {
        Terminal tab;
        if (!c.wrap) tab.Put("\x1b[=7l");
        tab->MoveCursor(0, c.column);
        tab.Put("\t");
        EXPECT_EQ(tab->CursorRow(), c.row) << c.column;
        EXPECT_EQ(tab->CursorColumn(), c.newColumn) << c.column;
    }
}

TEST(StdioTerminal, CursorSequences) {
    struct Case {
        std::string sequence;
        int row, column;
    } cases[] = {
        {"\x1b[5;10H", 4, 9},  {"\x1b[H", 2, 3},       {"\x1b[A", 1, 3},      {"\x1b[2B", 4, 3},
        {"\x1b[C", 2, 4},      {"\x1b[9D", 2, 0},      {"\x1b=\x28\x25", 5, 8}, {"\x1b[s\x1b[1;1H\x1b[u", 2, 3},
        {"\x1b[;7H", 2, 6},
    };
    // Sequence positions count from 1, so 5;10 means row 4, column 9. A missing number keeps that
    // coordinate, hence a bare H moves nothing and ;7 changes only the column. Moves stop at the
    // edge: 3 - 9 gives column 0. The form without a bracket takes column, then row, as bytes
    // offset by 0x20: 0x28 is column 8 and 0x25 is row 5.
    for (const Case& c : cases) {
        Terminal t;
        // Starting away from the corner tells a kept coordinate from one reset to 0.
        t->MoveCursor(2, 3);
        t.Put(c.sequence);
        EXPECT_EQ(t->CursorRow(), c.row) << c.sequence.substr(1);
        EXPECT_EQ(t->CursorColumn(), c.column) << c.sequence.substr(1);
        t.Put("Q");  // the sequence is over: plain text again
        EXPECT_EQ(t->At(c.row, c.column).character, 'Q') << c.sequence.substr(1);
    }
}

TEST(StdioTerminal, ClearingAndColours) {
    Terminal t;
    t.Put("hello\nworld");
    // Without the parameter 2 this sequence clears nothing; with it the screen is blanked and the
    // cursor goes home, which the columns used below rely on.
    t.Put("\x1b[J");
    EXPECT_EQ(t.Row(0), "hello");
    t.Put("\x1b[2J");
    EXPECT_EQ(t.Row(0), "");
    EXPECT_EQ(t->CursorRow(), 0);
    // Six letters leave the cursor at column 6; three back is column 3, and clearing from there to
    // the line end leaves abc.
    t.Put("abcdef\x1b[3D\x1b[K");
    EXPECT_EQ(t.Row(0), "abc");

    t.Put("\x1b[1;31mR");
    EXPECT_EQ(t->At(0, 3).foreground, kPaletteLightRed);
    t.Put("\x1b[mS");  // no parameters: nothing changes
    EXPECT_EQ(t->At(0, 4).foreground, kPaletteLightRed);
    // Rendition 0 returns to the window's own black on white, not to a palette colour; 44 then
    // changes the background alone.
    t.Put("\x1b[0mN\x1b[44mB");
    EXPECT_EQ(t->At(0, 5).foreground, kBlack);
    EXPECT_EQ(t->At(0, 5).background, kWhite);
    EXPECT_EQ(t->At(0, 6).background, kPaletteBlue);
    // Rendition 7 swaps the two colours, so after the reset V is white on black.
    t.Put("\x1b[0;7mV");
    EXPECT_EQ(t->At(0, 7).foreground, kWhite);
    EXPECT_EQ(t->At(0, 7).background, kBlack);
}

TEST(StdioTerminal, TheLastRowScrollsInTheCurrentColours) {
    Terminal t(3, 10);
    // The last line feed comes on row 2 of 3, so the top row is dropped and a new one enters
    // below. Column 8 lies beyond the text "four", so its green can only come from the fill of the
    // new row.
    t.Put("one\ntwo\nthree\x1b[42m\nfour");
    EXPECT_EQ(t.Row(0), "two");
    EXPECT_EQ(t.Row(2), "four");
    EXPECT_EQ(t->At(2, 8).background, kPaletteGreen);
}

TEST(StdioTerminal, CursorReportAndQueue) {
    Terminal t;
    t->MoveCursor(2, 7);
    // The report goes into the same queue as typed characters, counted from 1 and ended by CR: row
    // 2, column 7 becomes 3;8.
    t.Put("\x1b[6n");
    std::string queued;
    uint8_t c = 0;
    while (t->TakeQueuedChar(c)) queued += static_cast<char>(c);
    EXPECT_EQ(queued, "\x1b[3;8R\r");

    // The queue was emptied above, so 80 of these 81 characters fit and the last is refused.
    for (int i = 0; i < 81; ++i) t->QueueChar('k');
    EXPECT_EQ(t->QueuedCount(), 80);

    Terminal keys;
    // Arrow bytes depend on the options at the time of the key press: a zero and a code for
    // dosArrows, an escape sequence for ansiArrows, one byte when neither is set.
    keys.options.dosArrows = true;
    keys->QueueKey(TerminalKey::Up);
    keys.options.dosArrows = false;
    keys->QueueKey(TerminalKey::Left);
    keys.options.ansiArrows = true;
    keys->QueueKey(TerminalKey::Right);
    std::vector<uint8_t> bytes;
    while (keys->TakeQueuedChar(c)) bytes.push_back(c);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0x48, 0xCB, 27, '[', 'C'}));

    // With halfDuplex a character is echoed when it is taken from the queue, not when it is typed.
    Terminal echo;
    echo.options.halfDuplex = true;
    echo->QueueChar('q');
    EXPECT_EQ(echo.Row(0), "");
    ASSERT_TRUE(echo->TakeQueuedChar(c));
    EXPECT_EQ(echo.Row(0), "q");
}

TEST(StdioTerminal, OutOfRangeSizesTakeTheDefaults) {
    // One value lies below the range 1..32767 and the other above it, so both ends are checked.
    Terminal t(0, 40000);
    EXPECT_EQ(t->Rows(), StdioTerminal::kDefaultRows);
    EXPECT_EQ(t->Columns(), StdioTerminal::kDefaultColumns);
}

// Opens the file anew on each call, so it sees only what the channel has already handed to the
// file system while still alive.
std::string Contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(StdioChannel, LogsServesInputAndClearsTheScreenAtEachStart) {
    TempFolder folder;
    StdioSettings output;
    output.LogToFile = 1;
    output.LogFileName = folder.Path() + "VL.OUT";
    StdioWindowOptions options;
    options.maxRows = 5;
    options.maxCols = 20;
    StdioTerminal terminal(options, kBlack, kWhite, [] {});
    std::vector<int> flags;
    // The channel keeps references to both settings objects, so later changes to them act on its
    // next call. The recorded flags show how it asked for the window.
    StdioChannel channel(output, options, [&](int f) {
        flags.push_back(f);
        return &terminal;
    });

    channel.ResetStdioState();
    channel.WriteStdioOutput("hi\n", 3);
    channel.WriteStdioOutput("there", 5);
    EXPECT_EQ(flags, (std::vector<int>{3, 0}));  // shown at the first output of a start
    EXPECT_EQ(Contents(output.LogFileName), "hi\nthere");
    // A new start with AppendToLog at 0 lets the next output replace the log, so "hi" and "there"
    // are gone; with 1, below, the output is added to "new".
    channel.ResetStdioState();
    channel.WriteStdioOutput("new", 3);
    EXPECT_EQ(Contents(output.LogFileName), "new");
    EXPECT_EQ(TerminalRow(terminal, 0).substr(0, 4), "new ");  // a fresh screen
    output.AppendToLog = 1;
    channel.ResetStdioState();
    channel.WriteStdioOutput("+", 1);
    EXPECT_EQ(Contents(output.LogFileName), "new+");

    // Input: the queue, else the input file with LF as CR.
    uint8_t c = 0;
    // With an empty queue and no input file the read reports that nothing is there instead of
    // waiting.
    EXPECT_FALSE(channel.ReadStdioInput(c));
    terminal.QueueChar('k');
    ASSERT_TRUE(channel.ReadStdioInput(c));
    EXPECT_EQ(c, 'k');
    options.inputFromFile = true;
    options.inputPath = folder.AddFile("VL.IN", "a\n");
    ASSERT_TRUE(channel.ReadStdioInput(c));
    EXPECT_EQ(c, 'a');
    ASSERT_TRUE(channel.ReadStdioInput(c));
    EXPECT_EQ(c, '\r');
    EXPECT_FALSE(channel.ReadStdioInput(c));
    // A missing input file switches the file input off.
    channel.ResetStdioState();
    options.inputPath = folder.Path() + "missing";
    EXPECT_FALSE(channel.ReadStdioInput(c));
    EXPECT_FALSE(options.inputFromFile);
    // A log that cannot be written switches logging off; the screen goes on.
    output.LogFileName = folder.Path() + "no/such/folder/VL.OUT";
    channel.WriteStdioOutput("x", 1);
    EXPECT_EQ(output.LogToFile, 0);
}

}  // namespace
}  // namespace vl
