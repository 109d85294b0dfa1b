// The statement line table: for every compiled statement, the stretch of
// source text it covers and the code address where its code begins. The
// compiler records statements while it reads; the debugger asks both ways
// (editor position -> code address for a breakpoint, program counter ->
// source position for a stop).
//
// A statement's span is closed, and its record made, only when the next
// statement starts or its source ends. Records stay pending until the next
// snapshot commits them (or a rollback drops them, when a statement is
// compiled again in another region); only committed records are seen by the
// lookups and by the dump.
//
// Lines and columns here count from 1; a column is a byte index in its line.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cc_addr24.h"
#include "mvstring.h"

// What the lookups answer when no statement matches.
inline constexpr ADDR24 InvalidAddress = 0;

// The source side of a record, fields in record order.
struct MBrkptSrcKey {
    uint16_t statementLine = 0;
    uint16_t statementColumn = 0;  // a byte value
    uint16_t spanStartLine = 0;
    uint16_t spanStartColumn = 0;
    uint16_t spanEndLine = 0;
    uint16_t spanEndColumn = 0;
    MVString fileName;
};

struct MBrkptObjKey {
    ADDR24 codeAddress = 0;
};

// One statement span. Records are never copied or moved once made: the
// indexes point into them.
struct MBrkptInfo {
    MBrkptSrcKey source;
    MBrkptObjKey object;
};

// The committed records and their two indexes.
//
// Source index: per file (files in byte-wise name order), records ordered by
// span start, records with equal starts in commit order. Address index:
// physical address, equal addresses in commit order. Both are true orders, so
// overlapping and reversed spans are stored safely.
//
// A commit only appends to the indexes; the first lookup or dump after it
// sorts the appended entries in (the sort and merge keep commit order among
// equal keys). A compile commits every statement and looks nothing up.
class MBrkptTable {
public:
    // Makes a record; the table owns it. It stays pending until Commit.
    MBrkptInfo& Add(const MBrkptSrcKey& source, ADDR24 address);
    // Enters every pending record into both indexes, in order of making.
    // The physical address is fixed with the window as it is now.
    void Commit(const Addr24Window& window);
    // Frees every pending record.
    void DropPending();
    // Frees the pending records made after the first `count` records; a
    // committed record is never freed here.
    void DropPendingAfter(std::size_t count);
    void Clear();

    std::size_t CommittedCount() const { return committed_; }
    std::size_t RecordCount() const { return records_.size(); }

    // In the file's index, the first record whose span holds the position
    // (span start <= position <= span end); null when none does.
    const MBrkptInfo* FindBySource(const MVString& file, uint16_t line, uint16_t column) const;
    // The first committed record at that physical address; null when none.
    const MBrkptInfo* FindByAddress(uint32_t physical) const;
    // The committed record with the greatest physical address in
    // [low, high] (the first committed at that address); null when none.
    const MBrkptInfo* FindHighestInRange(uint32_t low, uint32_t high) const;

    // The dump: a count line, then every committed record in source order.
    // Lines end in CR LF.
    void Write(std::ostream& out, const Addr24Window& window) const;

private:
    using SpanStart = std::pair<uint16_t, uint16_t>;
    template <typename Key>
    struct Entry {
        Key key;
        const MBrkptInfo* record;
    };
    // Entries in key order up to `sorted`, appended ones after it.
    template <typename Key>
    struct Index {
        std::vector<Entry<Key>> entries;
        std::size_t sorted = 0;
        void SortIn();
    };
    using FileIndex = Index<SpanStart>;

    void SortIndexes() const;
    const FileIndex* SortedFileIndex(const MVString& file) const;

    // Oldest first; the last (size - committed_) are pending. A deque keeps
    // every record where it was made while records come and go at its end.
    std::deque<MBrkptInfo> records_;
    std::size_t committed_ = 0;
    // Sorting in changes no answer: the indexes are sorted on demand.
    mutable std::map<MVString, FileIndex> sourceIndex_;
    mutable Index<uint32_t> addressIndex_;
    // The file of the last commit's last record, and its index.
    MVString lastFile_;
    FileIndex* lastFileIndex_ = nullptr;
};

// The line table with its recording state: what the compiler's line sources,
// statement compilers and retry call, and what the debugger reads.
class LineTable {
public:
    // The window decides an address's class (root or extended-memory code)
    // and its physical address; it belongs to the compilation.
    explicit LineTable(const Addr24Window& window) : window_(window) {}

    // Empties the table before a compile. The first reset starts recording:
    // before it every recording call is ignored.
    void LineTableReset();
    // A source starts or resumes at a position and code address.
    void LineTableBeginSource(const char* file, uint16_t line, uint16_t column, ADDR24 address);
    // A statement starts; closes the open span. The record made, or null.
    const MBrkptInfo* LineTableAddStatement(const char* file, uint16_t line, uint16_t column, ADDR24 address);
    // The current source ends; closes the open span.
    void LineTableEndSource(uint16_t line, uint16_t column, ADDR24 address);
    void LineTableSnapshot();
    void LineTableRollback();

    // Code compiled on trial and dropped takes its statements back with it.
    // The count is every record made so far (committed or pending); a cut
    // to it frees the pending records made since and puts the recording
    // back as it was before the first of them was made.
    std::size_t LineTableRecordCount() const { return table_.RecordCount(); }
    void LineTableCutRecords(std::size_t count);

    // The code address of the statement whose span holds the position, or
    // InvalidAddress.
    ADDR24 LookupCodeAddress(const char* file, uint16_t line, uint16_t column) const;
    // 1 and the statement's position when a committed record has the
    // address's physical address (the one committed first), else 0 and the
    // outputs untouched.
    int LookupSourcePosition(ADDR24 address, uint16_t& line, uint8_t& column, MVString& file) const;
    // The address of the committed statement nearest at or below `high` and
    // at or above `low` (both physical); false when there is none.
    bool FindStatementAtOrBelow(uint32_t low, uint32_t high, ADDR24& address) const;

    void LineTableWrite(std::ostream& out) const { table_.Write(out, window_); }

    const Addr24Window& Window() const { return window_; }

private:
    // What a snapshot saves and a rollback puts back.
    struct RecordingState {
        MVString currentFile;
        uint16_t openLine = 0;
        uint16_t openColumn = 0;
        uint16_t previousLine = 0;
        ADDR24 rootSlot = 0;
        ADDR24 xmemSlot = 0;
        ADDR24 lastStatementAddress = 0;
        uint16_t openCount = 0;
    };

    ADDR24& SlotFor(ADDR24 address);
    uint16_t OpenSpanStartColumn() const;
    const MBrkptInfo& MakeRecord(const RecordingState& before, uint16_t endLine, uint16_t endColumn,
                                 ADDR24 address);

    const Addr24Window& window_;
    MBrkptTable table_;
    bool recording_ = false;
    RecordingState state_;
    RecordingState saved_;
    // For each pending record, the recording state before its call.
    std::vector<RecordingState> stateBeforePending_;
};

// ---- how the compile driver connects the table ----
//
// One LineTable serves a compile; its window is the compilation's. The
// driver resets it before the compile (LineTableReset) and writes the dump
// into the ".brk" file after it (LineTableWrite). In between each module's
// line-table seam forwards to one call:
//   line sources, a source starts  -> LineTableBeginSource, the line
//                                     sources' 0-based line and column
//                                     each plus 1
//   line sources, a source ends    -> LineTableEndSource (the scanner's
//                                     1-based position as it is)
//   the statement recorder         -> LineTableAddStatement (its file)
//   the assembler's debug entries  -> LineTableAddStatement (the diagnostics'
//                                     current file name)
//   the statement retry            -> LineTableSnapshot / LineTableRollback
//   a code trial                   -> LineTableRecordCount / LineTableCutRecords
