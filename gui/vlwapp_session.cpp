// The end of a session that the user did not start (the session manager,
// SIGTERM, SIGHUP) and the recovery copies it leaves for the next start.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "diskpath.h"
#include "main_window.h"
#include "message_ids.h"
#include "recovery.h"
#include "resources.h"
#include "shell_editors.h"
#include "text_edit.h"
#include "textpos.h"
#include "vlwapp.h"

namespace {

// The name a text is shown by: its file, or "Untitled".
std::string ShownName(const std::string& originalPath) {
    return originalPath.empty() ? GetResourceString(kMsgUntitled) : originalPath;
}

// Why the file cannot be opened for reading (the system's words), or
// nothing when it can.
std::optional<std::string> WhyNotReadable(const std::string& path) {
    const std::optional<std::string> found = vl::FindOnDisk(path);
    if (!found) return std::strerror(ENOENT);
    const int descriptor = ::open(found->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return std::strerror(errno);
    struct stat info {};
    const bool regular = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
    ::close(descriptor);
    if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
    if (!regular) return std::strerror(EINVAL);
    return std::nullopt;
}

// The copies and the notes of lost texts, as they stand in the folder.
std::vector<vl::RecoveredText> EverythingIn(const vl::RecoveryCopies& copies) {
    std::vector<vl::RecoveredText> all = copies.Pending();
    const std::vector<vl::RecoveredText> lost = copies.Lost();
    all.insert(all.end(), lost.begin(), lost.end());
    return all;
}

}  // namespace

vl::RecoveryCopies vlwApp::Recovery() const { return vl::RecoveryCopies(start_.configurationDirectory + "recovery/"); }

// Each modified buffer's text goes to a recovery copy; copies this session
// wrote before are replaced, so that one session leaves one copy per text.
// A text that cannot be kept is named on standard error: nobody may be asked
// now, and the next start tells it again.
void vlwApp::KeepUnsavedEdits() {
    if (!editors_) return;
    vl::RecoveryCopies copies = Recovery();
    for (const vl::RecoveredText& copy : keptThisSession_) copies.Discard(copy);
    const std::vector<vl::RecoveredText> before = EverythingIn(copies);
    const vl::RecoveryCopies::Kept kept = copies.KeepModified(editors_->Parts().views.Buffers());
    for (const std::string& origin : kept.lost) {
        const std::string text = FormatNumbered(kMsgRecoveryNotKept, ShownName(origin), copies.Folder());
        std::fprintf(stderr, "%s: %s\n", GetResourceString(kMsgProductName), text.c_str());
    }
    keptThisSession_.clear();
    for (const vl::RecoveredText& copy : EverythingIn(copies)) {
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

// What a previous session left: first the texts it could not keep are told
// (once), then each copy is offered. Yes opens the text in an editor of its
// file (or a new untitled one), modified and unsaved, so that the user
// decides whether it replaces the file; only No deletes the copy. Cancel, or
// closing the box, keeps it for the next start.
void vlwApp::OfferRecoveredTexts() {
    const vl::RecoveryCopies copies = Recovery();
    copies.RemoveOrphans();
    TellRefusedFiles(copies);
    TellLostTexts(copies);
    for (const vl::RecoveredText& copy : copies.Pending()) {
        vl::MessageBoxRequest offer;
        offer.text = FormatNumbered(kMsgOfferRecovered, ShownName(copy.originalPath), copy.copyPath);
        offer.caption = GetResourceString(kMsgRecoveredCaption);
        offer.kind = vl::BoxKind::Question;
        offer.buttons = vl::BoxButtons::YesNoCancel;
        const int answer = boxes_.Show(offer);
        if (answer == vl::kAnswerNo) copies.Discard(copy);
        if (answer != vl::kAnswerYes) continue;
        const std::optional<std::string> text = copies.Text(copy);
        if (!text) continue;
        bool placed = false;
        mainWindow_->Run([&] { placed = PlaceRecoveredText(copy.originalPath, *text); });
        if (placed) copies.Discard(copy);  // else the copy stays for the next start
    }
}

// What holds no copy that can be read is named, and left for the user.
void vlwApp::TellRefusedFiles(const vl::RecoveryCopies& copies) {
    const std::vector<vl::RecoveryCopies::Refused> refused = copies.RefusedFiles();
    if (refused.empty()) return;
    std::string names;
    for (const vl::RecoveryCopies::Refused& file : refused)
        names += (names.empty() ? "" : "\n") + file.path + " " + file.problem;
    vl::MessageBoxRequest request;
    request.text = FormatNumbered(kMsgRecoveryFilesNotRead, names);
    request.caption = GetResourceString(kMsgRecoveredCaption);
    request.kind = vl::BoxKind::Warning;
    boxes_.Show(request);
}

void vlwApp::TellLostTexts(const vl::RecoveryCopies& copies) {
    const std::vector<vl::RecoveredText> lost = copies.Lost();
    if (lost.empty()) return;
    std::string names;
    for (const vl::RecoveredText& note : lost) names += (names.empty() ? "" : "\n") + ShownName(note.originalPath);
    vl::MessageBoxRequest request;
    request.text = FormatNumbered(kMsgRecoveryLost, names);
    request.caption = GetResourceString(kMsgRecoveredCaption);
    request.kind = vl::BoxKind::Warning;
    boxes_.Show(request);
    for (const vl::RecoveredText& note : lost) copies.Discard(note);
}

// The text goes into the editor of its file; when the file cannot be opened
// any more (gone, a folder now, unreadable), into a new untitled editor, and
// the user is told why.
bool vlwApp::PlaceRecoveredText(const std::string& originalPath, const std::string& text) {
    vl::FrameEditor* editor = nullptr;
    if (!originalPath.empty()) {
        if (const std::optional<std::string> why = WhyNotReadable(originalPath)) {
            vl::MessageBoxRequest request;
            request.text = FormatNumbered(kMsgRecoveredUntitled, originalPath, *why);
            request.caption = GetResourceString(kMsgRecoveredCaption);
            request.kind = vl::BoxKind::Warning;
            boxes_.Show(request);
        } else {
            editor = mainWindow_->GetEditor(originalPath.c_str(), vl::kWindowActivate);
        }
    }
    if (!editor) {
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
