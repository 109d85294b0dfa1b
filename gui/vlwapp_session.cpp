// The end of a session that the user did not start (the session manager,
// SIGTERM, SIGHUP) and the recovery copies it leaves for the next start.
#include <cstdio>

#include "main_window.h"
#include "message_ids.h"
#include "recovery.h"
#include "resources.h"
#include "shell_editors.h"
#include "text_edit.h"
#include "textpos.h"
#include "vlwapp.h"

namespace {

}  // namespace

vl::RecoveryCopies vlwApp::Recovery() const { return vl::RecoveryCopies(start_.configurationDirectory + "recovery/"); }

// Each modified buffer's text goes to a recovery copy; copies this session
// wrote before are replaced, so that one session leaves one copy per text.
void vlwApp::KeepUnsavedEdits() {
    if (!editors_) return;
    const vl::RecoveryCopies copies = Recovery();
    for (const vl::RecoveredText& copy : keptThisSession_) copies.Discard(copy);
    const std::vector<vl::RecoveredText> before = copies.Pending();
    vl::RecoveryCopies(copies).KeepModified(editors_->Parts().views.Buffers());
    keptThisSession_.clear();
    for (const vl::RecoveredText& copy : copies.Pending()) {
        bool older = false;
        for (const vl::RecoveredText& old : before) older = older || old.copyPath == copy.copyPath;
        if (!older) keptThisSession_.push_back(copy);
    }
}

// The session manager is about to end the session. Where the user may be
// asked, the environment asks as at exit (each modified editor offers to
// save; a refusal cancels the logout). Where not, the edits are kept as
// recovery copies and the project and settings are saved.
bool vlwApp::CommitData(bool interactionAllowed) {
    if (!mainWindow_) return true;
    if (interactionAllowed) {
        if (!mainWindow_->CanClose()) return false;
        editsSettled_ = true;
        return true;
    }
    KeepUnsavedEdits();
    if (project_) {
        try {
            project_->Save();
        } catch (xErr&) {
        }
    }
    mainWindow_->SaveAllSettings();
    return true;
}

// Copies a previous session left are offered one by one: Yes opens the text
// in an editor of its file (or a new untitled one), modified and unsaved, so
// that the user decides whether it replaces the file; No deletes the copy.
void vlwApp::OfferRecoveredTexts() {
    const vl::RecoveryCopies copies = Recovery();
    for (const vl::RecoveredText& copy : copies.Pending()) {
        const std::string shown = copy.originalPath.empty() ? GetResourceString(kMsgUntitled) : copy.originalPath;
        const bool open = vl::AskYesNoQuestion(boxes_, FormatNumbered(kMsgOfferRecovered, shown, copy.copyPath),
                                               GetResourceString(kMsgRecoveredCaption), vl::BoxKind::Question);
        const std::optional<std::string> text = copies.Text(copy);
        if (open && text) {
            bool placed = false;
            mainWindow_->Run([&] { placed = PlaceRecoveredText(copy.originalPath, *text); });
            if (!placed) continue;  // the copy stays for the next start
        }
        copies.Discard(copy);
    }
}

bool vlwApp::PlaceRecoveredText(const std::string& originalPath, const std::string& text) {
    vl::FrameEditor* editor = nullptr;
    if (!originalPath.empty() && vl::FindOnDisk(originalPath)) {
        editor = mainWindow_->GetEditor(originalPath.c_str(), vl::kWindowActivate);
    } else {
        mainWindow_->OpenFile(nullptr);
        editor = mainWindow_->GetEditor(nullptr, 0);
    }
    auto* edit = dynamic_cast<cTextEdit*>(editor);
    if (!edit) return false;
    cTextEditCore& core = edit->Editor();
    const int last = core.LineCount() - 1;
    core.ReplaceRange(PackPosition(0, 0), PackPosition(last, core.LineLength(last)), text);
    core.SetCaret(PackPosition(0, 0));
    return true;
}
