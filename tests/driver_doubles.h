// Stand-ins shared by the tests that compile through the driver: no board,
// no progress box, no driver for a compiler tested alone, the fixture set's
// folder, and a compile's diagnostics as one text for failure messages.
#pragma once

#include <cstdlib>
#include <string>

#include "cc_compiler.h"
#include "progress.h"
#include "test_data.h"

using NoBoard = NoBoardInfo;
using NoProgress = vl::SilentProgressText;

// The compile driver's place beside a compiler tested alone: no listing, no
// flushed bytes kept, no page map reserved (the compiler's stays), and the
// parameter block where the compiler's memory map puts it. Only the
// reference is kept: the compiler may be made after it.
class NoCompileDriver final : public CompileDriverServices {
public:
    explicit NoCompileDriver(const Compiler& compiler) : compiler_(compiler) {}
    int OpenRomListing(const std::string&) override { return 0; }
    void AbandonRomListing() override {}
    void CheckpointRomOutput() override {}
    void RollbackRomOutput() override {}
    ADDR24 ReserveZ180PageMap() override { return compiler_.frontEnd.dispatch.StartupTableAddress; }
    uint16_t ParameterBlockOffset() override { return compiler_.memoryMap.ParameterBlockOffset; }
    ImageSink& FlushedBytesOutput() override { return nothing_; }

private:
    class NoBytes final : public ImageSink {
    public:
        void EmitImageBytes(uint16_t, ADDR24, const uint8_t*) override {}
    };
    const Compiler& compiler_;
    NoBytes nothing_;
};

inline std::string FixtureDirectory() { return (TestDataDirectory() / "target").string(); }

inline std::string DiagnosticMessages(const Diagnostics& diagnostics) {
    std::string text;
    for (const sError* e = diagnostics.list.head.get(); e; e = e->next.get()) text += e->message + "\n";
    return text;
}

inline std::string DiagnosticMessages(const Compiler& compiler) {
    return DiagnosticMessages(compiler.frontEnd.diagnostics);
}
