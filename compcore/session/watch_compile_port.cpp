/*
 * Compiles a debugger's watch expression in the scope of a function of the program last compiled.
 * Compile finds that function from the program counter, or falls back to main, and fills a request
 * with its origins and check settings before running the compiler. The caches are shared with the
 * program's compile, so three of them are put back afterwards, while the watch code cache is not
 * among those restored. Compile, MoveCode and ResetCode all finish by fitting the stack area to
 * the watch code.
 */
#include "watch_compile_port.h"

#include "cc_compiler.h"
#include "cc_origin.h"
#include "message_ids.h"
#include "xerr.h"

namespace {

// Puts the caches back where the program compile left them when the scope
// ends: the watch compile moves the root caches to the function's origins.
class CachePositions {
public:
    explicit CachePositions(const CacheSlots& slots) : slots_(slots) {
        for (int i = 0; i < 3; ++i) saved_[i] = Cache(i).SavePosition();
    }
    // Also runs when the watch compile throws, so a faulty expression does not leave the caches
    // moved.
    ~CachePositions() {
        for (int i = 0; i < 3; ++i) Cache(i).RestorePosition(saved_[i]);
    }
    CachePositions(const CachePositions&) = delete;
    CachePositions& operator=(const CachePositions&) = delete;

private:
    EmitCache& Cache(int i) const {
        return i == 0 ? *slots_.RootCodeCache : i == 1 ? *slots_.RootVarCache : *slots_.XmemCodeCache;
    }
    const CacheSlots& slots_;
    EmitCache::Position saved_[3];
};

}  // namespace

EmitCache& WatchCompilePort::WatchCode() { return *compiler_.emission.slots.WatchCodeCache; }

ADDR24 WatchCompilePort::CodeAddress() { return WatchCode().CurrentAddress(); }

uint16_t WatchCompilePort::RunFlagsOf(const DeclarationAttributes& attributes) const {
    uint16_t flags = kRunWatch;
    if (attributes.first & kCodeIndexCheck) flags |= kRunIndexCheck;
    if (attributes.first & kCodePointerCheck) flags |= kRunPointerCheck;
    if (attributes.first & kCodeStackCheck) flags |= kRunStackCheck;
    if (attributes.second & kCodeForSize) flags |= kRunForSize;
    // A setting of 0 adds neither warning flag, 1 adds kRunTrivialWarnings alone, and 2 adds both.
    const int warn = compiler_.Links().config.warn;
    if (warn == 2) flags |= kRunSeriousWarnings;
    if (warn >= 1) flags |= kRunTrivialWarnings;
    return flags;
}

int WatchCompilePort::Compile(const std::string& text, std::optional<ADDR24> programCounter,
                              const std::string& executionFile, ImageSink& output, ADDR24& scope, bool& usedMain) {
    const ProgramSymbolMap& map = compiler_.programSymbols;
    WatchCompileRequest request;
    request.expression = text;
    ADDR24 host = programCounter.value_or(0);
    // GetFunctionKindAt also fills the request's line and column. It is skipped without a program
    // counter, so the 0 put in host is never looked up here.
    usedMain = !programCounter || !map.GetFunctionKindAt(host, request.line, request.column);
    if (usedMain) {
        host = map.FindFunctionStart("main");
        // A start of 0 counts as no main. When this throws, usedMain is already true but scope has
        // not been set.
        if (host == 0 || !map.GetFunctionKindAt(host, request.line, request.column))
            THROW_AT(xWatch, kMsgNoHostFunction);
    }
    ADDR24 rootEntry = 0;
    DeclarationAttributes attributes;
    uint8_t storageClass = kStorageAuto;
    map.FindFunctionAt(host, rootEntry, request.rootCodeOrigin, request.rootDataOrigin, &attributes, &storageClass);
    request.storageClass = storageClass;
    // The scope is the function's code start, not the program counter, so two stops in one
    // function give the same scope.
    scope = request.rootCodeOrigin;
    request.runFlags = RunFlagsOf(attributes);

    // Placement comes before the positions are saved, so the restore does not undo it. It can
    // throw xWatch, which passes on to the caller here, unlike in ResetCode.
    compiler_.WatchCodePlacement();
    const CacheSlots& slots = compiler_.emission.slots;
    CachePositions kept(slots);
    // Taken before the compile can move the root variable cache, so the watch's data starts where
    // that cache now stands.
    request.watchData = slots.RootVarCache->CurrentAddress();
    // Only a function inside the window moves the xmem cache; for others it stays put.
    if (compiler_.emission.window.InWindow(scope)) slots.XmemCodeCache->SetAddress(scope);

    request.executionFile = executionFile;
    request.output = &output;
    const uint16_t result = compiler_.CompileWatchExpression(request);
    // Runs before kept is destroyed, so the caches are still where the watch compile left them.
    compiler_.FitStackAreaToWatchCode();
    return result;
}

void WatchCompilePort::MoveCode(ADDR24 address) {
    WatchCode().SetAddress(address);
    compiler_.FitStackAreaToWatchCode();
}

void WatchCompilePort::ResetCode() {
    // Without room the window still opens: each watch's compile tells why.
    try {
        compiler_.WatchCodePlacement();
    } catch (const xWatch&) {
    }
    EmitCache& cache = WatchCode();
    const OriginDirective* region = cache.Region();
    // Code restarts at the region's start, or at the cache's window start when it has no region.
    cache.SetAddress(region ? region->start : cache.WindowStart());
    compiler_.FitStackAreaToWatchCode();
}

void WatchCompilePort::Flush(ImageSink& output) { compiler_.FlushWatchCaches(output); }

// Returns the same code start that Compile gives as scope, so the two can be compared; 0 means no
// function was found.
ADDR24 WatchCompilePort::FunctionScopeAt(ADDR24 address) {
    ADDR24 rootEntry = 0, codeStart = 0, dataStart = 0;
    return compiler_.programSymbols.FindFunctionAt(address, rootEntry, codeStart, dataStart) ? codeStart : 0;
}

// Global tags stay in the compiler's table after the program's compile; a
// function's own tags are gone with its end, so they have no name here.
std::string WatchCompilePort::TagNameOf(int typeCode) {
    const char* name = compiler_.tags.GetTagName(typeCode);
    return name ? name : "";
}
