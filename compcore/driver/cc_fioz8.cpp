#include "cc_fioz8.h"

#include <sys/stat.h>

#include <cerrno>
#include <ostream>
#include <span>
#include <vector>

#include "cc_dlp.h"
#include "cc_dlseg.h"
#include "clock.h"
#include "diskpath.h"
#include "error_sites.h"
#include "fileaccess.h"
#include "resources.h"
#include "xerr.h"

namespace {

// The folder part of a path, with its trailing separator ("./" for none).
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

bool ExistsReadOnly(const std::string& path) {
    const std::optional<std::string> found = vl::FindOnDisk(path);
    if (!found) return false;
    struct stat info;
    return stat(found->c_str(), &info) == 0 && S_ISREG(info.st_mode) && !vl::HasReadWriteAccess(*found);
}

}  // namespace

uint8_t ChooseOutputFileFlags(uint16_t mode, int16_t romc) {
    if (mode == kCompileToTarget) return kOutputListing | kOutputToBoard | kOutputFlashLayout;
    switch (romc) {
        case 0: return kOutputListing | kOutputFlashLayout;
        case 1: return kOutputListing;
        case 3: return kOutputListing | kOutputDownloadPackage;
        default: return kOutputFlashLayout;
    }
}

uint16_t BuildRunFlags(const CompilerSettings& s) {
    uint16_t flags = static_cast<uint16_t>(s.index * 2 + s.ptr * 4 + s.stack * 8 + s.size * 16);
    if (s.warn >= 1) flags |= kRunSeriousWarnings;
    if (s.warn == 2) flags |= kRunTrivialWarnings;
    return flags;
}

CompileDriver::CompileDriver(const CompileDriverLinks& links)
    : compiler_(links.compiler),
      link_(links.link),
      progress_(links.progress),
      layout_(links.compiler.Links().config),
      startup_({.emission = compiler_.emission, .symbols = compiler_.symbols, .bios = compiler_.BiosSymbols(),
                .reporter = compiler_.frontEnd.reporter, .map = compiler_.memoryMap, .settings = layout_,
                .environment = *this, .clock = clock_}),
      mapBuilder_(compiler_.memoryMap, layout_, compiler_.emission, startup_, *this),
      images_({.context = *this, .inputs = *this, .flashBlocks = flashBlocks, .status = compiler_.frontEnd.status}),
      listing_({.context = *this, .settings = compiler_.Links().config, .emission = compiler_.emission,
                .flashBlocks = flashBlocks, .biosRootCode = images_.BiosRootImage(), .writer = link_,
                .progress = progress_, .status = compiler_.frontEnd.status}) {
    // A compiler that names no driver, or another one, would compile without this listing.
    if (&compiler_.Links().driver != static_cast<CompileDriverServices*>(this)) THROW_AT(xInternal);
}

ADDR24 CompileDriver::XmemCodeRegionStart() const {
    const OriginDirective* region = compiler_.emission.slots.XmemCodeCache->Region();
    return region ? region->start : 0;
}

ADDR24 CompileDriver::RootCodeRegionStart() const {
    const OriginDirective* region = compiler_.emission.slots.RootCodeCache->Region();
    return region ? region->start : 0;
}

const uint8_t* CompileDriver::ParameterBlock() {
    parameterBlock_ = compiler_.mmu.ToBytes();
    return parameterBlock_.data();
}

void CompileDriver::ShowBox(MessageId number) { Status().ShowCompileStatus(1, "%s", GetResourceString(number)); }

void CompileDriver::RestoreRamSettings(uint16_t mode) {
    if (mode != kCompileToTarget) return;
    CompilerSettings& c = config();
    c.rams = savedRam_.rams;
    c.rame = savedRam_.rame;
    c.ramg = savedRam_.ramg;
    c.rome = savedRam_.rome;
}

// The ".brk" goes to a temporary first and takes its name at the end, so a
// compile that never gets there leaves the earlier table as it was.
void CompileDriver::OpenLineTableFile(vl::PendingOutputFile& brk) {
    const std::string brkPath = OutputFilePath(OutputSource(), "brk");
    if (ExistsReadOnly(brkPath))
        throw AtSite<xFileOpen>(error_site::kBrkFileReadOnly, kMsgBrkReadOnly, brkPath.c_str());
    if (brk.Open(brkPath)) return;
    // A name longer than the folder takes is the output's, not the folder's.
    if (brk.SystemError() == ENAMETOOLONG)
        throw AtSite<xFileOpen>(error_site::kBrkFolder, kMsgOutputNameTooLong, brkPath.c_str());
    throw AtSite<xFileOpen>(error_site::kBrkFolder, kMsgBrkFolder, FolderOf(brkPath).c_str());
}

void CompileDriver::FinishLineTableFile(vl::PendingOutputFile& brk) {
    if (!brk.get()) return;
    FileStreamBuffer buffer(brk.get());
    std::ostream text(&buffer);
    compiler_.Links().lineTable.LineTableWrite(text);
    brk.Commit();
}

// The memory map and the parameter block after the run: the root code
// rounded to its page, the watch code region, the stack, the xmem code.
void CompileDriver::CompleteMemoryPicture() {
    MemoryMap& map = compiler_.memoryMap;
    CompilerMmuView& mmu = compiler_.mmu;
    const CacheSlots& s = compiler_.emission.slots;
    map.FirstFreeRootPage = static_cast<uint16_t>((map.RootCodeLastByte + 0xFF) & 0xFF00);
    map.BelowFirstFreeRootPage = static_cast<uint16_t>(map.FirstFreeRootPage - 1);
    // Only a region the BIOS declared is named in the parameter block: the
    // Z180's watch code region is the debugger's, bound after the program.
    const OriginDirective* watch = s.WatchCodeCache->Region();
    if (watch && !watch->implicit) {
        const Addr24Window& window = compiler_.emission.window;
        mmu.watchCodeStart = Addr24Offset(watch->start);
        const ADDR24 end = watch->FillsUpward() ? window.Addr24Add(watch->start, watch->size - 2)
                                                : window.Addr24Add(watch->start, -watch->size);
        mmu.watchCodeEnd = Addr24Offset(end);
    }
    mmu.stackEnd = 0xDFFF;
    mmu.stackStart = compiler_.StackStartFromMacro();
    if (const OriginDirective* xmem = s.XmemCodeCache->Region()) {
        mmu.xmemCodeStart = xmem->start;
        mmu.xmemCodeEnd = s.XmemCodeCache->CurrentAddress();
    }
    // What the Z180's start-up code reads: its stack, and where the
    // program's root code must end.
    if (!compiler_.emission.IsTarvex()) {
        map.StackAreaStart = mmu.stackStart;
        map.StackAreaEnd = mmu.stackEnd;
        map.ProgramCodeLimit = compiler_.selection.inputs.RootCodeBound;
    }
}

uint16_t CompileDriver::RunFile(uint16_t mode, uint16_t runFlags, vl::PendingOutputFile& brk) {
    const bool bios = environment().CompilingBios;
    const OriginRegions& regions = compiler_.emission.Regions();
    const ADDR24 rootCode = bios ? compiler_.BiosRootCodeOrigin() : regions.RootAddressToAddr24(Map().AfterStartupArea);
    const ADDR24 rootData = bios ? compiler_.BiosRootDataOrigin() : regions.RootAddressToAddr24(Map().BelowHeap);

    compiler_.parseState.WatchModeWord = 0;
    compiler_.biosSwitch.ClearFlags();
    if (environment().CompileBiosFirst)
        input_.outputFileFlags = static_cast<uint8_t>(input_.outputFileFlags & ~(kOutputListing | kOutputToBoard));

    uint16_t run = 0;
    try {
        // A main file that cannot be read would compile as an empty text.
        if (!compiler_.MainInputReadable(input_)) THROW_AT(xFileOpen, kMsgCannotOpen, input_.mainFile.c_str());
        OpenLineTableFile(brk);
        run = compiler_.RunCompilation(input_, rootCode, rootData, 0, runFlags);
    } catch (...) {
        AfterFailure(mode, brk);
        throw;
    }
    Status().ResumeCompileStatus();
    FinishLineTableFile(brk);
    compiler_.EndFile();
    compiler_.mapFile.MapFileWrite(compiler_.mmu);
    compiler_.emission.SelectCodeCache(compiler_.emission.slots.RootCodeCache->CurrentAddress());
    CompleteMemoryPicture();

    uint16_t result = compiler_.frontEnd.diagnostics.GetDiagnosticStatus();
    const bool failed = run == 0 || compiler_.ListingFailed() || (result & 2) ||
                        (!bios && startup_.BuildStartupCode(mode, false) == 0);
    if (failed) {
        listing_.AbandonRomListing();
        return static_cast<uint16_t>(result | 2);
    }

    const MemoryMap& map = Map();
    if (map.LowestRootDataByte <= map.RootCodeLastByte) {
        Status().ShowCompileStatus(
            1, "%s",
            FormatNumbered(kMsgRootOverlap, static_cast<unsigned>(map.RootCodeLastByte - map.LowestRootDataByte))
                .c_str());
        result |= 2;
    }
    if (mode == kCompileToFiles || (input_.outputFileFlags & kOutputListing)) result = OutputPhase(mode, result);
    return result;
}

// The images of the compile (the image and its HEX copy, the download
// package, the targetless image, the split pieces) are begun one by one and
// put in place together at the end: a compile that cannot write every one
// of them leaves every earlier image as it was. A board takes its image from
// the file, so there the images go in place before the download.
uint16_t CompileDriver::OutputPhase(uint16_t mode, uint16_t result) {
    const uint8_t flags = input_.outputFileFlags;
    const bool bios = environment().CompilingBios;
    const std::string source = OutputSource();
    const bool listingWhole = listing_.CloseRomListing();
    if (!(flags & (kOutputListing | kOutputToBoard))) return result;
    if (!listingWhole) {
        Status().ShowCompileStatus(1, "%s",
                                   WithFailedFile(GetResourceString(kMsgOutputFilesFailed), listing_.ListingPath(),
                                                  listing_.ListingProblem())
                                       .c_str());
        return static_cast<uint16_t>(result | 2);
    }
    const auto failed = [&] { return static_cast<uint16_t>(result | 2); };

    const char* imageExtension = (flags & kOutputToBoard) ? "BDL" : config().romc == 1 ? "BPF" : "BIN";
    vl::PendingFileSet images;
    DLSegList segments;
    uint16_t lowKb = 0;
    const int written = images_.WriteRomOutputFiles(source, config().cchexf != 0, config().ccsvrm != 0, "ROM",
                                                    (flags & kOutputToBoard) ? "HDL" : "HEX", imageExtension,
                                                    (flags & kOutputDownloadPackage) ? &segments : nullptr, lowKb,
                                                    images, listing_.ClosedListingRecords());
    if (written != 0) {
        // A missing BIOS was reported as such; the files are not to blame.
        if (written != RomImageWriter::kBiosImageMissing) ShowOutputFailure(images);
        return failed();
    }
    std::vector<uint8_t> targetlessBin;
    std::span<const uint8_t> bin;
    if (std::string_view(imageExtension) == "BIN") bin = images_.LastImage();

    DownloadSettings settings;
    settings.outputFileFlags = flags;
    settings.biosCodeFlag = compiler_.biosSwitch.BiosCodeMode != 0;
    settings.compilingBios = bios;
    settings.targetlessBuild = environment().TargetlessBuildActive;
    settings.flashKindFlag = FlashKindFlag();
    settings.useTcp = input_.request.useTcp;
    settings.memoryMode = environment().MemoryMode;
    settings.zeroPadBinFile = input_.request.zeroPadBinFile;
    settings.includeBios = environment().IncludeBiosFlag != 0;
    settings.biosImageEnd = Map().BiosCodeEnd;
    bool announce = !bios;
    if (flags & kOutputDownloadPackage) {
        const auto view = compiler_.mmu.ToBytes();
        const DownloadPackageInputs package{source,
                                            segments,
                                            images_.LastImage(),
                                            images_.ImageBase(),
                                            std::span<const uint8_t, kMmuViewSize>(view.data(), kMmuViewSize),
                                            Map().AfterStartupArea,
                                            compiler_.emission.window,
                                            bios};
        if (!WriteDownloadPackage(package, images, Status())) return failed();
    } else if ((flags & kOutputToBoard) && DownloadApplies(settings)) {
        if (!settings.targetlessBuild && !CommitImages(images)) return failed();
        const DownloadImage image = DownloadImageOf(images_, lowKb);
        ProgramDownload download({.link = link_, .flashBlocks = flashBlocks, .progress = progress_,
                                  .status = Status(), .reporter = compiler_.frontEnd.reporter});
        DownloadResult done =
            download.DownloadProgram({source, settings, image, compiler_.mmu, compiler_.emission.window, images});
        result = WithDownloadResult(result, done);
        if (!done.ok) return result;
        announce = done.wroteTargetlessBin;
        if (done.wroteTargetlessBin) {
            targetlessBin = std::move(done.targetlessBin);
            bin = targetlessBin;
        }
    }
    // Only a ".bin" this compile wrote is cut: an older one is left alone.
    if (!FlashKindFlag() && !bin.empty() &&
        (mode == kCompileToFiles || (flags & kOutputListing) || environment().TargetlessBuildActive)) {
        const OriginRegions& regions = compiler_.emission.Regions();
        if (images_.WriteSplitImages(source, bin, SplitRegionsOf(regions), regions.SplitCount(), images) == 0) {
            ShowOutputFailure(images);
            return failed();
        }
    }
    if (!CommitImages(images)) return failed();
    if (announce) ShowBox(kMsgFilesWritten);
    return result;
}

// Puts the compile's images in place; false after the box that names the
// file that could not be written.
bool CompileDriver::CommitImages(vl::PendingFileSet& images) {
    if (images.Commit()) return true;
    ShowOutputFailure(images);
    return false;
}

// Box 617, with the file that could not be begun or put in place and why
// when one is to blame.
void CompileDriver::ShowOutputFailure(const vl::PendingFileSet& images) {
    Status().ShowCompileStatus(1, "%s", WithFailedFile(GetResourceString(kMsgOutputFilesFailed), images).c_str());
}

void CompileDriver::AfterFailure(uint16_t mode, vl::PendingOutputFile& brk) {
    FinishLineTableFile(brk);
    compiler_.EndFile();
    compiler_.mapFile.MapFileWrite(compiler_.mmu);
    compiler_.emission.SelectCodeCache(compiler_.emission.slots.RootCodeCache->CurrentAddress());
    CompleteMemoryPicture();
    compiler_.mmu.stackStart = 0xD000;
    compiler_.mmu.stackEnd = 0xDFFF;
    Map().StackAreaStart = 0xD000;
    Map().StackAreaEnd = 0xDFFF;
    RestoreRamSettings(mode);
}

namespace {

const char* ProcessorName(int32_t cpuWord) { return cpuWord == kCpuTarvex ? "Tarvex" : "Z180"; }

}  // namespace

// A program takes the symbols, regions and run-time routines its BIOS left;
// those of a BIOS built for the other processor would give it code that
// cannot run, so nothing is compiled until the BIOS is built again.
bool CompileDriver::BiosMatchesProcessor() {
    const int32_t cpu = compiler_.emission.TargetCpuWord;
    if (environment().CompilingBios) {
        compiler_.BiosTargetCpu = cpu;
        return true;
    }
    if (!compiler_.BiosTargetCpu || *compiler_.BiosTargetCpu == cpu) return true;
    const char* bios = ProcessorName(*compiler_.BiosTargetCpu);
    compiler_.frontEnd.diagnostics.AddError(
        1, 1, "%s", FormatNumbered(kMsgBiosForOtherProcessor, bios, ProcessorName(cpu), ProcessorName(cpu)).c_str());
    return false;
}

uint16_t CompileDriver::CompileFile(const std::string& path, uint16_t mode, const CompileRequest& request) {
    CompilerSettings& c = config();
    savedRam_ = {c.rams, c.rame, c.ramg, c.rome};
    // The output flags stay the previous compile's until the mode picks
    // this compile's below.
    input_.mainFile = path;
    input_.request = request;
    if (!BiosMatchesProcessor())
        return static_cast<uint16_t>(compiler_.frontEnd.diagnostics.GetDiagnosticStatus() | 2);

    mapBuilder_.InitMemoryMap(0);
    mapBuilder_.ComputeMemoryMap(0);
    input_.outputFileFlags = ChooseOutputFileFlags(mode, c.romc);
    Status().ShowCompileStatus(0, "%s",
                               GetResourceString(mode == kCompileToFiles ? kMsgCompilingToFiles : kMsgCompilingToTarget));
    const uint16_t runFlags = BuildRunFlags(c);
    const uint32_t tick = compiler_.Links().settings.IncludeTimeStamp ? CurrentMilliseconds() : 0xFFFFFFFFu;
    compiler_.mmu.startTick = compiler_.mmu.endTick = tick;

    vl::PendingOutputFile brk;
    const uint16_t result = RunFile(mode, runFlags, brk);
    RestoreRamSettings(mode);
    return result;
}
