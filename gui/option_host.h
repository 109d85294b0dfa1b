// What the option dialogs reach outside themselves: the main window (tab
// size, display-change notice, the "Include RST 28" option, the library
// directory file in effect, help) and the standard choosers for files,
// fonts and colours. The shell implements both; tests script them.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "dialog_opt.h"
#include "ide_settings.h"

namespace vl {

class OptionDialogsHost : public DialogHelp {
public:
    virtual uint16_t GetTabSize() const = 0;
    // Lays the editors out again when the size changed.
    virtual void SetTabSize(uint16_t size) = 0;
    // Every text window and the function dialog apply their settings again.
    virtual void NotifyDisplayChange() = 0;
    // Turns "Include RST 28" on as its menu command would (check mark,
    // reload rule, project section).
    virtual void CheckIncludeRst() = 0;
    virtual void SetLibraryDirectoryFile(const std::string& path) = 0;
    // With a trailing '/'.
    virtual std::string ProgramDirectory() const = 0;
};

struct FileChoice {
    std::string title;
    std::string filter;            // "Text (*.txt)|*.txt|..." as the dialogs give it
    std::string initialDirectory;
};

class OptionChoosers {
public:
    virtual ~OptionChoosers() = default;
    // A file to read, as the program's open dialogs take it (the name as
    // typed, else with the first filter's suffix when that file exists);
    // nothing when cancelled.
    virtual std::optional<std::string> OpenFile(QWidget* owner, const FileChoice& choice) = 0;
    // A fixed-pitch font starting from the given one.
    virtual std::optional<FontSetting> ChooseFont(QWidget* owner, const FontSetting& start) = 0;
    // A colour (0x00BBGGRR), starting from `start` when given; the custom
    // colours may be changed by the chooser.
    virtual std::optional<uint32_t> ChooseColor(QWidget* owner, std::optional<uint32_t> start,
                                                std::array<uint32_t, 16>& customColors) = 0;
};

// The choosers of Qt.
class QtOptionChoosers final : public OptionChoosers {
public:
    std::optional<std::string> OpenFile(QWidget* owner, const FileChoice& choice) override;
    std::optional<FontSetting> ChooseFont(QWidget* owner, const FontSetting& start) override;
    std::optional<uint32_t> ChooseColor(QWidget* owner, std::optional<uint32_t> start,
                                        std::array<uint32_t, 16>& customColors) override;
};

}  // namespace vl
