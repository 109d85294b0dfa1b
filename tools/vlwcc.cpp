// vlwcc: compiles the BIOS and then a program to files, as the environment's
// compile command does for a board that is not attached, but without a
// link. A test aid over the real compile driver.
//
//   vlwcc [--cpu z180|tarvex] [--bios FILE] [--libdir FILE] [--out DIR] [--nodebug] [--files]
//         [-D NAME[=VALUE]]... FILE
//
// --cpu     the processor ("Assume Tarvex CPU"); tarvex when not given
// --bios    the BIOS source; else bios/TarvexBios.c in the program directory
// --libdir  the library directory file; else the program directory's "Lib.dir"
// --out     where every output goes (made when missing); else FILE's folder
// --nodebug no debug code, as the environment compiles with "Include RST 28"
//           off: "DEBUG_RST" is 0 and "#debug" acts as "#nodebug"
// --files   compile to files rather than for the board: the settings
//           file's "romc" picks the outputs (0 the image "BIN" and its "HEX",
//           1 the image "BPF", 2 no image, 3 the "BIN", its "HEX" and the
//           download package "DLP"); without it the board's download image
//           ("BDL", "HDL") and the ".bin" are made, whatever "romc" says
// -D        a project define (value 1 when none is given)
//
// The settings file is read as the environment reads it and never written;
// the listing is kept. The project is the factory one: the BIOS included,
// code in flash, board 0x0101 at 29491200 Hz with 128 KB RAM and 1 MB flash.
// Diagnostics go to standard error as "kind file:line:column: text", message
// boxes as "vlwcc: text"; standard output tells each compile's result and
// then the files in DIR.
//
// Exit status: 0; 1 when a compile failed; 2 for a wrong command, a missing
// FILE, BIOS or library directory file, a file that cannot be opened, or a
// DIR that cannot be made or listed; 3 when standard output could not be
// written.
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "appglobals.h"
#include "boardless_compile.h"
#include "cc_go.h"
#include "cc_lib.h"
#include "compile_session.h"
#include "diskpath.h"
#include "envsettings.h"
#include "fileaccess.h"
#include "msgbox.h"
#include "mvstring.h"
#include "resources.h"
#include "tool_diagnostics.h"
#include "tool_input.h"
#include "tool_output.h"
#include "xerr.h"

using tool::PrintDiagnostics;

namespace {

constexpr int kOutputNotWritten = 3;

struct Options {
    bool tarvex = true;
    std::string bios;
    std::string libdir;
    std::string out;
    bool noDebug = false;
    bool toFiles = false;
    std::vector<std::pair<std::string, std::string>> defines;
    std::string file;
};

int Usage() {
    std::fprintf(stderr,
                 "usage: vlwcc [--cpu z180|tarvex] [--bios FILE] [--libdir FILE] [--out DIR] [--nodebug] [--files] "
                 "[-D NAME[=VALUE]]... FILE\n");
    return 2;
}

// False for a definition without a name ("-D =3").
bool AddDefine(Options& options, const std::string& definition) {
    const std::size_t equals = definition.find('=');
    const std::string name = definition.substr(0, equals);
    if (name.empty()) return false;
    options.defines.emplace_back(name, equals == std::string::npos ? "1" : definition.substr(equals + 1));
    return true;
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool takesValue = argument == "--cpu" || argument == "--bios" || argument == "--libdir" ||
                                argument == "--out" || argument == "-D";
        if (takesValue) {
            if (++i == argc) return false;
            const std::string value = argv[i];
            if (argument == "--cpu") {
                if (value != "z180" && value != "tarvex") return false;
                options.tarvex = value == "tarvex";
            } else if (argument == "--bios") {
                options.bios = value;
            } else if (argument == "--libdir") {
                options.libdir = value;
            } else if (argument == "--out") {
                options.out = value;
            } else if (!AddDefine(options, value)) {
                return false;
            }
        } else if (argument == "--nodebug") {
            options.noDebug = true;
        } else if (argument == "--files") {
            options.toFiles = true;
        } else if (argument.rfind("-D", 0) == 0 && argument.size() > 2) {
            if (!AddDefine(options, argument.substr(2))) return false;
        } else if (argument.empty() || argument[0] == '-' || !options.file.empty()) {
            return false;
        } else {
            options.file = argument;
        }
    }
    return !options.file.empty();
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

// Message boxes on standard error, under the tool's name.
class ToolBoxes final : public vl::MessageBoxes {
public:
    int Show(const vl::MessageBoxRequest& request) override {
        std::fprintf(stderr, "vlwcc: %s\n", request.text.c_str());
        return request.buttons == vl::BoxButtons::Ok ? vl::kAnswerOk : vl::kAnswerNo;
    }
};

// The files in the output folder, by name; false (after a message naming
// the folder) when it cannot be read, as when it was removed meanwhile.
bool ListOutputs(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code failed;
    for (std::filesystem::directory_iterator entry(folder, failed), end; !failed && entry != end;
         entry.increment(failed)) {
        std::error_code unknown;
        if (entry->is_regular_file(unknown)) names.push_back(entry->path().filename().string());
    }
    if (failed) {
        std::fprintf(stderr, "vlwcc: cannot list the folder %s: %s\n", folder.c_str(), failed.message().c_str());
        return false;
    }
    std::sort(names.begin(), names.end());
    std::printf("files in %s:\n", FileNameOf(folder.substr(0, folder.size() - 1)).c_str());
    for (const std::string& name : names) std::printf("  %s\n", name.c_str());
    return true;
}

// Outputs that name the source (the map, the breakpoint file) name it whole;
// a path that cannot be made whole (no current folder) stays as given.
std::string AbsolutePath(const std::string& path) {
    std::error_code failed;
    const std::filesystem::path whole = std::filesystem::absolute(path, failed);
    return failed ? path : whole.lexically_normal().string();
}

class CompileRun {
public:
    explicit CompileRun(const Options& options) : options_(options) {}
    int Run();

private:
    bool SetUp();

    const Options& options_;
    std::string programDirectory_;
    std::string libraryDirectory_;  // the folder of the library directory file
    std::string biosPath_;
    std::string outFolder_;
    FrontEndSettings settings_;
    CompilerSettings config_;
    CommunicationSettings communication_;  // the loader rates' defaults
    ProjectOptions project_;
    EnvironmentOwner environment_{communication_, project_};
    ToolBoxes boxes_;
};

// Whether a line of the library directory file names a file that exists
// beside it or in the program directory (where the compiler looks too): a
// text that is no library directory names none. A line is a
// remark when it starts with '*'; a name ends at a TAB, a ';' or the line end.
bool NamesAnyLibrary(const std::string& directoryFile, const std::string& programDirectory) {
    std::ifstream in(directoryFile);
    const std::filesystem::path folders[] = {std::filesystem::path(directoryFile).parent_path(), programDirectory};
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '*') continue;
        line = line.substr(0, line.find_first_of("\t;\r"));
        if (line.empty()) continue;
        for (const std::filesystem::path& folder : folders) {
            const std::string path = vl::WithForwardSlashes((folder / line).string());
            if (vl::FindOnDisk(path) || vl::FindOnDisk(path + ".lib")) return true;
        }
    }
    return false;
}

// The factory project and the environment's settings; false (after a
// message) when a file the run needs is missing.
bool CompileRun::SetUp() {
    programDirectory_ = vl::FindProgramDirectory();
    settings_.AssumeTarvexCpu = options_.tarvex;
    if (!options_.libdir.empty()) {
        const std::string libdir = vl::WithForwardSlashes(options_.libdir);
        if (!vl::FindOnDisk(libdir)) {
            std::fprintf(stderr, "vlwcc: no library directory file %s\n", options_.libdir.c_str());
            return false;
        }
        if (tool::RefuseInput("vlwcc", *vl::FindOnDisk(libdir))) return false;
        if (!tool::LooksLikeText(*vl::FindOnDisk(libdir))) {
            std::fprintf(stderr, "vlwcc: %s: is not a library directory file (not text)\n", options_.libdir.c_str());
            return false;
        }
        if (!NamesAnyLibrary(*vl::FindOnDisk(libdir), programDirectory_)) {
            std::fprintf(stderr, "vlwcc: %s: is not a library directory file (no line names a library on disk)\n",
                         options_.libdir.c_str());
            return false;
        }
        settings_.DefaultLibDir = FileNameOf(libdir);
        libraryDirectory_ = vl::WithForwardSlashes(AbsolutePath(FolderOf(libdir)));
        if (libraryDirectory_.back() != '/') libraryDirectory_ += '/';
    } else {
        libraryDirectory_ = programDirectory_;
        if (!vl::FindOnDisk(DefaultLibraryDirectoryFile(programDirectory_, settings_))) {
            std::fprintf(stderr, "vlwcc: no library directory file %s in %s\n", settings_.DefaultLibDir.c_str(),
                         programDirectory_.c_str());
            return false;
        }
    }
    biosPath_ = options_.bios.empty() ? programDirectory_ + "bios/TarvexBios.c" : vl::WithForwardSlashes(options_.bios);
    const std::optional<std::string> bios = vl::FindOnDisk(biosPath_);
    if (!bios) {
        std::fprintf(stderr, "vlwcc: no BIOS %s\n", biosPath_.c_str());
        return false;
    }
    biosPath_ = AbsolutePath(*bios);
    if (tool::RefuseInput("vlwcc", biosPath_)) return false;
    if (!vl::FindOnDisk(options_.file)) {
        std::fprintf(stderr, "vlwcc: no file %s\n", options_.file.c_str());
        return false;
    }
    if (tool::RefuseInput("vlwcc", *vl::FindOnDisk(options_.file))) return false;
    outFolder_ = options_.out.empty() ? FolderOf(vl::WithForwardSlashes(options_.file)) : options_.out;
    std::error_code failed;
    std::filesystem::create_directories(outFolder_, failed);
    if (!failed && !std::filesystem::is_directory(outFolder_, failed))
        failed = std::make_error_code(std::errc::not_a_directory);
    if (failed) {
        std::fprintf(stderr, "vlwcc: cannot make the folder %s: %s\n", outFolder_.c_str(), failed.message().c_str());
        return false;
    }
    if (outFolder_.back() != '/') outFolder_ += '/';

    vl::AppGlobals globals;
    vl::RecordStartupDirectories(globals);
    CompilerEntry entry(config_);
    entry.ReadSettingsFile(ConfigDirectoriesOf(globals), boxes_);
    config_.ccsvrm = 1;

    environment_.SetIncludeBios(true);
    environment_.SetMemoryMode(0);
    environment_.SetTargetlessBuild(true);
    environment_.SetCompileState(options_.noDebug ? 1 : 0);
    environment_.SetTargetlessBoard({0x0101, options_.tarvex ? 2100 : 2000, 29491200, 128, 1024, "factory"});
    return true;
}

int CompileRun::Run() {
    if (!SetUp()) return 2;
    std::map<std::string, std::string> defines;
    for (const auto& [name, value] : options_.defines) defines[name] = value;  // the last one given wins
    BoardlessCompile compile({.settings = settings_,
                              .config = config_,
                              .environment = environment_,
                              .boxes = boxes_,
                              .programDirectory = libraryDirectory_,
                              .biosSourcePath = biosPath_,
                              .outputFolder = outFolder_});
    CompileSession& session = compile.Session();
    const MacroDefineList projectDefines(std::move(defines));
    const CompileRequest request{.projectDefines = &projectDefines};
    const Diagnostics& diagnostics = session.CompileDiagnostics();

    int status = 0;
    try {
        const auto report = [&](const char* what, uint16_t result) {
            PrintDiagnostics(diagnostics);
            std::printf("%s: result %u\n", what, result);
            return result;
        };
        const std::string program = AbsolutePath(*vl::FindOnDisk(options_.file));
        const uint16_t mode = options_.toFiles ? kCompileToFiles : kCompileToTarget;
        if (report("bios", session.CompileBios(mode, request)) & 2) {
            status = 1;
        } else if (report("program", session.CompileProgram(program, mode, request)) & 2) {
            status = 1;
        }
    } catch (const xFileOpen& failure) {
        PrintDiagnostics(diagnostics);
        std::fprintf(stderr, "vlwcc: %s\n", failure.Text().c_str());
        return 2;
    } catch (const xErr& failure) {
        PrintDiagnostics(diagnostics);
        std::fprintf(stderr, "vlwcc: %s\n", failure.Text().c_str());
        status = 1;
    }
    if (!ListOutputs(outFolder_) && status == 0) status = 2;
    return status;
}

}  // namespace

// One compile is a short run that grows and drops large tables (listing
// records, images, the breakpoint text): keeping freed memory in the heap for
// the next table, instead of mapping each large block afresh and handing it
// back, saves the kernel a page fault for every page that is touched again.
static void KeepFreedMemoryForReuse() {
    constexpr int kLargeBlock = 256 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, kLargeBlock);
    mallopt(M_TRIM_THRESHOLD, kLargeBlock);
}

int main(int argc, char** argv) {
    vl::LetWritesPastTheSizeLimitFail();
    KeepFreedMemoryForReuse();
    Options options;
    if (!ParseOptions(argc, argv, options)) return Usage();
    MVString::InitPool();
    int status = 2;
    try {
        CompileRun run(options);
        status = run.Run();
    } catch (const std::exception& failure) {
        // Whatever a path or the system refused on the way ends the run with
        // its reason, never with an abort.
        std::fprintf(stderr, "vlwcc: %s\n", failure.what());
        status = 2;
    }
    MVString::ShutdownPool();
    if (!tool::FinishStandardOutput("vlwcc")) return kOutputNotWritten;
    return status;
}
