// The watch expression's compile: the enclosing function's text is read
// again from its source (its frame rebuilt, its code dropped), then the one
// line "dkDoWatchExpression(text);" is compiled as its body into the watch
// code region.
#include <algorithm>
#include <cstdio>

#include "cc_compiler.h"
#include "message_ids.h"
#include "xerr.h"

namespace {

constexpr const char* kImplicitWatchRegion = "watchcode";

// The lowest address the Z180's watch code may use: the stack segment's
// start, or above the root code when that reaches into the segment.
uint16_t WatchCodeFloor(const CompilerMmuView& mmu, const MemoryMap& map) {
    const uint32_t aboveRootCode = static_cast<uint32_t>(map.RootCodeLastByte) + 1;
    // With stackStart 0xD000 and root code up to 0xD1FF the floor is 0xD200; root code ending
    // below 0xD000 leaves it at 0xD000.
    return static_cast<uint16_t>(std::max<uint32_t>(mmu.stackStart, aboveRootCode));
}

// Sets a flag for the scope and clears it again, however the scope ends.
template <typename Flag>
class FlagScope {
public:
    FlagScope(Flag& flag, Flag value) : flag_(flag) { flag_ = value; }
    // The flag goes back to its zero value, not to what it held before, so scopes over the same
    // flag must not nest: the end of the inner one would clear it for the outer one too.
    ~FlagScope() { flag_ = Flag{}; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    Flag& flag_;
};

}  // namespace

uint16_t Compiler::CompileWatchExpression(const WatchCompileRequest& request) {
    diskEditors.Forget();
    diskEditors.executionFile = request.executionFile;
    watchExecutionFile_ = request.executionFile;
    FlagScope<int16_t> expressionMode(frontEnd.diagnostics.WatchExpressionMode, int16_t{1});
    FlagScope<int16_t> compileMode(frontEnd.reporter.WatchCompileMode, int16_t{1});
    FlagScope<bool> watching(runFlags_.watchCompile, true);
    FlagScope<ImageSink*> output(redirect_, request.output);
    // EnterWatchRegion switches the memory lines on in the middle of the compile; this switches
    // them off when the compile ends, also by an exception.
    struct MemoryLinesOff {
        EmissionContext& emission;
        ~MemoryLinesOff() { emission.SetMemoryLinesActive(false); }
    } memoryLinesOff{emission};

    char line[1100];
    std::snprintf(line, sizeof line, "dkDoWatchExpression(%s);", request.expression.c_str());
    // Replaces the lines of an earlier watch. Input still begins in the function's source below;
    // SelectMemoryLines turns to this line later.
    frontEnd.sources.MemoryLines.assign(1, line);
    classes.SetStorageClass(request.storageClass);
    frontEnd.sources.BeginSourceInput(request.line, request.column);
    return RunCompilation(input_, request.rootCodeOrigin, request.rootDataOrigin, request.watchData,
                          static_cast<uint16_t>(request.runFlags | kRunWatch));
}

void Compiler::FlushWatchCaches(ImageSink& output) {
    FlagScope<ImageSink*> redirect(redirect_, &output);
    emission.slots.WatchCodeCache->Flush();
    emission.slots.RootVarCache->Flush();
}

void Compiler::WatchCodePlacement() {
    if (emission.IsTarvex()) return;
    EmitCache& cache = *emission.slots.WatchCodeCache;
    if (cache.Region()) return;
    const uint16_t floor = WatchCodeFloor(mmu, memoryMap);
    // Signed, so that a ustk larger than stackEnd gives a negative top and the check below throws
    // instead of the value wrapping. With stackEnd 0xDFFF, ustk 0x200 and a floor of 0xD200, top
    // is 0xDDFF and the region has 0xC00 bytes.
    const int32_t top = static_cast<int32_t>(mmu.stackEnd) - static_cast<uint16_t>(links_.config.ustk);
    if (top < floor) THROW_AT(xWatch, kMsgNoRoomForWatchCode);
    OriginRegions& regions = emission.Regions();
    OriginDirective& region =
        regions.DeclareRegion(kImplicitWatchRegion, kKindWatchCode, MakeAddr24(0, floor), top - floor + 1, cache);
    region.implicit = true;
    regions.SelectOriginRegion(region);
}

void Compiler::FitStackAreaToWatchCode() {
    if (emission.IsTarvex()) return;
    const EmitCache& cache = *emission.slots.WatchCodeCache;
    const OriginDirective* region = cache.Region();
    if (!region) return;
    const uint16_t end = Addr24Offset(cache.CurrentAddress());
    // For a region from 0xD200 with the cache now at 0xD240, StackAreaStart becomes 0xD241. A
    // cache still at the region's start gives the stack area back its full extent from stackStart.
    const bool codeInUse = end > Addr24Offset(region->start);
    memoryMap.StackAreaStart = codeInUse ? static_cast<uint16_t>(end + 1) : mmu.stackStart;
}

void Compiler::WatchSteps::DropCodeFromHere() {
    EmissionContext& emission = emission_;
    EmitCache& null = emission.NullCacheObject();
    // The null cache gets the current code address before it takes the slots, so addresses go on
    // from the same point while code and constants are dropped. EnterWatchRegion later points both
    // slots at the watch code cache.
    null.SetAddress(emission.CurrentCodeAddress());
    emission.slots.CurrentCodeCache = &null;
    emission.slots.ConstantsDestination = &null;
}

void Compiler::WatchSteps::SelectMemoryLines() {
    // The scanner's line is let go before the source changes, so that what is left of it does not
    // come ahead of the watch line.
    frontEnd_.scan.DiscardLine();
    frontEnd_.sources.SelectMemoryLines();
}

void Compiler::WatchSteps::ResetAutoCount() { compilers_.expressionState.AutoReferenced = 0; }

void Compiler::WatchSteps::EnterWatchRegion() {
    EmissionContext& emission = emission_;
    CacheSlots& s = emission.slots;
    emission.NullCacheObject().Reset();
    // Only the logical part of the watch data address is used; the page becomes 0.
    s.RootVarCache->SetAddress(MakeAddr24(0, Addr24Offset(watchDataAddress_)));
    s.CurrentCodeCache = s.WatchCodeCache;
    s.ConstantsDestination = s.WatchCodeCache;
    emission.SetMemoryLinesActive(true);
    parse_.WatchModeWord = kWatchModeText;
}
