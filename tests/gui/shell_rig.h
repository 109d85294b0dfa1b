// The main window over a link to the simulated board (links over memory),
// with recording boxes and a compiler port that keeps its flags; for the
// widget tests of the shell.
#pragma once
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <string>

#include "documents.h"
#include "test_frame_editor.h"
#include "main_frame.h"
#include "main_window.h"
#include "target_comm_rig.h"
#include "plain_progress_box.h"
#include "absent_parts.h"
#include "plain_shell_compiler.h"
#include "standalone_owner.h"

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

// The frame's toolbar and its File menu, as the user finds them.
inline QToolBar* ToolBarOf(cMainFrame& frame) { return frame.findChild<QToolBar*>("ToolBar"); }
inline QMenu* FileMenuOf(cMainFrame& frame) { return frame.menuBar()->actions().front()->menu(); }

struct ShellRig {
    FacadeRig link;
    CommunicationSettings communication;
    vl::PlainShellCompiler compiler;
    vl::PlainProgressBox progress;
    vl::test::StandaloneOwner owner;
    vl::FamilyWindowFactories windows;
    vl::StatusPanes panes;
    vl::Documents documents;
    DebugMarks debugMarks;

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
                .debugMarks = debugMarks,
                .ports = ports};
    }
    cMainWindow* NewClient() { return new cMainWindow(owner, Services()); }
};
