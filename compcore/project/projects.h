// The project: an INI file ("*.vlp") that keeps one piece of work's
// communication, compiler, debugger and file settings, its macro definitions
// for the BIOS compile, and its recent and open file windows. TVLProject
// reads and writes it section by section; loading stages the values and then
// pushes them into the environment.
//
// The factory project holds the factory values and no save touches it; the
// default project is used when the user picked none. When either file is
// missing at start-up it is written from the factory values.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cc_go.h"
#include "cc_request.h"
#include "cc_settings.h"
#include "commsettings.h"
#include "envsettings.h"
#include "profile.h"
#include "progress.h"
#include "xerr.h"

class MacroDefinitions;

// The values the section readers stage and ApplySettings pushes out.
struct LoadedProjectValues {
    CommSettings Comm;  // all zero until a project is loaded
    int32_t ColdLoaderBaud = 0;
    int32_t PilotBiosBaud = 0;
    int32_t BiosBaud = 0;
    uint8_t RtcIndices = 0;
    uint8_t RtcPointers = 0;
    uint8_t OptimizeForSize = 0;
    uint8_t Prototypes = 0;
    uint8_t Demotion = 0;
    uint8_t Pointers = 0;
    uint8_t InRam = 0;
    uint8_t IncludeRst = 0;
    uint8_t IncludeBios = 0;
    uint8_t RestrictWatch = 0;
    char WarningLetter = 0;  // of "All Serious None"
    std::string MaxErrorsText;
    std::string MaxWarningsText;
    std::string LibFileText;
    std::string BiosFileText;
    std::string TtiFileText;
    std::string ColdLoaderFileText;  // the built-in name when the project gives none
    std::string PilotBiosFileText;   // likewise
};

// The project module's state: one instance in the program.
struct ProjectModuleState {
    // The file every section reader and writer uses: set by constructing a
    // project and by SaveAs, so it names the most recently constructed
    // project's file even before that project is loaded.
    std::string CurrentProjectFile;
    std::string FactoryProjectPath;
    std::string DefaultProjectPath;
    LoadedProjectValues Loaded;
    // Starting folders of the shell's project file dialogs.
    std::string CreateAsFolder;
    std::string SelectProjectFolder;
    std::string SaveAsFolder;
};

// What the shell tells of one editor frame, for the open-file list.
struct EditorFrameInfo {
    bool untitled = false;
    std::string path;  // the frame's caption
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool maximized = false;
    int32_t topLine = 0;  // line of the first visible row
    uint32_t caret = 0;   // line in the high 16 bits, byte index in the low 16
};

// The main window as the project sees it; the shell implements it.
class ProjectWindowHost {
public:
    virtual ~ProjectWindowHost() = default;
    // The editor frames among the main window's children, in child order.
    // The shell refreshes each frame's placement record as it lists it.
    virtual std::vector<EditorFrameInfo> EditorFrames() = 0;
    // Opens the file of the record in a new editor window placed and
    // scrolled as recorded, caret included; raises xFileOpen when it cannot.
    virtual void ReopenFile(const FileWindowRecord& record) = 0;
};

// The environment-wide values a project loads into and saves from, and the
// windows it talks to. The shell owns all of them.
struct ProjectEnvironment {
    CommunicationSettings& communication;
    CompilerEntry& compiler;
    FrontEndSettings& frontEnd;  // the message limits
    EnvironmentFileSettings& files;
    StdioSettings& stdio;
    TargetlessBoardConfig& targetless;
    RecentFileList& recentFiles;
    ProjectOptions& options;
    ProjectWindowHost& windows;
    vl::ProgressBox& progress;
    vl::MessageBoxes& boxes;
};

// Names of the built-in loader files, used when a project names none.
inline constexpr const char* kDefaultColdLoaderFile = "bios\\coldload.bin";
inline constexpr const char* kDefaultPilotBiosFile = "bios\\pilot.bin";
// The value that makes a definition remove its macro.
inline constexpr const char* kUndefineMarker = "\x07\x08";

class TVLProject : public ProjectDefines {
public:
    // Reads nothing; the project's file becomes CurrentProjectFile.
    TVLProject(std::string fileName, ProjectModuleState& module, const ProjectEnvironment& environment);
    ~TVLProject() override = default;
    TVLProject(const TVLProject&) = delete;
    TVLProject& operator=(const TVLProject&) = delete;

    // WriteFactoryDefaults, then Load.
    void CreateDefaultFile();
    // False, with nothing changed, when the file is missing or cannot be
    // read; also when its name holds no regular file of a project's size
    // (a FIFO, a device, a huge file), which is named in a box and left as
    // it is.
    bool Load();
    // What the last Load found at the file.
    vl::FileState LoadState() const { return loadState_; }
    void Save();
    void SaveAs(const std::string& fileName);
    // Pushes the staged values into the environment; always true.
    bool ApplySettings();
    bool IsFactoryProject() const;
    bool IsDefaultProject() const;

    // Section readers (they stage values or set environment values directly).
    void ReadComm();
    void ReadTargetless();
    void ReadMessageLimits();
    void ReadCompilerOptions();
    void ReadDebugOptions();
    void ReadInRam();
    void ReadIncludeRst();
    void ReadIncludeBios();
    void ReadRestrictWatch();
    void ReadOutputFile();
    void ReadFiles();
    void ReadWindows();
    void ReadDefines();

    // Section writers, from the environment's current values.
    void WriteComm();
    void WriteTargetless();
    void WriteMessageLimits();
    void WriteCompilerOptions();
    void WriteDebugOptions();
    void WriteInRam();
    void WriteIncludeRst();
    void WriteIncludeBios();
    void WriteRestrictWatch();
    void WriteOutputFile();
    void WriteFiles();
    void WriteWindows();
    void WriteDefines();
    void WriteFactoryDefaults();

    // Defines.
    std::string ParseDefinesText(const std::string& text);
    void AddDefinePair(const std::string& name, const std::string& value);
    void SetDefine(std::string name, std::string value);
    bool ReplaceDefineValue(const std::string& name, const std::string& value);
    void ClearDefineList() { DefineList.clear(); }
    void RebuildDefineList();
    void SetDefinesText(const std::string& text);
    bool AskYesNo(const std::string& text);
    // The defines list's macros, then the debug kernel's from the project's options.
    bool ApplyDefines(MacroDefinitions& macros) const override;

    std::vector<std::string> DefinePairs;  // name, value, ... as parsed
    std::vector<std::string> DefineList;   // name, value, ... cleaned, names once
    std::string FileName;
    std::string DefinesText;
    std::string MaxErrorsText;
    std::string MaxWarningsText;
    std::string OutputFileName;
    std::string LibFileText;
    std::string BiosFileText;
    std::string TtiFileText;
    std::string ColdLoaderFileText;
    std::string PilotBiosFileText;
    const std::string EnableBreakpointsMacro = "_DK_ENABLE_BREAKPOINTS_";
    const std::string EnableAsmSingleStepMacro = "_DK_ENABLE_ASMSINGLESTEP_";
    const std::string EnableWatchExpressionsMacro = "_DK_ENABLE_WATCHEXPRESSIONS_";
    const std::string MaxBreakpointsMacro = "_DK_MAX_BREAKPOINTS_";
    const std::string MaxWatchesMacro = "_DK_MAX_WATCHES_";

private:
    void AskToMakeWritable();
    // The box that tells a project file not read, and why.
    void TellNotRead(vl::FileState state);
    template <typename Ask>
    auto OverProgress(Ask ask);
    void ReopenOpenFiles();
    void ReportSkippedFiles();

    // Reads and writes of CurrentProjectFile.
    std::string ReadText(const std::string& section, const std::string& key,
                         const char* defaultValue, std::size_t bufferSize) const;
    int32_t ReadInt(const std::string& section, const std::string& key, int32_t defaultValue) const;
    void Write(const std::string& section, const std::string& key, const std::string& value);
    void WriteNumber(const std::string& section, const std::string& key, long long value);

    // The writes made while a series lasts go to one copy of the file in
    // memory, which the end of the outermost series writes back once: a save
    // replaces the file once instead of once per key.
    class WriteSeries {
    public:
        explicit WriteSeries(TVLProject& project);
        ~WriteSeries();
        WriteSeries(const WriteSeries&) = delete;
        WriteSeries& operator=(const WriteSeries&) = delete;

    private:
        TVLProject& project_;
        bool outermost_;
    };

    std::unique_ptr<vl::ProfileDocument> pendingWrites_;
    bool writeFailed_ = false;  // the last series of writes did not reach the file
    ProjectModuleState& module_;
    ProjectEnvironment environment_;
    std::vector<std::string> skippedFiles_;
    vl::FileState loadState_ = vl::FileState::Missing;
};

// Whether the path names the same file as the other, compared without
// regard to case and with either separator.
bool IsSameProjectPath(std::string_view path, std::string_view other);

// Drive and directory of the path, ending in its separator.
std::string GetPathDirectory(std::string_view path);
// The extension with its dot; empty when there is none.
std::string GetPathExtension(std::string_view path);
// The file name without directory and extension.
std::string GetPathBaseName(std::string_view path);

// Parses "board:cpu:MHz:RAM:flash" into the record. At the first field that
// holds no number: that field becomes 0, later fields stay as they were, a
// line on the standard output names the field, and the answer is false.
bool ParseTargetlessParameters(const std::string& text, TargetlessBoardConfig& record);

// Where start-up keeps the factory and default projects: beside the program
// when new files can be made there, else in the user's configuration directory.
std::string ChooseProjectDirectory(const std::string& programDirectory,
                                   const std::string& configurationDirectory);

// The start-up of projects: sets the factory and default paths in the given
// directory and creates either project when it is missing; then loads the
// remembered project, or, when that fails, the default project, which then
// becomes the remembered one. When the default project does not load either,
// the factory project's values are loaded and the default project is current
// all the same. Answers the current project.
std::unique_ptr<TVLProject> StartProjects(ProjectModuleState& module,
                                          const ProjectEnvironment& environment,
                                          const std::string& projectDirectory,
                                          std::string& rememberedProjectPath,
                                          const std::string& factoryName = "factory.vlp",
                                          const std::string& defaultName = "default.vlp");
