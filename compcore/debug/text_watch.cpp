/*
 * Keeps the watch expressions of a debug editor's source in step on three sides: the lists in
 * memory, their stored texts, and the watches on the board. Opening the window loads and compiles
 * the lists, and a stop comes in through Refill, which writes a block of rows. The dialog model
 * edits the same lists through its owner, and its result code is meant for ApplyDialogResult. The
 * one-shot flag in the environment ties these paths together: while it is set, the last watch
 * counts as temporary.
 */
#include "text_watch.h"

#include <algorithm>

#include "xerr.h"

WatchListStore* DebugEditor::GetDebugInfo() { return nullptr; }

cTextWatch::cTextWatch(DebugTextWindow& window, WatchEnvironment& environment, RunControl& runControl,
                       DebugViews& views, WatchLists& lists, WatchListStore* store)
    : window_(window), environment_(environment), runControl_(runControl), views_(views), lists_(lists),
      store_(store) {
    if (store_) {
        const WatchTexts texts = store_->LoadWatchTexts();
        lists_.watches.AssignTexts(texts.watches);
        lists_.history.AssignTexts(texts.history);
    }
    // Returning here leaves maxWatches_ at 0, so the dialog's Full then refuses a new watch.
    if (!runControl_.WatchExpressionsEnabled()) return;
    // Old watches and their code space go first, so that compiling the lists below starts from an
    // empty board.
    environment_.Requests().DeleteAllTargetWatches();
    environment_.Compiler().ResetWatchCodeCache();
    maxWatches_ = runControl_.MaxWatchExpressions();
    while (lists_.watches.Count() > maxWatches_) lists_.watches.RemoveAt(lists_.watches.Count() - 1);
    lists_.watches.CompileAll();
    lists_.history.CompileAll();
    StoreLists();
    environment_.Requests().SetTargetSendFlag(kWatchSendFlag, true);
}

void cTextWatch::StoreLists() {
    if (!store_) return;
    WatchTexts texts{lists_.watches.Texts(), lists_.history.Texts()};
    // EvaluateOnce's watch is the last entry while the flag is set: of a, b and a one-shot c, only
    // a and b are stored.
    if (environment_.oneShot && !texts.watches.empty()) texts.watches.pop_back();
    store_->StoreWatchTexts(texts);
}

cTextWatch::~cTextWatch() {
    try {
        Close();
    } catch (...) {
        // A destructor reports nothing further: Close has shown what it could.
    }
}

void cTextWatch::Close() {
    if (closed_) return;
    // Set before the request, so a Close that fails is not tried again by the destructor.
    closed_ = true;
    try {
        environment_.Requests().SetTargetSendFlag(kWatchSendFlag, false);
    } catch (xErr& e) {
        e.ShowError(environment_.Boxes());
    }
}

void cTextWatch::Refill(ADDR24 programCounter) {
    views_.WriteLocationLine(programCounter, window_);
    const int rows = std::min(lists_.watches.Count(), kRows);
    for (int i = 0; i < rows; ++i) window_.AppendLine(lists_.watches.FormatLineAt(i, kColumns));
    if (environment_.oneShot) {
        // The flag falls before the removal because RemoveLastWatch stores the lists: with a and b
        // left and the flag still set, StoreLists would drop b as well.
        environment_.oneShot = false;
        RemoveLastWatch();
    }
}

void cTextWatch::RemoveLastWatch() {
    const int last = lists_.watches.Count() - 1;
    cWatchList::cWatch* watch = lists_.watches.At(last);
    if (!watch) return;
    // These are read while the entry is still in the list; after RemoveAt the pointer and the
    // index no longer stand for it.
    const ADDR24 codeStart = watch->codeStart;
    const bool placed = watch->Registered();
    const int boardIndex = lists_.watches.BoardIndexOf(last);
    lists_.watches.RemoveAt(last);
    StoreLists();
    if (!placed) return;
    environment_.Requests().DeleteTargetWatch(static_cast<uint16_t>(boardIndex));
    environment_.Compiler().MoveWatchCodeCache(codeStart);
}

void cTextWatch::RequestUpdate() { environment_.Requests().RunTargetWatches(); }

// The rows go, and with them both lists: the board forgets every watch and
// their code space is free again.
void cTextWatch::Clear() {
    window_.Clear();
    lists_.Clear();
    environment_.oneShot = false;
    StoreLists();
    if (!runControl_.WatchExpressionsEnabled()) return;
    environment_.Requests().DeleteAllTargetWatches();
    environment_.Compiler().ResetWatchCodeCache();
}

void cTextWatch::EvaluateOnce(const std::string& text) {
    try {
        lists_.watches.Insert(-1, text);
        // Set once Insert has succeeded: if that throws, the next Refill must not take a lasting
        // watch for the temporary one.
        environment_.oneShot = true;
        environment_.Requests().RunTargetWatches();
    } catch (xErr& e) {
        e.ShowError(environment_.Boxes());
    }
}

void cTextWatch::ApplyDialogResult(int result, const std::string& text) {
    if (result == kDialogOkText) {
        if (lists_.watches.Find(text) >= 0) {
            RequestUpdate();
            return;
        }
        lists_.history.Insert(0, text);
        StoreLists();
        EvaluateOnce(text);
    } else if (result == kDialogOkEmpty) {
        RequestUpdate();
    }
}

// ---- the dialog ----

WatchDialogModel::WatchDialogModel(cTextWatch& owner, const std::string& initialText) : owner_(owner) {
    SetText(initialText);
    deleteEnabled_ = owner_.Lists().watches.Count() > 0;
}

void WatchDialogModel::SetText(const std::string& text) {
    text_ = text.substr(0, kMaxText);
    addEnabled_ = !text_.empty();
}

void WatchDialogModel::SelectHistory(int index) {
    text_ = owner_.Lists().history.GetExpression(index);
    addEnabled_ = true;
}

std::vector<std::string> WatchDialogModel::HistoryEntries() const {
    std::vector<std::string> entries;
    const cWatchList& history = owner_.Lists().history;
    for (int i = 0; i < history.Count(); ++i) entries.push_back(history.GetExpression(i));
    return entries;
}

std::vector<std::string> WatchDialogModel::WatchEntries() const {
    std::vector<std::string> entries;
    const cWatchList& watches = owner_.Lists().watches;
    for (int i = watches.Count() - 1; i >= 0; --i) entries.push_back(watches.GetExpression(i));
    return entries;
}

bool WatchDialogModel::Full() {
    if (owner_.Lists().watches.Count() < owner_.MaxWatches()) return false;
    owner_.Boxes().Show({nullptr, kWatchListFullText, "error", vl::BoxKind::Error, vl::BoxButtons::Ok});
    return true;
}

void WatchDialogModel::Add() {
    if (Full()) return;
    WatchLists& lists = owner_.Lists();
    try {
        // History and watches are checked separately, so a text known to one can still enter the
        // other. If the second insert throws, the history entry stays and is stored below.
        if (lists.history.Find(text_) < 0) lists.history.Insert(-1, text_);
        if (lists.watches.Find(text_) < 0) lists.watches.Insert(-1, text_);
    } catch (xErr& e) {
        e.ShowError(owner_.Boxes());
    }
    owner_.StoreLists();
    deleteEnabled_ = lists.watches.Count() > 0;
}

void WatchDialogModel::Delete() {
    if (owner_.Lists().watches.Count() > 0) owner_.RemoveLastWatch();
    deleteEnabled_ = owner_.Lists().watches.Count() > 0;
}

int WatchDialogModel::Ok() {
    // Evaluating a text takes a slot in the watch list for a while, so a full list keeps the
    // dialog open; an empty text just asks for a refresh.
    if (!text_.empty() && Full()) return kStaysOpen;
    return text_.empty() ? cTextWatch::kDialogOkEmpty : cTextWatch::kDialogOkText;
}
