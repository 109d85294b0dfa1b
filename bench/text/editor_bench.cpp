// Speed of the editor's Replace All and of the message window's listing
// (see run.sh).
#include <QApplication>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>

#include "text_edit.h"
#include "text_message.h"
#include "recording_message_boxes.h"

namespace {

class SilentBeeper final : public Beeper {
public:
    void Beep() override {}
};

struct NoDialogs final : ViewerDialogs {
    bool RunFind(TextWindowsState&) override { return false; }
    std::optional<std::string> RunGoto() override { return std::nullopt; }
};

// Replace All without prompting, "needle" by "thread".
struct ReplaceEverything final : ReplaceDialog {
    bool RunReplace(TextWindowsState& state, bool, bool& replaceAll) override {
        state.FindText = "needle";
        state.ReplaceText = "thread";
        state.NoPromptReplace = 1;
        state.SelectionOnly = 0;
        replaceAll = true;
        return true;
    }
};

class NoFileDialogs final : public FileDialogs {
public:
    std::optional<std::string> AskSaveName(const FileDialogRecord&, const std::string&) override { return {}; }
    std::optional<std::string> AskOpenName(const FileDialogRecord&) override { return {}; }
};

class NoReports final : public EditReports {
public:
    void ShiftDiagnostics(const std::string&, int32_t, int32_t, int32_t) override {}
    void InsertModeChanged(bool) override {}
};

class PlainLooks final : public EditorLooks {
public:
    TextLook SectionLook(int) const override {
        TextLook look;
        look.font.height = -14;
        return look;
    }
    EditorMarkColours MarkColours() const override { return {}; }
};

class IdleHost final : public MessageWindowHost {
public:
    int Mode() override { return 0; }
    ExecutionPointView ExecutionPoint() override { return {}; }
    cTextEdit* GetEditor(const std::string&, int) override { return nullptr; }
    cTextEdit* FindByFileName(const std::string&) override { return nullptr; }
    void OpenFile(const std::string&, int) override {}
    cTextEdit* GetDebugEditor() override { return nullptr; }
    void ActivateFrame(cTextEdit&) override {}
    bool IsEncryptedFile(const std::string&) override { return false; }
    std::string ApplicationCaption() override { return "Velmora"; }
};

struct Shared {
    uAlloc alloc;
    NoBufferNotices notices;
    NullDebugInfoStore debugInfo;
    vl::RecordingMessageBoxes boxes;
    cBufferList buffers{alloc, notices, debugInfo, boxes};
    NoFileDialogs fileDialogs;
    NoExecutableLock lock;
    NoReports reports;
    EditorOptions options;
    cEditViews views{buffers, boxes, fileDialogs, lock, reports, options};
    TextWindowsState state;
    PlainLooks looks;
    SilentBeeper beeper;
    BeepingFunctionLookup lookup{beeper};
    NoDialogs dialogs;
    ReplaceEverything replace;
    IdleHost host;
    const std::list<bp> noBreakpoints{};
    EditorServices services{{.views = views,
                              .shared = state,
                              .looks = looks,
                              .beeper = beeper,
                              .lookup = lookup,
                              .dialogs = dialogs,
                              .replace = replace},
                             noBreakpoints,
                             vl::NoIdePorts().help};
};

// 10,000 lines, each with one "needle".
void FillWithNeedles(cBufFile& file) {
    if (file.LinesUsed() < cBufLine::kMaxLines) file.OpenLines(1, cBufLine::kMaxLines - file.LinesUsed());
    for (int i = 0; i < cBufLine::kMaxLines; ++i) {
        const std::string line = "\tcount = needle[" + std::to_string(i) + "] + offset;";
        file.SetLine(i, line.c_str(), false);
    }
    file.ClearModified();
}

void BM_ReplaceAllWithoutPrompt(benchmark::State& state) {
    Shared shared;
    cTextEdit edit(shared.services, nullptr);
    edit.resize(800, 600);
    edit.show();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        FillWithNeedles(edit.Editor().File());
        edit.Editor().SetCaret(0);
        state.ResumeTiming();
        edit.Command(vl::kCmEditReplace);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ReplaceAllWithoutPrompt)->Unit(benchmark::kMillisecond);

void BM_ListThousandDiagnostics(benchmark::State& state) {
    Shared shared;
    DiagnosticList list;
    MessageLimits limits{1000, 0, 0};
    const std::string mainFile = "main.c";
    std::unique_ptr<sError>* link = &list.head;
    for (int i = 0; i < 1000; ++i) {
        auto entry = std::make_unique<sError>();
        entry->line = static_cast<int16_t>(i + 1);
        entry->message = (i % 2 ? "ERROR: undefined symbol number " : "missing ; after ") + std::to_string(i);
        *link = std::move(entry);
        link = &(*link)->next;
        ++list.entryCount;
    }
    cMessageList messages(list, limits, mainFile);
    FixedTextLook look;
    cTextMessage window(messages, limits, 1000, shared.host, look, shared.looks, shared.state, shared.beeper,
                        shared.lookup, shared.boxes);
    window.resize(800, 300);
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        window.Refresh();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ListThousandDiagnostics)->Unit(benchmark::kMillisecond);

}  // namespace
