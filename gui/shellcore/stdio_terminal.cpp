/*
 * Emulates a text terminal on a grid of coloured cells and connects a program's standard input and
 * output to it. Output bytes run through a small state machine in PutByte, which either writes
 * them at the cursor or collects and carries out an escape sequence. Keys and cursor reports wait
 * in a ring buffer until the program reads them. StdioChannel sits in front: it copies output to a
 * log file if asked, finds the window's terminal, and takes input from a file first and from the
 * terminal's queue afterwards.
 */
#include "stdio_terminal.h"

#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <utility>

#include "required_link.h"

namespace vl {
namespace {

// Red is in the lowest byte: Colour(170, 86, 0) is 0x0056AA.
constexpr TerminalColour Colour(uint8_t red, uint8_t green, uint8_t blue) {
    return TerminalColour{red} | TerminalColour{green} << 8 | TerminalColour{blue} << 16;
}

// Entries 0 to 7 are the normal colours in the order of the codes 30 to 37, and 8 to 15 their
// bright forms, so bright adds 8 to the index.
constexpr TerminalColour kPalette[16] = {
    Colour(0, 0, 0),       Colour(170, 0, 0),    Colour(0, 170, 0),    Colour(170, 86, 0),
    Colour(0, 0, 170),     Colour(170, 0, 170),  Colour(0, 170, 170),  Colour(170, 170, 170),
    Colour(85, 85, 85),    Colour(255, 85, 85),  Colour(85, 255, 85),  Colour(255, 255, 85),
    Colour(85, 85, 255),   Colour(255, 85, 255), Colour(85, 255, 255), Colour(255, 255, 255),
};

constexpr uint8_t kEscape = 27;

// Zero, negative and oversized settings give way to the fallback, so the screen has at least one
// row and one column and the cursor always has a cell.
int ScreenSize(int32_t value, int fallback) { return value >= 1 && value <= 32767 ? value : fallback; }

// The number of a parameter text as the C library reads decimals (empty: 0).
int Number(const std::string& text) { return std::atoi(text.c_str()); }

}  // namespace

StdioTerminal::StdioTerminal(const StdioWindowOptions& options, TerminalColour foreground, TerminalColour background,
                             std::function<void()> beep)
    : options_(options), windowForeground_(foreground), windowBackground_(background), beep_(std::move(beep)),
      rows_(ScreenSize(options.maxRows, kDefaultRows)), columns_(ScreenSize(options.maxCols, kDefaultColumns)) {
    vl::RequireLink(beep_, "StdioTerminal", "beep");
    // Must come before the screen is filled, because blank cells take the current colours.
    ResetColours();
    screen_.assign(static_cast<size_t>(rows_), BlankRow());
}

void StdioTerminal::ResetColours() {
    attributes_ = 0;
    foreground_ = options_.dosColors ? kPalette[7] : windowForeground_;
    background_ = options_.dosColors ? kPalette[0] : windowBackground_;
}

StdioTerminal::Row StdioTerminal::BlankRow() const { return Row(static_cast<size_t>(columns_), Cell{' ', foreground_, background_}); }

// Blanks the columns from "from" up to but not including "to", clipped to the screen's width; the
// row must already be valid.
void StdioTerminal::Blank(int row, int from, int to) {
    Row& cells = screen_[static_cast<size_t>(row)];
    for (int column = std::max(from, 0); column < std::min(to, columns_); ++column)
        cells[static_cast<size_t>(column)] = Cell{' ', foreground_, background_};
    changed_ = true;
}

void StdioTerminal::Clear() {
    for (int row = 0; row < rows_; ++row) Blank(row, 0, columns_);
}

void StdioTerminal::Write(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) PutByte(static_cast<uint8_t>(text[i]));
}

// State 0 is plain text, 2 follows an escape, 3 collects the parameters after '[', 4 and 5 await
// the two position bytes after '=', and 6 the attribute after 'G'. The state outlives the call, so
// a sequence may be split over several writes.
void StdioTerminal::PutByte(uint8_t byte) {
    switch (state_) {
    case 0:
        // No double-byte code page here, so no lead byte starts state 1.
        if (byte == kEscape)
            state_ = 2;
        else
            WriteChar(byte);
        return;
    case 2:
        state_ = 0;
        if (byte == '[' && options_.ansiEscapes) {
            parameters_.clear();
            state_ = 3;
        } else if (byte == '=') {
            state_ = 4;
        } else if (byte == 'G') {
            state_ = 6;
        } else if (byte == 't') {
            Clear();
            MoveCursor(0, 0);
        } else if (byte == 'T') {
            ClearToLineEnd();
        }
        return;
    case 3:
        // Anything else, or a byte that arrives when the parameters are full, ends the sequence
        // and is taken as its final byte.
        if ((std::isdigit(byte) || byte == ';' || byte == '=') && parameters_.size() < kMaxParameters) {
            parameters_ += static_cast<char>(byte);
            return;
        }
        state_ = 0;
        ExecuteCsi(static_cast<char>(byte));
        return;
    case 4:
        columnByte_ = static_cast<char>(byte);
        state_ = 5;
        return;
    case 5:
        state_ = 0;
        // Both bytes carry an offset of 32, row first: '%' (37) and '*' (42) give row 5, column
        // 10. Lower bytes give negative numbers, which MoveCursor raises to 0.
        MoveCursor(byte - 32, static_cast<uint8_t>(columnByte_) - 32);
        return;
    case 6:
        state_ = 0;
        if (byte == '0')
            attributes_ = 0;
        else
            attributes_ |= byte - '0';
        return;
    default: state_ = 0; return;
    }
}

void StdioTerminal::WriteChar(uint8_t byte) {
    // Bytes of escape sequences do not come through here. A cursor move between '\r' and '\n'
    // therefore still counts as a pair, and the line feed keeps the column moved to.
    const uint8_t previous = std::exchange(lastByte_, byte);
    switch (byte) {
    case '\r': MoveCursor(row_, 0); return;
    case '\n':
        if (previous == '\r')
            MoveCursor(row_ + 1, column_);
        else
            MoveCursor(row_ + 1, 0);
        return;
    case '\b': MoveCursor(row_, column_ - 1); return;
    case 7:
        beep_();
        return;
    case '\t': {
        // The next multiple of 8: column 3 goes to 8 and column 8 to 16. The cells passed over are
        // blanked.
        const int stop = std::min((column_ / 8 + 1) * 8, columns_);
        Blank(row_, column_, stop);
        MoveCursor(row_, stop);
        return;
    }
    default:
        screen_[static_cast<size_t>(row_)][static_cast<size_t>(column_)] =
            Cell{static_cast<char>(byte), foreground_, background_};
        changed_ = true;
        MoveCursor(row_, column_ + 1);
    }
}

// Every cursor move ends here, which keeps row_ and column_ inside the screen. The column is
// settled first, since wrapping may push the row past the bottom. A row below the screen scrolls
// by a single line, however far below it was.
void StdioTerminal::MoveCursor(int row, int column) {
    row = std::max(row, 0);
    column = std::max(column, 0);
    if (column >= columns_) {
        if (wrap_) {
            ++row;
            column = 0;
        } else {
            column = columns_ - 1;
        }
    }
    if (row >= rows_) {
        screen_.pop_front();
        screen_.push_back(BlankRow());
        row = rows_ - 1;
    }
    row_ = row;
    column_ = column;
    changed_ = true;
}

void StdioTerminal::ExecuteCsi(char final) {
    const std::string& p = parameters_;
    const int n = Number(p);
    switch (final) {
    // A missing number moves by one, while a written 0 moves by nothing.
    case 'A': MoveCursor(row_ - (p.empty() ? 1 : n), column_); return;
    case 'B': MoveCursor(row_ + (p.empty() ? 1 : n), column_); return;
    case 'C': MoveCursor(row_, column_ + (p.empty() ? 1 : n)); return;
    case 'D': MoveCursor(row_, column_ - (p.empty() ? 1 : n)); return;
    case 'H': {
        // Positions count from 1, so "5;10" goes to row 4, column 9. A missing or zero number
        // keeps the current row or column.
        const size_t separator = p.find(';');
        const int row = Number(p.substr(0, separator));
        const int column = separator == std::string::npos ? 0 : Number(p.substr(separator + 1));
        MoveCursor(row > 0 ? row - 1 : row_, column > 0 ? column - 1 : column_);
        return;
    }
    case 'J':
        if (p == "2") {
            Clear();
            MoveCursor(0, 0);
        }
        return;
    case 'K':
        if (p.empty()) ClearToLineEnd();
        return;
    case 'h':
        if (!p.empty() && p[0] == '=' && Number(p.substr(1)) == 7) wrap_ = true;
        return;
    case 'l':
        if (p == "=7") wrap_ = false;
        return;
    case 'm': {
        if (p.empty()) return;
        size_t at = 0;
        // The test includes the end of the text so that an empty last field counts as 0: "1;" sets
        // bright and then resets. "1;31" sets bright first and so picks the bright red.
        while (at <= p.size()) {
            const size_t end = std::min(p.find(';', at), p.size());
            SetRendition(Number(p.substr(at, end - at)));
            at = end + 1;
        }
        return;
    }
    case 'n':
        if (p == "6") ReportCursor();
        return;
    case 's':
        savedRow_ = row_;
        savedColumn_ = column_;
        return;
    case 'u': MoveCursor(savedRow_, savedColumn_); return;
    default: return;
    }
}

void StdioTerminal::SetRendition(int number) {
    // Bright affects only colours chosen after it: "31;1" leaves the text in the normal red.
    const bool bright = attributes_ & 1;
    if (number == 0) {
        ResetColours();
    } else if (number == 1) {
        attributes_ |= 1;
    } else if (number == 7) {
        // Inverse is set from the fixed default colours, not by swapping the current ones, so a
        // second 7 does not undo the first.
        if (options_.dosColors) {
            background_ = kPalette[bright ? 15 : 7];
            foreground_ = kPalette[0];
        } else {
            background_ = windowForeground_;
            foreground_ = windowBackground_;
        }
    } else if (number == 8) {
        foreground_ = background_ = options_.dosColors ? kPalette[0] : windowBackground_;
    } else if (number >= 30 && number <= 37) {
        foreground_ = kPalette[number - 30 + (bright ? 8 : 0)];
    } else if (number >= 40 && number <= 47) {
        background_ = kPalette[number - 40];
    }
}

void StdioTerminal::ClearToLineEnd() { Blank(row_, column_, columns_); }

// The answer goes into the input queue, where the program reads it as if typed; the top left cell
// is reported as 1;1.
void StdioTerminal::ReportCursor() {
    char text[32];
    std::snprintf(text, sizeof text, "\x1b[%d;%dR\r", row_ + 1, column_ + 1);
    for (const char* at = text; *at; ++at) QueueChar(static_cast<uint8_t>(*at));
}

bool StdioTerminal::QueueChar(uint8_t character) {
    if (queued_ >= kQueueSize) return false;
    // head_ is the oldest character and queued_ the count, so their sum is the first free place.
    // When the queue is full, the new character is refused and the older ones stay.
    queue_[(head_ + queued_) % kQueueSize] = character;
    ++queued_;
    return true;
}

// The tables share the order of TerminalKey: up, down, right, left. The ansiArrows option wins
// when both options are set.
void StdioTerminal::QueueKey(TerminalKey key) {
    static constexpr char kLetters[] = {'A', 'B', 'C', 'D'};
    static constexpr uint8_t kDosCodes[] = {0x48, 0x50, 0x4D, 0x4B};
    static constexpr uint8_t kPlainCodes[] = {0xC8, 0xD0, 0xCD, 0xCB};
    const auto index = static_cast<size_t>(key);
    if (options_.ansiArrows) {
        QueueChar(kEscape);
        QueueChar('[');
        QueueChar(static_cast<uint8_t>(kLetters[index]));
    } else if (options_.dosArrows) {
        QueueChar(0);
        QueueChar(kDosCodes[index]);
    } else {
        QueueChar(kPlainCodes[index]);
    }
}

bool StdioTerminal::TakeQueuedChar(uint8_t& character) {
    if (queued_ == 0) return false;
    character = queue_[head_];
    head_ = (head_ + 1) % kQueueSize;
    --queued_;
    // Half duplex shows the character when the program takes it, not when the key is pressed.
    if (options_.halfDuplex) PutByte(character);
    return true;
}

// ---------------------------------------------------------------- the channel

StdioChannel::StdioChannel(StdioSettings& output, StdioWindowOptions& options,
                           std::function<StdioTerminal*(int flags)> window)
    : output_(output), options_(options), window_(std::move(window)) {}

StdioChannel::~StdioChannel() { CloseInput(); }

void StdioChannel::CloseInput() {
    if (input_) std::fclose(input_);
    // Cleared so that a second call does nothing and the next read opens the file from its start.
    input_ = nullptr;
}

void StdioChannel::ResetStdioState() {
    CloseInput();
    // The log is emptied by the next write, not here, so a run without output leaves the old log
    // in place.
    if (!output_.AppendToLog) truncateLog_ = true;
    freshOutput_ = true;
}

void StdioChannel::Log(const char* text, uint16_t length) {
    // Opened and closed for each write, so the text has been handed over to the file when the call
    // returns. A failure turns logging off.
    std::FILE* file = std::fopen(output_.LogFileName.c_str(), truncateLog_ ? "w" : "a");
    if (!file) {
        output_.LogToFile = 0;
        return;
    }
    if (std::fwrite(text, 1, length, file) != length) output_.LogToFile = 0;
    // Buffered text may only be written on closing, so this result counts as well.
    if (std::fclose(file) != 0) output_.LogToFile = 0;
    truncateLog_ = false;
}

StdioTerminal* StdioChannel::GetStdioOutputWindow() {
    const bool show = output_.AutoOpen && freshOutput_;
    StdioTerminal* terminal = window_ ? window_(show ? 3 : 0) : nullptr;
    if (terminal && freshOutput_) {
        terminal->Clear();
        terminal->MoveCursor(0, 0);
    }
    // Cleared even when there is no terminal, so a window that appears later is not wiped by
    // output already under way.
    freshOutput_ = false;
    return terminal;
}

void StdioChannel::WriteStdioOutput(const char* text, uint16_t length) {
    if (output_.LogToFile && text) Log(text, length);
    StdioTerminal* terminal = GetStdioOutputWindow();
    if (terminal && text) terminal->Write(text, length);
}

bool StdioChannel::ReadStdioInput(uint8_t& character) {
    // Once the file's end has been hit, the stream stays open with its end mark set, and later
    // reads go on to the terminal's queue.
    if (options_.inputFromFile && !(input_ && std::feof(input_))) {
        if (!input_) input_ = std::fopen(options_.inputPath.c_str(), "r");
        if (!input_) {
            // Turned off so that the next call goes to the terminal instead of trying the file
            // again.
            options_.inputFromFile = false;
            return false;
        }
        const int read = std::fgetc(input_);
        if (read == EOF) return false;
        // Line ends of the file reach the program as '\r'.
        character = static_cast<uint8_t>(read == '\n' ? '\r' : read);
        return true;
    }
    StdioTerminal* terminal = window_ ? window_(0) : nullptr;
    return terminal && terminal->TakeQueuedChar(character);
}

}  // namespace vl
