/*
 * Runs a callback inside nested try blocks and turns exceptions of the xErr family into clean-up
 * calls and message boxes. Run keeps the nesting depth, RunGuarded sorts the exception and
 * HandleFailure does the recovery; a waiting close is carried out after all that, at depth zero.
 */
#include "command_guard.h"

#include <new>

#include "error_sites.h"
#include "xerr.h"

namespace vl {
namespace {

// Shows an exception; a failure while showing is dropped.
void ShowQuietly(xErr& error, GuardServices& services) {
    try {
        error.ShowError(services.Boxes(), services.Owner());
    } catch (...) {
    }
}

}  // namespace

void CommandHandler::Run(const std::function<void()>& callback) {
    struct Counted {
        explicit Counted(int& count) : count_(count) { ++count_; }
        ~Counted() { --count_; }
        int& count_;
    };
    {
        // The destructor takes the count back even when a foreign exception leaves through
        // RunGuarded.
        Counted running(running_);
        RunGuarded(callback);
    }
    if (PendingClose && running_ == 0) {
        // Cleared before the call, so a request raised again during the close is kept.
        PendingClose = false;
        services_.CloseMainWindow();
    }
}

void CommandHandler::RunGuarded(const std::function<void()>& callback) {
    try {
        try {
            callback();
        } catch (const std::bad_alloc&) {
            // Thrown inside the outer try, so the handlers below treat it like any other failure
            // of the family.
            throw AtSite<xNoMem>(error_site::kNestedCommandFailure);
        }
    } catch (xUserCancel&) {
        try {
            services_.HideProgress();
            services_.CloseListing();
        } catch (xErr& nested) {
            ShowQuietly(nested, services_);
            xInternal internal = AtSite<xInternal>(error_site::kNestedCommandFailure);
            ShowQuietly(internal, services_);
        }
    } catch (xErr& error) {
        HandleFailure(error);
    }
}

void CommandHandler::HandleFailure(xErr& error) {
    try {
        services_.CancelTargetRequest();
        services_.CloseTargetConnection();
        services_.ForceBiosReload();
        services_.HideProgress();
        if (!PendingClose) error.ShowError(services_.Boxes(), services_.Owner());
        if (services_.Mode() != 0) services_.ReturnToEditMode();
    } catch (xErr& nested) {
        ShowQuietly(nested, services_);
        xInternal internal = AtSite<xInternal>(error_site::kNestedCommandFailure);
        ShowQuietly(internal, services_);
    }
}

}  // namespace vl
