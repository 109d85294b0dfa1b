// The one error guard every menu command runs under. A cancelled operation
// only hides the progress box and closes the compile listing; any other
// failure of the environment's own family also drops the link, marks the
// BIOS for reloading, is shown (unless a close of the main window waits) and
// sends the environment back to edit mode. A failure while handling a
// failure is shown, followed by an internal error. A close of the main window
// that was refused while a command ran happens when the command returns.
#pragma once
#include <functional>

#include "msgbox.h"

class xErr;

namespace vl {

// What the guard does to the rest of the environment.
class GuardServices {
public:
    virtual ~GuardServices() = default;
    virtual void HideProgress() = 0;
    // Closes and forgets a listing file the compile driver left open.
    virtual void CloseListing() = 0;
    virtual void CancelTargetRequest() = 0;
    virtual void CloseTargetConnection() = 0;
    virtual void ForceBiosReload() = 0;
    virtual int Mode() = 0;
    // Back to edit mode (SetDebugMode (0)).
    virtual void ReturnToEditMode() = 0;
    // The boxes failures are shown in, and their owner (the main window).
    virtual MessageBoxes& Boxes() = 0;
    virtual WindowHandle Owner() = 0;
    // Asks the main window to close; it asks its CanClose again.
    virtual void CloseMainWindow() = 0;
};

class CommandHandler {
public:
    explicit CommandHandler(GuardServices& services) : services_(services) {}

    // Runs the callback under the guard. Exceptions outside the
    // environment's family pass through; running out of memory counts as
    // the family's out-of-memory failure.
    void Run(const std::function<void()>& callback);

    // Whether a command runs (its callback has not returned yet).
    bool Running() const { return running_ > 0; }

    // A close was asked for while a command ran; the command closes the main
    // window when it returns (the outermost one, when one runs another).
    bool PendingClose = false;

private:
    void RunGuarded(const std::function<void()>& callback);
    void HandleFailure(xErr& error);

    GuardServices& services_;
    int running_ = 0;
};

}  // namespace vl
