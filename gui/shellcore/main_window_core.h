// The main window's logic without its widget: the IDE mode (edit, debug,
// running), the stage of the target operation, the run state the status bar
// shows, the change between edit and debug mode, the polling timer's tick,
// closing and the end of a session, the pass-phrase provider of the link,
// and the seven placement records of the message and debugger windows. The
// widget (cMainWindow) implements MainWindowViews and forwards its timer,
// close and session events here.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "appglobals.h"
#include "command_guard.h"
#include "commsettings.h"
#include "error_sites.h"
#include "message_ids.h"
#include "progress.h"
#include "target_requests.h"
#include "window_placement.h"

class xErr;

namespace vl {

// The message window and the six debugger windows, in the order of their
// placement records.
enum class FamilyWindow { Message, Watch, Stdio, Assembly, Dump, Register, Stack };
inline constexpr int kFamilyWindowCount = 7;

// Window flags of the window family.
enum : int {
    kWindowCreate = 1,
    kWindowActivate = 2,
    kWindowHidden = 4,
    kWindowRestoreActive = 8,
};

// Run-state pane values.
enum : int { kRunEdit = 0, kRunStopped = 1, kRunPolling = 2, kRunFree = 3 };

// What the main window's logic asks of the compiler.
class ShellCompiler {
public:
    virtual ~ShellCompiler() = default;
    virtual void ForceBiosReload() = 0;
    virtual void SetBiosReloadNeeded(bool needed) = 0;
    virtual bool IsBiosReloadNeeded() const = 0;
    // Closes and forgets a listing file left open by a compile.
    virtual void CloseRomListing() = 0;
    virtual void SaveCompilerConfig() = 0;
    // The "Include RST 28" value of the last BIOS build; nothing before the first.
    virtual std::optional<bool> LastBiosIncludeRst() const = 0;
    // The processor compiles are made for (0 Z180, 1 Tarvex).
    virtual int32_t TargetCpuWord() const = 0;
};

// The windows around the main window's logic.
class MainWindowViews {
public:
    virtual ~MainWindowViews() = default;
    // The 70 ms polling timer.
    virtual void StartTimer() = 0;
    virtual void StopTimer() = 0;
    // Status bar panes (nothing without a status bar); -1 blanks the
    // interrupt-priority pane.
    virtual void ShowRunState(int pane) = 0;
    virtual void ShowPriorityPane(int value) = 0;
    // The message window's execution-point flag (when the window exists).
    virtual void ClearExecutionPointFlag() = 0;
    // The debugger windows (not the message window).
    virtual bool FamilyWindowExists(FamilyWindow window) = 0;
    // Closes the window and forgets its frame.
    virtual void CloseFamilyWindow(FamilyWindow window) = 0;
    // Shows the window with the given flags (creating it with flag 1).
    virtual void ShowFamilyWindow(FamilyWindow window, int flags) = 0;
    // The editor of the program being debugged.
    virtual bool HasDebugEditor() = 0;
    // Read-only, its frame on top with the focus.
    virtual void EnterDebugEditor() = 0;
    // Activated, an ordinary editor again, highlights off, placement
    // captured, on top with the focus; then forgotten.
    virtual void LeaveDebugEditor() = 0;
    // Removes the highlights of the editor that shows the execution file.
    virtual void RemoveExecutionHighlights() = 0;
    // Forgets the breakpoints without telling the board.
    virtual void DiscardBreakpoints() = 0;
    // Asks every editor frame, most recent first; false at the first refusal.
    virtual bool EditorsAcceptEndSession() = 0;
    virtual void SaveProject() = 0;
    // Captures the placements of the open windows into their records and
    // saves every setting with them.
    virtual void SaveSettings() = 0;
    virtual void CloseMainWindow() = 0;
    virtual WindowHandle Owner() = 0;
};

// Asks the user for the network loader's pass phrase.
class PassPhrasePrompt {
public:
    virtual ~PassPhrasePrompt() = default;
    // The phrase confirmed, or nothing when the user cancelled; the dialog
    // stands over `owner`.
    virtual std::optional<std::string> Prompt(WindowHandle owner) = 0;
    virtual void Release() = 0;
};

struct MainWindowLinks {
    TargetComm& comm;
    TargetRequests& requests;
    CommunicationSettings& communication;
    ShellCompiler& compiler;
    ProgressBox& progress;
    MainWindowViews& views;
    MessageBoxes& boxes;
    // Asked for the network loader's pass phrase.
    PassPhrasePrompt& passPhrase;
};

class MainWindowCore final : public GuardServices, public PassPhraseProvider {
public:
    static constexpr int kPollPeriodMs = 70;

    explicit MainWindowCore(const MainWindowLinks& links);

    // ---- modes ----
    int Mode() override { return mode_; }
    int CurrentMode() const { return mode_; }
    void SetDebugMode(int mode);
    void SetRunState(int mode);
    void RefreshRunState();
    void ShowInterruptPriority(int value) { views_.ShowPriorityPane(value); }

    // ---- polling ----
    void StartPollTimer();
    void StopPollTimer();
    bool PollTimerRunning() const { return pollTimer_; }
    // One tick of the 70 ms timer.
    void PollTick();

    // ---- closing ----
    // False when the window must stay open.
    bool CanClose();
    // The end of the session: editors asked, most recent first.
    bool QueryEndSession();
    bool Closing() const { return closing_; }
    bool Ending() const { return ending_; }

    // ---- the command guard ----
    CommandHandler& Guard() { return guard_; }
    // Where the main window's failures and questions are shown.
    MessageBoxes& Boxes() override { return boxes_; }
    void Run(const std::function<void()>& callback) { guard_.Run(callback); }

    // ---- the pass phrase ----
    bool ProvidePassPhraseDigest(uint8_t key[kKeySize]) override;

    // ---- state ----
    std::array<WindowPlacementRecord, kFamilyWindowCount>& Placements() { return placements_; }
    WindowPlacementRecord& Placement(FamilyWindow window) { return placements_[static_cast<int>(window)]; }
    bool skipReset = false;
    bool DumpPhysicalMode = false;
    std::string biosSourcePath;
    int32_t executionPoint = -1;
    std::string executionFile;
    uint16_t tabSize = 3;
    unsigned pollCounter = 0;

private:
    // GuardServices
    void HideProgress() override { progress_.Hide(); }
    void CloseListing() override { compiler_.CloseRomListing(); }
    void CancelTargetRequest() override { comm_.CancelTargetRequest(); }
    void CloseTargetConnection() override { comm_.CloseTargetConnection(); }
    void ForceBiosReload() override { compiler_.ForceBiosReload(); }
    void ReturnToEditMode() override { SetDebugMode(0); }
    WindowHandle Owner() override { return views_.Owner(); }
    void CloseMainWindow() override { views_.CloseMainWindow(); }

    void ChangeDebugMode(int mode);
    void LeaveTargetForEdit();
    void ShowWithInternal(xErr& error, const ErrorSite& site);
    unsigned PollPeriodTicks() const;
    void SendPoll();

    TargetComm& comm_;
    TargetRequests& requests_;
    CommunicationSettings& communication_;
    ShellCompiler& compiler_;
    ProgressBox& progress_;
    MainWindowViews& views_;
    MessageBoxes& boxes_;
    CommandHandler guard_{*this};
    PassPhrasePrompt& prompt_;

    std::array<WindowPlacementRecord, kFamilyWindowCount> placements_;
    int mode_ = 0;
    // The stage of the run state: polling or stopped in debug mode, none in edit mode.
    std::optional<TargetStageScope> runStage_;
    int lastShownMode_ = -1;
    bool pollTimer_ = false;
    bool pollSending_ = false;
    bool closing_ = false;
    bool ending_ = false;
};

}  // namespace vl
