// What the editor and message window tests build editors with: a folder of
// files, the shared objects, scripted dialogs and a recording main window.
#pragma once
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <vector>

#include "debug_info_store.h"
#include "gui/text/text_window_doubles.h"
#include "text_edit.h"
#include "xerr.h"
#include "recording_message_boxes.h"

namespace editor_test {

class CountingBeeper final : public Beeper {
public:
    void Beep() override { ++beeps; }
    int beeps = 0;
};

class TestLooks final : public EditorLooks {
public:
    TestLooks() {
        for (TextLook& look : sections) {
            look.font.faceName = "System";
            look.font.height = -14;
        }
    }
    TextLook SectionLook(int kind) const override { return sections[kind >= 0 && kind < 3 ? kind : 0]; }
    EditorMarkColours MarkColours() const override { return colours; }
    TextLook sections[3];
    EditorMarkColours colours;
};

// The go-to dialog answers gotoText; the find dialog is cancelled.
struct NoViewerDialogs final : ViewerDialogs {
    bool RunFind(TextWindowsState&) override { return false; }
    std::optional<std::string> RunGoto() override { return gotoText; }
    std::optional<std::string> gotoText;
};

struct NoReplace final : ReplaceDialog {
    bool RunReplace(TextWindowsState&, bool, bool&) override { return false; }
};

class NoFileDialogs final : public FileDialogs {
public:
    std::optional<std::string> AskSaveName(const FileDialogRecord&, const std::string&) override { return saveName; }
    std::optional<std::string> AskOpenName(const FileDialogRecord&) override { return std::nullopt; }
    std::optional<std::string> saveName;
};

class RecordingReports final : public EditReports {
public:
    void ShiftDiagnostics(const std::string& file, int32_t start, int32_t oldEnd, int32_t newEnd) override {
        if (forward) forward->ShiftDiagnostics(file, start, oldEnd, newEnd);
    }
    void InsertModeChanged(bool insert) override { modes.push_back(insert); }
    std::vector<bool> modes;
    EditReports* forward = nullptr;
};

// What the editors are given of the debugger and of help: the breakpoints
// they paint, and the help pages they ask for (recorded).
class RecordingHost final : public vl::HelpPort {
public:
    void ShowHelp(uint32_t context) override { helpContexts.push_back(context); }

    std::list<bp> breakpoints;
    std::vector<uint32_t> helpContexts;
};

// Editors over files of a temporary folder, each in its own shown window.
struct EditorFixture {
    EditorFixture() {
        char pattern[] = "/tmp/editor_widgets_XXXXXX";
        dir = mkdtemp(pattern);
    }
    ~EditorFixture() {
        editors.clear();
        std::filesystem::remove_all(dir);
    }
    std::string At(const std::string& name) const { return (dir / name).string(); }
    std::string Read(const std::string& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    cTextEdit& Open(const std::string& name, const std::string& content) {
        std::ofstream(dir / name, std::ios::binary) << content;
        return Show(std::make_unique<cTextEdit>(services, At(name).c_str()));
    }
    // An editor of a new file of the lines, opened as the program opens a
    // file, in the parent (null: a window of its own), not shown yet.
    cTextEdit* NewEditor(const std::string& name, const std::vector<std::string>& lines, QWidget* parent = nullptr) {
        std::string content;
        for (std::size_t i = 0; i < lines.size(); ++i) content += (i ? "\n" : "") + lines[i];
        std::ofstream(dir / name, std::ios::binary) << content;
        return new cTextEdit(services, At(name).c_str(), parent);
    }
    cTextEdit& Show(std::unique_ptr<cTextEdit> edit) {
        edit->resize(480, 240);
        edit->show();
        edit->activateWindow();
        edit->setFocus();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(edit.get()));
        QApplication::processEvents();
        editors.push_back(std::move(edit));
        return *editors.back();
    }

    std::filesystem::path dir;
    vl::RecordingMessageBoxes boxes;
    uAlloc alloc;
    NoBufferNotices notices;
    vl::DebugInfoFiles debugInfo;  // the shell's: buffers keep their watch lists
    cBufferList buffers{alloc, notices, debugInfo, boxes};
    NoFileDialogs fileDialogs;
    NoExecutableLock lock;
    RecordingReports reports;
    EditorOptions options;
    cEditViews views{buffers, boxes, fileDialogs, lock, reports, options};
    TextWindowsState state;
    TestLooks looks;
    CountingBeeper beeper;
    BeepingFunctionLookup lookup{beeper};
    NoViewerDialogs viewerDialogs;
    NoReplace replace;
    RecordingHost host;
    EditorServices services{{.views = views,
                              .shared = state,
                              .looks = looks,
                              .beeper = beeper,
                              .lookup = lookup,
                              .dialogs = viewerDialogs,
                              .replace = replace},
                             host.breakpoints,
                             host};
    std::vector<std::unique_ptr<cTextEdit>> editors;
};

}  // namespace editor_test
