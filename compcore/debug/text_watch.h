// The watch window's logic: the two lists of the debug editor's source (the
// watches and the dialog's history), compiled and registered when the
// window opens, one block of rows per stop, the one-shot evaluation, and the
// watch dialog as a model the window layer draws.
#pragma once
#include <string>
#include <vector>

#include "debug_seams.h"
#include "run_control.h"
#include "view_texts.h"
#include "watches.h"

// The two watch lists a source file keeps in its debug environment.
struct WatchLists {
    explicit WatchLists(WatchEnvironment& environment)
        : watches(environment, cWatchList::kWatchKind), history(environment, cWatchList::kHistoryKind) {}
    void Clear() {
        watches.Clear();
        history.Clear();
    }
    cWatchList watches;
    cWatchList history;
};

class cTextWatch {
public:
    static constexpr int kRows = 100;
    static constexpr size_t kColumns = 80;
    static constexpr uint8_t kWatchSendFlag = 1;
    static constexpr int kDialogCancel = 0;
    static constexpr int kDialogOkEmpty = 2;
    static constexpr int kDialogOkText = 3;

    // `store`: the debug information of the debug editor's source, which
    // gives the lists their texts when the window opens and keeps every
    // change of them; null keeps the lists in memory only.
    cTextWatch(DebugTextWindow& window, WatchEnvironment& environment, RunControl& runControl, DebugViews& views,
               WatchLists& lists, WatchListStore* store = nullptr);
    // Ends as Close does when it was not called; never throws.
    ~cTextWatch();
    cTextWatch(const cTextWatch&) = delete;
    cTextWatch& operator=(const cTextWatch&) = delete;

    // Tells the board to stop sending watch results; a failure is shown.
    void Close();
    void Refill(ADDR24 programCounter);
    void RequestUpdate();
    void Clear();
    void EvaluateOnce(const std::string& text);
    // What the watch dialog's result asks for.
    void ApplyDialogResult(int result, const std::string& text);
    // The newest watch leaves the list and the board; its code space is
    // free again.
    void RemoveLastWatch();
    // The lists' texts to the source's debug information; a watch that is
    // only evaluated once is not kept.
    void StoreLists();

    WatchLists& Lists() { return lists_; }
    int MaxWatches() const { return maxWatches_; }
    vl::MessageBoxes& Boxes() { return environment_.Boxes(); }

private:
    DebugTextWindow& window_;
    WatchEnvironment& environment_;
    RunControl& runControl_;
    DebugViews& views_;
    WatchLists& lists_;
    WatchListStore* store_;
    int maxWatches_ = 0;
    bool closed_ = false;
};

// Run control's watch refresh for whichever watch window is open.
class WatchWindowSlot final : public WatchRefresh {
public:
    void RefillWatches(ADDR24 programCounter) override {
        if (window) window->Refill(programCounter);
    }
    cTextWatch* window = nullptr;
};

// The watch dialog: 101 the expression with the history, 102 the watches
// (newest first), 103 Add, 104 Delete, OK, Cancel, help.
class WatchDialogModel {
public:
    static constexpr int kHelpContext = 0x1000500;
    static constexpr size_t kMaxText = 255;
    static constexpr int kStaysOpen = -1;

    WatchDialogModel(cTextWatch& owner, const std::string& initialText);

    void SetText(const std::string& text);
    void SelectHistory(int index);
    const std::string& Text() const { return text_; }
    std::vector<std::string> HistoryEntries() const;
    std::vector<std::string> WatchEntries() const;
    bool AddEnabled() const { return addEnabled_; }
    bool DeleteEnabled() const { return deleteEnabled_; }
    void Add();
    void Delete();
    // The dialog's result, or kStaysOpen.
    int Ok();
    int Cancel() { return cTextWatch::kDialogCancel; }

private:
    bool Full();

    cTextWatch& owner_;
    std::string text_;
    bool addEnabled_ = false;
    bool deleteEnabled_ = false;
};

inline constexpr const char* kWatchListFullText =
    "Cannot add any more watches.  Remove a watch, or increase the number of watches supported in the debugger "
    "options";
