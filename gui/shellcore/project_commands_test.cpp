/*
 * Drives the project commands with scripted dialogs and counting hooks, against project files
 * written to a test folder. The rig starts with first.vlp saved, current and named by ProjectPath,
 * and each test changes one condition from there. Posting only counts, so a switch stops after
 * CmProjectOpen, and the tests of the second half set ProjectPath and call ReloadProject
 * themselves. Results are read from the shared settings, from the hook counters and from the files
 * on disk.
 */
#include "project_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

#include "project_fixture.h"
#include "plain_shell_compiler.h"

namespace {

// Answers each dialog with the next scripted name and keeps the records.
class ScriptedProjectDialogs final : public FileDialogs {
public:
    std::optional<std::string> AskSaveName(const FileDialogRecord& record, const std::string&) override {
        return Next(record, "save");
    }
    std::optional<std::string> AskOpenName(const FileDialogRecord& record) override { return Next(record, "open"); }
    std::vector<std::optional<std::string>> answers;
    std::vector<FileDialogRecord> asked;
    std::vector<std::string> kinds;

private:
    // The record is kept before the answer is looked up, so a dialog without a scripted answer
    // still shows in asked and kinds. Running out of answers acts as a cancelled dialog.
    std::optional<std::string> Next(const FileDialogRecord& record, const char* kind) {
        asked.push_back(record);
        kinds.push_back(kind);
        if (answers.empty()) return std::nullopt;
        auto answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
};

// The hooks capture this, so a rig has to stay where it was made. The commands come last because
// their links refer to the members above them.
struct ProjectRig : ProjectFixture {
    vl::PlainShellCompiler compiler;
    ScriptedProjectDialogs dialogs;
    std::unique_ptr<TVLProject> current;
    bool closeAllowed = true;
    int closes = 0, posts = 0, loads = 0, captions = 0;
    std::vector<std::string> reports;
    // current is still empty at this point. The link refers to the pointer itself, so the commands
    // see the project that the constructor body puts there afterwards.
    vl::ProjectCommands commands{
        vl::ProjectCommandLinks{.module = module,
                                .environment = environment,
                                .current = current,
                                .files = files,
                                .compiler = compiler,
                                .dialogs = dialogs,
                                .closeAllWindows = [this] { return ++closes, closeAllowed; },
                                .postReload = [this] { ++posts; },
                                .projectLoaded = [this] { ++loads; },
                                .updateCaption = [this] { ++captions; },
                                .report = [this](xErr& error) { reports.push_back(error.Text()); }}};

    // The project is saved at once so that first.vlp exists on disk before a test begins.
    ProjectRig() {
        SetFixedPaths();
        current = Project("first.vlp");
        current->Save();
        files.ProjectPath = PathOf("first.vlp");
    }
};

TEST(ProjectCommands, AProjectThatCannotBeReadLeavesThePreviousOneCurrentAndUnwritten) {
    ProjectRig rig;
    TVLProject* previous = rig.current.get();
    // Changed in memory only. The 7 found in first.vlp at the end shows that the failed load left
    // the settings alone and that the later save went to the old file.
    rig.options.MaxBreakpoints = 7;
    // No such file is ever made, so the load fails in a way that the load itself does not report,
    // and exactly one report is expected.
    rig.files.ProjectPath = rig.PathOf("gone.vlp");
    rig.commands.ReloadProject();

    EXPECT_EQ(rig.current.get(), previous);
    EXPECT_EQ(rig.module.CurrentProjectFile, rig.PathOf("first.vlp"));
    EXPECT_EQ(rig.files.ProjectPath, rig.PathOf("first.vlp"));
    ASSERT_EQ(rig.reports.size(), 1u);
    EXPECT_NE(rig.reports[0].find(rig.PathOf("gone.vlp")), std::string::npos);
    EXPECT_EQ(rig.loads, 0);
    // The compiler is told to reload the BIOS after a failed load as well.
    EXPECT_TRUE(rig.compiler.reload);
    // The next save (every exit saves) goes to the previous project's file.
    rig.current->Save();
    EXPECT_FALSE(std::filesystem::exists(rig.PathOf("gone.vlp")));
    EXPECT_EQ(rig.Value("first.vlp", "Debug Options", "Max Breakpoints"), "7");
}

TEST(ProjectCommands, AGoodProjectBecomesCurrent) {
    ProjectRig rig;
    rig.options.IncludeBios = 1;
    // second.vlp is written with IncludeBios at 1. The option is then set to 0 in memory, so the 1
    // expected after the reload can only have come from the file.
    rig.current->SaveAs(rig.PathOf("second.vlp"));
    rig.current = rig.Project("first.vlp");
    rig.options.IncludeBios = 0;
    rig.files.ProjectPath = rig.PathOf("second.vlp");
    rig.commands.ReloadProject();

    EXPECT_EQ(rig.current->FileName, rig.PathOf("second.vlp"));
    EXPECT_EQ(rig.module.CurrentProjectFile, rig.PathOf("second.vlp"));
    EXPECT_EQ(rig.options.IncludeBios, 1);
    EXPECT_EQ(rig.loads, 1);
    EXPECT_TRUE(rig.reports.empty());
    EXPECT_TRUE(rig.compiler.reload);
}

TEST(ProjectCommands, OpenSavesClosesAndPostsTheSwitchUnlessAWindowStays) {
    ProjectRig rig;
    // One answer for each of the two open commands; the first is used up although its switch is
    // refused.
    rig.dialogs.answers = {rig.PathOf("other.vlp"), rig.PathOf("other.vlp")};
    rig.closeAllowed = false;
    rig.commands.CmProjectOpen();
    EXPECT_EQ(rig.closes, 1);
    EXPECT_EQ(rig.posts, 0);
    // A refused close must leave the setting alone, or a later reload would pick up a project the
    // user never reached.
    EXPECT_EQ(rig.files.ProjectPath, rig.PathOf("first.vlp"));

    rig.closeAllowed = true;
    rig.commands.CmProjectOpen();
    EXPECT_EQ(rig.posts, 1);
    EXPECT_EQ(rig.files.ProjectPath, rig.PathOf("other.vlp"));
    EXPECT_EQ(rig.dialogs.asked.back().title, "Select a Project");
    EXPECT_EQ(rig.module.SelectProjectFolder, rig.folder.Path());
}

TEST(ProjectCommands, DialogsKeepTheirOwnFoldersAndSaveAsNamesTheNewFile) {
    ProjectRig rig;
    std::filesystem::create_directories(rig.PathOf("sub"));
    // The first name has no extension and must become sub/made.vlp; the second has one and must
    // stay as typed.
    rig.dialogs.answers = {rig.PathOf("sub/made"), rig.PathOf("saved.vlp")};
    rig.commands.CmProjectNew();
    EXPECT_TRUE(std::filesystem::exists(rig.PathOf("sub/made.vlp"))) << "the projects' extension is added";
    EXPECT_EQ(rig.files.ProjectPath, rig.PathOf("first.vlp")) << "new keeps the setting";
    EXPECT_EQ(rig.captions, 0);
    EXPECT_EQ(rig.module.CreateAsFolder, rig.PathOf("sub/"));
    // Still empty here, since only the new dialog has run and it writes to CreateAsFolder alone.
    EXPECT_EQ(rig.module.SaveAsFolder, "");

    rig.options.MaxBreakpoints = 9;
    rig.commands.CmProjectSaveAs();
    EXPECT_EQ(rig.files.ProjectPath, rig.PathOf("saved.vlp"));
    EXPECT_EQ(rig.Value("saved.vlp", "Debug Options", "Max Breakpoints"), "9") << "the new file holds the settings";
    EXPECT_EQ(rig.current->FileName, rig.PathOf("saved.vlp"));
    EXPECT_EQ(rig.captions, 1);
    EXPECT_EQ(rig.module.SaveAsFolder, rig.folder.Path());
    EXPECT_EQ(rig.module.CreateAsFolder, rig.PathOf("sub/"));

    ASSERT_EQ(rig.dialogs.asked.size(), 2u);
    EXPECT_EQ(rig.dialogs.kinds, (std::vector<std::string>{"open", "save"}));
    const FileDialogRecord& record = rig.dialogs.asked[0];
    EXPECT_EQ(record.title, "Create as...");
    EXPECT_FALSE(record.mustExist) << "new takes a name that does not exist yet";
    EXPECT_EQ(record.defaultSuffix, "vlp");
    ASSERT_FALSE(record.filters.empty());
    EXPECT_EQ(record.filters[0].pattern, "*.vlp");
    EXPECT_EQ(rig.dialogs.asked[1].title, "Save as...");
    EXPECT_TRUE(rig.dialogs.asked[1].overwritePrompt);
}

TEST(ProjectCommands, EnablingFollowsModeAndTheProjectKind) {
    ProjectRig rig;
    EXPECT_TRUE(rig.commands.CanOpen(0));
    EXPECT_FALSE(rig.commands.CanOpen(1));
    EXPECT_TRUE(rig.commands.CanClose(0));
    EXPECT_FALSE(rig.commands.CanClose(2));
    EXPECT_TRUE(rig.commands.CanSave());
    // first.vlp above was neither the default nor the factory project, so closing and saving were
    // both allowed. The default project cannot be closed, since closing means switching to it, and
    // the factory project cannot be saved.
    rig.current = rig.Project("default.vlp");
    EXPECT_FALSE(rig.commands.CanClose(0));
    rig.current = rig.Project("factory.vlp");
    EXPECT_FALSE(rig.commands.CanSave());
}

}  // namespace

// A hook left out is named when the commands are made, not when first used.
TEST(ProjectCommands, AMissingHookIsNamedWhenTheCommandsAreMade) {
    ProjectRig rig;
    const vl::ProjectCommandLinks full{.module = rig.module,
                                       .environment = rig.environment,
                                       .current = rig.current,
                                       .files = rig.files,
                                       .compiler = rig.compiler,
                                       .dialogs = rig.dialogs,
                                       .closeAllWindows = [] { return true; },
                                       .postReload = [] {},
                                       .projectLoaded = [] {},
                                       .updateCaption = [] {},
                                       .report = [](xErr&) {}};
    // Each case pairs the name expected in the message with a function that empties that one hook.
    // The lambdas capture nothing, which lets them convert to plain function pointers.
    const std::vector<std::pair<std::string, void (*)(vl::ProjectCommandLinks&)>> cases = {
        {"closeAllWindows", [](vl::ProjectCommandLinks& l) { l.closeAllWindows = nullptr; }},
        {"postReload", [](vl::ProjectCommandLinks& l) { l.postReload = nullptr; }},
        {"projectLoaded", [](vl::ProjectCommandLinks& l) { l.projectLoaded = nullptr; }},
        {"updateCaption", [](vl::ProjectCommandLinks& l) { l.updateCaption = nullptr; }},
        {"report", [](vl::ProjectCommandLinks& l) { l.report = nullptr; }},
    };
    for (const auto& [name, drop] : cases) {
        // A fresh copy for each case, so that one hook is missing at a time and the exception can
        // only be about that one.
        vl::ProjectCommandLinks links = full;
        drop(links);
        try {
            vl::ProjectCommands commands{links};
            // Reached only when the constructor accepted the incomplete links.
            ADD_FAILURE() << name << " was not asked for";
        } catch (const std::invalid_argument& missing) {
            // The quotes are part of the match, as RequireLink puts them around the link's name.
            EXPECT_NE(std::string(missing.what()).find("'" + name + "'"), std::string::npos) << missing.what();
        }
    }
}
