/*
 * Turns editor and debugger state into the short texts of the status bar. The constructor loads
 * the strings and formats once; the Show methods then pick or format a text and pass it to
 * SetText, the single way to the sink. SetText drops updates until SetReady(true) and cuts each
 * text to its pane's limit. Dropped updates are not kept, so the owner has to show the state again
 * once the bar is ready.
 */
#include "status_bar_texts.h"

#include <cstdio>

#include "cc_cpuword.h"
#include "resources.h"

namespace vl {

namespace {

// Every text of the bar is kept to 39 characters.
std::string BarString(MessageId number) {
    char text[40];
    LoadResourceString(number, text, sizeof text);
    return text;
}

}  // namespace

StatusBarTexts::StatusBarTexts(StatusPaneSink& sink) : sink_(sink) {
    lineFormat_ = BarString(kMsgLineFormat);
    columnFormat_ = BarString(kMsgColumnFormat);
    modified_ = BarString(kMsgModified);
    interruptsMasked_ = BarString(kMsgInterruptsMasked);
    interruptsOpen_ = BarString(kMsgInterruptsOpen);
    insert_ = BarString(kMsgInsertMode);
    overwrite_ = BarString(kMsgOverwriteMode);
    // The order is that of the run-state codes, because ShowRunState uses the code as the index.
    runStates_ = {BarString(kMsgRunEdit), BarString(kMsgRunStopped), BarString(kMsgRunPolling),
                  BarString(kMsgRunNoPolling)};
}

std::vector<std::string> StatusBarTexts::SampleTexts(int pane) const {
    switch (pane) {
    case kPaneProject: return {"123456789012345678"};
    case kPaneLine: return {Formatted(lineFormat_, 30000)};
    case kPaneColumn: return {Formatted(columnFormat_, 30000)};
    case kPaneModified: return {modified_};
    case kPaneInsertMode: return {insert_, overwrite_};
    case kPaneRunState: return {runStates_.begin(), runStates_.end()};
    case kPaneInterrupt: return {interruptsMasked_, interruptsOpen_, "IP=0xff"};
    default: return {};
    }
}

// The format comes from the resources and must take exactly one int; the result is cut to 39
// characters.
std::string StatusBarTexts::Formatted(const std::string& format, int value) const {
    char text[40];
    std::snprintf(text, sizeof text, format.c_str(), value);
    return text;
}

// pane indexes the size table unchecked, so it must be below kPaneCount.
void StatusBarTexts::SetText(int pane, const std::string& text) {
    if (!ready_) return;
    const std::size_t limit = static_cast<std::size_t>(kPaneBufferSizes[static_cast<std::size_t>(pane)] - 1);
    sink_.PaneChanged(pane, text.substr(0, limit));
}

void StatusBarTexts::ShowProjectName(const std::string& name) { SetText(kPaneProject, name); }

void StatusBarTexts::ShowCaretPosition(int32_t position) {
    if (position < 0) {
        SetText(kPaneLine, "");
        SetText(kPaneColumn, "");
        return;
    }
    const auto packed = static_cast<uint32_t>(position);
    SetText(kPaneLine, Formatted(lineFormat_, static_cast<int>(packed >> 16)));
    SetText(kPaneColumn, Formatted(columnFormat_, static_cast<int>(packed & 0xFFFF)));
}

void StatusBarTexts::ShowModified(bool modified) { SetText(kPaneModified, modified ? modified_ : ""); }

void StatusBarTexts::ShowInsertMode(bool insert) { SetText(kPaneInsertMode, insert ? insert_ : overwrite_); }

void StatusBarTexts::ShowRunState(int32_t value) {
    SetText(kPaneRunState, value >= 0 && value <= 3 ? runStates_[static_cast<std::size_t>(value)] : "");
}

void StatusBarTexts::ShowInterruptPriority(int32_t value, int32_t targetCpuWord) {
    if (targetCpuWord == kCpuTarvex) {
        char text[16];
        std::snprintf(text, sizeof text, "IP=%02x", static_cast<unsigned>(value & 0xFF));
        SetText(kPaneInterrupt, text);
        return;
    }
    // Only the low 16 bits count, as a signed number: 0x18000 becomes -32768 and empties the pane,
    // 0 shows the open text and 1 the masked one.
    const auto word = static_cast<int16_t>(value);
    SetText(kPaneInterrupt, word < 0 ? "" : word > 0 ? interruptsMasked_ : interruptsOpen_);
}

void StatusBarTexts::ShowMessage(const std::string& text) { SetText(kPaneMessage, text); }

}  // namespace vl
