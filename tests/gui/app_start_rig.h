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
    // The memory link plays no serial loader: start-up loads no BIOS here
    // (the start-up load has its own case over a pseudo-terminal).
    static vl::ShellSeams NoBoardSeams() { return {.loadBios = [] {}}; }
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
