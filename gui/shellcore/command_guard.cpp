#include "command_guard.h"

#include <new>

#include "xerr.h"

namespace vl {
namespace {

// Shows an exception; a failure while showing is dropped.
void ShowQuietly(xErr& error, WindowHandle owner) {
    try {
        error.ShowError(owner);
    } catch (...) {
    }
}

}  // namespace

void CommandHandler::Run(const std::function<void()>& callback) {
    try {
        try {
            callback();
        } catch (const std::bad_alloc&) {
            throw xNoMem(kModule, kNestedFailureLine);
        }
    } catch (xUserCancel&) {
        try {
            services_.HideProgress();
            services_.CloseListing();
        } catch (xErr& nested) {
            ShowQuietly(nested, services_.Owner());
            xInternal internal(kModule, kNestedFailureLine);
            ShowQuietly(internal, services_.Owner());
        }
    } catch (xErr& error) {
        HandleFailure(error);
    }
    if (PendingClose) {
        PendingClose = false;
        services_.CloseMainWindow();
    }
}

void CommandHandler::HandleFailure(xErr& error) {
    try {
        services_.CancelTargetRequest();
        services_.CloseTargetConnection();
        services_.ForceBiosReload();
        services_.HideProgress();
        if (!PendingClose) error.ShowError(services_.Owner());
        if (services_.Mode() != 0) services_.ReturnToEditMode();
    } catch (xErr& nested) {
        ShowQuietly(nested, services_.Owner());
        xInternal internal(kModule, kNestedFailureLine);
        ShowQuietly(internal, services_.Owner());
    }
}

}  // namespace vl
