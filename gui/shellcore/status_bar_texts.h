// The texts of the status bar's eight panes, without drawing. The bar shows
// nothing until it is ready; each update then fills one pane's buffer (cut
// to the buffer's size) and hands the text to the sink, which draws it.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "message_ids.h"

namespace vl {

enum StatusPaneIndex : int {
    kPaneProject,
    kPaneLine,
    kPaneColumn,
    kPaneModified,
    kPaneInsertMode,
    kPaneRunState,
    kPaneInterrupt,
    kPaneMessage,
    kPaneCount
};

// Buffer size of each pane (a text keeps at most size - 1 characters).
inline constexpr std::array<int, kPaneCount> kPaneBufferSizes = {36, 20, 20, 20, 20, 20, 30, 240};

// Where the texts go: a pane's text changed.
class StatusPaneSink {
public:
    virtual ~StatusPaneSink() = default;
    virtual void PaneChanged(int pane, const std::string& text) = 0;
};

class StatusBarTexts {
public:
    // The texts are loaded here, once.
    explicit StatusBarTexts(StatusPaneSink& sink);

    void SetReady(bool ready) { ready_ = ready; }

    // The texts a fixed pane's width is measured on (none for the message pane).
    std::vector<std::string> SampleTexts(int pane) const;

    void ShowProjectName(const std::string& name);
    // line << 16 | column; negative empties both panes.
    void ShowCaretPosition(int32_t position);
    void ShowModified(bool modified);
    void ShowInsertMode(bool insert);
    // Run-state codes as the main window keeps them (edit, stopped, running
    // polled, running unpolled); an unknown code clears the pane.
    void ShowRunState(int32_t value);
    // targetCpuWord tells which processor compiles are made for (0 Z180, 1 Tarvex).
    void ShowInterruptPriority(int32_t value, int32_t targetCpuWord);
    void ShowMessage(const std::string& text);

private:
    void SetText(int pane, const std::string& text);
    std::string Formatted(const std::string& format, int value) const;

    StatusPaneSink& sink_;
    bool ready_ = false;
    std::string lineFormat_, columnFormat_, modified_, interruptsMasked_, interruptsOpen_, insert_, overwrite_;
    std::array<std::string, 4> runStates_;
};

}  // namespace vl
