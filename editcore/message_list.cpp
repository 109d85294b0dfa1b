/*
 * Trims a linked list of compiler diagnostics to the configured limits and turns what is left into
 * text rows, with rowEntries_ leading from a row back to its entry. Refresh and ShiftDiagnostics
 * both go through ListDiagnostics, which trims first and then builds the rows. The current entry
 * is held twice, as the pointer current_ and as its list position windowCursor, and the two have
 * to agree, because NextMessage follows the pointer while PreviousMessage counts from the
 * position. Row numbers and list positions part as soon as an entry has no text.
 */
#include "message_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "cc_file.h"
#include "message_ids.h"
#include "resources.h"
#include "textpos.h"

namespace {

constexpr int kMaxColumn = 255;

// An entry made while no source was being read carries the list's stand-in
// file name and a made-up line 1. Its row names the compiled file instead
// and shows no line.
bool IsWithoutSource(const sError& entry) { return entry.file == NumberedText(kMsgNoFileName); }

// The prefix is composed again from the same format with an empty message, and is cut off only if
// the text really begins with it. With a compiled file /src/main.c, "ERROR: error odd" loses
// "ERROR: error " and becomes "main.c: error odd".
std::string RowWithoutSource(const sError& entry, const std::string& compiledFile) {
    const MessageId format = entry.kind == kDiagnosticError ? kMsgErrorFormat : kMsgWarningFormat;
    const std::string composed = FormatNumbered(format, entry.file, "");
    std::string text = entry.message;
    if (text.rfind(composed, 0) == 0) text.erase(0, composed.size());
    if (compiledFile.empty()) return text;
    return FormatNumbered(format, FileNameOf(compiledFile), text);
}

// The severity word and number the compiler puts before its message: the
// beginning of its compose format ("%s: error %s") with the file's name.
std::string CompilerPrefix(const sError& entry) {
    const MessageId format = entry.kind == kDiagnosticError ? kMsgErrorFormat : kMsgWarningFormat;
    return FormatNumbered(format, FileNameOf(entry.file), "");
}

bool StartsWithIgnoringCase(const std::string& text, const std::string& start) {
    return text.size() >= start.size() && strncasecmp(text.c_str(), start.c_str(), start.size()) == 0;
}

// A row names its line when the compiler wrote the message with its
// severity word (in whatever case the catalogue gives it), or the message
// carries "ERROR" or "WARNING" itself. Other rows (the summary, plain texts)
// show no line.
bool NamesItsLine(const sError& entry) {
    if (entry.kind == cMessageList::kSummaryKind) return false;
    if (entry.message.find("ERROR") != std::string::npos || entry.message.find("WARNING") != std::string::npos)
        return true;
    return StartsWithIgnoringCase(entry.message, CompilerPrefix(entry));
}

std::string RowText(const sError& entry, const std::string& compiledFile) {
    if (IsWithoutSource(entry)) return RowWithoutSource(entry, compiledFile);
    if (NamesItsLine(entry)) return FormatNumbered(kMsgLineAndMessage, entry.line, entry.message);
    return entry.message;
}

}  // namespace

cMessageList::cMessageList(DiagnosticList& list, const MessageLimits& limits, const std::string& compiledFile)
    : list_(list), limits_(limits), compiledFile_(compiledFile) {}

// The link must not be null. Afterwards it holds the successor, so a loop that removes has to look
// at the same link again instead of advancing. Only entryCount is adjusted here; warningCount is
// left to the caller.
void cMessageList::Remove(std::unique_ptr<sError>& link) {
    std::unique_ptr<sError> removed = std::move(link);
    link = std::move(removed->next);
    --list_.entryCount;
}

void cMessageList::TrimDiagnostics() {
    sError* kept = list_.head.get();
    if (!kept) return;
    // The head is counted before the loop and so is never cut. Both counters go on counting
    // entries that are removed, which is how the checks after the loop know that something was
    // left out: 14 errors against a limit of 10 end as errors = 14. An earlier summary behind the
    // head has kind -1 and is passed over uncounted.
    int errors = kept->kind > 0 ? 0 : 1;
    int warnings = kept->kind > 0 ? 1 : 0;
    while (kept->next) {
        sError& next = *kept->next;
        if (next.kind > 0) {
            if (++warnings > limits_.WarningSum()) {
                Remove(kept->next);
                --list_.warningCount;
                continue;
            }
        } else if (next.kind == 0) {
            if (++errors > limits_.maxErrors) {
                Remove(kept->next);
                continue;
            }
        }
        kept = kept->next.get();
    }
    const bool tooManyErrors = errors > limits_.maxErrors;
    const bool tooManyWarnings = warnings > limits_.WarningSum();
    if (!tooManyErrors && !tooManyWarnings) return;
    const std::string message = tooManyErrors && tooManyWarnings
                                    ? FormatNumbered(kMsgTooManyBoth, limits_.maxErrors, limits_.WarningSum())
                                : tooManyErrors ? FormatNumbered(kMsgTooManyErrors, limits_.maxErrors)
                                                : FormatNumbered(kMsgTooManyWarnings, limits_.WarningSum());
    auto summary = std::make_unique<sError>();
    summary->kind = kSummaryKind;
    summary->line = kept->line;
    summary->column = 1;
    summary->message = message;
    kept->next = std::move(summary);
    ++list_.entryCount;
}

void cMessageList::Refresh() {
    ListDiagnostics();
    SetCurrent(list_.head.get(), 0);
}

// After trimming, the check on current_ compares addresses only, since the entry it points to may
// already be deleted. A mismatch with the entry at windowCursor sends the current entry back to
// the head.
void cMessageList::ListDiagnostics() {
    TrimDiagnostics();
    rows_.clear();
    rowEntries_.clear();
    for (sError* entry = list_.head.get(); entry; entry = entry->next.get()) {
        if (entry->message.empty()) continue;
        std::string row = RowText(*entry, compiledFile_);
        if (row.size() > kRowLength) row.resize(kRowLength);
        rows_.push_back(std::move(row));
        rowEntries_.push_back(entry);
    }
    // The current entry must still be in the list (trimming may have cut it).
    if (current_ && EntryAt(list_.windowCursor) != current_) SetCurrent(list_.head.get(), 0);
}

int cMessageList::RowOf(const sError* entry) const {
    if (!entry) return -1;
    const auto found = std::find(rowEntries_.begin(), rowEntries_.end(), entry);
    return found == rowEntries_.end() ? -1 : static_cast<int>(found - rowEntries_.begin());
}

sError* cMessageList::EntryOfRow(int row) const {
    return row >= 0 && row < static_cast<int>(rowEntries_.size()) ? rowEntries_[row] : nullptr;
}

sError* cMessageList::EntryAt(int index) const {
    if (index < 0) return nullptr;
    sError* entry = list_.head.get();
    for (int i = 0; entry && i < index; ++i) entry = entry->next.get();
    return entry;
}

// Callers must pass the entry's true list position, as nothing here checks it.
void cMessageList::SetCurrent(sError* entry, int index) {
    current_ = entry;
    list_.windowCursor = static_cast<int16_t>(entry ? index : 0);
}

sError* cMessageList::Last(int& index) const {
    index = -1;
    sError* last = nullptr;
    for (sError* entry = list_.head.get(); entry; entry = entry->next.get()) {
        last = entry;
        ++index;
    }
    return last;
}

void cMessageList::SelectRow(int row) {
    if (rowEntries_.empty()) {
        SetCurrent(nullptr, 0);
        return;
    }
    // A row past the end, such as 40 with three rows, is brought down to row 2; a negative row
    // finds no entry and falls to the first row.
    sError* chosen = EntryOfRow(std::min(row, static_cast<int>(rowEntries_.size()) - 1));
    if (!chosen) chosen = rowEntries_.front();
    int index = 0;
    for (sError* entry = list_.head.get(); entry && entry != chosen; entry = entry->next.get()) ++index;
    SetCurrent(chosen, index);
}

void cMessageList::NextMessage() {
    if (current_ && current_->next) {
        SetCurrent(current_->next.get(), list_.windowCursor + 1);
        return;
    }
    SetCurrent(list_.head.get(), 0);
}

void cMessageList::PreviousMessage() {
    int index = list_.windowCursor - 1;
    sError* entry = nullptr;
    // Stepping back from position 0 gives -1, which Last replaces with the position of the final
    // entry.
    if (index < 0)
        entry = Last(index);
    else
        entry = EntryAt(index);
    if (!entry) {
        SetCurrent(list_.head.get(), 0);
        return;
    }
    SetCurrent(entry, index);
}

std::string cMessageList::CurrentFileName() const { return current_ ? current_->file : std::string(); }

void cMessageList::ClearCurrentEntry() {
    current_ = nullptr;
    list_.windowCursor = 0;
    rows_.clear();
    rowEntries_.clear();
}

bool cMessageList::ShiftDiagnostics(const std::string& file, int32_t start, int32_t oldEnd, int32_t newEnd) {
    if (file.empty() || file != compiledFile_) return false;
    const int first = PositionLine(start) + 1;
    const int last = PositionLine(oldEnd) + 1;
    const int lineDelta = PositionLine(newEnd) - PositionLine(oldEnd);
    const int columnDelta = PositionIndex(newEnd) - PositionIndex(oldEnd);
    bool changed = false;
    int index = 0;
    int currentIndex = list_.windowCursor;
    sError* previous = nullptr;
    for (std::unique_ptr<sError>* link = &list_.head; *link;) {
        sError& entry = **link;
        const int line = entry.line;
        const int column = entry.column;
        const bool inMainFile = entry.flags & kDiagnosticInMainProgram;
        if (!inMainFile || line < first) {
        } else if (line > last) {
            if (lineDelta != 0) {
                entry.line = static_cast<int16_t>(line + lineDelta);
                changed = true;
            }
        } else if (line == last && column >= PositionIndex(oldEnd) + 1) {
            // These entries stand behind the replaced text on its last line, so line and column
            // both move. For a plain insertion start equals oldEnd, so this branch takes what the
            // removal branch below would otherwise match, and nothing is removed.
            if (lineDelta != 0 || columnDelta != 0) {
                entry.line = static_cast<int16_t>(line + lineDelta);
                entry.column = static_cast<uint8_t>(std::clamp(column + columnDelta, 1, kMaxColumn));
                changed = true;
            }
        } else if (line > first || column >= PositionIndex(start) + 1) {
            // The entry lay in the text the edit replaced.
            if (&entry == current_) {
                // previous is the nearest surviving entry before this one, or null. index counts
                // survivors only, which keeps it comparable with currentIndex as that shrinks.
                current_ = previous;
                --currentIndex;
            } else if (index < currentIndex) {
                --currentIndex;
            }
            if (entry.kind != kDiagnosticError) --list_.warningCount;
            Remove(*link);
            changed = true;
            continue;
        }
        previous = &entry;
        link = &entry.next;
        ++index;
    }
    if (!changed) return false;
    // Position and pointer must agree again before ListDiagnostics runs, or it would reset the
    // current entry to the head. A currentIndex of -1 means the first entry went while current;
    // the last entry is then chosen below.
    list_.windowCursor = static_cast<int16_t>(std::max(currentIndex, 0));
    if (!current_ && list_.head) {
        int lastIndex = 0;
        sError* lastEntry = Last(lastIndex);
        SetCurrent(lastEntry, lastIndex);
    }
    // The rows are rebuilt before the view is told, because rowEntries_ may still point to deleted
    // entries.
    ListDiagnostics();
    if (view_) view_->RowsChanged();
    return true;
}
