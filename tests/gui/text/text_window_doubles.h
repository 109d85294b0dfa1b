// Stand-ins the text window tests build windows with: a fixed look instead
// of the settings, a function lookup that only beeps, a silent beeper, dialogs
// that are never answered and a message window host without editors.
#pragma once
#include <optional>
#include <string>
#include <utility>

#include "text_display.h"
#include "text_message.h"
#include "textviewer_core.h"
#include "textstate.h"

class FixedTextLook final : public TextLookSource {
public:
    explicit FixedTextLook(TextLook look = {}) : look_(std::move(look)) {}
    TextLook EditorLook() const override { return look_; }
    TextLook& Look() { return look_; }

private:
    TextLook look_;
};

class BeepingFunctionLookup final : public FunctionLookup {
public:
    explicit BeepingFunctionLookup(Beeper& beeper) : beeper_(beeper) {}
    void Lookup(const std::string*, int, int32_t) override { beeper_.Beep(); }

private:
    Beeper& beeper_;
};

class SilentBeeper final : public Beeper {
public:
    void Beep() override {}
};

struct NoDialogs final : ViewerDialogs {
    bool RunFind(TextWindowsState&) override { return false; }
    std::optional<std::string> RunGoto() override { return std::nullopt; }
};

class NoEditorsHost final : public MessageWindowHost {
public:
    int Mode() override { return 0; }
    ExecutionPointView ExecutionPoint() override { return {}; }
    cTextEdit* GetEditor(const std::string&, int) override { return nullptr; }
    cTextEdit* FindByFileName(const std::string&) override { return nullptr; }
    void OpenFile(const std::string&, int) override {}
    cTextEdit* GetDebugEditor() override { return nullptr; }
    void ActivateFrame(cTextEdit&) override {}
    bool IsEncryptedFile(const std::string&) override { return false; }
    std::string ApplicationCaption() override { return "Velmora"; }
};
