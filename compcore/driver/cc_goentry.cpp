/*
 * Carries a compile command from set-up to the driver: it looks for the library directory file,
 * compiles the BIOS first when the environment asks for it, then the main file, both through
 * CompileOneFile. The compile status, the output folder and the environment's flags are shared and
 * changed in place, so the BIOS pass borrows them under scope guards that put them back. A second
 * group of methods compares the last BIOS build with the present settings and libraries.
 */
#include "cc_goentry.h"

#include <algorithm>
#include <cctype>

#include "cc_lib.h"
#include "diskpath.h"
#include "fileaccess.h"
#include "resources.h"
#include "textcase.h"
#include "xerr.h"

namespace {

constexpr std::size_t kCaptionLimit = 32;

}  // namespace

// BiosLibraryList is bound through links.driver because it is declared before driver_ and
// compiler_, which are not yet set when it is initialized. The driver and the boxes are held by
// reference and must outlive this object.
CompileEntryPoints::CompileEntryPoints(const CompileEntryLinks& links)
    : programDirectory(links.programDirectory),
      biosSourcePath(links.biosSourcePath),
      BiosLibraryList(links.driver.TheCompiler().directiveRecord.biosLibraries),
      driver_(links.driver),
      compiler_(links.driver.TheCompiler()),
      boxes_(links.boxes) {}

std::string CompileEntryPoints::LibraryDirectoryFile() const {
    return DefaultLibraryDirectoryFile(programDirectory, compiler_.Links().settings);
}

// The settings file was read by the owner before the first compile; what
// is left is the library directory, tried again until it was read once.
uint16_t CompileEntryPoints::PrepareCompilerEnvironment() {
    // The state moves to Ready only on a read that returns 0; after a failure or an xErr it stays,
    // so the next compile tries again.
    if (CompilerSetupState == SetupState::SettingsRead) {
        compiler_.frontEnd.libraryIndexes.CreateLibraryIndexes();
        if (compiler_.frontEnd.ReadLibraryDirectory(programDirectory) == 0) CompilerSetupState = SetupState::Ready;
    }
    return CompilerSetupState == SetupState::Ready ? 0 : 1;
}

uint16_t CompileEntryPoints::PrepareCompile() {
    compiler_.frontEnd.reporter.Reset();
    try {
        // Only in the Ready state, since otherwise PrepareCompilerEnvironment does the reading
        // itself and the directory would be read twice.
        if (compiler_.Links().environment.State().CompilingBios && CompilerSetupState == SetupState::Ready)
            compiler_.frontEnd.ReadLibraryDirectory(programDirectory);
        return PrepareCompilerEnvironment();
    } catch (const xErr&) {
        return 1;
    }
}

void CompileEntryPoints::SetBiosReloadNeeded(bool needed) { compiler_.directiveRecord.BiosReloadNeeded = needed; }

bool CompileEntryPoints::IsBiosReloadNeeded() const { return compiler_.directiveRecord.BiosReloadNeeded; }

void CompileEntryPoints::ForceBiosReload() {
    compiler_.directiveRecord.BiosReloadNeeded = true;
    EnvironmentOwner& environment = compiler_.Links().environment;
    environment.SetCompilingBios(false);
    environment.SetCompileBiosFirst(false);
}

uint16_t CompileEntryPoints::CheckBits() const {
    const CompilerSettings& c = compiler_.Links().config;
    // Each setting gets its own bit as long as it is 0 or 1: index and stack set, the others
    // clear, give 2 + 8 = 10.
    return static_cast<uint16_t>(c.index * 2 + c.ptr * 4 + c.stack * 8 + c.size * 16);
}

bool CompileEntryPoints::AssumesTarvex() const { return compiler_.Links().settings.AssumeTarvexCpu; }

void CompileEntryPoints::SaveBiosBuildSettings(const BiosProjectOptions& project) {
    // The values follow the field order of BiosBuildSnapshot, so a field added or moved there must
    // be matched here.
    biosSnapshot = {CheckBits(), project.inRam, project.useBiosFile, project.biosFile, AssumesTarvex()};
}

uint8_t CompileEntryPoints::HaveBiosBuildSettingsChanged(const BiosProjectOptions& project) {
    // The BIOS file name counts only while the project uses one, and its letter case does not
    // matter.
    const bool unchanged = biosSnapshot.checkBits == CheckBits() && biosSnapshot.tarvex == AssumesTarvex() &&
                           biosSnapshot.inRam == project.inRam &&
                           biosSnapshot.useBiosFile == project.useBiosFile &&
                           (!project.useBiosFile || SameTextIgnoringCase(biosSnapshot.biosFile, project.biosFile));
    if (unchanged) return 0;
    // Saved before answering, so one change is reported once: a second call with the same settings
    // gives 0.
    SaveBiosBuildSettings(project);
    return 1;
}

uint8_t CompileEntryPoints::HaveLibrariesChanged() {
    const std::optional<std::string> found = vl::FindOnDisk(LibraryDirectoryFile());
    if (!found) return 1;
    LibraryIndexes& indexes = compiler_.frontEnd.libraryIndexes;
    if (FileTimestampChanged(found->c_str(), indexes.DirectoryFileTime, compiler_.frontEnd.libraryLinks)) {
        indexes.DirectoryFileTime = 0;
        compiler_.frontEnd.ReadLibraryDirectory(programDirectory);
    }
    // Fetched after the possible reread, so the walk below uses the index as it now stands;
    // without one there is nothing to compare.
    MLibMaster* index = indexes.ModuleIndex.get();
    if (!index) return 0;
    uint8_t answer = 0;
    index->libraries.ForEachElement([&](MLibEntry* library) {
        // This return ends only the call for one element, so once the answer is 1 the remaining
        // libraries are passed over here.
        if (answer) return;
        const std::string name = FileNameOf(library->path.Text());
        const bool usedByBios =
            std::find(BiosLibraryList.begin(), BiosLibraryList.end(), name) != BiosLibraryList.end();
        if (usedByBios && library->IsOutOfDate(compiler_.frontEnd.libraryLinks)) answer = 1;
    });
    return answer;
}

void CompileEntryPoints::ReportNoLibraryDirectory(const std::string& file) {
    const std::string text = FormatNumbered(kMsgNoLibraryDirectory, file);
    compiler_.frontEnd.diagnostics.ClearDiagnostics();
    boxes_.Show({nullptr, text, ResourceText(kMsgErrorCaption, kCaptionLimit), vl::BoxKind::Error, vl::BoxButtons::Ok});
}

namespace {

// While the BIOS compiles, its outputs go to `fallback` when the folder of
// its source cannot be written (an installation the user may not change);
// a compile with an output folder of its own keeps it.
class BiosOutputs {
public:
    // saved_ copies the folder before the body can change it, so the destructor is right after
    // each of the early returns too.
    BiosOutputs(std::string& outputFolder, const std::string& biosSource, const std::string& fallback)
        : outputFolder_(outputFolder), saved_(outputFolder) {
        if (fallback.empty() || !outputFolder.empty()) return;
        const std::string source = vl::WithForwardSlashes(biosSource);
        const std::size_t slash = source.find_last_of('/');
        // The folder is the path up to and including its last slash: "C:/x/bios.c" tests "C:/x/",
        // and a bare "bios.c" tests "./".
        if (vl::CanCreateIn(slash == std::string::npos ? "./" : source.substr(0, slash + 1))) return;
        vl::MakeDirectories(fallback);
        outputFolder = fallback;
    }
    ~BiosOutputs() { outputFolder_ = saved_; }
    // A copy would restore the folder a second time, at the end of its own life.
    BiosOutputs(const BiosOutputs&) = delete;
    BiosOutputs& operator=(const BiosOutputs&) = delete;

private:
    std::string& outputFolder_;
    std::string saved_;
};

}  // namespace

uint16_t CompileEntryPoints::CompileMainProgram(const std::string& mainFile, uint16_t mode,
                                                const CompileRequest& request) {
    const std::string directoryFile = LibraryDirectoryFile();
    // Tested before the environment or the compile status is touched, so a missing file leaves
    // both as they were.
    if (!vl::FindOnDisk(directoryFile)) {
        ReportNoLibraryDirectory(directoryFile);
        return 2;
    }
    EnvironmentOwner& environment = compiler_.Links().environment;
    environment.SetMemoryMode(request.inRam);
    CompileStatus& status = compiler_.frontEnd.status;

    if (environment.State().CompileBiosFirst) {
        // The program's compile state comes back however the BIOS's compile
        // ends.
        struct BiosInPlace {
            EnvironmentOwner& environment;
            CompileStatus& status;
            ~BiosInPlace() {
                status.ResumeCompileStatus();
                environment.SetCompilingBios(false);
            }
        };
        uint16_t result = 0;
        {
            // Declared before the output guard and so destroyed after it: the output folder comes
            // back first, then the status and the flag, also when an exception leaves the block.
            BiosInPlace saved{environment, status};
            environment.SetCompilingBios(true);
            status.SuppressCompileStatus();
            // A copy, so that the BIOS gets its own editor while the caller's request keeps the
            // main file's for the second compile.
            CompileRequest bios = request;
            bios.editor = request.biosEditor;
            const std::string& source = request.biosSourcePath.empty() ? biosSourcePath : request.biosSourcePath;
            BiosOutputs outputs(compiler_.outputFolder, source, request.biosOutputFolder);
            result = CompileOneFile(source, mode, bios);
        }
        // The program's own text is kept beside it, whatever the BIOS gave.
        if (request.editor) request.editor->WriteBackup();
        // A BIOS result of 1 lets the program go on, 2 or 3 stops here. CompileBiosFirst is not
        // cleared on this path, so unless something else clears it the next call begins with the
        // BIOS again.
        if (result & 2) return result;
    }
    // Still true here only when the main file is itself the BIOS, because the block above ends
    // with the flag off. The list then starts empty, so names from an earlier build do not linger.
    if (environment.State().CompilingBios) BiosLibraryList.clear();
    environment.SetCompileBiosFirst(false);
    status.ResumeCompileStatus();
    // For an ordinary program the fallback is empty, which makes the guard leave the folder alone.
    BiosOutputs outputs(compiler_.outputFolder, mainFile,
                        environment.State().CompilingBios ? request.biosOutputFolder : std::string());
    return CompileOneFile(mainFile, mode, request);
}

uint16_t CompileEntryPoints::CompileOneFile(const std::string& path, uint16_t mode, const CompileRequest& request) {
    compiler_.BeginFile(AssumesTarvex());
    // The 2 is set whatever the diagnostics hold, so a failed preparation for the BIOS also stops
    // the main program in CompileMainProgram.
    if (PrepareCompile() != 0)
        return static_cast<uint16_t>(compiler_.frontEnd.diagnostics.GetDiagnosticStatus() | 2);
    return driver_.CompileFile(path, mode, request);
}
