// The compiler's entry points for the environment's compile commands: the
// set-up before each compile, the BIOS compiled first when asked, then the
// main program; and the state that decides whether the BIOS must be built
// and loaded again (the reload flag, the settings the BIOS was last built
// with, the libraries it used).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cc_fioz8.h"
#include "cc_request.h"
#include "message_ids.h"
#include "msgbox.h"

// The settings the BIOS was last built with.
struct BiosBuildSnapshot {
    uint16_t checkBits = 0;  // index * 2 + ptr * 4 + stack * 8 + size * 16
    uint16_t inRam = 0;
    uint8_t useBiosFile = 0;
    std::string biosFile;
    // The processor the BIOS was compiled for (Tarvex or Z180): a BIOS built
    // for the other one neither runs on the board nor fits a program's image.
    bool tarvex = false;
};

struct CompileEntryLinks {
    CompileDriver& driver;
    vl::MessageBoxes& boxes;
    // The environment's paths: the program directory (with the library
    // directory file) and the BIOS source of the main window.
    std::string programDirectory{};
    std::string biosSourcePath{};
};

class CompileEntryPoints {
public:
    explicit CompileEntryPoints(const CompileEntryLinks& links);

    // Reads the library directory when it has not been read yet (and again
    // for a BIOS compile); 0 ready, 1 no directory file or a failure.
    uint16_t PrepareCompilerEnvironment();

    // The BIOS first when CompileBiosFirst is set, then the main file.
    // 2 (after message 4028) when the library directory file is missing.
    // The request's editor, when given, shows the main file (see the
    // driver's CompileFile); its BIOS source and editor are the BIOS's,
    // compiled first.
    uint16_t CompileMainProgram(const std::string& mainFile, uint16_t mode, const CompileRequest& request = {});

    // The reload flag is the compiler's own: the end of a BIOS compile
    // clears it there.
    void SetBiosReloadNeeded(bool needed);
    bool IsBiosReloadNeeded() const;
    void ForceBiosReload();
    void SaveBiosBuildSettings(const BiosProjectOptions& project);
    // Compares the settings that shape the BIOS (the settings file's and the
    // project's) with those remembered at the last check: nonzero on any
    // change, and the remembered copy is refreshed.
    uint8_t HaveBiosBuildSettingsChanged(const BiosProjectOptions& project);
    // 1 when a library the BIOS used changed or the directory file is missing.
    uint8_t HaveLibrariesChanged();

    // The paths the links gave.
    const std::string programDirectory;
    const std::string biosSourcePath;

    BiosBuildSnapshot biosSnapshot;
    std::vector<std::string>& BiosLibraryList;  // the compiler's, which "#use" fills

private:
    enum class SetupState { NotStarted, SettingsRead, Ready };
    // One file: begun in the compiler, the compiler prepared (after the
    // begin, which empties the diagnostics the preparation reports to), then
    // compiled by the driver; a failed preparation ends it with its
    // diagnostics.
    uint16_t CompileOneFile(const std::string& path, uint16_t mode, const CompileRequest& request);
    // Before every compile; nonzero stops it.
    uint16_t PrepareCompile();
    std::string LibraryDirectoryFile() const;
    uint16_t CheckBits() const;
    bool AssumesTarvex() const;
    void ReportNoLibraryDirectory(const std::string& file);

    CompileDriver& driver_;
    Compiler& compiler_;
    vl::MessageBoxes& boxes_;
    SetupState CompilerSetupState = SetupState::SettingsRead;
};
