#include "projects.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

#include "cc_file.h"
#include "diskpath.h"
#include "fileaccess.h"
#include "message_ids.h"
#include "msgbox.h"
#include "profile.h"
#include "resources.h"

namespace {

// The files one box names; the others are counted.
constexpr std::size_t kMostListedFiles = 20;

// Whether the file exists, is a regular file of a project's size and its
// bytes can be read.
vl::FileState ProjectFileState(const std::string& path) {
    std::optional<std::string> found = vl::FindOnDisk(path);
    if (!found) return vl::FileState::Missing;
    return vl::CheckRegularFile(*found, vl::kProfileFileBound);
}

bool IsReadOnly(const std::string& path) {
    std::optional<std::string> found = vl::FindOnDisk(path);
    return found && !vl::HasReadWriteAccess(*found);
}

// The value of a decimal integer at the start of the text (after blanks),
// or nothing when the text does not begin with one.
std::optional<int32_t> LeadingDecimal(const std::string& text) {
    std::size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos) return std::nullopt;
    if (text[i] == '+' || text[i] == '-') ++i;
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    return vl::ProfileInteger(text);
}

int16_t WarningLevelOfLetter(char letter) {
    if (letter == 'N' || letter == 'n') return 0;
    if (letter == 'S' || letter == 's') return 1;
    return 2;
}

}  // namespace

TVLProject::TVLProject(std::string fileName, ProjectModuleState& module,
                       const ProjectEnvironment& environment)
    : FileName(std::move(fileName)), module_(module), environment_(environment) {
    module_.CurrentProjectFile = FileName;
}

std::string TVLProject::ReadText(const std::string& section, const std::string& key,
                                 const char* defaultValue, std::size_t bufferSize) const {
    return vl::GetPrivateProfileString(section, key, defaultValue, bufferSize,
                                       module_.CurrentProjectFile);
}

int32_t TVLProject::ReadInt(const std::string& section, const std::string& key,
                            int32_t defaultValue) const {
    return vl::GetPrivateProfileInt(section, key, defaultValue, module_.CurrentProjectFile);
}

// A failed write leaves the file as it was; the project tells nobody.
void TVLProject::Write(const std::string& section, const std::string& key, const std::string& value) {
    if (pendingWrites_)
        pendingWrites_->SetValue(section, key, value);
    else
        (void)vl::WritePrivateProfileString(section, key, value, module_.CurrentProjectFile);
}

void TVLProject::WriteNumber(const std::string& section, const std::string& key, long long value) {
    Write(section, key, std::to_string(value));
}

TVLProject::WriteSeries::WriteSeries(TVLProject& project)
    : project_(project), outermost_(!project.pendingWrites_) {
    if (outermost_)
        project_.pendingWrites_ =
            std::make_unique<vl::ProfileDocument>(project_.module_.CurrentProjectFile);
}

TVLProject::WriteSeries::~WriteSeries() {
    if (!outermost_) return;
    if (!project_.pendingWrites_->Save()) project_.writeFailed_ = true;
    project_.pendingWrites_.reset();
}

bool IsSameProjectPath(std::string_view path, std::string_view other) {
    std::string a = vl::WithForwardSlashes(path);
    std::string b = vl::WithForwardSlashes(other);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool TVLProject::IsFactoryProject() const {
    return IsSameProjectPath(module_.CurrentProjectFile, module_.FactoryProjectPath);
}

bool TVLProject::IsDefaultProject() const {
    return IsSameProjectPath(module_.CurrentProjectFile, module_.DefaultProjectPath);
}

void TVLProject::CreateDefaultFile() {
    WriteFactoryDefaults();
    Load();
}

// A box shown while loading goes over the progress box: that is hidden
// meanwhile, and shown again without Cancel and with empty texts.
template <typename Ask>
auto TVLProject::OverProgress(Ask ask) {
    vl::ProgressBox& progress = environment_.progress;
    const bool busy = progress.IsShown();
    if (busy) progress.Hide();
    auto answer = ask();
    if (busy) progress.Show(false, "", "");
    return answer;
}

void TVLProject::AskToMakeWritable() {
    const std::string& file = module_.CurrentProjectFile;
    if (OverProgress([&] {
            return vl::AskYesNoQuestion(environment_.boxes, FormatNumbered(kMsgReadOnlyProjectQuestion, file),
                                        GetResourceString(kMsgReadOnlyProjectCaption), vl::BoxKind::Warning);
        }))
        vl::AddOwnerWritePermission(file);
}

void TVLProject::TellNotRead(vl::FileState state) {
    const std::string& file = module_.CurrentProjectFile;
    const std::string text =
        FormatNumbered(kMsgProjectNotRead, file.c_str(), vl::FileStateText(state, vl::kProfileFileBound).c_str());
    OverProgress([&] {
        return environment_.boxes.Show(vl::MessageBoxRequest{nullptr, text, GetResourceString(kMsgWarningCaption),
                                                             vl::BoxKind::Warning, vl::BoxButtons::Ok});
    });
}

bool TVLProject::Load() {
    const std::string& file = module_.CurrentProjectFile;
    loadState_ = ProjectFileState(file);
    if (loadState_ == vl::FileState::NotRegular || loadState_ == vl::FileState::TooLarge) TellNotRead(loadState_);
    if (loadState_ != vl::FileState::Read) return false;
    if (!IsFactoryProject() && IsReadOnly(file)) AskToMakeWritable();
    // Every read below comes from one parsed copy of the file.
    vl::ProfileReadScope reading(file);

    skippedFiles_.clear();
    ReadTargetless();
    ReadComm();
    ReadMessageLimits();
    ReadCompilerOptions();
    ReadDebugOptions();
    ReadInRam();
    ReadIncludeBios();
    ReadRestrictWatch();
    ReadOutputFile();
    ReadFiles();
    ReadWindows();
    ReadIncludeRst();
    ReadDefines();
    ClearDefineList();
    (void)ParseDefinesText(DefinesText);  // an error at load time is not reported
    RebuildDefineList();
    ApplySettings();
    ReportSkippedFiles();
    return true;
}

// One box for all the files the load could not open again, each by its
// full path; a long list names the first ones and counts the rest.
void TVLProject::ReportSkippedFiles() {
    if (skippedFiles_.empty()) return;
    std::string text = FormatNumbered(kMsgFilesNotReopened, skippedFiles_.size());
    const std::size_t listed = std::min(skippedFiles_.size(), kMostListedFiles);
    for (std::size_t i = 0; i < listed; ++i) text += "\n" + skippedFiles_[i];
    if (listed < skippedFiles_.size()) {
        text += "\n";
        text += FormatNumbered(kMsgMoreFilesNotReopened, skippedFiles_.size() - listed);
    }
    environment_.boxes.Show(vl::MessageBoxRequest{nullptr, text, GetResourceString(kMsgWarningCaption),
                                                  vl::BoxKind::Warning, vl::BoxButtons::Ok});
}

void TVLProject::Save() { SaveAs(module_.CurrentProjectFile); }

void TVLProject::SaveAs(const std::string& fileName) {
    FileName = fileName;
    module_.CurrentProjectFile = FileName;
    if (IsFactoryProject()) return;
    writeFailed_ = false;
    {
        WriteSeries series(*this);
        WriteTargetless();
        WriteComm();
        WriteCompilerOptions();
        WriteDebugOptions();
        WriteIncludeBios();
        WriteOutputFile();
        WriteWindows();
        WriteIncludeRst();
        // Without this a project saved under a new name would lose its defines.
        WriteDefines();
    }
    // The file is replaced whole or not at all; a project that could not be
    // written is told, not lost without a word (one the user keeps
    // read-only stays as it is without a word).
    if (writeFailed_ && !IsReadOnly(FileName)) THROW_AT(xFileOpen, kMsgProjectNotWritten, FileName.c_str());
}

bool TVLProject::ApplySettings() {
    const LoadedProjectValues& staged = module_.Loaded;
    ProjectOptions& options = environment_.options;
    options.InRam = staged.InRam ? 1 : 0;
    options.RestrictWatchExpressions = staged.RestrictWatch;

    CommSettings comm = staged.Comm;
    // The project keeps nothing for the two words after the baud rate.
    comm.DtrControl = 0;
    comm.RtsControl = 0;
    environment_.communication.SetCommSettings(comm);
    environment_.communication.SetLoaderBaudRates(staged.ColdLoaderBaud, staged.PilotBiosBaud,
                                                  staged.BiosBaud);

    CompilerOptions compiler = environment_.compiler.GetCompilerOptions();
    compiler.warn = WarningLevelOfLetter(staged.WarningLetter);
    compiler.index = staged.RtcIndices;
    compiler.ptr = staged.RtcPointers;
    compiler.stack = 0;
    compiler.size = staged.OptimizeForSize;
    compiler.typeChecks.tcprot = staged.Prototypes;
    compiler.typeChecks.tcptr = staged.Pointers;
    compiler.typeChecks.tcdmtn = staged.Demotion;
    environment_.compiler.SetCompilerOptions(compiler);

    EnvironmentFileSettings& files = environment_.files;
    files.BiosFileName = staged.BiosFileText;
    files.LibraryDirectoryFileName = staged.LibFileText;
    files.ColdLoaderFileName = staged.ColdLoaderFileText;
    files.PilotBiosFileName = staged.PilotBiosFileText;

    options.IncludeRst = staged.IncludeRst;
    options.IncludeBios = staged.IncludeBios;

    FrontEndSettings& limits = environment_.frontEnd;
    if (std::optional<int32_t> errors = LeadingDecimal(staged.MaxErrorsText))
        limits.MaxErrors = static_cast<int16_t>(*errors);
    if (std::optional<int32_t> warnings = LeadingDecimal(staged.MaxWarningsText)) {
        const int32_t serious = *warnings / 2;
        limits.MaxSeriousWarnings = static_cast<int16_t>(serious);
        limits.MaxTrivialWarnings = static_cast<int16_t>(*warnings - serious);
    }
    return true;
}

std::string GetPathDirectory(std::string_view path) {
    PathParts parts = SplitPath(path);
    return parts.drive + parts.directory;
}

std::string GetPathExtension(std::string_view path) { return SplitPath(path).extension; }

std::string GetPathBaseName(std::string_view path) { return SplitPath(path).name; }

std::string ChooseProjectDirectory(const std::string& programDirectory,
                                   const std::string& configurationDirectory) {
    return vl::CanCreateIn(programDirectory) ? programDirectory : configurationDirectory;
}

std::unique_ptr<TVLProject> StartProjects(ProjectModuleState& module,
                                          const ProjectEnvironment& environment,
                                          const std::string& projectDirectory,
                                          std::string& rememberedProjectPath,
                                          const std::string& factoryName,
                                          const std::string& defaultName) {
    module.FactoryProjectPath = projectDirectory + factoryName;
    module.DefaultProjectPath = projectDirectory + defaultName;
    for (const std::string* path : {&module.FactoryProjectPath, &module.DefaultProjectPath}) {
        if (vl::FindOnDisk(*path)) continue;
        vl::MakeDirectories(projectDirectory);
        TVLProject(*path, module, environment).CreateDefaultFile();
    }
    auto current = std::make_unique<TVLProject>(rememberedProjectPath, module, environment);
    if (current->Load()) return current;
    if (!current->IsDefaultProject()) {
        current.reset();
        current = std::make_unique<TVLProject>(module.DefaultProjectPath, module, environment);
        rememberedProjectPath = module.DefaultProjectPath;
        if (current->Load()) return current;
    }
    // Not even the default project loads (a FIFO, a device, a huge file
    // stands there): the factory values hold, and the default project stays
    // the current one.
    current.reset();
    TVLProject(module.FactoryProjectPath, module, environment).Load();
    return std::make_unique<TVLProject>(module.DefaultProjectPath, module, environment);
}
