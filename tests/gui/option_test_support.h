// Scripted stand-ins for the option dialogs' host and choosers, and a
// finder of a dialog's controls by name; for the widget tests.
#pragma once
#include <QScrollBar>
#include <QWidget>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ide_settings_rig.h"
#include "option_host.h"

namespace vl::test {

template <class Widget>
Widget& Control(QWidget& parent, const char* name) {
    Widget* widget = parent.findChild<Widget*>(name);
    if (!widget) throw std::runtime_error(std::string("no control ") + name);
    return *widget;
}

// One click on a scroll bar's arrow, as the bar itself turns it into an
// action: up towards the top, down towards the bottom.
inline void ArrowUp(QScrollBar& bar) { bar.triggerAction(QAbstractSlider::SliderSingleStepSub); }
inline void ArrowDown(QScrollBar& bar) { bar.triggerAction(QAbstractSlider::SliderSingleStepAdd); }

struct RecordingHost final : OptionDialogsHost {
    void ShowHelp(QWidget*, uint32_t context) override { helps.push_back(context); }
    uint16_t GetTabSize() const override { return tabSize; }
    void SetTabSize(uint16_t size) override { tabSize = size; }
    void NotifyDisplayChange() override { ++displayChanges; }
    void CheckIncludeRst() override { ++includeRstChecks; }
    void SetLibraryDirectoryFile(const std::string& path) override { libraryFiles.push_back(path); }
    std::string ProgramDirectory() const override { return programDirectory; }

    uint16_t tabSize = 3;
    int displayChanges = 0;
    int includeRstChecks = 0;
    std::vector<uint32_t> helps;
    std::vector<std::string> libraryFiles;
    std::string programDirectory = "/prog/";
};

// Answers from the scripted lists in turn; an empty list answers "cancelled".
struct ScriptedChoosers final : OptionChoosers {
    std::optional<std::string> OpenFile(QWidget*, const FileChoice& choice) override { return NextFile(choice); }
    std::optional<FontSetting> ChooseFont(QWidget*, const FontSetting& start) override {
        fontStarts.push_back(start);
        if (fonts.empty()) return std::nullopt;
        FontSetting font = fonts.front();
        fonts.pop_front();
        return font;
    }
    std::optional<uint32_t> ChooseColor(QWidget*, std::optional<uint32_t> start,
                                        std::array<uint32_t, 16>& custom) override {
        colorStarts.push_back(start);
        if (colors.empty()) return std::nullopt;
        custom[0] = changedCustomColor;
        uint32_t color = colors.front();
        colors.pop_front();
        return color;
    }

    std::optional<std::string> NextFile(const FileChoice& choice) {
        fileRequests.push_back(choice);
        if (files.empty()) return std::nullopt;
        std::string file = files.front();
        files.pop_front();
        return file;
    }

    std::deque<std::string> files;
    std::vector<FileChoice> fileRequests;
    std::deque<FontSetting> fonts;
    std::vector<FontSetting> fontStarts;
    std::deque<uint32_t> colors;
    std::vector<std::optional<uint32_t>> colorStarts;
    uint32_t changedCustomColor = 0x123456;
};

}  // namespace vl::test
