// Stand-ins shared by the tests that compile through the driver: no board,
// no progress box, no link, no driver for a compiler tested alone, the
// fixture set's folder, and a compile's diagnostics as one text for failure
// messages.
#pragma once

#include <cstdlib>
#include <string>

#include "cc_compiler.h"
#include "cc_targetlink.h"
#include "progress.h"
#include "test_data.h"
#include "xerr.h"

// A compile with no board attached: nothing read, every ID block accepted.
class NoBoard final : public BoardInfoSource {
public:
    BoardIdentity ReadBoardInfo() override { return {}; }
    bool CheckIdBlock(const IdBlock&) override { return true; }
};

// Progress that goes nowhere.
class NoProgress final : public vl::ProgressText {
public:
    void SetText(const std::string&) override {}
};

// The link of a compile that has no board: any call is a fault of the test.
class NoLink final : public TargetLink {
public:
    void ReadTargetMemory(ADDR24, uint16_t, uint8_t*) override { THROW_AT(xInternal); }
    void WriteTargetMemory(ADDR24, uint16_t, const uint8_t*) override { THROW_AT(xInternal); }
    void WriteTargetPhysicalMemory(uint32_t, uint16_t, const uint8_t*) override { THROW_AT(xInternal); }
    int EraseTargetFlash(uint32_t) override { THROW_AT(xInternal); }
    void DownloadFileToTarget(std::string_view, std::string_view, uint32_t, uint32_t, uint32_t, const PacketFilter&,
                              uint16_t, uint32_t) override {
        THROW_AT(xInternal);
    }
    int GetLinkRetryCount() const override { THROW_AT(xInternal); }
    void SetLinkRetryCount(int) override { THROW_AT(xInternal); }
    int GetLinkTimeout() const override { THROW_AT(xInternal); }
    void SetLinkTimeout(int) override { THROW_AT(xInternal); }
    void ReconnectAtBiosBaudRate() override { THROW_AT(xInternal); }
};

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
