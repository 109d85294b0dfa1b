// A compiler port for the main window's logic without a compile session: it
// keeps the reload flag and counts what it is asked to do.
#pragma once
#include <cstdint>
#include <optional>

#include "main_window_core.h"

namespace vl {

class PlainShellCompiler final : public ShellCompiler {
public:
    void ForceBiosReload() override { reload = true; }
    void SetBiosReloadNeeded(bool needed) override { reload = needed; }
    bool IsBiosReloadNeeded() const override { return reload; }
    void CloseRomListing() override { ++listingClosed; }
    void SaveCompilerConfig() override { ++configSaved; }
    std::optional<bool> LastBiosIncludeRst() const override { return lastBiosIncludeRst; }
    int32_t TargetCpuWord() const override { return cpuWord; }
    bool reload = false;
    int32_t cpuWord = 0;
    std::optional<bool> lastBiosIncludeRst;
    int listingClosed = 0;
    int configSaved = 0;
};

}  // namespace vl
