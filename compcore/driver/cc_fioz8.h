// Compiling one file end to end (the BIOS or a program): the processor and
// the kind of output chosen, the line-table file started, one run of the
// compiler, the memory picture completed, the root overlap checked, and the
// outputs written: the listing, the image files, the download package, the
// download to the board or the targetless image, the split images.
//
// One CompileDriver lives beside its Compiler for the life of the process:
// the image writer keeps the BIOS's bytes from one compile to the next. The
// compiler is made first with the driver in its links (`.driver = driver`),
// and the driver refuses a compiler that names another one.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "cc_compiler.h"
#include "cc_download.h"
#include "cc_flashmap.h"
#include "cc_rom.h"
#include "cc_romimage.h"
#include "cc_startup.h"
#include "cc_targetlink.h"
#include "message_ids.h"
#include "progress.h"

// OutputFileFlags for a compile of that mode and "romc" setting.
uint8_t ChooseOutputFileFlags(uint16_t mode, int16_t romc);
// The run flags that the settings ask for.
uint16_t BuildRunFlags(const CompilerSettings& settings);

struct CompileDriverLinks {
    Compiler& compiler;
    TargetLink& link;
    vl::ProgressText& progress;
};

class CompileDriver final : private RomOutputContext,
                            private ImageOutputContext,
                            private StartupEnvironment,
                            private BoardLinkFlags,
                            public CompileDriverServices {
public:
    explicit CompileDriver(const CompileDriverLinks& links);
    CompileDriver(const CompileDriver&) = delete;
    CompileDriver& operator=(const CompileDriver&) = delete;

    // Compiles one file. Its caller has begun the file in the compiler and
    // prepared the compiler (the library directory read) before: nothing
    // here reaches back for either. The result word: the diagnostics status
    // with 2 added on failure. xFileOpen 5146 or 5147 when the line-table
    // file cannot be made, 5023 when the main file cannot be opened; other
    // failures of the compile pass on after the clean-up. The request's
    // editor, when given, shows the file: its modified buffer is compiled in
    // the file's place.
    uint16_t CompileFile(const std::string& path, uint16_t mode, const CompileRequest& request = {});
    // Drops a listing a failed or cancelled compile left open: the listing
    // of the last compile that got through stays.
    void CloseOpenListing() { listing_.AbandonRomListing(); }

    CompileStatus& Status() { return compiler_.frontEnd.status; }
    Compiler& TheCompiler() { return compiler_; }
    FlashBlockMap flashBlocks;
    MemoryMap& Map() { return compiler_.memoryMap; }

private:
    friend class CompileDriverProbe;

    // Records the processor of a BIOS compile; for a program, reports a BIOS
    // compiled for the other processor (6701) and answers false.
    bool BiosMatchesProcessor();
    // The main file's path as the output files are named from it.
    std::string OutputSource() const { return OutputSourcePath(input_.mainFile, compiler_.outputFolder); }
    uint16_t RunFile(uint16_t mode, uint16_t runFlags, vl::PendingOutputFile& brk);
    void OpenLineTableFile(vl::PendingOutputFile& brk);
    void FinishLineTableFile(vl::PendingOutputFile& brk);
    void CompleteMemoryPicture();
    uint16_t OutputPhase(uint16_t mode, uint16_t result);
    bool CommitImages(vl::PendingFileSet& images);
    void ShowOutputFailure(const vl::PendingFileSet& images);
    void RestoreRamSettings(uint16_t mode);
    void AfterFailure(uint16_t mode, vl::PendingOutputFile& brk);
    void ShowBox(MessageId number);

    // ---- RomOutputContext ----
    uint16_t OutputFileFlags() const override { return input_.outputFileFlags; }
    int WatchMode() const override { return compiler_.parseState.WatchModeWord; }
    bool IncludeBiosFlag() const override { return environment().IncludeBiosFlag != 0; }
    uint16_t BiosRootCodeEnd() const override { return compiler_.BiosRootCodeEnd; }
    uint16_t InterruptVectorBase() const override { return compiler_.memoryMap.VectorTableStart; }
    void CloseBiosImageFile() override {}

    // ---- ImageOutputContext ----
    bool ZeroPadBinFile() const override { return input_.request.zeroPadBinFile; }
    bool FlashKindFlag() const override { return compiler_.parseState.board.FlashKindFlag != 0; }
    bool CompilingBios() const override { return environment().CompilingBios; }
    // The image writer's and the memory map's: the link the request names.
    bool UseTcp() const override { return input_.request.useTcp; }
    bool IncludeTimeStamp() const override { return compiler_.Links().settings.IncludeTimeStamp; }
    uint16_t CrcFieldAddress() const override { return compiler_.memoryMap.CrcFieldAddress; }
    uint16_t TimeStampAddress() const override { return compiler_.memoryMap.TimeStampAddress; }
    uint16_t BiosXmemOffset() const override { return compiler_.memoryMap.PointerCheckReserve; }
    ADDR24 XmemCodeRegionStart() const override;
    ADDR24 RootCodeRegionStart() const override;
    const Addr24Window& Window() const override { return compiler_.emission.window; }

    // ---- BoardLinkFlags ----
    // The board's flash kind, as the memory map reads it.
    uint8_t FlashIdFlag() const override { return compiler_.parseState.board.FlashKindFlag; }

    // ---- StartupEnvironment ----
    bool AssumeTarvex() override { return compiler_.Links().settings.AssumeTarvexCpu; }
    bool NoBouncers() override { return compiler_.emission.IsTarvex() && compiler_.Links().settings.NoBouncers; }
    bool IncludeTimeStamp() override { return compiler_.Links().settings.IncludeTimeStamp; }
    bool IncludeBios() override { return environment().IncludeBiosFlag != 0; }
    bool KillAllMode() override { return compiler_.frontEnd.dispatch.KillAllBiosSymbols != 0; }
    bool PointerCheckOn() override { return compiler_.Links().config.ptr != 0; }
    uint16_t OutputKind() override { return input_.outputFileFlags; }
    uint16_t CompilerVersion() override { return GetCompilerVersion(); }
    const uint8_t* ParameterBlock() override;
    ADDR24 PageMapAddress() override { return compiler_.frontEnd.dispatch.StartupTableAddress; }

    // ---- CompileDriverServices ----
    ADDR24 ReserveZ180PageMap() override { return startup_.ReserveZ180PageMap(); }
    uint16_t ParameterBlockOffset() override { return startup_.ParameterBlockOffset(); }
    ImageSink& FlushedBytesOutput() override { return listing_; }
    int OpenRomListing(const std::string& mainSourcePath) override { return listing_.OpenRomListing(mainSourcePath); }
    void AbandonRomListing() override { listing_.AbandonRomListing(); }
    void CheckpointRomOutput() override { listing_.CheckpointRomOutput(); }
    void RollbackRomOutput() override { listing_.RollbackRomOutput(); }

    const EnvironmentState& environment() const { return compiler_.Links().environment.State(); }
    CompilerSettings& config() const { return compiler_.Links().config; }

    Compiler& compiler_;
    TargetLink& link_;
    vl::ProgressText& progress_;
    RecordLayoutSettings<CompilerSettings> layout_;
    SystemUtcClock clock_;
    StartupCode startup_;
    MemoryMapBuilder mapBuilder_;
    // Made before the listing, which lists the BIOS bytes the writer keeps.
    RomImageWriter images_;
    RomListing listing_;
    std::array<uint8_t, CompilerMmuView::kSize> parameterBlock_{};
    // What the compile of the file is given; the output flags stay those of
    // the last compile until the mode of this one chooses them.
    CompileInput input_;
    struct RamSettings {
        int16_t rams, rame, ramg, rome;
    } savedRam_{};
};
