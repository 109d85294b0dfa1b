// The parts a compile session is made of, defined where the session's source
// and the tests' probe of it (compile_session_probe.h) both see them.
#pragma once
#include "cc_download.h"
#include "cc_goentry.h"
#include "cc_mapsources.h"
#include "cc_targetlink.h"
#include "line_table.h"
#include "progress.h"
#include "session_line_table.h"
#include "target_adapters.h"
#include "watch_compile_port.h"

// The compile objects, in the order they must be made.
struct CompileSession::Parts {
    // The collaborator given, else the session's own.
    template <typename Role>
    static Role& GivenOr(Role* given, Role& own) {
        return given ? *given : own;
    }

    explicit Parts(const CompileSessionLinks& links)
        : compiler({.settings = links.settings,
                    .config = links.config,
                    .environment = links.environment,
                    .board = links.board,
                    .lineTable = GivenOr<CompileLineTable>(links.lineTable, *lineSink),
                    .boxes = links.boxes,
                    .progress = links.progress,
                    .driver = driver,
                    .programDirectory = links.programDirectory,
                    .hooks = links.hooks,
                    .editors = links.editors,
                    .outputFolder = links.outputFolder,
                    .letters = links.letters}),
          driver({.compiler = compiler,
                  .link = links.link,
                  .progress = links.progress}),
          entry({.driver = driver,
                 .boxes = links.boxes,
                 .programDirectory = links.programDirectory,
                 .biosSourcePath = links.biosSourcePath}) {}

    // The adapter refers to the table made just after the compiler (the
    // table reads the compiler's address window); it is used only while a
    // compile runs.
    std::unique_ptr<CompileLineTable> lineSink = MakeSessionLineTable(lineTable);
    Compiler compiler;
    LineTable lineTable{compiler.emission.window};
    CompileDriver driver;
    CompileEntryPoints entry;
    SessionDisassemblerHost disassemblerHost{compiler};
    WatchCompilePort watch{compiler};
};
