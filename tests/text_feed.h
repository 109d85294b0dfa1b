// A scan cursor over a few lines of text, for tests of the parser's readers
// without the line sources: the first line is at the cursor, and skipping
// blanks at the end of a line moves to the next one (unless the scanners are
// held to one line, as in a directive's expression).
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "cc_block.h"
#include "cc_scan.h"

class TextFeed : public IdentifierScanner {
public:
    // Optional: the block balance the consumed characters are tracked in.
    explicit TextFeed(ScanState& scan, BlockBalance* blocks = nullptr) : scan_(scan), blocks_(blocks) {}

    void Load(const std::vector<std::string>& lines) {
        lines_.assign(lines.begin(), lines.end());
        next_ = 0;
        scan_.SetEndOfInput(false);
        NextLine();
    }
    // A line read after those loaded.
    void Queue(const std::string& line) { lines_.push_back(line); }
    // The text from the cursor to the end of the current line.
    std::string Rest() const { return scan_.ScanCursor ? scan_.ScanCursor : ""; }
    // Lines not yet reached.
    std::size_t LinesLeft() const { return lines_.size() - next_; }
    // Where reading stands: the lines read so far and the cursor's offset in the last.
    std::size_t LinesRead() const { return next_; }
    std::ptrdiff_t CursorOffset() const { return scan_.ScanCursor - scan_.LineStart; }
    // Back (or on) to a place given as LinesRead and CursorOffset answered it.
    void Rewind(std::size_t linesRead, std::ptrdiff_t offset) {
        next_ = linesRead - 1;
        scan_.SetEndOfInput(false);
        NextLine();
        scan_.MoveCursor(scan_.LineStart + offset);
    }

    unsigned char Peek(std::size_t ahead = 0) const override {
        const char* cursor = scan_.ScanCursor;
        if (!cursor) return 0;
        for (std::size_t i = 0; i < ahead; ++i)
            if (!cursor[i]) return 0;
        return static_cast<unsigned char>(cursor[ahead]);
    }
    void Skip() override { scan_.SkipChar(); }
    void Consume() override {
        if (blocks_) blocks_->TrackBracket(*scan_.ScanCursor, scan_.CurrentLine(), scan_.CurrentColumn());
        scan_.ConsumeChar();
    }
    void SkipBlanks() override {
        for (;;) {
            while (scan_.ScanCursor && scan_.IsBlank(*scan_.ScanCursor)) scan_.SkipChar();
            if (scan_.ScanCursor && *scan_.ScanCursor) return;
            if (scan_.DirectiveExprMode || !NextLine()) return;
        }
    }
    uint32_t ClassOf(unsigned char c) const override { return scan_.CharClassTable[c]; }

private:
    bool NextLine() {
        if (next_ >= lines_.size()) {
            scan_.SetEndOfInput(true);
            return false;
        }
        scan_.SetScanLine(lines_[next_++].data());
        return true;
    }

    ScanState& scan_;
    BlockBalance* blocks_;
    std::deque<std::string> lines_;
    std::size_t next_ = 0;
};
