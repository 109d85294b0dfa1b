#include "line_table.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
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
    for (std::size_t i = committed_; i < records_.size(); ++i) {
        const MBrkptInfo* record = &records_[i];
        const MBrkptSrcKey& key = record->source;
        if (!lastFileIndex_ || !(lastFile_ == key.fileName)) {
            lastFileIndex_ = &sourceIndex_[key.fileName];
            lastFile_ = key.fileName;
        }
        lastFileIndex_->entries.push_back({SpanStart{key.spanStartLine, key.spanStartColumn}, record});
        addressIndex_.entries.push_back({window.Addr24ToPhysical(record->object.codeAddress), record});
    }
    committed_ = records_.size();
}

void MBrkptTable::DropPending() { records_.resize(committed_); }

void MBrkptTable::DropPendingAfter(std::size_t count) {
    if (count < committed_) count = committed_;
    if (count < records_.size()) records_.resize(count);
}

void MBrkptTable::Clear() {
    lastFileIndex_ = nullptr;
    lastFile_ = MVString();
    sourceIndex_.clear();
    addressIndex_ = {};
    records_.clear();
    committed_ = 0;
}

template <typename Key>
void MBrkptTable::Index<Key>::SortIn() {
    if (sorted == entries.size()) return;
    const auto byKey = [](const Entry<Key>& a, const Entry<Key>& b) { return a.key < b.key; };
    const auto appended = entries.begin() + static_cast<std::ptrdiff_t>(sorted);
    // Statements mostly come in source and address order: then the appended
    // entries are in order already and follow the sorted ones.
    if (!std::is_sorted(appended, entries.end(), byKey)) std::stable_sort(appended, entries.end(), byKey);
    if (appended != entries.begin() && byKey(*appended, *(appended - 1)))
        std::inplace_merge(entries.begin(), appended, entries.end(), byKey);
    sorted = entries.size();
}

void MBrkptTable::SortIndexes() const {
    for (auto& [file, index] : sourceIndex_) index.SortIn();
    addressIndex_.SortIn();
}

const MBrkptTable::FileIndex* MBrkptTable::SortedFileIndex(const MVString& file) const {
    auto found = sourceIndex_.find(file);
    if (found == sourceIndex_.end()) return nullptr;
    found->second.SortIn();
    return &found->second;
}

namespace {

bool PositionAfter(uint16_t line, uint16_t column, uint16_t endLine, uint16_t endColumn) {
    return line > endLine || (line == endLine && column > endColumn);
}

}  // namespace

const MBrkptInfo* MBrkptTable::FindBySource(const MVString& file, uint16_t line, uint16_t column) const {
    const FileIndex* index = SortedFileIndex(file);
    if (!index) return nullptr;
    // Every record starting at or before the position, in index order.
    const SpanStart position{line, column};
    const auto last = std::upper_bound(index->entries.begin(), index->entries.end(), position,
                                       [](const SpanStart& p, const auto& entry) { return p < entry.key; });
    for (auto it = index->entries.begin(); it != last; ++it) {
        const MBrkptSrcKey& key = it->record->source;
        if (!PositionAfter(line, column, key.spanEndLine, key.spanEndColumn)) return it->record;
    }
    return nullptr;
}

const MBrkptInfo* MBrkptTable::FindByAddress(uint32_t physical) const {
    addressIndex_.SortIn();
    const auto& entries = addressIndex_.entries;
    const auto found = std::lower_bound(entries.begin(), entries.end(), physical,
                                        [](const auto& entry, uint32_t p) { return entry.key < p; });
    if (found == entries.end() || found->key != physical) return nullptr;
    return found->record;
}

const MBrkptInfo* MBrkptTable::FindHighestInRange(uint32_t low, uint32_t high) const {
    if (low > high) return nullptr;
    addressIndex_.SortIn();
    const auto& entries = addressIndex_.entries;
    const auto above = std::upper_bound(entries.begin(), entries.end(), high,
                                        [](uint32_t p, const auto& entry) { return p < entry.key; });
    if (above == entries.begin()) return nullptr;
    const uint32_t physical = std::prev(above)->key;
    if (physical < low) return nullptr;
    return FindByAddress(physical);
}

void MBrkptTable::Write(std::ostream& out, const Addr24Window& window) const {
    // Built by hand, straight into a block of text: a formatted print, or
    // even a string appended to, per field cost most of the breakpoint
    // file's time on large programs. The text goes out a block at a time, so
    // a large table never needs its whole text in memory.
    constexpr std::size_t kBlock = 64 * 1024;
    // The file name, six numbers of at most 5 digits, the address and the
    // punctuation.
    constexpr std::size_t kLongestRecord = kLongestFileName + 64;
    const auto block = std::make_unique_for_overwrite<char[]>(kBlock + kLongestRecord);
    char* text = block.get();
    const auto sendBlock = [&out, &block, &text] {
        out.write(block.get(), static_cast<std::streamsize>(text - block.get()));
        text = block.get();
    };
    const auto put = [&text](std::string_view piece) {
        std::memcpy(text, piece.data(), piece.size());
        text += piece.size();
    };
    const auto putPosition = [&text](uint16_t line, uint16_t column) {
        text = textformat::PutDecimal(text, line);
        *text++ = ',';
        text = textformat::PutDecimal(text, column);
    };
    put("a total of ");
    text = textformat::PutDecimal(text, static_cast<uint32_t>(committed_));
    put(" breakpoints\r\n");
    SortIndexes();
    for (const auto& [file, index] : sourceIndex_) {
        const char* name = file.Text();
        const std::string_view shownName(name, strnlen(name, kLongestFileName));
        for (const auto& entry : index.entries) {
            const MBrkptSrcKey& key = entry.record->source;
            const ADDR24 address = entry.record->object.codeAddress;
            put(shownName);
            put("([");
            putPosition(key.spanStartLine, key.spanStartColumn);
            put("],[");
            putPosition(key.spanEndLine, key.spanEndColumn);
            put("]@[");
            putPosition(key.statementLine, key.statementColumn);
            put("])->");
            if (window.InWindow(address))
                text = textformat::PutHex(text, Addr24Page(address), 2, ' ');
            else
                put("**");
            *text++ = ':';
            text = textformat::PutHex(text, Addr24Offset(address), 4, ' ');
            put("\r\n");
            if (static_cast<std::size_t>(text - block.get()) >= kBlock) sendBlock();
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
