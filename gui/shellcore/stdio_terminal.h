// The standard-output window's terminal, without drawing: a screen of rows
// by columns that scrolls upward, written through the control characters
// and escape sequences of a PC console driver (cursor moves, clearing,
// colours from a 16-colour palette, a cursor report), an input queue of
// typed characters, and the channel that serves the debugger: the output log,
// the screen's fresh start at each program start and the input file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <deque>
#include <utility>
#include <functional>
#include <string>
#include <vector>

#include "debug_seams.h"
#include "envsettings.h"
#include "stdio_options.h"

namespace vl {

using TerminalColour = uint32_t;  // 0x00BBGGRR

// The keys that queue bytes.
enum class TerminalKey { Up, Down, Right, Left };

class StdioTerminal {
public:
    static constexpr int kQueueSize = 80;
    static constexpr int kMaxParameters = 29;
    static constexpr int kDefaultRows = 10000;
    static constexpr int kDefaultColumns = 80;

    struct Cell {
        char character = ' ';
        TerminalColour foreground = 0;
        TerminalColour background = 0;
    };

    // `foreground` and `background` are the window's own colours (the
    // "Foreground" and "Background" settings). Rows and columns come from
    // the options; values outside 1..32767 take the defaults.
    StdioTerminal(const StdioWindowOptions& options, TerminalColour foreground, TerminalColour background,
                  std::function<void()> beep);

    // One byte of the board's output.
    void PutByte(uint8_t byte);
    void Write(const char* text, size_t length);
    void WriteChar(uint8_t byte);
    void MoveCursor(int row, int column);
    void ExecuteCsi(char final);
    void SetRendition(int number);
    void ClearToLineEnd();
    void ReportCursor();
    // Every cell blank in the current colours.
    void Clear();

    // ---- input ----
    // Queues a typed character; false when the queue is full.
    bool QueueChar(uint8_t character);
    // Queues the bytes of an arrow key.
    void QueueKey(TerminalKey key);
    bool TakeQueuedChar(uint8_t& character);
    int QueuedCount() const { return queued_; }

    // ---- the screen ----
    int Rows() const { return rows_; }
    int Columns() const { return columns_; }
    int CursorRow() const { return row_; }
    int CursorColumn() const { return column_; }
    const Cell& At(int row, int column) const { return screen_[static_cast<size_t>(row)][static_cast<size_t>(column)]; }
    // Changes since the last call (the widget repaints then).
    bool TakeChanged() { return std::exchange(changed_, false); }

private:
    using Row = std::vector<Cell>;
    Row BlankRow() const;
    void ResetColours();
    void Blank(int row, int from, int to);

    const StdioWindowOptions& options_;
    TerminalColour windowForeground_;
    TerminalColour windowBackground_;
    std::function<void()> beep_;
    int rows_;
    int columns_;
    std::deque<Row> screen_;
    int state_ = 0;
    bool wrap_ = true;
    TerminalColour foreground_ = 0;
    TerminalColour background_ = 0;
    int attributes_ = 0;
    std::string parameters_;
    char columnByte_ = 0;
    int row_ = 0;
    int column_ = 0;
    int savedRow_ = 0;
    int savedColumn_ = 0;
    uint8_t lastByte_ = 0;
    uint8_t queue_[kQueueSize] = {};
    int queued_ = 0;
    int head_ = 0;
    bool changed_ = false;
};

// The debugger's standard input and output: the log file, the fresh screen
// at each program start, the window's terminal and the input file.
class StdioChannel final : public StdioSink {
public:
    // `window` gives the terminal of the standard-output window with the
    // main window's flags (3 makes and shows it; 0 only an open one), or null.
    StdioChannel(StdioSettings& output, StdioWindowOptions& options,
                 std::function<StdioTerminal*(int flags)> window);
    ~StdioChannel() override;

    void ResetStdioState() override;
    void WriteStdioOutput(const char* text, uint16_t length) override;
    bool ReadStdioInput(uint8_t& character) override;
    StdioTerminal* GetStdioOutputWindow();

private:
    void Log(const char* text, uint16_t length);
    void CloseInput();

    StdioSettings& output_;
    StdioWindowOptions& options_;
    std::function<StdioTerminal*(int flags)> window_;
    bool truncateLog_ = true;
    bool freshOutput_ = true;
    std::FILE* input_ = nullptr;
};

}  // namespace vl
