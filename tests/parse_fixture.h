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
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "cc_block.h"
#include "cc_er.h"
#include "cc_memclass.h"
#include "cc_parseglue.h"
#include "cc_parseutil.h"
#include "cc_report.h"
#include "cc_scan.h"
#include "cc_settings.h"
#include "envsettings.h"
#include "hex_text.h"

// The emission caches as numbers the test sets; every switch is written down.
class FakeParseEmission : public ParseEmission {
public:
    bool BiosCodeMode() override { return bios; }
    uint32_t CurrentCodeAddress() override { return code; }
    uint32_t RootCodeAddress() override { return rootCode; }
    int32_t RootCodeRegionSize() override { return rootRegionSize; }
    uint32_t XmemCodeAddress() override { return xmemCode; }
    // Only the event is written; `code` keeps its value, so a test that expects the address to
    // change has to set it.
    void SelectCodeCache(uint32_t address) override { events.push_back("select " + hex_text::Number(address)); }
    void CrossXmemPageIfAtEnd() override { events.push_back("cross page"); }
    void SwitchDebugXmemCache(bool debug) override { events.push_back(debug ? "xmem debug" : "xmem nodebug"); }
    uint32_t RootVariableAddress() override { return rootVariables; }
    // Unlike the switches, this takes effect and leaves no event: RootVariableAddress returns the
    // new value afterwards.
    void SetRootVariableAddress(uint32_t address) override { rootVariables = address; }
    uint32_t DataTopAddress() override { return dataTop; }
    uint16_t CommonAreaBottom() override { return commonBottom; }
    // The argument is ignored, so flushes with different values look the same in `events`.
    void FlushPendingStubsAndStrings(int) override { events.push_back("flush"); }
    void CloseLocalFixupScope() override { events.push_back("close scope"); }
    void ForgetConditionFlags() override {}
    void PatchJump(const JumpFixup& jump, uint32_t target) override {
        // The jump's own address comes first, then the target it is patched to.
        events.push_back("patch " + hex_text::Number(jump.address) + " " + hex_text::Number(target));
    }
    void EmitFunctionChains() override { events.push_back("chains"); }

    bool bios = false;
    uint32_t code = 0;
    uint32_t rootCode = 0;
    int32_t rootRegionSize = 0x6000;
    uint32_t xmemCode = 0;
    uint32_t rootVariables = 0;
    uint32_t dataTop = 0;
    uint16_t commonBottom = 0;
    std::vector<std::string> events;
};

// The rig plays the interfaces its own members need: `util` gets it as cursor, mark target and
// line, `classes` as number reader. Its `address` and `code` bytes are separate from the numbers
// in `emission`, so setting one side does not move the other.
class ParseRig : public IdentifierScanner,
                 public StatementMarkTarget,
                 public LogicalLineAccess,
                 public DirectiveLongReader {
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
        // Remembered so that SkipBlanks can number the next queued line.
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
    // Counts diagnostics, not occurrences: a text that carries the number twice adds one.
    int Count(int number) const {
        int count = 0;
        for (const std::string& text : Messages())
            if (Has(text, number)) ++count;
        return count;
    }
    // Whether the diagnostic text carries the message number.
    static bool Has(const std::string& text, int number) {
        const std::string tag = std::to_string(number) + ":";
        // A hit preceded by a digit is the tail of a longer number, so the search goes on one
        // character later. For 612, "1612: 612: x" is rejected at index 1 and accepted at index 6.
        for (std::size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1))
            if (at == 0 || !std::isdigit(static_cast<unsigned char>(text[at - 1]))) return true;
        return false;
    }
    // A null cursor gives an empty string, as std::string must not be built from a null pointer.
    std::string Rest() const { return scan.ScanCursor ? scan.ScanCursor : ""; }

    // ---- IdentifierScanner ----
    unsigned char Peek(std::size_t ahead = 0) const override {
        // Stops at the terminator instead of indexing past it: on "ab", Peek(2) and Peek(5) both
        // return 0.
        for (std::size_t i = 0; i < ahead; ++i)
            if (!scan.ScanCursor[i]) return 0;
        return static_cast<unsigned char>(scan.ScanCursor[ahead]);
    }
    // Moves on without telling `blocks`, so a bracket passed this way is not tracked; Consume is
    // the one that tracks.
    void Skip() override { scan.SkipChar(); }
    void Consume() override {
        // Has to come before ConsumeChar, while the cursor, line and column still belong to the
        // bracket.
        blocks.TrackBracket(*scan.ScanCursor, scan.CurrentLine(), scan.CurrentColumn());
        scan.ConsumeChar();
    }
    void SkipBlanks() override {
        // Goes round again after each queued line, because that line may itself be empty or blank.
        for (;;) {
            while (*scan.ScanCursor && scan.IsBlank(*scan.ScanCursor)) scan.SkipChar();
            // In directive expression mode the end of the line ends the skipping, so a directive
            // never draws on the queued lines.
            if (*scan.ScanCursor || scan.DirectiveExprMode) return;
            if (queued.empty()) {
                // With nothing queued the cursor stays on the terminator and the scan state is
                // told that input has ended.
                scan.SetEndOfInput(true);
                return;
            }
            // Copied, because pop_front destroys the element that front refers to.
            const std::string next = queued.front();
            queued.pop_front();
            // Numbers run on from the current line: after SetLine("a", 5), two queued lines become
            // 6 and 7.
            SetLine(next, static_cast<uint16_t>(currentLine_ + 1));
        }
    }
    uint32_t ClassOf(unsigned char c) const override { return scan.CharClassTable[c]; }

    // ---- StatementMarkTarget ----
    uint32_t CurrentCodeAddress() override { return address; }
    void EmitNop() override { Put(0x00); }
    void EmitDebugRestart() override { Put(0xEF); }
    void LineTableAddStatement(const std::string& file, uint16_t line, uint16_t column, uint32_t at) override {
        // Records the address passed in, which need not equal the rig's `address`.
        entries.push_back({file, line, column, at});
    }
    void Put(uint8_t byte) {
        // Bytes and address advance together: from 0x1000, EmitNop and then EmitDebugRestart leave
        // `code` as 00 EF and `address` at 0x1002.
        code.push_back(byte);
        ++address;
    }

    // ---- DirectiveLongReader: a number as C writes it, on this line ----
    int32_t ParseDirectiveLong(int offset) override {
        // The offset counts from the cursor, letting the caller step over text before the number.
        // On "abc 0x10 z" with offset 3 the result is 16 and the cursor ends on the blank before
        // z.
        char* cursor = scan.ScanCursor + offset;
        while (*cursor == ' ' || *cursor == '\t') ++cursor;
        char* end = nullptr;
        // Base 0 takes the base from the prefix: "12" is 12, "010" is 8, "0x10" is 16. Without a
        // number, strtoll returns 0 and sets `end` to `cursor`, so the scan cursor still moves
        // past the offset and blanks, and nothing is reported.
        const long long value = std::strtoll(cursor, &end, 0);
        scan.ScanCursor = end;
        return static_cast<int32_t>(value);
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
    // Start of the statement marks' code; a test may set another before emitting.
    uint32_t address = 0x1000;
    std::vector<uint8_t> code;
    std::vector<LineEntry> entries;
    // Through `marks`, what this emits lands in `code` and `entries`, not in `emission.events`.
    ParseUtilities util{{.scan = scan, .cursor = *this, .blocks = blocks, .reporter = reporter,
                         .diagnostics = diagnostics, .state = state, .marks = *this, .line = *this}};
    FakeParseEmission emission;
    CommunicationSettings communication;
    ProjectOptions project;
    EnvironmentOwner environment{communication, project};
    // `environment` must be declared above, since State() is called on it while this member is
    // being built.
    MemoryClasses classes{{.state = state, .util = util, .reporter = reporter, .numbers = *this,
                           .emission = emission, .environment = environment.State()}};

private:
    uint16_t currentLine_ = 1;
};
