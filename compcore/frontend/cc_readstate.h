// Where reading stands, as one value. A statement compiled again must read
// exactly what it read the first time, so the state is copied, never pointed
// at: the current line's text and position maps (their buffers may grow and
// move meanwhile), the cursor as offsets into that text, a line the expander
// already read ahead, every line source's own counters and read offsets, the
// open conditional levels and the open brackets and blocks.
//
// Restoring copies the text into a buffer the caller keeps (RestoredLine)
// and points the cursor and the maps at it.
#pragma once
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "cc_block.h"
#include "cc_buf.h"
#include "cc_cond.h"
#include "cc_expand.h"
#include "cc_in.h"
#include "cc_lib.h"
#include "cc_reader.h"
#include "cc_scan.h"

// The front-end parts reading is made of.
struct ReadingParts {
    ScanState& scan;
    LineReader& reader;
    LineSources& sources;
    ConditionalCompilation& conditions;
    BlockBalance& blocks;
    MacroExpander& expander;
    LineSourceServices& services;  // the program's stream
};

// A line of text with its maps, owned by whoever restores a reading state:
// the cursor points into it until the next line is read.
struct RestoredLine {
    std::string text;
    PositionMap lines;
    PositionMap columns;
};

inline bool operator==(const InputPositionRecord& a, const InputPositionRecord& b) {
    return a.line == b.line && a.column == b.column;
}
inline bool operator==(const MatchBlockInfo& a, const MatchBlockInfo& b) {
    return a.line == b.line && a.column == b.column && a.type == b.type;
}

class ReadingState {
public:
    static ReadingState Capture(const ReadingParts& parts);
    // The same as `*this = Capture(parts)`, but the texts and lists keep
    // their memory: the statement retry captures once per statement.
    void CaptureFrom(const ReadingParts& parts);
    void Restore(const ReadingParts& parts, RestoredLine& line) const;

    bool operator==(const ReadingState&) const = default;

    // One line source: its counters and where its next line starts.
    struct SourceCounters {
        uint8_t column = 0;
        int16_t lineCounter = 0;
        int64_t readOffset = -1;  // -1: no open file
        MModEntry* module = nullptr;                  // a library module source's current module
        Ta1WayNode<MModEntry>* headerCursor = nullptr;  // a #use source's place in the module list
        bool operator==(const SourceCounters&) const = default;
    };

    // The line at the cursor.
    std::string text;
    std::vector<uint16_t> lineMap;
    std::vector<uint16_t> columnMap;
    bool hasLineMap = false;
    bool hasColumnMap = false;
    std::ptrdiff_t cursorOffset = 0;
    std::ptrdiff_t lineStartOffset = 0;
    int16_t scanColumn = 0;
    int16_t endOfInput = 0;

    // A logical line the expander read ahead: the sources are already past it.
    bool linePrepared = false;
    std::string preparedText;
    std::vector<uint16_t> preparedLineMap;
    std::vector<uint16_t> preparedColumnMap;
    uint16_t preparedCursor = 0;
    bool lastLineEndsInString = false;

    int16_t lineSourceState = 0;
    InputPositionRecord inputPosition;
    int16_t sourceLineCounter = 0;
    int32_t programLineOffset = 0;
    int32_t linesRead = 0;
    std::string currentFile;
    int16_t currentFileMain = 0;
    SourceCounters program;
    SourceCounters libraryBodies;

    // One entry of the #use stack: what it puts back when popped, and where
    // its header source stands.
    struct UseEntry {
        int16_t savedState = 0;
        InputPositionRecord savedPosition;
        std::string savedFile;
        int16_t savedFileMain = 0;
        MLibEntry* library = nullptr;
        SourceCounters headers;
        bool operator==(const UseEntry&) const = default;
    };
    std::vector<UseEntry> useStack;  // top of the #use stack first
    std::size_t usedLibraries = 0;   // libraries #use named so far

    int16_t condDepth = 0;
    std::vector<uint8_t> condStates;  // levels 1 to condDepth
    std::vector<MatchBlockInfo> blockStack;

private:
    // Every member as a new state has it, the containers emptied but with
    // their memory kept (a member added above is reset there too).
    void ClearKeepingMemory();
};

