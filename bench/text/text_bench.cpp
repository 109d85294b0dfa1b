// Speed of the text editor over a 10,000-line file (see run.sh).
#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_editors.h"
#include "mvstring.h"

namespace {

// An editor of 10,000 lines of C-like text, shown in an 800 x 600 window.
struct Fixture {
    // The editor is built from shared.services, so shared must stay declared above viewer: it is
    // then built first and destroyed last.
    Fixture() : viewer(std::make_unique<cTextEdit>(shared.services, nullptr)) {
        cBufFile& file = viewer->Editor().File();
        file.OpenLines(1, cBufLine::kMaxLines - 1);
        for (int i = 0; i < cBufLine::kMaxLines; ++i) {
            const std::string line = "\tcount" + std::to_string(i % 97) + " = table[" + std::to_string(i) +
                                     "] + offset;\t/* line " + std::to_string(i + 1) + " */";
            file.SetLine(i, line.c_str(), false);
        }
        file.ClearModified();
        viewer->Editor().SetCaret(0);
        viewer->resize(800, 600);
        viewer->show();
        // Handles the events of showing the window here, so that they do not fall into the first
        // timed pass.
        QApplication::processEvents();
    }
    // Paints nothing by itself: it runs the events that are waiting, among them any repaint a
    // scroll has asked for.
    void Repaint() { QApplication::processEvents(); }

    bench_text::Shared shared;
    std::unique_ptr<cTextEdit> viewer;
};

void BM_FirstPaint(benchmark::State& state) {
    Fixture f;
    QImage image(f.viewer->viewport()->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        // Rendering into an image draws the whole viewport on each pass, even though nothing has
        // changed since the last one.
        f.viewer->viewport()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond);

void ScrollBackAndForth(benchmark::State& state, int down, int up) {
    Fixture f;
    // Starts in the middle of the file, so that a step either way has text to move to. Alternating
    // down and up keeps the position near there however many passes run.
    f.viewer->Core().Scroll(kScrollThumbPosition, 5000);
    f.Repaint();
    bool forward = true;
    for (auto _ : state) {
        f.viewer->Core().Scroll(forward ? down : up, 0);
        f.Repaint();
        forward = !forward;
    }
}

void BM_LineScroll(benchmark::State& state) { ScrollBackAndForth(state, kScrollLineDown, kScrollLineUp); }
BENCHMARK(BM_LineScroll)->Unit(benchmark::kMillisecond);

void BM_PageScroll(benchmark::State& state) { ScrollBackAndForth(state, kScrollPageDown, kScrollPageUp); }
BENCHMARK(BM_PageScroll)->Unit(benchmark::kMillisecond);

void BM_ThumbJumpToTheEnd(benchmark::State& state) {
    Fixture f;
    bool toEnd = true;
    for (auto _ : state) {
        // Switching between the last line and the first makes each pass a jump across the whole
        // file.
        f.viewer->Core().Scroll(kScrollThumbTrack, toEnd ? cBufLine::kMaxLines : 1);
        f.Repaint();
        toEnd = !toEnd;
    }
}
BENCHMARK(BM_ThumbJumpToTheEnd)->Unit(benchmark::kMillisecond);

void BM_SearchAbsentWord(benchmark::State& state) {
    Fixture f;
    // The word occurs in none of the fixture's lines, so the search cannot stop early at a match.
    for (auto _ : state) benchmark::DoNotOptimize(f.viewer->Viewer().Search("nowhere", 0, 0, -1));
}
BENCHMARK(BM_SearchAbsentWord)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Qt reads this variable when the QApplication is built, so it is set before that. A value
    // already present is kept, which allows a run on a real display.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // The string pool is set up before any benchmark builds an editor and shut down after the last
    // has finished.
    MVString::InitPool();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    MVString::ShutdownPool();
    return 0;
}
