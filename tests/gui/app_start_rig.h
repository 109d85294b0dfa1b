// The assembled application over a temporary folder: a program directory
// with an empty library directory file, settings in the folder, the memory
// link on a clock that moves only when the test moves it, and recording
// boxes. For the tests that start vlwApp.
#pragma once
#include <filesystem>
#include <string>

#include "msgbox.h"
#include "registry.h"
#include "target_comm_rig.h"
#include "temp_folder.h"
#include "vlwapp.h"
#include "recording_message_boxes.h"

// What every test start of the application shares: the link's clock, the
// version key, the program directory given (its program file "vlwd" is what
// the executable lock opens), and the temporary folder as the current
// directory, holding the configuration directory and the settings file.
inline vl::AppStart AppStartIn(const TempFolder& folder, const std::string& programDirectory,
                               vl::LinkClock& linkClock) {
    vl::AppStart start{.linkClock = linkClock};
    start.versionKey = "7.21P";
    start.programDirectory = programDirectory;
    start.currentDirectory = folder.Path();
    start.configurationDirectory = folder.Path() + "config/";
    start.programPath = programDirectory + "vlwd";
    start.settingsFile = folder.Path() + "settings.reg";
    return start;
}

// The install tree's library directory file, BIOS and libraries copied into
// a new program directory.
inline void CopyInstallTree(const std::filesystem::path& tree, const std::string& programDirectory) {
    namespace fs = std::filesystem;
    fs::create_directories(programDirectory);
    fs::copy_file(tree / "Lib.dir", programDirectory + "Lib.dir");
    fs::copy(tree / "bios", programDirectory + "bios", fs::copy_options::recursive);
    fs::copy(tree / "lib", programDirectory + "lib", fs::copy_options::recursive);
}

// Start-up without a board: the memory link plays no serial loader, so no
// BIOS is loaded (the start-up load has its own case over a pseudo-terminal).
class NoBoardStartup : public vl::StartupSteps {
public:
    void LoadBios(const vl::AppParts&) override {}
};

class AppStartRig {
protected:
    AppStartRig() {
        program_ = folder_.Path() + "program/";
        std::filesystem::create_directories(program_);
        folder_.AddFile("program/Lib.dir", "");
        folder_.AddFile("program/vlwd", "program");
    }

    vl::AppStart Start() {
        vl::AppStart start = AppStartIn(folder_, program_, clock_);
        start.linkFactory = &factory_;
        start.boxes = &boxes_;
        return start;
    }
    static std::unique_ptr<vl::StartupSteps> NoBoardSeams() { return std::make_unique<NoBoardStartup>(); }
    std::string SettingsFile() const { return folder_.Path() + "settings.reg"; }
    void Store(const char* section, const char* name, const std::string& text) {
        vl::RegistryStore store(SettingsFile());
        store.WriteText(*store.CreateKey(std::string("Software\\Mervane\\VLW\\Tarvex\\7.21P\\") + section), name, text);
        store.Flush();
    }
    void StoreNumber(const char* section, const char* name, uint32_t number) {
        vl::RegistryStore store(SettingsFile());
        store.WriteNumber(*store.CreateKey(std::string("Software\\Mervane\\VLW\\Tarvex\\7.21P\\") + section), name,
                          number);
        store.Flush();
    }

    TempFolder folder_;
    std::string program_;
    // The memory link's replies time out only when a test advances it.
    vl::FakeLinkClock clock_;
    MemoryLinkFactory factory_;
    vl::RecordingMessageBoxes boxes_;
};
