// The main window over a link to the simulated board (links over memory),
// with recording boxes and a compiler port that keeps its flags; for the
// widget tests of the shell.
#pragma once
#include <QLabel>
#include <string>

#include "documents.h"
#include "main_frame.h"
#include "main_window.h"
#include "target_comm_rig.h"

// What the option switches change, as the application passes it on: the
// frame's toolbar (once the frame is set), counted window refills.
struct FrameOptionViews final : vl::OptionViews {
    cMainFrame* frame = nullptr;
    int registerRefills = 0, assemblyRefills = 0;
    void ShowToolbar(bool visible) override {
        if (frame) frame->ShowToolbar(visible);
    }
    void RefillRegisterWindow() override { ++registerRefills; }
    void RefillAssemblyWindow() override { ++assemblyRefills; }
};

// An editor that records what the main window asks of it.
class TestFrameEditor final : public QLabel, public vl::FrameEditor {
public:
    explicit TestFrameEditor(std::string name) : QLabel(QString::fromStdString(name)), name(std::move(name)) {}
    std::string GetFileName() const override { return name; }
    bool IsUntitled() const override { return false; }
    bool IsModified() const override { return modified; }
    bool IsOverwrite() const override { return false; }
    bool IsLocked() const override { return kind == 2; }
    bool Save() override { return true; }
    bool SaveAs() override { return true; }
    void Undo() override {}
    void Redo() override {}
    bool CanUndo() const override { return false; }
    bool CanRedo() const override { return false; }
    void RemoveHighlights() override {}
    void SearchWithDialog() override {}
    int TopRow() const override { return 0; }
    int32_t GetCaret() const override { return 0; }
    void SetKind(int newKind) override { kind = newKind; }
    void Relayout() override { ++relayouts; }

    std::string name;
    bool modified = false;
    int kind = 0;
    int relayouts = 0;
};

struct ShellRig {
    FacadeRig link;
    CommunicationSettings communication;
    vl::PlainShellCompiler compiler;
    vl::PlainProgressBox progress;
    vl::StandaloneOwner owner;
    vl::FamilyWindowFactories windows;
    vl::StatusPanes panes;
    vl::Documents documents;

    ShellRig() { communication.SetCommSettings(MemorySettings()); }
    vl::MainWindowServices Services(vl::IdePorts ports = vl::NoIdePorts()) {
        return {.documents = documents,
                .comm = link.comm,
                .requests = link.requests,
                .communication = communication,
                .compiler = compiler,
                .progress = progress,
                .boxes = link.boxes,
                .passPhrase = vl::NoPassPhrasePrompt(),
                .windows = windows,
                .statusPanes = panes,
                .ports = ports};
    }
    cMainWindow* NewClient() { return new cMainWindow(owner, "f.c", Services()); }
};
