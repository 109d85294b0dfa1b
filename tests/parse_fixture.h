// The parser's utilities over a line of text held in memory: the scan cursor,
// bracket tracking and a real reporter, with the code and the line table
// written down instead of emitted. Further lines for blanks that run past the
// end of the line can be queued.
//
//   ParseRig rig;
//   rig.SetLine("statics x");          // line 1, columns from 1
//   rig.util.MatchKeyword("static");   // the services of the parse room
//   rig.Count(612), rig.Messages()     // the diagnostics
//   rig.code, rig.entries, rig.address // what statement marks emitted
#pragma once
#include <cctype>
#include <deque>
#include <string>
#include <vector>

#include "cc_block.h"
#include "cc_er.h"
#include "cc_parseutil.h"
#include "cc_report.h"
#include "cc_scan.h"
#include "cc_settings.h"

class ParseRig : public IdentifierScanner, public StatementMarkTarget, public LogicalLineAccess {
public:
    struct LineEntry {
        std::string file;
        uint16_t line;
        uint16_t column;
        uint32_t address;
    };

    // The line becomes the logical line at the cursor, with line number `line`.
    void SetLine(const std::string& text, uint16_t line = 1) {
        buffer.Clear();
        lineMap.Clear();
        columnMap.Clear();
        for (std::size_t i = 0; i < text.size(); ++i) {
            buffer.Append(text[i]);
            lineMap.Append(line);
            columnMap.Append(static_cast<uint16_t>(i + 1));
        }
        currentLine_ = line;
        scan.SetScanLine(const_cast<char*>(buffer.Data()));
        scan.SetActiveMaps(&lineMap, &columnMap);
    }
    // A line that skipping blanks reads after the current one.
    void QueueLine(const std::string& text) { queued.push_back(text); }

    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const sError* e = diagnostics.list.head.get(); e; e = e->next.get()) texts.push_back(e->message);
        return texts;
    }
    int Count(int number) const {
        int count = 0;
        for (const std::string& text : Messages())
            if (Has(text, number)) ++count;
        return count;
    }
    // Whether the diagnostic text carries the message number.
    static bool Has(const std::string& text, int number) {
        const std::string tag = std::to_string(number) + ":";
        for (std::size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1))
            if (at == 0 || !std::isdigit(static_cast<unsigned char>(text[at - 1]))) return true;
        return false;
    }
    std::string Rest() const { return scan.ScanCursor ? scan.ScanCursor : ""; }

    // ---- IdentifierScanner ----
    unsigned char Peek(std::size_t ahead = 0) const override {
        for (std::size_t i = 0; i < ahead; ++i)
            if (!scan.ScanCursor[i]) return 0;
        return static_cast<unsigned char>(scan.ScanCursor[ahead]);
    }
    void Skip() override { scan.SkipChar(); }
    void Consume() override {
        blocks.TrackBracket(*scan.ScanCursor, scan.CurrentLine(), scan.CurrentColumn());
        scan.ConsumeChar();
    }
    void SkipBlanks() override {
        for (;;) {
            while (*scan.ScanCursor && scan.IsBlank(*scan.ScanCursor)) scan.SkipChar();
            if (*scan.ScanCursor || scan.DirectiveExprMode) return;
            if (queued.empty()) {
                scan.SetEndOfInput(true);
                return;
            }
            const std::string next = queued.front();
            queued.pop_front();
            SetLine(next, static_cast<uint16_t>(currentLine_ + 1));
        }
    }
    uint32_t ClassOf(unsigned char c) const override { return scan.CharClassTable[c]; }

    // ---- StatementMarkTarget ----
    uint32_t CurrentCodeAddress() override { return address; }
    void EmitNop() override { Put(0x00); }
    void EmitDebugRestart() override { Put(0xEF); }
    void LineTableAddStatement(const std::string& file, uint16_t line, uint16_t column, uint32_t at) override {
        entries.push_back({file, line, column, at});
    }
    void Put(uint8_t byte) {
        code.push_back(byte);
        ++address;
    }

    // ---- LogicalLineAccess ----
    ExpandableBuffer<char>& Text() override { return buffer; }
    PositionMap& LineMap() override { return lineMap; }
    PositionMap& ColumnMap() override { return columnMap; }

    FrontEndSettings settings;
    Diagnostics diagnostics{settings};
    ScanState scan;
    MessageReporter reporter{diagnostics, scan};
    BlockBalance blocks{diagnostics, reporter};
    ParseState state;
    ExpandableBuffer<char> buffer;
    PositionMap lineMap;
    PositionMap columnMap;
    std::deque<std::string> queued;
    uint32_t address = 0x1000;
    std::vector<uint8_t> code;
    std::vector<LineEntry> entries;
    ParseUtilities util{{scan, *this, blocks, reporter, diagnostics, state, *this, *this}};

private:
    uint16_t currentLine_ = 1;
};
