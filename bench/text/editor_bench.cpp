// Speed of the editor's Replace All and of the message window's listing
// (see run.sh).
#include <QApplication>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>

#include "bench_editors.h"

namespace {

using bench_text::Shared;

// 10,000 lines, each with one "needle".
void FillWithNeedles(cBufFile& file) {
    // Lines are added only while the file is short of the limit: a file with one line gets
    // kMaxLines - 1 more after it. Later calls find it full and just overwrite the text.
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
        // The last pass turned each "needle" into "thread", so the text is written again and the
        // caret put back at the start, untimed. Otherwise later passes would find nothing to
        // replace.
        state.PauseTiming();
        FillWithNeedles(edit.Editor().File());
        edit.Editor().SetCaret(0);
        state.ResumeTiming();
        // The command takes its answers from ReplaceEverything. Handling the events that follow is
        // timed too, so repainting is part of the result.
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
    // Points at the empty pointer that ends the chain. Each new entry is moved into it and link
    // steps on to that entry's next, so appending needs no walk from the head.
    std::unique_ptr<sError>* link = &list.head;
    for (int i = 0; i < 1000; ++i) {
        auto entry = std::make_unique<sError>();
        entry->line = static_cast<int16_t>(i + 1);
        // Even numbers give "missing ; after 0", odd ones "ERROR: undefined symbol number 1", so
        // the list holds 500 of each kind.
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
        // The entries do not change between passes; each one lists the same thousand again and
        // handles the resulting events.
        window.Refresh();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ListThousandDiagnostics)->Unit(benchmark::kMillisecond);

}  // namespace
