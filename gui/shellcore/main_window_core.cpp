#include "main_window_core.h"

#include <md5.h>

#include <cstring>

#include "appglobals.h"
#include "error_sites.h"
#include "pass_phrase.h"
#include "xerr.h"

namespace vl {
namespace {

// The debugger windows that come back when debug mode is entered, in order.
constexpr FamilyWindow kReopenOrder[] = {FamilyWindow::Watch, FamilyWindow::Assembly, FamilyWindow::Dump,
                                         FamilyWindow::Register, FamilyWindow::Stack};
constexpr FamilyWindow kDebuggerWindows[] = {FamilyWindow::Watch,    FamilyWindow::Stdio, FamilyWindow::Assembly,
                                             FamilyWindow::Dump,     FamilyWindow::Register,
                                             FamilyWindow::Stack};

void ShowQuietly(xErr& error, MessageBoxes& boxes, WindowHandle owner) {
    try {
        error.ShowError(boxes, owner);
    } catch (...) {
    }
}

}  // namespace

MainWindowCore::MainWindowCore(const MainWindowLinks& links)
    : comm_(links.comm), requests_(links.requests), communication_(links.communication),
      compiler_(links.compiler), progress_(links.progress), views_(links.views), boxes_(links.boxes),
      prompt_(links.passPhrase) {}

void MainWindowCore::ShowWithInternal(xErr& error, const ErrorSite& site) {
    ShowQuietly(error, boxes_, views_.Owner());
    xInternal internal = AtSite<xInternal>(site);
    ShowQuietly(internal, boxes_, views_.Owner());
}

// ---- modes ----

void MainWindowCore::SetDebugMode(int mode) {
    try {
        ChangeDebugMode(mode);
    } catch (xErr& error) {
        ShowWithInternal(error, error_site::kModeChangeFailure);
    }
}

void MainWindowCore::LeaveTargetForEdit() {
    views_.ClearExecutionPointFlag();
    views_.ShowPriorityPane(-1);
    StopPollTimer();
    if (communication_.GetCommSettings().UseTcp) {
        comm_.CancelTargetRequest();
        comm_.CloseTargetConnection();
        compiler_.SetBiosReloadNeeded(true);
    } else if (skipReset) {
        skipReset = false;
    } else {
        try {
            requests_.ResetTarget();
        } catch (...) {
            // The board may be gone; edit mode does not need it.
        }
    }
}

void MainWindowCore::ChangeDebugMode(int mode) {
    if (mode == 0) LeaveTargetForEdit();
    if (mode == 2) StartPollTimer();

    for (FamilyWindow window : kDebuggerWindows) {
        if (!views_.FamilyWindowExists(window)) continue;
        views_.CloseFamilyWindow(window);
        Placement(window).open = 1;
    }

    if (mode == 1 || mode == 2) views_.EnterDebugEditor();
    if (mode == 0 && mode_ != 0) {
        views_.DiscardBreakpoints();
        views_.RemoveExecutionHighlights();
        if (views_.HasDebugEditor()) views_.LeaveDebugEditor();
    }

    mode_ = mode;
    if (mode == 0) views_.RemoveExecutionHighlights();
    if (mode == 1 || mode == 2) {
        for (FamilyWindow window : kReopenOrder)
            if (Placement(window).open) views_.ShowFamilyWindow(window, kWindowCreate | kWindowActivate);
    }
    SetRunState(mode);
}

void MainWindowCore::SetRunState(int mode) {
    try {
        mode_ = mode;
        int pane = kRunEdit;
        switch (mode) {
        case 0:
            runStage_.reset();
            views_.ClearExecutionPointFlag();
            comm_.ShowConnectionText(communication_.GetCommSettings());
            break;
        case 1:
            runStage_.emplace(TargetStage::Stopped);
            pane = kRunStopped;
            break;
        case 2:
            runStage_.emplace(pollTimer_ ? TargetStage::Polling : TargetStage::Stopped);
            pane = pollTimer_ ? kRunPolling : kRunFree;
            break;
        default: break;
        }
        views_.ShowRunState(pane);
    } catch (xErr& error) {
        ShowWithInternal(error, error_site::kRunStateFailure);
    }
}

void MainWindowCore::RefreshRunState() {
    if (mode_ != lastShownMode_) SetRunState(mode_);
    lastShownMode_ = mode_;
}

// ---- polling ----

void MainWindowCore::StartPollTimer() {
    if (!pollTimer_) {
        views_.StartTimer();
        pollTimer_ = true;
    }
    SetRunState(mode_);
}

void MainWindowCore::StopPollTimer() {
    if (pollTimer_) {
        views_.StopTimer();
        pollTimer_ = false;
    }
    SetRunState(mode_);
}

unsigned MainWindowCore::PollPeriodTicks() const {
    const CommSettings& settings = communication_.GetCommSettings();
    const int32_t interval = settings.UseTcp ? settings.EthernetPollInterval : settings.SerialPollInterval;
    return static_cast<unsigned>(interval) / kPollPeriodMs;
}

void MainWindowCore::SendPoll() {
    pollCounter = 0;
    pollSending_ = true;
    if (communication_.GetCommSettings().UseTcp)
        requests_.SendDebugPoll();
    else
        requests_.SendSystemPoll();
    pollSending_ = false;
}

void MainWindowCore::PollTick() {
    bool alreadyShown = false;
    try {
        StopPollTimer();
        LinkEvent event;
        if (comm_.ReadLinkEvent(event)) {
            if (pollTimer_) views_.StopTimer();
            pollTimer_ = false;
            comm_.ShowLinkEvent(event.kind, event.type, event.subtype);
            alreadyShown = true;
            throw AtSite<xTCErr>(error_site::kPollEvent, kMsgLinkFailed);
        }
        ++pollCounter;
        if (pollCounter == PollPeriodTicks() && !pollSending_) SendPoll();
        StartPollTimer();
    } catch (xErr& error) {
        try {
            if (pollTimer_) views_.StopTimer();
            pollTimer_ = false;
            compiler_.ForceBiosReload();
            skipReset = true;
            pollSending_ = false;
            progress_.Hide();
            if (!alreadyShown && !guard_.PendingClose) error.ShowError(boxes_, views_.Owner());
            if (mode_ != 0) SetDebugMode(0);
            comm_.CancelTargetRequest();
            comm_.CloseTargetConnection();
        } catch (xErr& nested) {
            ShowWithInternal(nested, error_site::kPollFailure);
        }
    }
}

// ---- closing ----

// A close asked for while a command runs (a BIOS load, a download, a compile,
// a loader transfer) waits for it: not only while the command has a request
// out, but between its requests too, where closing the link would pull it
// from under the command's next step. The command is stopped as the
// progress box's Cancel stops it (its request at once, the rest at its next
// poll), shows nothing of what it fails with, and closes the window when it
// returns.
bool MainWindowCore::CanClose() {
    if (guard_.Running()) {
        guard_.PendingClose = true;
        comm_.CancelTargetRequest();
        return false;
    }
    comm_.CloseTargetConnection();
    if (comm_.IsTargetConnectionOpen()) {
        // A request outside any command (the polling timer's, the handling
        // of the board's stop) was cancelled by the close and is ending: the
        // close is asked again once the events that brought it are done.
        guard_.PendingClose = true;
        views_.CloseMainWindow();
        return false;
    }
    guard_.PendingClose = false;
    views_.SaveProject();
    views_.SaveSettings();
    return QueryEndSession();
}

bool MainWindowCore::QueryEndSession() {
    if (!views_.EditorsAcceptEndSession()) return false;
    closing_ = true;
    ending_ = true;
    return true;
}

// ---- the pass phrase ----

bool MainWindowCore::ProvidePassPhraseDigest(uint8_t key[kKeySize]) {
    std::optional<std::string> phrase = prompt_.Prompt(views_.Owner());
    requests_.RegisterTargetHandlers();
    bool entered = phrase.has_value();
    if (entered) {
        MD5_CTX context;
        MD5Init(&context);
        MD5Update(&context, reinterpret_cast<const uint8_t*>(phrase->data()), phrase->size());
        MD5Final(key, &context);
        WipeText(*phrase);
    } else {
        comm_.CancelTargetRequest();
    }
    prompt_.Release();
    return entered;
}

}  // namespace vl
