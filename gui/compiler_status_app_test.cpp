// The compiler's status lines in the assembled application: while a program
// compiles, the progress box shows the line the compile has reached and each
// library module it links.
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>

#include "app_start_rig.h"
#include "gui/progress_box_text.h"
#include "main_frame.h"
#include "main_window.h"
#include "progress_box_probe.h"
#include "recording_message_boxes.h"
#include "resources.h"
#include "screenshot.h"
#include "temp_folder.h"
#include "vlwapp.h"

namespace compiler_status_app_test {

// Forty lines of statements in a few functions, so that the compile passes
// lines 10, 20 and 30 and its caches are flushed on the way.
std::string LongProgram() {
    std::string text = "int total;\n";
    for (int f = 0; f < 4; ++f) {
        text += "void step" + std::to_string(f) + "()\n{\n";
        for (int i = 0; i < 8; ++i) text += "    total = total + " + std::to_string(f * 8 + i) + ";\n";
        text += "}\n";
    }
    return text + "main()\n{\n    step0(); step1(); step2(); step3();\n    blink();\n}\n";
}

class CompilerStatus : public ::testing::Test {
protected:
    CompilerStatus() {
        program_ = folder_.Path() + "program/";
        CopyInstallTree(VLW_INSTALL_TREE, program_);
        folder_.AddFile("program/vlwd", "program");
        source_ = folder_.AddFile("work/prog.c", LongProgram());
        vl::AppStart start = AppStartIn(folder_, program_, clock_);
        start.linkFactory = &factory_;
        start.boxes = &boxes_;
        app_ = std::make_unique<vlwApp>(start, std::make_unique<NoBoardStartup>());
        EXPECT_TRUE(app_->InitInstance());
        app_->Parts().frame->resize(900, 640);
        app_->Parts().main->OpenFile(source_.c_str());
    }
    ~CompilerStatus() override { app_->TermInstance(); }

    // Runs the command; answers every status line the box showed whenever
    // the compile let the windows run.
    std::set<std::string> StatusLinesOf(int command) {
        std::set<std::string> lines;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (cDlgMsg* box = ProgressBoxProbe::Box(app_->Parts().progress)) {
                if (lines.insert(StatusLine(*box)).second && StatusLine(*box) == LineReached(20))
                    EXPECT_SCREENSHOT(*box, "progress_box_line_reached");
            }
        });
        watch.start(0);
        app_->Parts().frame->Actions().Trigger(command);
        watch.stop();
        return lines;
    }
    static std::string LineReached(int line) { return FormatNumbered(kMsgCompilingLine, line); }

    TempFolder folder_;
    std::string program_;
    std::string source_;
    vl::FakeLinkClock clock_;
    MemoryLinkFactory factory_;
    vl::RecordingMessageBoxes boxes_;
    std::unique_ptr<vlwApp> app_;
};

std::string Listed(const std::set<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

TEST_F(CompilerStatus, TheProgressBoxShowsTheLineReachedAndTheModulesLinked) {
    const std::set<std::string> lines = StatusLinesOf(vl::kCmCompileTargetless);
    EXPECT_TRUE(boxes_.shown.empty());
    for (int line : {10, 20, 30}) EXPECT_EQ(lines.count(LineReached(line)), 1u) << Listed(lines);
    // The modules the program needs, each linked from its library.
    const std::string linking = FormatNumbered(kMsgLinkingModule, "premain", "");
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.starts_with(linking); }))
        << Listed(lines);
}

}  // namespace compiler_status_app_test
