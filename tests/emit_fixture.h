// Emission without the rest of the compiler: an emission context over an
// in-memory image, with a diagnostics list, a recorder of the generated
// assembly lines (in place of the inline assembler) and a scripted retry.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "cc_emit.h"
#include "cc_er.h"
#include "cc_image.h"
#include "cc_report.h"
#include "cc_scan.h"
#include "cc_settings.h"
#include "emit_probe.h"
#include "recording_image.h"
#include "resources.h"

namespace fake {

// Records each generated line as its text instead of assembling it.
class LineRecorder : public GeneratedLineEntry {
public:
    int EmitAsmText(const char* line) override {
        lines.emplace_back(line);
        return 1;
    }
    std::vector<std::string> lines;
};

// The retry as a test drives it: whether the depths match, and a record of
// the restores and restarts.
class ScriptedRetry : public StatementRetrySeam {
public:
    struct Restart {};
    bool AtSavedDepth() override { return atSavedDepth; }
    void RestoreState() override { ++restores; }
    [[noreturn]] void RestartStatement() override { throw Restart{}; }

    bool atSavedDepth = false;
    int restores = 0;
};

// Records the code bytes put, and hands them on to the real hook when one
// is given.
class OpcodeRecorder : public OpcodeByteHook {
public:
    void NoteOpcodeByte(ADDR24 address, uint8_t byte) override {
        noted.push_back({address, byte});
        if (forward) forward->NoteOpcodeByte(address, byte);
    }
    std::vector<std::pair<ADDR24, uint8_t>> noted;
    OpcodeByteHook* forward = nullptr;
};

struct EmitWorld {
    EmitWorld()
        : emission({.reporter = reporter, .scan = scan, .image = image, .target = image, .lines = lines,
                    .opcodeHook = opcodes, .retry = retry, .padding = padding, .memory = memory}),
          image(emission.window) {
        emission.window.SetWindowPage(14);
        emission.TargetCpuWord = kCpuTarvex;
    }

    // The texts of the diagnostics listed so far, in list order.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const sError* entry = diagnostics.list.head.get(); entry; entry = entry->next.get())
            texts.push_back(entry->message);
        return texts;
    }
    // Binds the cache to a new region and starts it there.
    OriginDirective& Bind(EmitCache& cache, const char* name, ADDR24 start, int32_t size) {
        OriginDirective& region =
            emission.Regions().DeclareRegion(name, EmitCacheProbe::KindIndex(cache), start, size, cache);
        emission.Regions().SelectOriginRegion(region);
        return region;
    }
    // How many listed diagnostics carry the number.
    int Count(int number) const {
        const std::string prefix = std::to_string(number) + ":";
        int count = 0;
        for (const std::string& text : Messages()) {
            const std::size_t at = text.find(prefix);
            if (at != std::string::npos && (at == 0 || !std::isdigit(static_cast<unsigned char>(text[at - 1]))))
                ++count;
        }
        return count;
    }

    FrontEndSettings settings;
    Diagnostics diagnostics{settings};
    ScanState scan;
    MessageReporter reporter{diagnostics, scan};
    LineRecorder lines;
    OpcodeRecorder opcodes;
    ScriptedRetry retry;
    NoPadding padding;
    FixedMemoryConfiguration memory{0x8000};
    EmissionContext emission;
    RecordingImage image;  // over the context's window
};

}  // namespace fake
