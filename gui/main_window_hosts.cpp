/*
 * Passes what the editors and the message window ask on to the main window, its edit frames, its
 * ports and its helpers. The host holds only a reference to the main window, so it must not be
 * used after that window is gone. Editors come back as vl::FrameEditor and are narrowed to
 * cTextEdit before they are handed out.
 */
#include "main_window_hosts.h"

#include "main_window.h"
#include "resources.h"

namespace {

// Gives null for null and also for a frame editor of another class, so callers must expect null
// even when a frame was found.
cTextEdit* TextEditOf(vl::FrameEditor* editor) { return dynamic_cast<cTextEdit*>(editor); }

}  // namespace

int MainWindowEditorHost::Mode() { return main_.Core().CurrentMode(); }

void MainWindowEditorHost::StopPollTimer() { main_.StopPollTimer(); }
void MainWindowEditorHost::StartPollTimer() { main_.StartPollTimer(); }
void MainWindowEditorHost::SetDebugMode(int mode) { main_.SetDebugMode(mode); }
void MainWindowEditorHost::ForceBiosReload() { main_.Compiler().ForceBiosReload(); }
void MainWindowEditorHost::HideProgressBox() { main_.Progress().Hide(); }
vl::WindowHandle MainWindowEditorHost::MainWindowHandle() { return static_cast<QWidget*>(&main_); }

ExecutionPointView MainWindowEditorHost::ExecutionPoint() { return main_.Ports().execution.ExecutionPoint(); }

// An empty name becomes null, which asks for the documents' choice of editor instead of a file
// without a name.
cTextEdit* MainWindowEditorHost::GetEditor(const std::string& file, int flags) {
    return TextEditOf(main_.GetEditor(file.empty() ? nullptr : file.c_str(), flags));
}

cTextEdit* MainWindowEditorHost::FindByFileName(const std::string& file) {
    cEditFrame* frame = main_.EditFrames().FindByFileName(file);
    return frame ? TextEditOf(frame->Editor()) : nullptr;
}

void MainWindowEditorHost::OpenFile(const std::string& file, int flags) { main_.OpenFile(file.c_str(), flags); }

cTextEdit* MainWindowEditorHost::GetDebugEditor() { return TextEditOf(main_.GetDebugEditor(0)); }

void MainWindowEditorHost::ActivateFrame(cTextEdit& editor) {
    // An editor that no edit frame holds changes nothing.
    for (cEditFrame* frame : main_.EditFrames().InOrder()) {
        if (frame->EditorWindow() != &editor) continue;
        main_.setActiveSubWindow(frame);
        frame->raise();
        editor.setFocus();
        return;
    }
}

bool MainWindowEditorHost::IsEncryptedFile(const std::string& file) {
    return main_.Ports().libraries.IsEncryptedFile(file);
}

std::string MainWindowEditorHost::ApplicationCaption() {
    return main_.Application().Caption();
}
