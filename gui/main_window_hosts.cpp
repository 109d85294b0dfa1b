#include "main_window_hosts.h"

#include "help.h"
#include "main_window.h"
#include "resources.h"
#include "vlwapp.h"

namespace {

cTextEdit* TextEditOf(vl::FrameEditor* editor) { return dynamic_cast<cTextEdit*>(editor); }

}  // namespace

int MainWindowEditorHost::Mode() { return main_.Core().CurrentMode(); }

bool MainWindowEditorHost::BreakpointsEnabled() {
    auto& hook = main_.Hooks().breakpointsEnabled;
    return hook && hook();
}

bool MainWindowEditorHost::ToggleBreakpoint(uint8_t kind, BreakpointEditor& editor) {
    auto& hook = main_.Hooks().toggleBreakpoint;
    return hook ? hook(kind, editor) : false;
}

int MainWindowEditorHost::BreakpointCount() {
    auto& hook = main_.Hooks().breakpointCount;
    return hook ? hook() : 0;
}

void MainWindowEditorHost::RemoveAllBreakpoints() {
    if (auto& hook = main_.Hooks().removeAllBreakpoints) hook();
}

std::vector<bp> MainWindowEditorHost::Breakpoints() {
    auto& hook = main_.Hooks().breakpoints;
    return hook ? hook() : std::vector<bp>{};
}

void MainWindowEditorHost::StopPollTimer() { main_.StopPollTimer(); }
void MainWindowEditorHost::StartPollTimer() { main_.StartPollTimer(); }
void MainWindowEditorHost::SetDebugMode(int mode) { main_.SetDebugMode(mode); }
void MainWindowEditorHost::ForceBiosReload() { main_.Compiler().ForceBiosReload(); }
void MainWindowEditorHost::HideProgressBox() { main_.Progress().Hide(); }
void MainWindowEditorHost::ShowHelp(uint32_t context) { ::ShowHelp(main_.Core().Boxes(), &main_, context); }
vl::WindowHandle MainWindowEditorHost::MainWindowHandle() { return static_cast<QWidget*>(&main_); }

ExecutionPointView MainWindowEditorHost::ExecutionPoint() {
    auto& hook = main_.Hooks().executionPoint;
    return hook ? hook() : ExecutionPointView{};
}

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
    for (cEditFrame* frame : main_.EditFrames().InOrder()) {
        if (frame->EditorWindow() != &editor) continue;
        main_.setActiveSubWindow(frame);
        frame->raise();
        editor.setFocus();
        return;
    }
}

bool MainWindowEditorHost::IsEncryptedFile(const std::string& file) {
    auto& hook = main_.Hooks().isEncryptedFile;
    return hook && hook(file);
}

std::string MainWindowEditorHost::ApplicationCaption() {
    if (vlwApp* application = main_.Application()) return application->Title();
    return GetResourceString(1102);
}
