// A preprocessor over a fake line reader: the logical lines are given as
// strings (line k of the list is source line k + 1, each character at its own
// column), so that the expected positions of a test are easy to read.
// ExpandProgram runs the lines through #define and the expander the way the
// directive dispatch does, and describes every expanded line with its
// source positions.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "cc_buf.h"
#include "cc_define.h"
#include "cc_expand.h"
#include "cc_macro.h"
#include "cc_ppline.h"
#include "cc_predef.h"
#include "compcore/support/char_classes.h"
#include "macro_reports.h"

namespace fake {

// Serves one cursor through three interfaces, so the expander, the identifier scanner and the
// buffers' refill all move over the same text. SetLines loads the source, ReadLogicalLine moves
// one line into the logical buffer and fills two maps in parallel with it, and SetScanLine points
// the cursor at the text. Reading a line does not move the cursor, so SetScanLine has to follow
// before anything scans it.
class LineReader : public PreprocessorScan, public IdentifierScanner, public ReaderRefill {
public:
    explicit LineReader(BufferPools& pools)
        : logical_(&pools.services), lineMap_(&pools.services), columnMap_(&pools.services) {
        // The pools keep a plain pointer to this reader, so it must stay at one address for as
        // long as a refill can happen.
        pools.services.refill = this;
    }

    void SetLines(std::vector<std::string> lines) {
        lines_ = std::move(lines);
        next_ = 0;
        endOfInput_ = false;
    }

    // ---- PreprocessorScan ----
    ExpandableBuffer<char>& LogicalLine() override { return logical_; }
    Map& LineMap() override { return lineMap_; }
    Map& ColumnMap() override { return columnMap_; }
    void ReadLogicalLine() override {
        // A line marked as prepared is handed out once as it stands. Clearing the mark makes the
        // following call read the next source line.
        if (logical_.linePrepared) {
            logical_.linePrepared = false;
            return;
        }
        logical_.Clear();
        lineMap_.Clear();
        columnMap_.Clear();
        // The end shows only on the read after the last line, with the buffers left empty. An
        // empty source line also leaves them empty, so callers must ask EndOfInput after reading
        // and not test the length.
        if (next_ >= lines_.size()) {
            endOfInput_ = true;
        } else {
            const std::string& text = lines_[next_++];
            for (std::size_t i = 0; i < text.size(); ++i) {
                logical_.Append(text[i]);
                // The index was already advanced above, so it is now the one-based line number:
                // "ab" as the second line gets line entries 2, 2 and column entries 1, 2.
                lineMap_.Append(static_cast<unsigned short>(next_));
                columnMap_.Append(static_cast<unsigned short>(i + 1));
            }
        }
        logical_.SetCursor(0);
        lineMap_.SetCursor(0);
        columnMap_.SetCursor(0);
        activeLines_ = &lineMap_;
        activeColumns_ = &columnMap_;
    }
    char* ScanCursor() override { return cursor_; }
    void SetScanCursor(char* cursor) override { cursor_ = cursor; }
    char* LineStart() override { return lineStart_; }
    // Sets the base as well, while SetScanCursor moves the cursor alone. Positions are looked up
    // by distance from the base.
    void SetScanLine(char* text) override { cursor_ = lineStart_ = base_ = text; }
    void SetActiveMaps(const Map* lines, const Map* columns) override {
        activeLines_ = lines;
        activeColumns_ = columns;
    }
    bool EndOfInput() override { return endOfInput_; }
    int SourceMode() override { return sourceMode; }
    void SetDirectiveExprMode(bool on) override { directiveExprMode = on; }
    CharClassMasks CharClasses() override { return CharClassMasks(classes_); }
    // The byte starts a double-byte character, as a language module makes it.
    void MarkLeadByte(unsigned char byte) { classes_[byte] = kClassLeadByte; }
    uint16_t CurrentLine() override { return EntryAtCursor(activeLines_); }
    uint16_t CurrentColumn() { return EntryAtCursor(activeColumns_); }
    std::string CurrentFileName() override { return fileName; }
    // Matches whole words only, and moves the cursor only on a match: "#define" is refused at
    // "#defined". The character after the word is read only once all of the word has matched, so
    // the look stays within the terminated text.
    bool MatchKeyword(const char* word) override {
        std::size_t n = std::strlen(word);
        if (std::strncmp(cursor_, word, n) != 0 || (ClassOf(cursor_[n]) & kIdentifierChar)) return false;
        cursor_ += n;
        return true;
    }
    IdentifierScanner& Identifiers() override { return *this; }

    // ---- IdentifierScanner ----
    unsigned char Peek(std::size_t ahead = 0) const override {
        // Walks up to the wanted character so that a look beyond the end of the line answers 0
        // instead of reading past the terminator.
        for (std::size_t i = 0; i < ahead; ++i)
            if (!cursor_[i]) return 0;
        return static_cast<unsigned char>(cursor_[ahead]);
    }
    void Skip() override { ++cursor_; }
    void Consume() override { ++cursor_; }
    void SkipBlanks() override {
        while (ClassOf(*cursor_) & kClassBlank) ++cursor_;
    }
    uint32_t ClassOf(unsigned char c) const override { return classes_[c]; }

    // ---- ReaderRefill ----
    bool EndOfInput() const override { return endOfInput_; }
    void RefillReader(ExpandableBuffer<char>& buffer) override {
        buffer.markBytes = 0;
        ReadLogicalLine();
        // A buffer other than the reader's own gets a copy of the new line; for the reader's own,
        // the read above has already filled it.
        if (&buffer != &logical_) {
            buffer.Clear();
            logical_.SetCursor(0);
            buffer.Append(logical_);
            logical_.SetCursor(0);
            buffer.SetCursor(0);
            logical_.refilled = true;
        }
        // The buffer's contents have been replaced, so the cursor, line start and base must all be
        // set anew from its current data.
        SetScanLine(const_cast<char*>(buffer.Data()));
        buffer.refilled = true;
    }

    int sourceMode = 1;
    bool directiveExprMode = false;
    std::string fileName = "MAIN.C";

private:
    // Past the end, the last entry answers: with three entries and the cursor on the terminator at
    // offset 3, entry 2 is returned. No map gives 1 and an empty map gives 0. The active maps must
    // describe the text that starts at the base.
    uint16_t EntryAtCursor(const Map* map) const {
        if (!map) return 1;
        const auto index = static_cast<uint16_t>(cursor_ - base_);
        if (index < map->Length()) return (*map)[index];
        return map->Length() ? (*map)[static_cast<uint16_t>(map->Length() - 1)] : 0;
    }

    char_classes::Table classes_ = char_classes::English();
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
    bool endOfInput_ = false;
    ExpandableBuffer<char> logical_;
    Map lineMap_;
    Map columnMap_;
    char* cursor_ = nullptr;
    char* lineStart_ = nullptr;
    char* base_ = nullptr;
    const Map* activeLines_ = nullptr;
    const Map* activeColumns_ = nullptr;
};

}  // namespace fake

// 5 March 2001, 14:07:09.
struct FixedClockForTests : LocalClock {
    std::tm LocalTime() override {
        std::tm t{};
        // Years count from 1900 and months from 0, so 101 and 2 mean March 2001; weekday 1 is
        // Monday.
        t.tm_year = 101;
        t.tm_mon = 2;
        t.tm_mday = 5;
        t.tm_hour = 14;
        t.tm_min = 7;
        t.tm_sec = 9;
        t.tm_wday = 1;
        return t;
    }
};

// The expanded text with its positions, runs compressed: "L.C1-C2" for
// consecutive columns of one line, "L.CxN" for N characters at one place.
inline std::string DescribePositions(const ExpandableBuffer<unsigned short>& lines,
                                     const ExpandableBuffer<unsigned short>& columns) {
    std::string out;
    uint16_t i = 0;
    while (i < lines.Length()) {
        auto samePlace = [&](uint16_t a, uint16_t b) { return lines[a] == lines[b] && columns[a] == columns[b]; };
        uint16_t j = i + 1;
        const bool same = j < lines.Length() && samePlace(i, j);
        if (same) {
            while (j < lines.Length() && samePlace(i, j)) ++j;
        } else {
            // A consecutive run ends where a run of one place begins.
            while (j < lines.Length() && lines[j] == lines[i] && columns[j] == columns[i] + (j - i) &&
                   !(j + 1 < lines.Length() && samePlace(j, j + 1)))
                ++j;
        }
        if (!out.empty()) out += ' ';
        out += std::to_string(lines[i]) + "." + std::to_string(columns[i]);
        if (j - i > 1) out += same ? "x" + std::to_string(j - i) : "-" + std::to_string(columns[j - 1]);
        i = j;
    }
    return out;
}

class PreprocessorFixture {
public:
    PreprocessorFixture() : reader(pools), macros(reports), expander(macros, reader, pools, reports) {}

    // Runs the lines: #define lines define, every other line is expanded and
    // described as "text | positions".
    std::vector<std::string> ExpandProgram(std::vector<std::string> lines) {
        reader.SetLines(std::move(lines));
        std::vector<std::string> out;
        for (;;) {
            reader.ReadLogicalLine();
            if (reader.EndOfInput()) break;
            char* start = const_cast<char*>(reader.LogicalLine().Data());
            reader.SetScanLine(start);
            // The match is tried at the first character, so a directive with leading blanks counts
            // as an ordinary line. On success the cursor stands just after the word, where
            // ParseDefine goes on.
            if (reader.MatchKeyword("#define")) {
                ParseDefine(reader, macros, reports);
                // Definitions add no entry, so results are numbered by expanded lines and not by
                // source lines.
                continue;
            }
            expander.ExpandMacros(reader.LogicalLine());
            out.push_back(ExpandedText() + " | " +
                          DescribePositions(*expander.ExpandedLineMap, *expander.ExpandedColumnMap));
        }
        return out;
    }

    std::string ExpandedText() const { return expander.ExpandedLine->Data(); }

    // Members are built in this order: the reader needs the pools, the macros need the reports,
    // and the expander needs all four.
    BufferPools pools;
    fake::LineReader reader;
    RecordedReports reports;
    MacroDefinitions macros;
    MacroExpander expander;
};
