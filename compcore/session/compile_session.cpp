#include "compile_session.h"

#include <algorithm>
#include <filesystem>

namespace {

// The collaborator given, else the session's own.
template <typename Role>
Role& GivenOr(Role* given, Role& own) {
    return given ? *given : own;
}

}  // namespace

CompileSession::CompileSession(const CompileSessionLinks& links)
    : environment_(links.environment),
      compiler_({.settings = links.settings,
                 .config = links.config,
                 .environment = links.environment,
                 .board = GivenOr<BoardInfoSource>(links.board, noBoard_),
                 .lineTable = GivenOr<CompileLineTable>(links.lineTable, lineSink_),
                 .boxes = links.boxes,
                 .programDirectory = links.programDirectory,
                 .hooks = links.hooks,
                 .outputFolder = links.outputFolder,
                 .driver = &driver_}),
      driver_({.compiler = compiler_,
               .link = GivenOr<TargetLink>(links.link, noLink_),
               .progress = GivenOr<vl::ProgressText>(links.progress, noProgress_),
               .preparation = &entry_}),
      entry_({.driver = driver_,
              .boxes = links.boxes,
              .programDirectory = links.programDirectory,
              .biosSourcePath = links.biosSourcePath}) {}

uint16_t CompileSession::CompileMain(const std::string& path, bool bios, uint16_t mode,
                                     const CompileRequest& request) {
    driver_.flashBlocks.ClearFlashBlockMap();
    compiler_.FunctionStartList.clear();
    compiler_.programSymbols.ClearFunctionRanges();
    environment_.CompilingBios = bios;
    struct Restore {
        EnvironmentState& environment;
        ~Restore() { environment.CompilingBios = false; }
    } restore{environment_};
    return entry_.CompileMainProgram(path, mode, request);
}

uint16_t CompileSession::CompileBios(uint16_t mode, const CompileRequest& request) {
    const std::string& path = request.biosSourcePath.empty() ? entry_.biosSourcePath : request.biosSourcePath;
    return CompileMain(path, true, mode, request);
}

uint16_t CompileSession::CompileProgram(const std::string& path, uint16_t mode, const CompileRequest& request) {
    return CompileMain(path, false, mode, request);
}

std::vector<std::string> CompileSession::OutputFiles() const {
    namespace fs = std::filesystem;
    const fs::path base = compiler_.OutputSource();
    std::vector<std::string> files;
    std::error_code failed;
    const fs::path folder = base.has_parent_path() ? base.parent_path() : fs::path(".");
    for (const auto& entry : fs::directory_iterator(folder, failed)) {
        if (entry.is_regular_file() && entry.path().stem() == base.stem()) files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}
