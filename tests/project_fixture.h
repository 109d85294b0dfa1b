// A project's whole environment for tests: every record a project loads into
// and saves from, a fake main window that lists editor frames and records the
// files reopened, a progress box without a window and recorded message
// boxes, all in a temporary folder.
#pragma once
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cc_config.h"
#include "cc_go.h"
#include "msgbox.h"
#include "profile.h"
#include "projects.h"
#include "temp_folder.h"
#include "plain_progress_box.h"
#include "recording_message_boxes.h"

struct FakeWindowHost : ProjectWindowHost {
    std::vector<EditorFrameInfo> frames;
    std::vector<FileWindowRecord> reopened;
    std::set<std::string> missingFiles;  // ReopenFile raises xFileOpen for these
    // For files in these folders ("/gone/") it names only the folder.
    std::set<std::string> missingFolders;

    std::vector<EditorFrameInfo> EditorFrames() override { return frames; }
    void ReopenFile(const FileWindowRecord& record) override {
        if (missingFiles.count(record.Path)) THROW_AT(xFileOpen, kMsgCannotOpen, record.Path.c_str());
        const std::string folder = record.Path.substr(0, record.Path.find_last_of('/') + 1);
        if (missingFolders.count(folder)) THROW_AT(xFileOpen, kMsgFileUnreadable, folder.c_str());
        reopened.push_back(record);
    }
};

struct ProjectFixture {
    TempFolder folder;
    CommunicationSettings communication;
    CompilerSettings compilerSettings;
    CompilerEntry compiler{compilerSettings};
    FrontEndSettings frontEnd;
    EnvironmentFileSettings files;
    StdioSettings stdio;
    TargetlessBoardConfig targetless{};
    RecentFileList recentFiles;
    ProjectOptions options;
    FakeWindowHost windows;
    vl::PlainProgressBox progress;
    ProjectModuleState module;
    vl::RecordingMessageBoxes boxes;
    ProjectEnvironment environment{.communication = communication, .compiler = compiler, .frontEnd = frontEnd,
                                   .files = files, .stdio = stdio, .targetless = targetless, .recentFiles = recentFiles,
                                   .options = options, .windows = windows, .progress = progress, .boxes = boxes};

    std::string PathOf(const std::string& name) const { return folder.Path() + name; }

    // A project on a file of the folder (made with the content when given).
    std::unique_ptr<TVLProject> Project(const std::string& name) {
        return std::make_unique<TVLProject>(PathOf(name), module, environment);
    }
    std::unique_ptr<TVLProject> Project(const std::string& name, const std::string& content) {
        folder.AddFile(name, content);
        return Project(name);
    }

    // The factory and default paths of the folder (without making the files).
    void SetFixedPaths() {
        module.FactoryProjectPath = PathOf("factory.vlp");
        module.DefaultProjectPath = PathOf("default.vlp");
    }

    std::string Value(const std::string& name, const char* section, const char* key) const {
        return vl::GetPrivateProfileString(section, key, "<missing>", 4096, PathOf(name));
    }
};
