// The main window as the editors and the message window see it: the
// debugger's mode, the poll timer, and the editors of the edit frames
// (found, opened, activated). The execution point and the library files are
// the main window's ports.
#pragma once
#include "text_edit.h"
#include "text_message.h"

class cMainWindow;

class MainWindowEditorHost final : public EditorHost, public MessageWindowHost {
public:
    explicit MainWindowEditorHost(cMainWindow& main) : main_(main) {}

    // EditorHost and MessageWindowHost
    int Mode() override;
    // EditorHost
    void StopPollTimer() override;
    void StartPollTimer() override;
    void SetDebugMode(int mode) override;
    void ForceBiosReload() override;
    void HideProgressBox() override;
    vl::WindowHandle MainWindowHandle() override;
    // MessageWindowHost
    ExecutionPointView ExecutionPoint() override;
    cTextEdit* GetEditor(const std::string& file, int flags) override;
    cTextEdit* FindByFileName(const std::string& file) override;
    void OpenFile(const std::string& file, int flags) override;
    cTextEdit* GetDebugEditor() override;
    void ActivateFrame(cTextEdit& editor) override;
    bool IsEncryptedFile(const std::string& file) override;
    std::string ApplicationCaption() override;

private:
    cMainWindow& main_;
};
