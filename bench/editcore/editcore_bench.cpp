// Speed and memory of the editor's text model on generated C files: opening
// 10,000 and 100,000 lines (the second stops at the line limit), 10,000
// mixed edits with undo markers, undoing and redoing all of them, saving.
// Counters give the page-file size, the line table, the undo cells in use
// and the process's peak resident size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "buffile.h"
#include "bufline_probe.h"
#include "textbuf_probe.h"
#include "msgbox.h"
#include "recording_message_boxes.h"

namespace fs = std::filesystem;

namespace {

// Set once in main before the benchmarks run, since GeneratedFile builds its paths from it.
std::string directory;  // the generated files, removed at the end

// A C file of the given number of lines (CR LF between them, none after the
// last): functions of a dozen statements.
std::string GeneratedFile(int lines) {
    // The line count is part of the name, so a file already made for that count is reused: the
    // benchmarks that ask for 10,000 lines share gen10000.c.
    const std::string path = directory + "/gen" + std::to_string(lines) + ".c";
    if (fs::exists(path)) return path;
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < lines; ++i) {
        // The separator goes before each line but the first, which is what leaves the last line
        // without CR LF.
        if (i > 0) out << "\r\n";
        // A function takes 14 lines: header at remainder 0, brace at 1, ten statements at 2 to 11,
        // return at 12, closing brace at 13. Line index 16 gives remainder 2, hence the first
        // statement of the second function.
        switch (i % 14) {
        case 0: out << "int function_" << i << "(int count, char *text)"; break;
        case 1: out << "{"; break;
        case 12: out << "\treturn total + count;"; break;
        case 13: out << "}"; break;
        default: out << "\ttotal = total * " << i % 7 << " + text[" << i % 31 << "]; /* step " << i << " */";
        }
    }
    return path;
}

// On Linux ru_maxrss is in kilobytes. It is a high-water mark of the whole process, so it does not
// drop between benchmarks, and a later one also shows the peak of those run before it.
double PeakResidentKilobytes() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss);
}

double PageFileBytes(const cTextBuf& store) {
    struct stat info;
    return fstat(TextBufProbe::PageFileDescriptor(store), &info) == 0 ? static_cast<double>(info.st_size) : 0;
}

// The list is built from references to the four members above it, so it has to stay last: members
// are built in this order and destroyed in reverse.
struct Environment {
    uAlloc alloc;
    NoBufferNotices notices;
    NullDebugInfoStore debugInfo;
    vl::RecordingMessageBoxes boxes;
    cBufferList list{alloc, notices, debugInfo, boxes};
};

// One edit as a view makes it, after a marker with the caret.
void MixedEdit(cBufFile& buffer, std::mt19937& random) {
    const int lines = buffer.LinesUsed();
    // Subtracting 4 keeps line + 2, the furthest line an edit touches, inside the buffer: with
    // 10,000 lines the highest pick is 9,995. The buffer must hold more than four lines, or the
    // modulus becomes zero or wraps round.
    const int line = static_cast<int>(random() % static_cast<unsigned>(lines - 4));
    buffer.SetMarker(PackPosition(line, static_cast<int>(random() % 40)));
    char text[600];
    switch (random() % 5) {
    case 0: {  // type a few characters: the first stores the line full, the rest go in place
        // Each edit is bracketed: BeginChange gets the first and last line before the change,
        // EndChange the last line after it. The two differ when lines are added or removed.
        buffer.BeginChange(line, line);
        const char* old = buffer.LockLine(line);
        // The old text is copied while the line is still locked; the pointer from LockLine is not
        // used after UnlockLine. snprintf cuts the result to fit the array.
        std::snprintf(text, sizeof text, "%s x", old);
        buffer.UnlockLine(line, false);
        buffer.SetLine(line, text, true);
        buffer.EndChange(line);
        for (int key = 0; key < 3; ++key) {
            buffer.BeginChange(line, line);
            char* inPlace = buffer.LockLine(line);
            // Appending needs the length plus two bytes, for the letter and the terminator, and
            // the test leaves at least one byte over: a capacity of 16 accepts a length of up to
            // 13. A line without that room stays as it is.
            if (std::strlen(inPlace) + 2 < buffer.LineCapacity(line)) std::strcat(inPlace, "y");
            buffer.UnlockLine(line, true);
            buffer.EndChange(line);
        }
        break;
    }
    case 1:  // replace one line
        buffer.BeginChange(line, line);
        buffer.SetLine(line, "\tcount = count - 1;", false);
        buffer.EndChange(line);
        break;
    case 2:  // split a line
        buffer.BeginChange(line, line);
        buffer.SetLine(line, "\tif (count)", false);
        // OpenLines can refuse, for instance at the line limit. The change then ends at the line
        // itself, since no second line exists to be included.
        if (buffer.OpenLines(line + 1, 1)) {
            buffer.SetLine(line + 1, "\t\tcount++;", false);
            buffer.EndChange(line + 1);
        } else {
            buffer.EndChange(line);
        }
        break;
    case 3:  // three lines become two
        buffer.BeginChange(line, line + 2);
        // The third line goes first, then the two that remain are overwritten, so a change begun
        // on line to line + 2 ends on line + 1.
        buffer.RemoveLines(line + 2, 1);
        buffer.SetLine(line, "\ttotal = 0;", false);
        buffer.SetLine(line + 1, "\tcount = 0;", false);
        buffer.EndChange(line + 1);
        break;
    default:  // two lines joined
        buffer.BeginChange(line, line + 1);
        buffer.RemoveLines(line + 1, 1);
        buffer.SetLine(line, "\ttotal = count;", false);
        buffer.EndChange(line);
        break;
    }
}

// The fixed seed gives the same sequence of edits on each call, so undo, redo and edit runs work
// on the same history. Of the five kinds of edit one adds a line and two remove one, so 10,000
// edits shorten the file by about 2,000 lines.
void MakeEdits(cBufFile& buffer, int edits) {
    std::mt19937 random(58);
    for (int i = 0; i < edits; ++i) MixedEdit(buffer, random);
}

// Counters are assigned, not added up, so the values of the last call are the ones reported.
void ReportBuffer(benchmark::State& state, cBufFile& buffer, const uAlloc& alloc) {
    state.counters["lines"] = buffer.LinesUsed();
    state.counters["page_file_KB"] = PageFileBytes(buffer) / 1024;
    state.counters["line_table_KB"] = buffer.LinesUsed() * static_cast<double>(sizeof(LineEntry)) / 1024;
    // Blocks in use are all blocks minus the free ones, at four bytes a cell.
    state.counters["undo_KB"] = (uAlloc::kBlocks - UndoPoolProbe::FreeBlocks(alloc)) * uAlloc::kCellsPerBlock * 4.0 / 1024;
    state.counters["cache_KB"] = TextBufProbe::SlotCount(buffer) * 512.0 / 1024;
    state.counters["peak_RSS_MB"] = PeakResidentKilobytes() / 1024;
}

void BM_Open(benchmark::State& state) {
    const std::string path = GeneratedFile(static_cast<int>(state.range(0)));
    Environment env;
    int lines = 0;
    for (auto _ : state) {
        // The buffer lives for one iteration and is destroyed after ResumeTiming, so closing it
        // counts towards the time as well.
        cBufFile buffer(env.list, path.c_str(), false);
        lines = buffer.LinesUsed();
        state.PauseTiming();
        ReportBuffer(state, buffer, env.alloc);
        state.ResumeTiming();
    }
    state.counters["lines"] = lines;
    // Message boxes gather over all iterations, hence the division: one box at each opening shows
    // as 1.
    state.counters["notices"] = static_cast<double>(env.boxes.shown.size()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Open)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Edits(benchmark::State& state) {
    const std::string path = GeneratedFile(10000);
    Environment env;
    for (auto _ : state) {
        state.PauseTiming();
        // Held by pointer so that reset can destroy it while timing is paused; a local object
        // would be destroyed after ResumeTiming.
        auto buffer = std::make_unique<cBufFile>(env.list, path.c_str(), false);
        state.ResumeTiming();
        MakeEdits(*buffer, 10000);
        state.PauseTiming();
        ReportBuffer(state, *buffer, env.alloc);
        buffer.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Edits)->Unit(benchmark::kMillisecond);

void BM_UndoAllRedoAll(benchmark::State& state) {
    const bool redo = state.range(0) != 0;
    const std::string path = GeneratedFile(10000);
    Environment env;
    int steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto buffer = std::make_unique<cBufFile>(env.list, path.c_str(), false);
        MakeEdits(*buffer, 10000);
        // For the redo run everything is undone first, untimed, so that the timed loop has the
        // full history to redo. Undo returns -1 once nothing is left.
        if (redo)
            while (buffer->Undo() != -1) {}
        state.ResumeTiming();
        // Starts again in each iteration, so the counter gives the steps of one pass and not their
        // sum.
        steps = 0;
        if (redo) {
            while (buffer->CanRedo()) {
                buffer->Redo();
                ++steps;
            }
        } else {
            while (buffer->Undo() != -1) ++steps;
        }
        state.PauseTiming();
        ReportBuffer(state, *buffer, env.alloc);
        buffer.reset();
        state.ResumeTiming();
    }
    state.counters["steps"] = steps;
}
BENCHMARK(BM_UndoAllRedoAll)->ArgName("redo")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state) {
    const std::string path = GeneratedFile(10000);
    const std::string target = fs::path(path).parent_path() / "saved.c";
    Environment env;
    cBufFile buffer(env.list, path.c_str(), false);
    // The edits are made once, before timing; each iteration then saves the same edited buffer
    // over the same target.
    MakeEdits(buffer, 1000);
    for (auto _ : state) {
        if (!buffer.SaveToFile(target.c_str(), false)) state.SkipWithError("save failed");
    }
    ReportBuffer(state, buffer, env.alloc);
    state.counters["file_KB"] = static_cast<double>(fs::file_size(target)) / 1024;
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/editcore_benchXXXXXX";
    if (!mkdtemp(pattern)) return 1;
    directory = pattern;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(directory);
    return 0;
}
