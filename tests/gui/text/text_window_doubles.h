// Stand-ins the text window tests build windows with: a fixed look instead
// of the settings, and a function lookup that only beeps.
#pragma once
#include <string>
#include <utility>

#include "text_display.h"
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
