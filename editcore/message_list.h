// cMessageList: what the compiler message window computes without drawing.
//
// It cuts the compiler's diagnostics list down to the limits of the settings
// (with one summary entry saying what was cut), makes the window's rows and
// keeps an explicit map from rows to entries (entries without text have no
// row, and a long list may not fit the ring), keeps the current entry and
// its position in the list, moves it on and back with wrap-around, and lets
// the diagnostics of the main file follow the edits of its editor.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cc_er.h"

// The limits of the settings ("Max Errors", "Max Serious Warnings", "Max
// Trivial Warnings").
struct MessageLimits {
    int maxErrors = 10;
    int maxSeriousWarnings = 5;
    int maxTrivialWarnings = 5;
    int WarningSum() const { return maxSeriousWarnings + maxTrivialWarnings; }
};

// The window over the list, told when the rows must be made again.
class MessageRowsView {
public:
    virtual ~MessageRowsView() = default;
    virtual void RowsChanged() = 0;
};

class cMessageList final : public MessageWindowCursor {
public:
    static constexpr int kRowLength = 179;  // characters a row keeps
    static constexpr int kSummaryKind = -1;

    // The list and the limits belong to the caller; compiledFile is the
    // main file of the current or last compile, as its editor names it.
    cMessageList(DiagnosticList& list, const MessageLimits& limits, const std::string& compiledFile);

    // Removes the entries beyond the limits and adds the summary entry.
    void TrimDiagnostics();
    // Trims, then makes the rows and the row map; the head becomes current.
    void Refresh();
    // Makes the rows and the row map again (the current entry stays).
    void ListDiagnostics();
    const std::vector<std::string>& Rows() const { return rows_; }

    sError* Current() const { return current_; }
    // The row that shows the current entry, -1 when none does.
    int CurrentRow() const { return RowOf(current_); }
    int RowOf(const sError* entry) const;
    // The entry a row shows, null past the rows.
    sError* EntryOfRow(int row) const;

    // A click on a row: its entry becomes current (the last one below the rows).
    void SelectRow(int row);
    void NextMessage();
    void PreviousMessage();
    // The current entry's file, whole; empty without one.
    std::string CurrentFileName() const;

    // An edit of the file's text (packed buffer positions): the main file's
    // entries after it move, those inside it go. True when any moved or went.
    bool ShiftDiagnostics(const std::string& file, int32_t start, int32_t oldEnd, int32_t newEnd);

    // MessageWindowCursor: the compiler empties the list.
    void ClearCurrentEntry() override;

    // The window that shows the rows (one at most); null when it goes.
    void Attach(MessageRowsView* view) { view_ = view; }

private:
    sError* EntryAt(int index) const;
    void SetCurrent(sError* entry, int index);
    sError* Last(int& index) const;
    void Remove(std::unique_ptr<sError>& link);

    DiagnosticList& list_;
    const MessageLimits& limits_;
    const std::string& compiledFile_;
    std::vector<std::string> rows_;
    std::vector<sError*> rowEntries_;
    sError* current_ = nullptr;
    MessageRowsView* view_ = nullptr;
};
