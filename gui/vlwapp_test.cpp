#include "vlwapp.h"

#include <QAction>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

#include "cc_scan.h"
#include "shell_editors.h"
#include "shell_editors_probe.h"
#include "debugger_setup.h"
#include "exe_lock.h"
#include "frames.h"
#include "extra_letters.h"
#include "main_frame.h"
#include "main_window.h"
#include "resources.h"
#include "stat_bar.h"
#include "registry.h"
#include "app_start_rig.h"
#include "target_comm_rig.h"
#include "temp_folder.h"
#include "test_frame_editor.h"
#include "vlwd_start.h"
#include "text_edit.h"
#include "textpos.h"
#include "recovery.h"
#include "regular_file.h"
#include "cc_config.h"
#include "profile.h"
#include "message_ids.h"
#include "qt_message_boxes.h"
#include "screenshot.h"
#include "small_disk.h"
#include <QTest>
#include <cstring>
#include <sstream>
#include "recording_message_boxes.h"
#include "qt_prompts.h"
#include "stat_bar_probe.h"
#include "held_key_player.h"

namespace {

using vl::RecordingMessageBoxes;

std::string WholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Startup : public ::testing::Test, protected AppStartRig {};

TEST_F(Startup, AFreshStartMakesTheProjectsAndShowsTheMaximizedFrame) {
    vlwApp application(Start(), NoBoardSeams());
    ASSERT_TRUE(application.InitInstance());
    EXPECT_TRUE(std::filesystem::exists(program_ + "factory.vlp"));
    EXPECT_TRUE(std::filesystem::exists(program_ + "default.vlp"));
    ASSERT_TRUE(application.Parts().frame);
    EXPECT_EQ(application.Parts().frame->windowTitle(), "Velmora Dist. 7.21P");
    EXPECT_TRUE(application.Parts().frame->isMaximized());
    EXPECT_EQ(application.Parts().mainWindowMode, 0);
    EXPECT_EQ(application.Parts().title, "Velmora 7.21P");
    EXPECT_NE(vl::ExecutableLockSlot(), vl::kNoLock);
    EXPECT_TRUE(boxes_.shown.empty());

    application.TermInstance();
    EXPECT_EQ(vl::ExecutableLockSlot(), vl::kNoLock);
    EXPECT_FALSE(application.Parts().link.IsTargetConnectionOpen());
}

TEST_F(Startup, TheSavedRectangleIsUsedWhenNotZoomed) {
    StoreNumber("Velmora", "Zoomed", 0);
    StoreNumber("Velmora", "Left", 30);
    StoreNumber("Velmora", "Top", 40);
    StoreNumber("Velmora", "Right", 530);
    StoreNumber("Velmora", "Bottom", 440);
    vlwApp application(Start(), NoBoardSeams());
    application.InitInstance();
    EXPECT_FALSE(application.Parts().frame->isMaximized());
    EXPECT_EQ(application.Parts().frame->geometry(), QRect(30, 40, 500, 400));
}

// A settings file with one key a million levels deep is damaged: the start
// tells it in one box, keeps the file as it was, and the rest of the file
// still counts.
TEST_F(Startup, ASettingsKeyAMillionLevelsDeepIsToldAsDamage) {
    StoreNumber("Velmora", "Zoomed", 0);
    std::string deep = "[a";
    for (int i = 1; i < 1000000; ++i) deep += "\\a";
    const std::string content = WholeFile(SettingsFile()) + deep + "]\n\"Value\"=\"bottom\"\n";
    folder_.AddFile("settings.reg", content);
    vlwApp application(Start(), NoBoardSeams());
    ASSERT_TRUE(application.InitInstance());
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, FormatNumbered(kMsgSettingsDamagedKept, SettingsFile(), 1, SettingsFile() + ".bad"));
    EXPECT_EQ(WholeFile(SettingsFile() + ".bad"), content);
    EXPECT_FALSE(application.Parts().frame->isMaximized());
}

TEST_F(Startup, AnUnloadableProjectFallsBackToTheDefaultWhichIsSaved) {
    Store("Tarvex Specific File Locations", "Project", folder_.Path() + "gone.vlp");
    {
        vlwApp application(Start(), NoBoardSeams());
        application.InitInstance();
        EXPECT_EQ(application.Parts().files.ProjectPath, program_ + "default.vlp");
        application.SaveSettings();
    }
    vl::RegistryStore store(SettingsFile());
    auto key = store.OpenKey("Software\\Mervane\\VLW\\Tarvex\\7.21P\\Tarvex Specific File Locations");
    ASSERT_TRUE(key);
    EXPECT_EQ(store.ReadText(*key, "Project"), program_ + "default.vlp");
}

TEST_F(Startup, AProjectArgumentInTheCurrentFolderBecomesTheProject) {
    {
        vlwApp first(Start(), NoBoardSeams());  // makes the projects to copy
        first.InitInstance();
    }
    std::filesystem::copy_file(program_ + "default.vlp", folder_.Path() + "p.vlp");
    vl::AppStart start = Start();
    start.fileArgument = "p";
    vlwApp application(start, NoBoardSeams());
    vl::TakeProjectArgument("p", folder_.Path(), application.Parts().files.ProjectPath);
    vl::TakeProjectArgument("f.c", folder_.Path(), application.Parts().files.ProjectPath);  // no project: ignored
    application.InitInstance();
    EXPECT_EQ(application.Parts().files.ProjectPath, folder_.Path() + "p.vlp");
    EXPECT_EQ(application.Parts().frame->windowTitle(), "p - Velmora Dist. 7.21P");
}

// Exit through the command (its action, as the menu and Alt+X reach it):
// the project is saved before the editors close, so the next start brings
// back the recent list and the editor that was open; the modified editor
// asked to save first.
TEST_F(Startup, ExitKeepsTheRecentListAndTheOpenEditorsForTheNextStart) {
    const std::string first = folder_.AddFile("work/first.c", "int a;\n");
    const std::string second = folder_.AddFile("work/second.c", "int b;\n");
    {
        vlwApp application(Start(), NoBoardSeams());
        ASSERT_TRUE(application.InitInstance());
        cMainWindow& main = *application.Parts().main;
        main.OpenFile(first.c_str());
        cEditFrame* firstFrame = main.EditFrames().Head();
        main.OpenFile(second.c_str());
        auto* edit = dynamic_cast<cTextEdit*>(main.EditFrames().Head()->Editor());
        ASSERT_NE(edit, nullptr);
        edit->Editor().InsertText("int c;\n");
        firstFrame->close();
        QApplication::processEvents();

        boxes_.answers = {vl::kAnswerYes};  // save second.c
        application.Parts().frame->Actions().Trigger(vl::kCmExit);
        for (int i = 0; i < 50 && application.Parts().frame->isVisible(); ++i) QApplication::processEvents();
        EXPECT_FALSE(application.Parts().frame->isVisible());
        ASSERT_EQ(boxes_.shown.size(), 1u) << "the save question only";
    }
    EXPECT_EQ(WholeFile(second), "int c;\nint b;\n");
    const std::string project = WholeFile(program_ + "default.vlp");
    EXPECT_NE(project.find("[MRU File List]"), std::string::npos) << project;
    EXPECT_NE(project.find(first), std::string::npos) << project;
    EXPECT_NE(project.find("Number Open=1"), std::string::npos) << project;
    EXPECT_NE(project.find(second), std::string::npos) << project;

    boxes_.shown.clear();
    vlwApp again(Start(), NoBoardSeams());
    ASSERT_TRUE(again.InitInstance());
    EXPECT_TRUE(boxes_.shown.empty());
    ASSERT_EQ(again.Parts().main->RecentFiles()->GetRecentFileCount(), 1);
    EXPECT_EQ(again.Parts().main->RecentFiles()->GetRecentFilePath(0), first);
    cEditFrame* open = again.Parts().main->EditFrames().Head();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->Editor()->GetFileName(), second);
    EXPECT_FALSE(open->Editor()->IsModified());
}

// A project file that cannot be replaced is told at exit, and exit goes on.
TEST_F(Startup, AProjectThatCannotBeWrittenAtExitIsTold) {
    vlwApp application(Start(), NoBoardSeams());
    ASSERT_TRUE(application.InitInstance());
    const std::string project = application.Parts().files.ProjectPath;
    std::filesystem::remove(project);
    std::filesystem::create_directory(project);  // nothing can replace it now
    application.Parts().frame->Actions().Trigger(vl::kCmExit);
    for (int i = 0; i < 50 && application.Parts().frame->isVisible(); ++i) QApplication::processEvents();
    EXPECT_FALSE(application.Parts().frame->isVisible());
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_NE(boxes_.shown[0].text.find(project), std::string::npos) << boxes_.shown[0].text;
    EXPECT_NE(boxes_.shown[0].text.find("could not be written"), std::string::npos) << boxes_.shown[0].text;
}

// A source file named on the command line opens in an editor once the
// project is loaded (the project always names a file here); a relative name
// is the current folder's. A missing file is told with its name and start-up
// goes on; a project file is taken as the project, not opened as text.
TEST_F(Startup, TheFileArgumentOpensInAnEditorAfterTheProject) {
    folder_.AddFile("blink.c", "main() {}\n");
    vl::AppStart start = Start();
    start.fileArgument = "blink.c";
    vlwApp application(start, NoBoardSeams());
    ASSERT_TRUE(application.InitInstance());
    EXPECT_EQ(application.Parts().files.ProjectPath, program_ + "default.vlp");
    cEditFrame* frame = application.Parts().main->EditFrames().Head();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Editor()->GetFileName(), folder_.Path() + "blink.c");
    EXPECT_TRUE(boxes_.shown.empty());
}

// The language's text 20 names untitled editors, in their title and as their
// file name.
TEST_F(Startup, UntitledEditorsTakeTheirNameFromTheLanguage) {
    class Nameless final : public vl::StringSource {
    public:
        const char* Find(int number) const override {
            return number == kMsgUntitled ? "Namenlos" : english_.Find(number);
        }

    private:
        vl::EnglishStrings english_;
    };
    struct Installed {
        explicit Installed(const vl::StringSource& strings) { vl::InstallStrings(&strings); }
        ~Installed() { vl::InstallStrings(nullptr); }
    };
    const Nameless strings;
    const Installed installed(strings);
    vlwApp application(Start(), NoBoardSeams());
    ASSERT_TRUE(application.InitInstance());
    application.Parts().main->OpenFile(nullptr);
    cEditFrame* frame = application.Parts().main->EditFrames().Head();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->Editor()->IsUntitled());
    EXPECT_EQ(frame->windowTitle().toStdString(), "Namenlos");
    EXPECT_EQ(frame->Editor()->GetFileName(), "Namenlos");
    EXPECT_SCREENSHOT(*application.Parts().frame, "untitled_editor_named_by_language");
}

TEST_F(Startup, AMissingFileArgumentIsToldAndStartGoesOn) {
    vl::AppStart start = Start();
    start.fileArgument = folder_.Path() + "gone.c";
    vlwApp application(start, NoBoardSeams());
    ASSERT_TRUE(application.InitInstance());
    EXPECT_EQ(application.Parts().main->EditFrames().Head(), nullptr);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_NE(boxes_.shown[0].text.find(folder_.Path() + "gone.c"), std::string::npos) << boxes_.shown[0].text;
    EXPECT_TRUE(application.Parts().frame->isVisible());
}

TEST_F(Startup, AProjectArgumentIsNotOpenedAsText) {
    {
        vlwApp first(Start(), NoBoardSeams());
        first.InitInstance();
    }
    std::filesystem::copy_file(program_ + "default.vlp", folder_.Path() + "p.vlp");
    vl::AppStart start = Start();
    start.fileArgument = "p.vlp";
    vlwApp application(start, NoBoardSeams());
    vl::TakeProjectArgument(start.fileArgument, folder_.Path(), application.Parts().files.ProjectPath);
    ASSERT_TRUE(application.InitInstance());
    EXPECT_EQ(application.Parts().files.ProjectPath, folder_.Path() + "p.vlp");
    EXPECT_EQ(application.Parts().main->EditFrames().Head(), nullptr);
}

TEST_F(Startup, AMissingLibraryDirectoryGoesToTheMessageWindowAndStartGoesOn) {
    std::filesystem::remove(program_ + "Lib.dir");
    vlwApp application(Start(), NoBoardSeams());
    EXPECT_TRUE(application.InitInstance());
    auto* messages = qobject_cast<cTextMessage*>(application.Parts().main->TextWindow(vl::FamilyWindow::Message));
    ASSERT_NE(messages, nullptr) << "the message window shows the failure";
    const char* line = messages->Core().LockLine(0);
    EXPECT_NE(std::string(line ? line : "").find("Lib.dir"), std::string::npos);
    messages->Core().UnlockLine(0);
    EXPECT_EQ(application.Parts().frame->windowTitle(), "Velmora Dist. 7.21P");
}

// A settings file that is a FIFO would block the start for good: it is
// refused with one box naming it, the IDE starts with the defaults, and
// saving the settings leaves the FIFO as it is.
TEST_F(Startup, ASettingsFileThatIsNoRegularFileIsToldAndLeftAlone) {
    ASSERT_EQ(mkfifo(SettingsFile().c_str(), 0644), 0);
    {
        vlwApp application(Start(), NoBoardSeams());
        ASSERT_TRUE(application.InitInstance());
        ASSERT_EQ(boxes_.shown.size(), 1u);
        EXPECT_NE(boxes_.shown[0].text.find(SettingsFile() + " is not a regular file"), std::string::npos)
            << boxes_.shown[0].text;
        EXPECT_TRUE(application.Parts().frame->isMaximized());  // the default
        application.SaveSettings();
        application.TermInstance();
    }
    EXPECT_TRUE(std::filesystem::is_fifo(SettingsFile()));
}

// The files the start reads beside the settings (the compiler settings
// file, the default project, the tips file, the note of a recovery copy)
// may hold something that is no such file: a FIFO nobody writes would block
// the start for good, a device that never ends would eat all memory, a
// folder or a file far larger than such a file is none. Each is named in a
// box, the start goes on with the defaults, and the end of the session
// leaves every one as it is.
struct HostileStartFile {
    const char* name;
    void (*make)(const std::string& path, std::uintmax_t bound);
    bool large;  // an oversized regular file, else no regular file at all
};

class HostileStartFiles : public ::testing::TestWithParam<HostileStartFile>, protected AppStartRig {};

TEST_P(HostileStartFiles, AreToldAndLeftAlone) {
    const HostileStartFile& c = GetParam();
    const std::string settings = program_ + "vlw.cfg";
    const std::string project = program_ + "default.vlp";
    const std::string tips = program_ + "vlw.tip";
    const std::string recovery = folder_.Path() + "config/recovery/";
    ASSERT_TRUE(vl::RecoveryCopies(recovery).Keep("", "scratch"));
    const std::string note = recovery + "Untitled.recovered.origin";
    std::filesystem::remove(note);
    c.make(settings, kCompilerConfigBound);
    c.make(project, vl::kProfileFileBound);
    c.make(tips, vl::kProfileFileBound);
    c.make(note, 4096);
    const auto problem = [&c](const char* size) { return c.large ? "is larger than " + std::string(size) + " bytes"
                                                                  : std::string("is not a regular file"); };
    {
        vlwApp application(Start(), NoBoardSeams());
        ASSERT_TRUE(application.InitInstance());
        std::string shown;
        for (const vl::MessageBoxRequest& box : boxes_.shown) shown += box.text + "\n";
        const std::string told[] = {
            FormatNumbered(kMsgCompilerSettingsNotRead, settings.c_str(), problem("65536").c_str()),
            FormatNumbered(kMsgProjectNotRead, project.c_str(), problem("4194304").c_str()),
            FormatNumbered(kMsgTipsFileNotRead, tips.c_str(), problem("4194304").c_str()),
            note + " " + problem("4096"),
        };
        for (const std::string& text : told) EXPECT_NE(shown.find(text), std::string::npos) << text << "\n" << shown;
        EXPECT_EQ(application.Parts().main->EditFrames().Head(), nullptr) << "no copy offered without its note";
        application.SaveSettings();
        application.TermInstance();
    }
    for (const std::string& path : {settings, project, tips, note})
        EXPECT_EQ(vl::CheckRegularFile(path, c.large ? 4096 : vl::kAnyFileSize),
                  c.large ? vl::FileState::TooLarge : vl::FileState::NotRegular)
            << path;
}

INSTANTIATE_TEST_SUITE_P(
    Startup, HostileStartFiles,
    ::testing::Values(
        HostileStartFile{"Fifo", [](const std::string& path, std::uintmax_t) { mkfifo(path.c_str(), 0644); }, false},
        HostileStartFile{"LinkToDevZero",
                         [](const std::string& path, std::uintmax_t) { std::filesystem::create_symlink("/dev/zero", path); },
                         false},
        HostileStartFile{"Folder",
                         [](const std::string& path, std::uintmax_t) { std::filesystem::create_directories(path); }, false},
        HostileStartFile{"OversizedFile",
                         [](const std::string& path, std::uintmax_t bound) {
                             std::ofstream(path, std::ios::binary)
                                 << "[TipOfTheDay]\r\nStartup=1\r\n" << std::string(bound, ';');
                         },
                         true}),
    [](const ::testing::TestParamInfo<HostileStartFile>& info) { return std::string(info.param.name); });

TEST_F(Startup, AMissingBoardSetupLibraryIsToldOnce) {
    void* showTC = reinterpret_cast<void*>(1);
    EXPECT_EQ(vl::LoadBoardSetupLibrary(boxes_, program_, &showTC), nullptr);
    EXPECT_EQ(showTC, nullptr);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_NE(boxes_.shown[0].text.find("libTethrel.so"), std::string::npos);
}

TEST_F(Startup, TheLanguageModuleAndItsFallBacks) {
    std::string path;
    EXPECT_EQ(vl::LoadResourceModule(boxes_, program_, "ENGLISH.DLL", path), nullptr);
    ASSERT_EQ(boxes_.shown.size(), 3u);
    EXPECT_EQ(boxes_.shown[0].text,
              "Cannot find resource module \nspecified in VLW.INI.\nAttempting to load ENGLISH.DLL");
    EXPECT_EQ(boxes_.shown[1].text, "Cannot find ENGLISH.DLL\nAttempting to load JAPANESE.DLL");
    EXPECT_EQ(boxes_.shown[2].text, "Cannot find valid resource module!");
    EXPECT_EQ(path, program_ + "JAPANESE.DLL");

    boxes_.shown.clear();
    ASSERT_TRUE(vl::WriteLanguageModule(program_ + "OTHER.DLL", {{1102, "Andere"}, {1111, "other"}}, nullptr));
    auto module = vl::LoadResourceModule(boxes_, program_, "sub/OTHER.DLL", path);
    ASSERT_TRUE(module);
    EXPECT_EQ(path, program_ + "OTHER.DLL");
    EXPECT_TRUE(boxes_.shown.empty());
    vl::BindModuleHooks(boxes_, *module);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, "Error assigning pzExtraAlpha");
}

// The letters a module binds are what the environment's compiles take
// (compile_handover_app_test compiles an identifier with one).
TEST_F(Startup, AModulesLetterTableIsBoundUnlessTheModuleIsEnglish) {
    std::array<unsigned char, 256> letters{};
    letters['$'] = 1;
    ASSERT_TRUE(vl::WriteLanguageModule(program_ + "OTHER.DLL", {{1111, "other"}}, &letters));
    auto module = vl::LanguageModule::Load(program_ + "OTHER.DLL");
    ASSERT_TRUE(module);
    vl::BindModuleHooks(boxes_, *module);
    const CharClassHooks bound = vl::ExtraLetterClasses();
    ASSERT_NE(bound.isExtraLetter, nullptr);
    EXPECT_TRUE(bound.isExtraLetter('$'));
    EXPECT_FALSE(bound.isExtraLetter('@'));
    vl::FreeApplicationGlobals();
    vl::FreeApplicationGlobals();  // twice is harmless
    EXPECT_EQ(vl::ExtraLetterClasses().isExtraLetter, nullptr);

    // The English marker binds nothing and says nothing.
    ASSERT_TRUE(vl::WriteLanguageModule(program_ + "ENGLISH.DLL", {{1111, "_MV_VLW_English_"}}, &letters));
    vl::BindModuleHooks(boxes_, *vl::LanguageModule::Load(program_ + "ENGLISH.DLL"));
    EXPECT_TRUE(boxes_.shown.empty());
    EXPECT_EQ(vl::ExtraLetterClasses().isExtraLetter, nullptr);
}

}  // namespace

namespace {

bool AcceptingShowTC(const char*, TargetlessBoardConfig* record, void*) {
    record->BoardId = 0x0123;
    return true;
}

bool DecliningShowTC(const char*, TargetlessBoardConfig* record, void*) {
    record->BoardId = 0x0456;  // what the dialog had on screen when cancelled
    return false;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(Startup, BoardSetupNeedsTheLibraryAndFillsTheBoardRecord) {
    {
        vlwApp application(Start(), NoBoardSeams());
        ASSERT_TRUE(application.InitInstance());
        EXPECT_FALSE(application.Parts().frame->Actions().Action(vl::kCmTargetlessSetup)->isEnabled());
    }
    vl::AppStart start = Start();
    start.showTC = &AcceptingShowTC;
    vlwApp application(start, NoBoardSeams());
    ASSERT_TRUE(application.InitInstance());
    cMainFrame& frame = *application.Parts().frame;
    ASSERT_TRUE(frame.Actions().Action(vl::kCmTargetlessSetup)->isEnabled());
    frame.Actions().Trigger(vl::kCmTargetlessSetup);
    EXPECT_EQ(application.Parts().targetless.BoardId, 0x0123);
    EXPECT_NE(FileText(application.Parts().files.ProjectPath).find("Board ID=0x0123"), std::string::npos);
}

TEST_F(Startup, CancelledBoardSetupChangesNeitherRecordNorProject) {
    vl::AppStart start = Start();
    start.showTC = &DecliningShowTC;
    vlwApp application(start, NoBoardSeams());
    ASSERT_TRUE(application.InitInstance());
    const int32_t boardBefore = application.Parts().targetless.BoardId;
    const std::string projectBefore = FileText(application.Parts().files.ProjectPath);
    application.Parts().frame->Actions().Trigger(vl::kCmTargetlessSetup);
    EXPECT_EQ(application.Parts().targetless.BoardId, boardBefore);
    EXPECT_EQ(FileText(application.Parts().files.ProjectPath), projectBefore);
}

TEST_F(Startup, TheStatusBarIsReadyInEditModeWithTheConnectionShown) {
    vlwApp application(Start(), NoBoardSeams());
    ASSERT_TRUE(application.InitInstance());
    cStatBar& bar = *application.Parts().frame->StatBar();
    EXPECT_EQ(StatBarProbe::Text(bar, vl::kPaneRunState), GetResourceString(kMsgRunEdit));
    EXPECT_EQ(StatBarProbe::Text(bar, vl::kPaneInsertMode), GetResourceString(kMsgInsertMode));
    EXPECT_EQ(StatBarProbe::Text(bar, vl::kPaneMessage),
              ConnectionText(application.Parts().communication.GetCommSettings()));
}

TEST_F(Startup, TheBoardsStopReachesTheInstalledRunControl) {
    vlwApp application(Start(), NoBoardSeams());
    EXPECT_EQ(application.Parts().debugger, nullptr);
    ASSERT_TRUE(application.InitInstance());
    vl::AppDebugger* debugger = application.Parts().debugger;
    ASSERT_NE(debugger, nullptr);
    cStatBar& bar = *application.Parts().frame->StatBar();
    const std::string before = StatBarProbe::Text(bar, vl::kPaneRunState);

    // The link delivers the board's stop to the deferred debugger.
    application.Parts().debugger->Run().HandleTargetStop(0x0A03);
    EXPECT_EQ(debugger->Host().InterruptPriorityShown(), 0x0A03);
    EXPECT_NE(StatBarProbe::Text(bar, vl::kPaneRunState), before);  // the stopped state shows
    // The main window reads the debugger's own state: no watches are enabled.
    EXPECT_FALSE(application.Parts().main->Host().WatchExpressionsEnabled());
    // No debugger window is open: stack words go nowhere.
    const uint8_t words[] = {1, 2, 3, 4};
    application.Parts().debugger->Run().OnStackWords(words, sizeof words);
}

TEST_F(Startup, TheEndOfTheSessionSavesWithoutAskingAnyone) {
    vlwApp application(Start(), NoBoardSeams());
    ASSERT_TRUE(application.InitInstance());
    // A placement the main window keeps goes to the settings file.
    application.Parts().main->Core().Placement(vl::FamilyWindow::Stack).open = 1;
    application.EndSession();
    EXPECT_TRUE(boxes_.shown.empty());
    vl::RegistryStore store(SettingsFile());
    auto key = store.OpenKey("Software\\Mervane\\VLW\\Tarvex\\7.21P\\Velmora Stack Window");
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(store.ReadNumber(*key, "Open"), 1u);
}

// Puts back the handlers of SIGTERM and SIGHUP the test found.
class SavedSignalHandlers {
public:
    SavedSignalHandlers() {
        ::sigaction(SIGTERM, nullptr, &term_);
        ::sigaction(SIGHUP, nullptr, &hangUp_);
    }
    ~SavedSignalHandlers() {
        ::sigaction(SIGTERM, &term_, nullptr);
        ::sigaction(SIGHUP, &hangUp_, nullptr);
    }

private:
    struct sigaction term_ {};
    struct sigaction hangUp_ {};
};

TEST_F(Startup, SigtermWithAModifiedEditorSavesSettingsAndEndsWithoutAsking) {
    const SavedSignalHandlers saved;
    vlwApp application(Start(), NoBoardSeams());
    ASSERT_TRUE(application.InitInstance());
    cMainWindow& main = *application.Parts().main;
    auto* editor = new TestFrameEditor("/x/main.c");
    editor->modified = true;
    auto* frame = new cEditFrame(main.Host(), main.EditFrames(), editor);
    frame->show();
    main.Core().Placement(vl::FamilyWindow::Stack).open = 1;

    vl::InstallSessionEndSignals();
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    // Should the signal not end the loop, the test fails instead of hanging.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(5000);
    const int code = QCoreApplication::exec();

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(boxes_.shown.empty());
    EXPECT_EQ(editor->saves, 0);
    vl::RegistryStore store(SettingsFile());
    auto key = store.OpenKey("Software\\Mervane\\VLW\\Tarvex\\7.21P\\Velmora Stack Window");
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(store.ReadNumber(*key, "Open"), 1u);
}

// SIGTERM while an editor holds unsaved text: the text goes to a recovery
// copy in the configuration folder and the user's file stays as it was. The
// next start offers the copy; Yes puts the text into the file's editor,
// modified and unsaved, and the copy is gone.
TEST_F(Startup, SigtermKeepsUnsavedTextAsARecoveryCopyThatTheNextStartOffers) {
    const std::string file = folder_.AddFile("work/blink.c", "int led;\nmain() {}\n");
    {
        const SavedSignalHandlers saved;
        vlwApp application(Start(), NoBoardSeams());
        ASSERT_TRUE(application.InitInstance());
        application.Parts().main->OpenFile(file.c_str());
        auto* edit = dynamic_cast<cTextEdit*>(application.Parts().main->EditFrames().Head()->Editor());
        ASSERT_NE(edit, nullptr);
        edit->Editor().SetCaret(PackPosition(0, 7));
        edit->Editor().InsertText(" = 1");
        vl::InstallSessionEndSignals();
        QTimer::singleShot(0, [] { std::raise(SIGTERM); });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        watchdog.start(5000);
        EXPECT_EQ(QCoreApplication::exec(), 0);
        EXPECT_TRUE(boxes_.shown.empty());
    }
    EXPECT_EQ(FileText(file), "int led;\nmain() {}\n");
    const std::string copy = folder_.Path() + "config/recovery/blink.c.recovered";
    EXPECT_EQ(FileText(copy), "int led = 1;\nmain() {}\n");

    boxes_.answers = {vl::kAnswerYes};
    vlwApp again(Start(), NoBoardSeams());
    ASSERT_TRUE(again.InitInstance());
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_NE(boxes_.shown[0].text.find(file), std::string::npos) << boxes_.shown[0].text;
    EXPECT_NE(boxes_.shown[0].text.find(copy), std::string::npos) << boxes_.shown[0].text;
    cEditFrame* frame = again.Parts().main->EditFrames().Head();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Editor()->GetFileName(), file);
    EXPECT_TRUE(frame->Editor()->IsModified());
    auto* edit = dynamic_cast<cTextEdit*>(frame->Editor());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(vl::BufferText(static_cast<cBufFile&>(edit->Editor().Buffer())), "int led = 1;\nmain() {}\n");
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_EQ(FileText(file), "int led;\nmain() {}\n");
}

// What an editor shows of itself in the status bar reaches it through the
// application: the modified mark (with the commands that depend on it) and
// the insert mode.
TEST_F(Startup, AnEditorsModifiedMarkAndInsertModeReachTheStatusBar) {
    const std::string file = folder_.AddFile("work/marks.c", "int led;\n");
    vlwApp application(Start(), NoBoardSeams());
    ASSERT_TRUE(application.InitInstance());
    application.Parts().main->OpenFile(file.c_str());
    auto* edit = dynamic_cast<cTextEdit*>(application.Parts().main->EditFrames().Head()->Editor());
    ASSERT_NE(edit, nullptr);
    cStatBar& bar = *application.Parts().frame->StatBar();
    QApplication::processEvents();
    EXPECT_EQ(StatBarProbe::Text(bar, vl::kPaneModified), "");

    edit->Editor().InsertText("x");
    QApplication::processEvents();
    EXPECT_EQ(StatBarProbe::Text(bar, vl::kPaneModified), GetResourceString(kMsgModified));

    QTest::keyClick(edit, Qt::Key_Insert);
    EXPECT_EQ(StatBarProbe::Text(bar, vl::kPaneInsertMode), GetResourceString(kMsgOverwriteMode));
    QTest::keyClick(edit, Qt::Key_Insert);
    EXPECT_EQ(StatBarProbe::Text(bar, vl::kPaneInsertMode), GetResourceString(kMsgInsertMode));
}

// The session manager's request: where the user may answer, each modified
// editor asks as at exit and Cancel keeps the session; where not, the text
// is kept as a recovery copy without a question.
TEST_F(Startup, TheSessionManagersRequestAsksOrKeepsTheText) {
    const std::string file = folder_.AddFile("work/blink.c", "int led;\n");
    vlwApp application(Start(), NoBoardSeams());
    ASSERT_TRUE(application.InitInstance());
    application.Parts().main->OpenFile(file.c_str());
    auto* edit = dynamic_cast<cTextEdit*>(application.Parts().main->EditFrames().Head()->Editor());
    ASSERT_NE(edit, nullptr);
    edit->Editor().InsertText("x");

    boxes_.answers = {vl::kAnswerCancel};
    EXPECT_FALSE(application.CommitData(true));
    EXPECT_EQ(boxes_.shown.size(), 1u);
    EXPECT_TRUE(vl::RecoveryCopies(folder_.Path() + "config/recovery/").Pending().empty());

    boxes_.shown.clear();
    EXPECT_TRUE(application.CommitData(false));
    EXPECT_TRUE(boxes_.shown.empty());
    const std::vector<vl::RecoveredText> kept = vl::RecoveryCopies(folder_.Path() + "config/recovery/").Pending();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(FileText(kept[0].copyPath), "xint led;\n");
    EXPECT_EQ(FileText(file), "int led;\n");
    // The session then ends by a signal: still one copy, of the latest text.
    edit->Editor().InsertText("y");
    const SavedSignalHandlers saved;
    vl::InstallSessionEndSignals();
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    const std::vector<vl::RecoveredText> again = vl::RecoveryCopies(folder_.Path() + "config/recovery/").Pending();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(FileText(again[0].copyPath), "xyint led;\n");
}

TEST_F(Startup, ARecoveryCopyDeclinedIsDeleted) {
    vl::RecoveryCopies(folder_.Path() + "config/recovery/").Keep("", "scratch");
    boxes_.answers = {vl::kAnswerNo};
    vlwApp application(Start(), NoBoardSeams());
    ASSERT_TRUE(application.InitInstance());
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(application.Parts().main->EditFrames().Head(), nullptr);
    EXPECT_TRUE(vl::RecoveryCopies(folder_.Path() + "config/recovery/").Pending().empty());
}

// Only an explicit No deletes a copy: Cancel, which is also what Escape and
// the title bar's close give on the box as the program shows it, keeps the
// copy for the next start, which offers it again.
TEST_F(Startup, ClosingTheRecoveryOfferKeepsTheCopyForTheNextStart) {
    vl::RecoveryCopies(folder_.Path() + "config/recovery/").Keep("", "scratch");
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        boxes_.shown.clear();
        boxes_.answers.push_back(vl::kAnswerCancel);
        vlwApp application(Start(), NoBoardSeams());
        ASSERT_TRUE(application.InitInstance());
        ASSERT_EQ(boxes_.shown.size(), 1u);
        EXPECT_EQ(boxes_.shown[0].buttons, vl::BoxButtons::YesNoCancel);
        EXPECT_EQ(application.Parts().main->EditFrames().Head(), nullptr);
        EXPECT_EQ(vl::RecoveryCopies(folder_.Path() + "config/recovery/").Pending().size(), 1u);
    }

    for (const bool byKey : {true, false}) {
        const std::unique_ptr<QMessageBox> box = vl::MakeMessageBox(boxes_.shown[0]);
        box->show();
        QApplication::processEvents();
        if (byKey) {
            EXPECT_SCREENSHOT(*box, "recovery_offer");
            QTest::keyClick(box.get(), Qt::Key_Escape);
        } else {
            box->close();
        }
        ASSERT_NE(box->clickedButton(), nullptr) << (byKey ? "Escape" : "close");
        EXPECT_EQ(box->standardButton(box->clickedButton()), QMessageBox::Cancel) << (byKey ? "Escape" : "close");
    }
}

// Yes for a text whose file has become a folder, or is gone: the text opens
// in a new untitled editor, modified, the user is told why, and the copy
// has done its work.
TEST_F(Startup, YesForATextWhoseFileCannotBeOpenedPlacesItInAnUntitledEditor) {
    struct Case {
        const char* name;
        bool folder;  // else the file is gone
        const char* why;
    };
    const Case cases[] = {{"a folder", true, std::strerror(EISDIR)}, {"gone", false, std::strerror(ENOENT)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = folder_.Path() + "work/" + c.name + ".c";
        ASSERT_TRUE(vl::RecoveryCopies(folder_.Path() + "config/recovery/").Keep(file, "int led = 1;"));
        if (c.folder) std::filesystem::create_directories(file);
        boxes_.shown.clear();
        boxes_.answers.push_back(vl::kAnswerYes);
        vlwApp application(Start(), NoBoardSeams());
        ASSERT_TRUE(application.InitInstance());
        ASSERT_EQ(boxes_.shown.size(), 2u);
        const vl::MessageBoxRequest& told = boxes_.shown[1];
        EXPECT_NE(told.text.find(file), std::string::npos) << told.text;
        EXPECT_NE(told.text.find(c.why), std::string::npos) << told.text;
        EXPECT_EQ(told.kind, vl::BoxKind::Warning);
        cEditFrame* frame = application.Parts().main->EditFrames().Head();
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->Editor()->IsUntitled());
        EXPECT_TRUE(frame->Editor()->IsModified());
        auto* edit = dynamic_cast<cTextEdit*>(frame->Editor());
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(vl::BufferText(static_cast<cBufFile&>(edit->Editor().Buffer())), "int led = 1;");
        EXPECT_TRUE(vl::RecoveryCopies(folder_.Path() + "config/recovery/").Pending().empty());
    }
}

// Start-up with two recovery copies and the Tip of the Day: Return, held
// down to close the tip, goes on repeating (in every form X11 sends) while
// the first offer is up, which stands; Escape pressed there keeps that copy,
// and its own repeats leave the second offer standing; Y pressed there opens
// that text, and what is left of the held Y types nothing into its editor.
// No copy is lost to a key held from an earlier box.
TEST_F(Startup, AKeyHeldFromAnEarlierBoxAnswersNoRecoveryOffer) {
    const std::string folder = folder_.Path() + "config/recovery/";
    folder_.AddFile("program/vlw.tip", "[TipOfTheDay]\r\nStartup=1\r\n[Tips]\r\n0=Keys^A held key stays with its box.\r\n");
    for (held_keys::RepeatForm form : held_keys::AllForms()) {
        SCOPED_TRACE(held_keys::FormName(form));
        std::filesystem::remove_all(folder);
        ASSERT_TRUE(vl::RecoveryCopies(folder).Keep("", "int first;"));
        ASSERT_TRUE(vl::RecoveryCopies(folder).Keep("", "int second;"));
        vl::QtMessageBoxes shownBoxes;
        vl::AppStart start = Start();
        start.boxes = &shownBoxes;

        held_keys::HeldKeysThroughBoxes keys(
            form, {held_keys::kReturnKey, held_keys::kEscapeKey, held_keys::LetterKey('y')},
            form == held_keys::RepeatForm::Measured ? "held_key_leaves_recovery_offer_standing" : "");
        vlwApp application(start, NoBoardSeams());
        ASSERT_TRUE(application.InitInstance());
        EXPECT_EQ(keys.stood, (std::vector<bool>{true, true, true})) << "the tip, then the two offers";

        const std::vector<cEditFrame*> editors = application.Parts().main->EditFrames().InOrder();
        ASSERT_EQ(editors.size(), 1u);
        auto* edit = dynamic_cast<cTextEdit*>(editors[0]->Editor());
        ASSERT_NE(edit, nullptr);
        application.Parts().frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(application.Parts().frame));
        edit->setFocus();
        keys.Finish();
        const std::string opened = vl::BufferText(static_cast<cBufFile&>(edit->Editor().Buffer()));
        const std::vector<vl::RecoveredText> left = vl::RecoveryCopies(folder).Pending();
        ASSERT_EQ(left.size(), 1u) << "the copy Escape answered for";
        const std::string kept = WholeFile(left[0].copyPath);
        EXPECT_TRUE((opened == "int first;" && kept == "int second;") || (opened == "int second;" && kept == "int first;"))
            << opened << " / " << kept;
        application.TermInstance();
    }
}

// Every kind of box the program shows (its message boxes, its dialogs, the
// board-setup library's boxes) takes only the keys pressed while it is up:
// Return pressed in one answers it (Yes, OK); what is left of it, in every
// form X11 sends, leaves the next box standing, and Escape pressed there
// answers it (No, Cancel).
TEST_F(Startup, AKeyHeldOverFromOneBoxAnswersNoOtherBox) {
    vl::QtMessageBoxes shownBoxes;
    vl::AppStart start = Start();
    start.boxes = &shownBoxes;
    vlwApp application(start, NoBoardSeams());
    ASSERT_TRUE(application.InitInstance());
    const vl::AppParts parts = application.Parts();
    vl::boardsetup::QtPrompts boardSetup;
    using Buttons = vl::boardsetup::BoardSetupPrompts::Buttons;
    // Each kind of box run to its end: true for the answer Return gives.
    const std::vector<std::pair<std::string, std::function<bool()>>> kinds = {
        {"message box",
         [&] {
             const vl::MessageBoxRequest question{nullptr, "Go on?", "Box", vl::BoxKind::Question, vl::BoxButtons::YesNo};
             return parts.boxes.Show(question) == vl::kAnswerYes;
         }},
        {"pass-phrase dialog",
         [&] {
             const bool answered = parts.passPhrase.Prompt(static_cast<QWidget*>(parts.main)).has_value();
             parts.passPhrase.Release();
             return answered;
         }},
        {"board-setup box", [&] { return boardSetup.Message(parts.frame, "Go on?", "Board", Buttons::OkCancel); }},
    };
    for (held_keys::RepeatForm form : held_keys::AllForms()) {
        for (const auto& [firstName, first] : kinds) {
            for (const auto& [secondName, second] : kinds) {
                SCOPED_TRACE(std::string(held_keys::FormName(form)) + ": " + firstName + " then " + secondName);
                std::string screenshot;
                if (form == held_keys::RepeatForm::Measured) {
                    screenshot = "held_return_leaves_standing_" + secondName;
                    std::replace_if(screenshot.begin(), screenshot.end(), [](char c) { return !std::isalnum(c); }, '_');
                }
                held_keys::HeldKeysThroughBoxes keys(form, {held_keys::kReturnKey, held_keys::kEscapeKey}, screenshot);
                EXPECT_TRUE(first()) << "Return answers the first box";
                EXPECT_FALSE(second()) << "the second is answered by Escape";
                EXPECT_EQ(keys.stood, (std::vector<bool>{true, true})) << "the held Return did not answer the second box";
            }
        }
    }
}

// Replace All with a prompt at each occurrence: Y, held, answers the first
// prompt only; its repeats (in every form X11 sends) leave the second
// standing, N pressed there skips that occurrence, and its repeats leave the
// third standing for Escape. Nothing of the held keys reaches the editor.
TEST_F(Startup, AHeldKeyAnswersOneReplacePromptOnly) {
    const std::string file = folder_.AddFile("work/prompts.c", "a a a\n");
    for (held_keys::RepeatForm form : held_keys::AllForms()) {
        SCOPED_TRACE(held_keys::FormName(form));
        vl::QtMessageBoxes shownBoxes;
        vl::AppStart start = Start();
        start.boxes = &shownBoxes;
        vlwApp application(start, NoBoardSeams());
        ASSERT_TRUE(application.InitInstance());
        application.Parts().main->OpenFile(file.c_str());
        auto* edit = dynamic_cast<cTextEdit*>(application.Parts().main->EditFrames().Head()->Editor());
        ASSERT_NE(edit, nullptr);
        application.Parts().frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(application.Parts().frame));
        edit->setFocus();
        edit->Editor().SetCaret(PackPosition(0, 0));

        held_keys::HeldKeysThroughBoxes keys(
            form, {held_keys::LetterKey('y'), held_keys::LetterKey('n'), held_keys::kEscapeKey},
            form == held_keys::RepeatForm::Measured ? "held_key_leaves_replace_prompt_standing" : "");
        keys.plays = [](QDialog& box) { return qobject_cast<QMessageBox*>(&box) != nullptr; };
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->findChild<QComboBox*>("searchText101")->setEditText("a");
            dialog->findChild<QComboBox*>("replacement102")->setEditText("o");
            dialog->findChild<QCheckBox*>("noPrompt106")->setChecked(false);
            dialog->findChild<QPushButton*>("replaceAll107")->click();
        });
        QTest::keyClick(edit, Qt::Key_H, Qt::ControlModifier);
        EXPECT_EQ(keys.stood, (std::vector<bool>{true, true, true}));
        edit->setFocus();
        keys.Finish();
        EXPECT_EQ(vl::BufferText(static_cast<cBufFile&>(edit->Editor().Buffer())), "o a a\n");
        application.TermInstance();
    }
}

std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

// SIGTERM with no room left for a text's copy: the text is named on
// standard error, no half of a copy stays, and the next start tells which
// text was lost (once) instead of offering nothing.
TEST_F(Startup, SigtermOnAFullDiskNamesTheTextNotKeptThenAndAtTheNextStart) {
    const std::string file = folder_.AddFile("work/blink.c", "int led;\n");
    const std::string recovery = folder_.Path() + "config/recovery/";
    SmallDisk disk(recovery);
    {
        const SavedSignalHandlers saved;
        vlwApp application(Start(), NoBoardSeams());
        ASSERT_TRUE(application.InitInstance());
        application.Parts().main->OpenFile(file.c_str());
        auto* edit = dynamic_cast<cTextEdit*>(application.Parts().main->EditFrames().Head()->Editor());
        ASSERT_NE(edit, nullptr);
        std::string lines;
        while (lines.size() < 2 * SmallDisk::kRoom) lines += std::string(79, 'x') + "\n";
        edit->Editor().InsertText(lines);
        vl::InstallSessionEndSignals();
        QTimer::singleShot(0, [] { std::raise(SIGTERM); });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        watchdog.start(5000);
        testing::internal::CaptureStderr();
        const int code = QCoreApplication::exec();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 0);
        EXPECT_NE(said.find(FormatNumbered(kMsgRecoveryNotKept, file, recovery)), std::string::npos) << said;
    }
    EXPECT_EQ(NamesIn(recovery), std::vector<std::string>{"blink.c.recovered.lost"})
        << (disk.Mounted() ? "on a small tmpfs" : "under a file size limit");
    disk.Widen();

    boxes_.shown.clear();
    for (int start = 1; start <= 2; ++start) {
        vlwApp again(Start(), NoBoardSeams());
        ASSERT_TRUE(again.InitInstance());
    }
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, FormatNumbered(kMsgRecoveryLost, file));
    EXPECT_TRUE(NamesIn(recovery).empty());
}

}  // namespace

namespace {

TEST_F(Startup, TheTipsShowAtStartUpOnlyWhenTheFileAsks) {
    for (int startup : {0, 1}) {
        SCOPED_TRACE(startup);
        folder_.AddFile("program/vlw.tip", "[TipOfTheDay]\r\nStartup=" + std::to_string(startup) + "\r\n");
        int shown = 0;
        struct CountingTips final : NoBoardStartup {
            explicit CountingTips(int& shown) : shown_(shown) {}
            void ShowTipOfTheDay(const vl::AppParts&) override { ++shown_; }
            int& shown_;
        };
        vlwApp application(Start(), std::make_unique<CountingTips>(shown));
        ASSERT_TRUE(application.InitInstance());
        EXPECT_EQ(shown, startup);
        EXPECT_TRUE(application.Parts().frame->Actions().Action(vl::kCmTipOfTheDay)->isEnabled());
        application.TermInstance();
    }
}

// Answers the next modal option dialog: sets what `fill` sets, then OK.
template <typename Fill>
void AnswerOptionDialog(Fill fill) {
    QTimer::singleShot(0, [fill] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        fill(*dialog);
        dialog->accept();
    });
}

void AddErrors(DiagnosticList& list, int count) {
    for (int i = 0; i < count; ++i) {
        auto entry = std::make_unique<sError>();
        entry->kind = kDiagnosticError;
        entry->line = static_cast<int16_t>(i + 1);
        entry->message = "error " + std::to_string(i);
        entry->next = std::move(list.head);
        list.head = std::move(entry);
        ++list.entryCount;
    }
}

TEST_F(Startup, AcceptedEditorAndCompilerOptionsReachTheOpenEditorsAndTheMessageList) {
    vlwApp application(Start(), NoBoardSeams());
    ASSERT_TRUE(application.InitInstance());
    vl::ShellEditors& editors = *application.Parts().editors;
    ASSERT_TRUE(ShellEditorsProbe::Options(editors).autoIndent);
    ASSERT_TRUE(ShellEditorsProbe::Options(editors).removeTrailingWhitespace);

    AnswerOptionDialog([](QDialog& dialog) {
        dialog.findChild<QCheckBox*>("check102")->setChecked(false);
        dialog.findChild<QCheckBox*>("check103")->setChecked(false);
    });
    application.Parts().frame->Actions().Action(vl::kCmEditorOptions)->trigger();
    EXPECT_FALSE(ShellEditorsProbe::Options(editors).autoIndent);
    EXPECT_FALSE(ShellEditorsProbe::Options(editors).removeTrailingWhitespace);

    AnswerOptionDialog([](QDialog& dialog) {
        dialog.findChild<QLineEdit*>("edit116")->setText("3");
        dialog.findChild<QLineEdit*>("edit111")->setText("4");
    });
    application.Parts().frame->Actions().Action(vl::kCmCompilerOptions)->trigger();
    ASSERT_EQ(application.Parts().frontEnd.MaxErrors, 3);
    DiagnosticList& list = application.Parts().session.CompileDiagnostics().list;
    AddErrors(list, 6);
    ShellEditorsProbe::Messages(editors).Refresh();
    int errors = 0;
    for (sError* e = list.head.get(); e; e = e->next.get()) errors += e->kind == kDiagnosticError;
    EXPECT_EQ(errors, 3);
    application.TermInstance();
}

TEST_F(Startup, TheSearchHistoriesAndOptionsComeFromTheSettingsAndGoBack) {
    StoreNumber("Velmora Environment", "Number of Find Strings", 2);
    Store("Velmora Environment", "Find Strings", "alpha,beta");
    StoreNumber("Velmora Environment", "Number of Replace Strings", 1);
    Store("Velmora Environment", "Replace Strings", "gamma");
    StoreNumber("Velmora Environment", "Case Sensitive Search", 1);
    StoreNumber("Velmora Environment", "Search From Cursor", 0);
    {
        vlwApp application(Start(), NoBoardSeams());
        ASSERT_TRUE(application.InitInstance());
        TextWindowsState& shared = application.Parts().editors->Parts().shared;
        EXPECT_EQ(shared.FindHistory.NewestFirst(), (std::vector<std::string>{"beta", "alpha"}));
        EXPECT_EQ(shared.ReplaceHistory.NewestFirst(), std::vector<std::string>{"gamma"});
        EXPECT_EQ(shared.FindCaseSensitive, 1);
        EXPECT_EQ(shared.FindFromCursor, 0);
        shared.FindHistory.Add("delta");
        shared.NoPromptReplace = 1;
        application.SaveSettings();
        application.TermInstance();
    }
    vlwApp again(Start(), NoBoardSeams());
    ASSERT_TRUE(again.InitInstance());
    EXPECT_EQ(again.Parts().editors->Parts().shared.FindHistory.NewestFirst(),
              (std::vector<std::string>{"delta", "beta", "alpha"}));
    EXPECT_EQ(again.Parts().editors->Parts().shared.NoPromptReplace, 1);
    again.TermInstance();
}

}  // namespace
