// The assembled application over a temporary folder: a program directory
// with an empty library directory file, settings in the folder, the memory
// link and recording boxes. For the tests that start vlwApp.
#pragma once
#include <filesystem>
#include <string>

#include "msgbox.h"
#include "registry.h"
#include "target_comm_rig.h"
#include "temp_folder.h"
#include "vlwapp.h"

// Start-up without a board: the memory link plays no serial loader, so no
// BIOS is loaded (the start-up load has its own case over a pseudo-terminal).
class NoBoardStartup : public vl::StartupSteps {
public:
    void LoadBios(vlwApp&) override {}
};

class AppStartRig {
protected:
    AppStartRig() {
        program_ = folder_.Path() + "program/";
        std::filesystem::create_directories(program_);
        folder_.AddFile("program/Lib.dir", "");
        lockedFile_ = folder_.AddFile("program/vlwd", "program");
    }

    vl::AppStart Start() {
        vl::AppStart start;
        start.versionKey = "7.21P";
        start.programDirectory = program_;
        start.currentDirectory = folder_.Path();
        start.configurationDirectory = folder_.Path() + "config/";
        start.programPath = lockedFile_;
        start.settingsFile = SettingsFile();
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
    std::string lockedFile_;
    MemoryLinkFactory factory_;
    vl::RecordingMessageBoxes boxes_;
};
