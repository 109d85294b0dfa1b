// What the memory dump window and the dump dialog compute without drawing:
// where a scroll-bar move puts the dump address, the window's refill guard,
// the address typed into the dialog, a memory range written to a file as
// dump text, and a copy of the entire flash as an image file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "cc_addr24.h"
#include "message_ids.h"
#include "view_texts.h"

class xErr;

// The dump's place as the scroll bar shows it: the row of 16 bytes the
// first line shows, and the last row the bar reaches.
struct DumpRowPosition {
    uint32_t row = 0;
    uint32_t maxRow = 0;
};

// The row of the dump state's current address.
DumpRowPosition DumpPosition(const DumpState& dump);

// Moves the dump state's address for a scroll-bar code (kScroll… codes 0 to
// 8; the thumb position only counts for a thumb track). Nothing moves for a
// released thumb (code 4): the track before it has placed the address.
std::optional<DumpRowPosition> MoveDumpAddress(DumpState& dump, int code, uint32_t thumb);

// The dump window's scrolling without the widget: each move reads the
// eight rows anew. A move while a refill is under way is dropped (a box
// shown by a failing read must not start another). A failing read is shown
// and the window keeps working.
class DumpScroller {
public:
    DumpScroller(DebugViews& views, DebugTextWindow& window, std::function<void(xErr&)> showError);

    // A new window: the address goes one line down and comes back with a line
    // up, so it is rounded to 16 bytes (unless page-qualified) and read.
    std::optional<DumpRowPosition> Start();
    std::optional<DumpRowPosition> Scroll(int code, uint32_t thumb);
    bool Refilling() const { return refilling_; }

private:
    DebugViews& views_;
    DebugTextWindow& window_;
    std::function<void(xErr&)> showError_;
    bool refilling_ = false;
};

// The dialog's address in the chosen mode.
struct DumpAddress {
    uint32_t start = 0;      // where the dump starts, as DumpAt takes it
    ADDR24 logical = 0;      // the address in page:logical form
    bool pageQualified = false;
};

// Physical: at most six hexadecimal digits. Logical: "page:logical", or a
// root address below 0xE000. The text number of the refusal (4016, 4017)
// when the text is neither.
struct ParsedDumpAddress {
    MessageId refusal = kNoMessage;
    DumpAddress address;
};
ParsedDumpAddress ParseDumpAddress(const std::string& text, bool physical, const Addr24Window& window);

// The count of a file dump as the dialog reads it: a decimal number, 128
// when the text does not start with one.
long DumpByteCount(const std::string& text);

// Writes the file dump: 128-byte blocks from the start rounded down to 16
// until the start plus the count is reached. Physical blocks read at their
// own address; logical ones at the dump state's logical address, which
// moves on 128 bytes a block (so the lines begin at the address typed).
void WriteDumpFile(DebugViews& views, const Addr24Window& window, uint32_t start, long count, std::ostream& out);

// The whole-flash image file: created only when it does not exist yet;
// an existing one is overwritten only when `askOverwrite` agrees. Null
// without a file (declined, or it cannot be created: `error` then holds the
// system's error code, 0 when declined).
std::FILE* OpenFlashImage(const std::string& path, const std::function<bool()>& askOverwrite, int& error);

struct FlashImageSteps {
    // Reads `count` bytes of flash at a physical address (may raise).
    std::function<void(uint32_t address, uint32_t count, uint8_t* bytes)> read;
    std::function<void(const std::string& text)> status;
    // The system's error code of a write that failed or wrote less.
    std::function<void(int code)> writeError;
};

// Reads the flash from address 0 in chunks of 4096 bytes and writes them to
// the file, with a status line after each. A failing write ends the loop
// (what was written stays). A failing read raises out of here; the caller
// closes the file. Returns the bytes written.
uint32_t WriteFlashImage(std::FILE* file, uint32_t flashSize, const std::string& name, const FlashImageSteps& steps);
