// The compile of a tool that has no board and no windows (vlwcc): a compile
// session whose board, link and progress box are absent, and made so here,
// where the program is put together.
//
// Such a tool compiles as the environment's targetless build does, which
// reads the board's values from its configuration and writes its image to
// files: nothing asks the board or the link, and a call to either is a fault
// of the caller (xInternal). Status lines go nowhere; with no box, nothing
// can be cancelled.
//
//   BoardlessCompile compile({.settings = settings, .config = config, .environment = environment,
//                             .boxes = boxes, .programDirectory = "/opt/vlw/",
//                             .biosSourcePath = "/opt/vlw/bios/TarvexBios.c", .outputFolder = "out/"});
//   compile.Session().CompileBios(kCompileToFiles);
#pragma once
#include <memory>
#include <string>

#include "compile_session.h"

struct BoardlessCompileLinks {
    FrontEndSettings& settings;
    CompilerSettings& config;
    EnvironmentOwner& environment;
    vl::MessageBoxes& boxes;
    std::string programDirectory{};
    std::string biosSourcePath{};
    std::string outputFolder{};
};

class BoardlessCompile {
public:
    explicit BoardlessCompile(const BoardlessCompileLinks& links);
    ~BoardlessCompile();
    BoardlessCompile(const BoardlessCompile&) = delete;
    BoardlessCompile& operator=(const BoardlessCompile&) = delete;

    CompileSession& Session() { return *session_; }

private:
    // The board, the link and the progress box the tool has none of.
    struct Absent;
    std::unique_ptr<Absent> absent_;
    std::unique_ptr<CompileSession> session_;
};
