#include "line_table.h"

#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "textformat.h"

namespace {

// The longest file name the breakpoint file shows (longer ones are cut).
constexpr std::size_t kLongestFileName = 259;

}  // namespace

MBrkptInfo& MBrkptTable::Add(const MBrkptSrcKey& source, ADDR24 address) {
    MBrkptInfo& record = records_.emplace_back();
    record.source = source;
    record.object.codeAddress = address;
    return record;
}

void MBrkptTable::Commit(const Addr24Window& window) {
    // Statements mostly come in source and address order, so each record
    // usually goes at the end of both indexes: hinted there, it takes no
    // search. A record that belongs further back still goes after the
    // records of equal key, as without the hint.
    FileIndex* index = nullptr;
    const MVString* indexFile = nullptr;
    for (std::size_t i = committed_; i < records_.size(); ++i) {
        const MBrkptInfo* record = &records_[i];
        const MBrkptSrcKey& key = record->source;
        if (!index || !(*indexFile == key.fileName)) {
            index = &sourceIndex_[key.fileName];
            indexFile = &key.fileName;
        }
        index->emplace_hint(index->end(), SpanStart{key.spanStartLine, key.spanStartColumn}, record);
        addressIndex_.emplace_hint(addressIndex_.end(), window.Addr24ToPhysical(record->object.codeAddress), record);
    }
    committed_ = records_.size();
}

void MBrkptTable::DropPending() { records_.resize(committed_); }

void MBrkptTable::DropPendingAfter(std::size_t count) {
    if (count < committed_) count = committed_;
    if (count < records_.size()) records_.resize(count);
}

void MBrkptTable::Clear() {
    sourceIndex_.clear();
    addressIndex_.clear();
    records_.clear();
    committed_ = 0;
}

namespace {

bool PositionAfter(uint16_t line, uint16_t column, uint16_t endLine, uint16_t endColumn) {
    return line > endLine || (line == endLine && column > endColumn);
}

}  // namespace

const MBrkptInfo* MBrkptTable::FindBySource(const MVString& file, uint16_t line, uint16_t column) const {
    auto found = sourceIndex_.find(file);
    if (found == sourceIndex_.end()) return nullptr;
    const FileIndex& index = found->second;
    // Every record starting at or before the position, in index order.
    const auto last = index.upper_bound(SpanStart{line, column});
    for (auto it = index.begin(); it != last; ++it) {
        const MBrkptSrcKey& key = it->second->source;
        if (!PositionAfter(line, column, key.spanEndLine, key.spanEndColumn)) return it->second;
    }
    return nullptr;
}

const MBrkptInfo* MBrkptTable::FindByAddress(uint32_t physical) const {
    auto found = addressIndex_.lower_bound(physical);
    if (found == addressIndex_.end() || found->first != physical) return nullptr;
    return found->second;
}

const MBrkptInfo* MBrkptTable::FindHighestInRange(uint32_t low, uint32_t high) const {
    if (low > high) return nullptr;
    auto above = addressIndex_.upper_bound(high);
    if (above == addressIndex_.begin()) return nullptr;
    const uint32_t physical = std::prev(above)->first;
    if (physical < low) return nullptr;
    return FindByAddress(physical);
}

void MBrkptTable::Write(std::ostream& out, const Addr24Window& window) const {
    // Built by hand: a formatted print per field cost most of the breakpoint
    // file's time on large programs. The text goes out a block at a time, so
    // a large table never needs its whole text in memory.
    constexpr std::size_t kBlock = 64 * 1024;
    constexpr std::size_t kLongestRecord = kLongestFileName + 64;
    std::string text;
    text.reserve(kBlock + kLongestRecord);
    const auto sendBlock = [&out, &text] {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        text.clear();
    };
    text = "a total of ";
    textformat::AppendDecimal(text, static_cast<uint32_t>(committed_));
    text += " breakpoints\r\n";
    const auto appendPosition = [&text](auto line, auto column) {
        textformat::AppendDecimal(text, line);
        text += ',';
        textformat::AppendDecimal(text, column);
    };
    for (const auto& [file, index] : sourceIndex_) {
        const char* name = file.Text();
        const std::string_view shownName(name, strnlen(name, kLongestFileName));
        for (const auto& entry : index) {
            const MBrkptSrcKey& key = entry.second->source;
            const ADDR24 address = entry.second->object.codeAddress;
            text += shownName;
            text += "([";
            appendPosition(key.spanStartLine, key.spanStartColumn);
            text += "],[";
            appendPosition(key.spanEndLine, key.spanEndColumn);
            text += "]@[";
            appendPosition(key.statementLine, key.statementColumn);
            text += "])->";
            if (window.InWindow(address))
                textformat::AppendHex(text, Addr24Page(address), 2, ' ');
            else
                text += "**";
            text += ':';
            textformat::AppendHex(text, Addr24Offset(address), 4, ' ');
            text += "\r\n";
            if (text.size() >= kBlock) sendBlock();
        }
    }
    sendBlock();
}

// ---- recording ----

ADDR24& LineTable::SlotFor(ADDR24 address) { return window_.InWindow(address) ? state_.xmemSlot : state_.rootSlot; }

// A statement that began on the line where the one before it began starts
// its span at its own column; the first statement of a line owns the line
// from column 1.
uint16_t LineTable::OpenSpanStartColumn() const {
    return state_.openLine == state_.previousLine ? state_.openColumn : 1;
}

const MBrkptInfo& LineTable::MakeRecord(const RecordingState& before, uint16_t endLine, uint16_t endColumn,
                                        ADDR24 address) {
    stateBeforePending_.push_back(before);
    MBrkptSrcKey key;
    key.statementLine = state_.openLine;
    key.statementColumn = static_cast<uint8_t>(state_.openColumn);
    key.spanStartLine = state_.openLine;
    key.spanStartColumn = OpenSpanStartColumn();
    key.spanEndLine = endLine;
    key.spanEndColumn = endColumn > 0 ? static_cast<uint16_t>(endColumn - 1) : endColumn;
    key.fileName = state_.currentFile;
    return table_.Add(key, address);
}

void LineTable::LineTableReset() {
    table_.Clear();
    stateBeforePending_.clear();
    state_.openCount = 0;
    if (!recording_) {
        state_.currentFile = MVString("");
        saved_.currentFile = MVString("");
        recording_ = true;
    }
}

void LineTable::LineTableBeginSource(const char* file, uint16_t line, uint16_t column, ADDR24 address) {
    if (!recording_) return;
    state_.currentFile = MVString(file);
    state_.openLine = line;
    state_.previousLine = line;
    state_.openColumn = column;
    SlotFor(address) = address;
    state_.openCount = 0;
}

const MBrkptInfo* LineTable::LineTableAddStatement(const char* file, uint16_t line, uint16_t column,
                                                   ADDR24 address) {
    if (!recording_) return nullptr;
    const RecordingState before = state_;
    ++state_.openCount;
    const MBrkptInfo* made = nullptr;
    // Interned names are equal when their texts are; comparing the texts
    // spares making a name for every statement of the same file.
    const char* name = file ? file : "";
    if (!state_.currentFile.IsReleased() && std::strcmp(state_.currentFile.Text(), name) == 0) {
        // A successor on the same line ends the span one column before it;
        // one on a later line ends it at column 0, before every real column.
        const uint16_t endColumn = line == state_.openLine ? column : 0;
        made = &MakeRecord(before, line, endColumn, SlotFor(state_.lastStatementAddress));
    } else {
        // The compiler switched files without ending the source: the open
        // statement's span cannot be closed in its own file.
        state_.currentFile = MVString(name);
    }
    state_.lastStatementAddress = address;
    state_.previousLine = state_.openLine;
    state_.openLine = line;
    state_.openColumn = column;
    SlotFor(address) = address;
    return made;
}

void LineTable::LineTableEndSource(uint16_t line, uint16_t column, ADDR24 address) {
    if (!recording_) return;
    if (state_.openCount != 0) MakeRecord(state_, static_cast<uint16_t>(line + 1), column, SlotFor(address));
    state_.openCount = 0;
}

void LineTable::LineTableSnapshot() {
    if (!recording_) return;
    table_.Commit(window_);
    stateBeforePending_.clear();
    saved_ = state_;
}

void LineTable::LineTableRollback() {
    if (!recording_) return;
    table_.DropPending();
    stateBeforePending_.clear();
    state_ = saved_;
}

void LineTable::LineTableCutRecords(std::size_t count) {
    const std::size_t committed = table_.CommittedCount();
    const std::size_t firstDropped = count < committed ? 0 : count - committed;
    if (firstDropped >= stateBeforePending_.size()) return;
    state_ = stateBeforePending_[firstDropped];
    stateBeforePending_.resize(firstDropped);
    table_.DropPendingAfter(committed + firstDropped);
}

// ---- lookups ----

ADDR24 LineTable::LookupCodeAddress(const char* file, uint16_t line, uint16_t column) const {
    const MBrkptInfo* record = table_.FindBySource(MVString(file), line, column);
    return record ? record->object.codeAddress : InvalidAddress;
}

int LineTable::LookupSourcePosition(ADDR24 address, uint16_t& line, uint8_t& column, MVString& file) const {
    const MBrkptInfo* record = table_.FindByAddress(window_.Addr24ToPhysical(address));
    if (!record) return 0;
    line = record->source.statementLine;
    column = static_cast<uint8_t>(record->source.statementColumn);
    file = record->source.fileName;
    return 1;
}

bool LineTable::FindStatementAtOrBelow(uint32_t low, uint32_t high, ADDR24& address) const {
    const MBrkptInfo* record = table_.FindHighestInRange(low, high);
    if (!record) return false;
    address = record->object.codeAddress;
    return true;
}
