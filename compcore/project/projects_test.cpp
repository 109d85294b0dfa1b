/*
 * Tests how a project is built, loaded, saved and chosen at start-up, against real files in the
 * folder of a ProjectFixture. Building a project makes its path the module's current file, and
 * Load then fills the fixture's option and communication objects from that file, so the tests
 * compare those objects, the file text and the recorded message boxes. The start-up tests go
 * through StartProjects, which returns the project in use and rewrites the remembered path it is
 * given. Permission bits and links are set with real file system calls, because loading and saving
 * depend on them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "hostile_names.h"
#include "message_ids.h"
#include "project_fixture.h"
#include "resources.h"

namespace {

TEST(Project, ConstructionMakesItsFileCurrentBeforeLoading) {
    ProjectFixture fx;
    fx.SetFixedPaths();
    auto factory = fx.Project("factory.vlp");
    EXPECT_EQ(fx.module.CurrentProjectFile, fx.PathOf("factory.vlp"));
    EXPECT_TRUE(factory->IsFactoryProject());
    EXPECT_FALSE(factory->IsDefaultProject());
    auto other = fx.Project("other.vlp");
    // The same object answers differently after a second project is built, because the check looks
    // at the module's current file and not at the path this object was built with.
    EXPECT_FALSE(factory->IsFactoryProject());  // the newest project's file counts
}

TEST(Project, PathsCompareWithoutCaseAndWithEitherSeparator) {
    EXPECT_TRUE(IsSameProjectPath("/opt/VLW/Factory.VLP", "/opt/vlw/factory.vlp"));
    EXPECT_TRUE(IsSameProjectPath("\\opt\\vlw\\factory.vlp", "/opt/vlw/factory.vlp"));
    // One path being the beginning of the other is not enough; the lengths must agree too.
    EXPECT_FALSE(IsSameProjectPath("/opt/vlw/factory.vlp", "/opt/vlw/factory.vl"));
    EXPECT_FALSE(IsSameProjectPath("", "/opt/vlw/factory.vlp"));
}

TEST(Project, PathHelpers) {
    struct Case {
        const char* path;
        const char* directory;
        const char* extension;
        const char* base;
    };
    // The directory keeps its closing separator and the extension its dot, so directory, base and
    // extension joined give the path back. Only the last dot starts the extension: archive.tar.vlp
    // splits into archive.tar and .vlp. A bare name has an empty directory and extension.
    const Case cases[] = {
        {"/home/u/work/blink.vlp", "/home/u/work/", ".vlp", "blink"},
        {"C:\\work\\Blink.VLP", "C:\\work\\", ".VLP", "Blink"},
        {"blink", "", "", "blink"},
        {"dir/archive.tar.vlp", "dir/", ".vlp", "archive.tar"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetPathDirectory(c.path), c.directory) << c.path;
        EXPECT_EQ(GetPathExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(GetPathBaseName(c.path), c.base) << c.path;
    }
}

TEST(Project, LoadOfAMissingFileChangesNothingAndTellsNothing) {
    ProjectFixture fx;
    fx.SetFixedPaths();
    // A marker set before loading: it must still be there afterwards, which shows that a failed
    // Load does not fill in defaults on its way out.
    fx.frontEnd.MaxErrors = 77;
    EXPECT_FALSE(fx.Project("missing.vlp")->Load());
    EXPECT_EQ(fx.frontEnd.MaxErrors, 77);
    EXPECT_TRUE(fx.boxes.shown.empty());
}

// A name that holds no project (a FIFO nobody writes, a device that never
// ends, a folder, a file far larger than a project) is not loaded at once,
// named in a box and left as it is. The start falls back on the default
// project, and where that is the refused file (tried once), on the factory
// project's values.
TEST(Project, WhatHoldsNoProjectIsNotLoadedButNamedAndLeftAlone) {
    const std::vector<HostileName> cases = HostileNames(
        [](const std::string& path) {
            // The file starts with a valid 16-byte section and goes on with as many semicolons as
            // the bound allows, so it is 16 bytes too long. Port 4 stands at the front on purpose:
            // a reader that cut the file at the bound instead of refusing it would deliver 4, not
            // the expected 1.
            std::ofstream(path, std::ios::binary) << "[COMM]\r\nport=4\r\n" << std::string(vl::kProfileFileBound, ';');
        },
        "is larger than 4194304 bytes");
    for (const HostileName& c : cases) {
        SCOPED_TRACE(c.name);
        // In the first round the refused file is the remembered project and a default project can
        // still be created beside it. In the second it occupies the default project's own name, so
        // nothing can be created there.
        for (const bool asDefault : {false, true}) {
            ProjectFixture fx;
            const std::string hostile = fx.PathOf(asDefault ? "default.vlp" : "hostile.vlp");
            c.make(hostile);
            std::string remembered = hostile;
            const std::unique_ptr<TVLProject> current =
                StartProjects(fx.module, fx.environment, fx.folder.Path(), remembered, "factory.vlp", "default.vlp");
            const std::string told = FormatNumbered(kMsgProjectNotRead, hostile.c_str(), c.problem.c_str());
            // One box in both rounds: in the second, the remembered and the default project are
            // the same file, and trying it again would show a second box.
            ASSERT_EQ(fx.boxes.shown.size(), 1u);
            EXPECT_EQ(fx.boxes.shown[0].text, told);
            EXPECT_EQ(current->FileName, fx.PathOf("default.vlp"));
            EXPECT_EQ(remembered, fx.PathOf("default.vlp"));
            // The default project's values, or the factory's where it is the refused file.
            EXPECT_EQ(fx.communication.GetCommSettings().Port, 1);
            // Checks the refused file after start-up: had it been replaced by a new default
            // project, it would now be a regular file within the bound.
            EXPECT_EQ(vl::CheckRegularFile(hostile, vl::kProfileFileBound),
                      c.problem == "is not a regular file" ? vl::FileState::NotRegular
                                                                        : vl::FileState::TooLarge);
        }
    }
}

TEST(Project, TheFactoryProjectIsNotSavedButTakesTargetlessAndDebugOptions) {
    ProjectFixture fx;
    fx.SetFixedPaths();
    auto factory = fx.Project("factory.vlp");
    // The file has to exist before the snapshot is taken, otherwise the comparison below would
    // have no real contents to protect.
    factory->CreateDefaultFile();
    const std::string before = ReadWholeFile(fx.PathOf("factory.vlp"));

    // Options are changed before the calls so that a write that gets through can show up as a
    // difference in the file text.
    fx.options.IncludeBios = 0;
    fx.frontEnd.MaxErrors = 3;
    factory->Save();
    factory->WriteComm();
    factory->WriteCompilerOptions();
    factory->WriteIncludeBios();
    factory->WriteIncludeRst();
    factory->WriteOutputFile();
    factory->SetDefinesText("A=1");
    EXPECT_EQ(ReadWholeFile(fx.PathOf("factory.vlp")), before);

    // These two sections are the exception: their write methods reach the file even while the
    // factory project is current.
    fx.targetless.RamKBytes = 512;
    factory->WriteTargetless();
    EXPECT_EQ(fx.Value("factory.vlp", "Targetless Compile", "RAM Size KBytes"), "512");
    fx.options.MaxBreakpoints = 10;
    factory->WriteDebugOptions();
    EXPECT_EQ(fx.Value("factory.vlp", "Debug Options", "Max Breakpoints"), "10");
}

// Keeps the permission, set-id and sticky bits and drops the file type. A failed stat gives 0, so
// a file that has vanished cannot pass for one of the nonzero modes the tests expect.
mode_t ModeOf(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST(Project, AReadOnlyFactoryProjectIsLoadedWithoutAQuestion) {
    ProjectFixture fx;
    fx.SetFixedPaths();
    fx.Project("factory.vlp")->WriteFactoryDefaults();
    chmod(fx.PathOf("factory.vlp").c_str(), 0444);
    // The name differs in case from the file on disk. Load returns false for a missing file, so
    // true means that factory.vlp was found under the other spelling, and the missing question
    // means that it was still recognised as the factory project.
    EXPECT_TRUE(fx.Project("FACTORY.VLP")->Load());
    EXPECT_TRUE(fx.boxes.shown.empty());
    EXPECT_EQ(ModeOf(fx.PathOf("factory.vlp")), 0444u);
}

TEST(Project, AReadOnlyProjectAsksAndYesMakesItWritableForItsOwner) {
    ProjectFixture fx;
    fx.SetFixedPaths();
    fx.Project("p.vlp")->WriteFactoryDefaults();
    chmod(fx.PathOf("p.vlp").c_str(), 0444);
    // Put up first so that Load has a box to hide while it asks; the checks at the end of the test
    // depend on it.
    fx.progress.Show(true, "Loading", "text");
    fx.boxes.answers = {vl::kAnswerYes};
    EXPECT_TRUE(fx.Project("p.vlp")->Load());

    ASSERT_EQ(fx.boxes.shown.size(), 1u);
    const vl::MessageBoxRequest& box = fx.boxes.shown[0];
    EXPECT_EQ(box.buttons, vl::BoxButtons::YesNo);
    EXPECT_EQ(box.kind, vl::BoxKind::Warning);
    EXPECT_EQ(box.caption, GetResourceString(kMsgReadOnlyProjectCaption));
    EXPECT_NE(box.text.find(fx.PathOf("p.vlp")), std::string::npos);
    // Only the owner's write bit is added, 0444 to 0644; group and others stay read-only.
    EXPECT_EQ(ModeOf(fx.PathOf("p.vlp")), 0644u);
    // The progress box was hidden for the question and shown again, plain.
    EXPECT_EQ(fx.progress.hideCount, 1);
    EXPECT_TRUE(fx.progress.IsShown());
    EXPECT_FALSE(fx.progress.withCancel);
    EXPECT_EQ(fx.progress.caption, "");
}

TEST(Project, AReadOnlyProjectKeptReadOnlyStillLoadsButIsNeverWritten) {
    ProjectFixture fx;
    fx.SetFixedPaths();
    fx.Project("p.vlp")->WriteFactoryDefaults();
    chmod(fx.PathOf("p.vlp").c_str(), 0444);
    const std::string before = ReadWholeFile(fx.PathOf("p.vlp"));
    // Answering No refuses only the change of mode, so Load must still succeed and apply the
    // values.
    fx.boxes.answers = {vl::kAnswerNo};
    auto project = fx.Project("p.vlp");
    EXPECT_TRUE(project->Load());
    EXPECT_EQ(fx.boxes.shown.size(), 1u);
    // No progress box was up before the question, so none may appear after it.
    EXPECT_EQ(fx.progress.showCount, 0);
    EXPECT_EQ(fx.communication.GetCommSettings().Port, 1);

    fx.options.IncludeBios = 0;
    // The same object that got the answer is used on, since both ways of writing, Save and
    // SetDefinesText, must respect it.
    project->Save();
    project->SetDefinesText("A=1");
    EXPECT_EQ(ReadWholeFile(fx.PathOf("p.vlp")), before);
    EXPECT_EQ(ModeOf(fx.PathOf("p.vlp")), 0444u);
}

// A project file that is a symbolic link is saved into the file it points
// to; the link stays.
TEST(Project, SavingAProjectThroughALinkWritesTheFileItPointsTo) {
    ProjectFixture fx;
    fx.SetFixedPaths();
    std::filesystem::create_directories(fx.PathOf("shared"));
    fx.Project("shared/p.vlp")->WriteFactoryDefaults();
    // The link target is relative, so the system resolves it from the folder that holds the link
    // and not from the working directory.
    std::filesystem::create_symlink("shared/p.vlp", fx.PathOf("p.vlp"));
    auto project = fx.Project("p.vlp");
    ASSERT_TRUE(project->Load());
    project->SetDefinesText("THROUGH_LINK=1");
    project->Save();
    // Saving by renaming a new file over p.vlp would replace the link with a regular file and
    // leave the shared project unchanged; this and the next check would both catch it.
    EXPECT_TRUE(std::filesystem::is_symlink(fx.PathOf("p.vlp")));
    EXPECT_EQ(fx.Value("shared/p.vlp", "Defines", "Defines"), "THROUGH_LINK=1");
}

TEST(Project, StartUpInAnEmptyFolderCreatesBothProjectsAndFallsBackToTheDefault) {
    ProjectFixture fx;
    // Neither the file nor its folder exists, so the remembered project cannot be loaded.
    std::string remembered = fx.PathOf("gone/work.vlp");
    auto current = StartProjects(fx.module, fx.environment, fx.folder.Path(), remembered);
    EXPECT_TRUE(std::filesystem::exists(fx.PathOf("factory.vlp")));
    EXPECT_TRUE(std::filesystem::exists(fx.PathOf("default.vlp")));
    EXPECT_EQ(remembered, fx.PathOf("default.vlp"));
    EXPECT_EQ(current->FileName, fx.PathOf("default.vlp"));
    EXPECT_TRUE(current->IsDefaultProject());
    EXPECT_EQ(fx.communication.GetCommSettings().Port, 1);
    // A fresh default project is a byte-for-byte copy of the factory project's contents.
    EXPECT_EQ(ReadWholeFile(fx.PathOf("factory.vlp")), ReadWholeFile(fx.PathOf("default.vlp")));
}

TEST(Project, StartUpLoadsTheRememberedProjectAndKeepsExistingOnes) {
    ProjectFixture fx;
    // The ports differ so that the result tells which file was applied: 7 from the remembered
    // project, 5 from the factory one. Reading 5 from the file afterwards shows that start-up did
    // not write defaults over an existing factory project.
    fx.folder.AddFile("factory.vlp", "[COMM]\r\nport=5\r\n");
    fx.folder.AddFile("work.vlp", "[COMM]\r\nport=7\r\n");
    std::string remembered = fx.PathOf("work.vlp");
    auto current = StartProjects(fx.module, fx.environment, fx.folder.Path(), remembered);
    EXPECT_EQ(remembered, fx.PathOf("work.vlp"));
    EXPECT_EQ(fx.communication.GetCommSettings().Port, 7);
    EXPECT_EQ(fx.Value("factory.vlp", "COMM", "port"), "5");
    EXPECT_FALSE(current->IsFactoryProject());
}

TEST(Project, AReadOnlyProgramFolderKeepsTheProjectsInTheConfigurationDirectory) {
    ProjectFixture fx;
    const std::string program = fx.PathOf("program/");
    // Not created here, unlike the program folder: it has to come into being on the way to the two
    // project files.
    const std::string configuration = fx.PathOf("config/velmora/");
    std::filesystem::create_directories(program);
    chmod(program.c_str(), 0555);
    const std::string directory = ChooseProjectDirectory(program, configuration);
    EXPECT_EQ(directory, configuration);
    std::string remembered;
    auto current = StartProjects(fx.module, fx.environment, directory, remembered);
    // Write permission is given back before the checks, because the last one needs a writable
    // program folder and a folder without it would hinder the removal of its contents.
    chmod(program.c_str(), 0755);
    EXPECT_TRUE(std::filesystem::exists(configuration + "factory.vlp"));
    EXPECT_TRUE(std::filesystem::exists(configuration + "default.vlp"));
    EXPECT_EQ(remembered, configuration + "default.vlp");
    EXPECT_EQ(fx.options.MaxBreakpoints, 32);
    // The choice is made anew on each call. Once the program folder is writable it wins, even
    // though projects already lie in the configuration directory.
    EXPECT_EQ(ChooseProjectDirectory(program, configuration), program);
}

}  // namespace
