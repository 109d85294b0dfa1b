// Test aid: main-window views that do nothing and answer no.
#pragma once
#include "main_window_core.h"

namespace vl {

// Takes the main window's requests and drops them, keeping no record, so no call changes what a
// later query answers; only the owner handle can be set.
class QuietMainViews final : public MainWindowViews {
public:
    void StartTimer() override {}
    void StopTimer() override {}
    void ShowRunState(int) override {}
    void ShowPriorityPane(int) override {}
    void ClearExecutionPointFlag() override {}
    // Still false after ShowFamilyWindow, which stores nothing.
    bool FamilyWindowExists(FamilyWindow) override { return false; }
    void CloseFamilyWindow(FamilyWindow) override {}
    void ShowFamilyWindow(FamilyWindow, int) override {}
    bool HasDebugEditor() override { return false; }
    void EnterDebugEditor() override {}
    void LeaveDebugEditor() override {}
    void RemoveExecutionHighlights() override {}
    void DiscardBreakpoints() override {}
    // The one query answered with true: the editors raise no objection to the session ending.
    bool EditorsAcceptEndSession() override { return true; }
    void SaveProject() override {}
    void SaveSettings() override {}
    void CloseMainWindow() override {}
    WindowHandle Owner() override { return owner; }

    // Public so that a test can assign it; Owner() returns its current value, null until then.
    WindowHandle owner = nullptr;
};

}  // namespace vl
