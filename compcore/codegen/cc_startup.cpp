#include "cc_startup.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "cc_cglinks.h"
#include "cc_emit.h"
#include "cc_memmap.h"
#include "cc_pp.h"
#include "cc_report.h"
#include "cc_stab.h"
#include "message_ids.h"

namespace {

// Seconds from 1970-01-01 to 1980-01-01.
constexpr int64_t kEpoch1980 = 315532800;

// Opcodes of the start-up code.
enum : uint8_t {
    kLdAImmediate = 0x3E,
    kPrefixED = 0xED,
    kLdIA = 0x47,
    kLdHlImmediate = 0x21,
    kPushHl = 0xE5,
    kExDeHl = 0xEB,
    kLdBImmediate = 0x06,
    kLdCImmediate = 0x0E,
    kCall = 0xCD,
    kLdSpImmediate = 0x31,
    kEnableInterrupts = 0xFB,
    kLdIndirectHlImmediate = 0x36,
    kIncHl = 0x23,
    kJump = 0xC3,
    kStoreHl = 0x22,
};

// Offsets in the parameter block.
constexpr int kBlockRestartAddressA = 8;
constexpr int kBlockRestartAddressB = 12;
constexpr int kBlockStackStart = 36;
constexpr int kBlockStackEnd = 38;
// Behind the code: the parameter block, the CRC field and the time stamp.
constexpr int kTailSize = StartupCode::kParameterBlockSize + 2 + 4;

uint16_t BlockWord(const uint8_t* block, int offset) {
    return static_cast<uint16_t>(block[offset] | block[offset + 1] << 8);
}

}  // namespace

UtcTime SystemUtcClock::Now() {
    UtcTime time;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    time.utcSeconds = now;
    time.daylightSaving = local.tm_isdst > 0;
    // The offset east including daylight saving, turned into the standard offset west.
    time.standardOffsetWest = static_cast<int32_t>(-local.tm_gmtoff) + (time.daylightSaving ? 3600 : 0);
    return time;
}

uint32_t StartupTimeStamp(const UtcTime& time) {
    return static_cast<uint32_t>(time.utcSeconds - time.standardOffsetWest + (time.daylightSaving ? 3600 : 0) -
                                 kEpoch1980);
}

// The addresses the code calls and writes.
struct StartupCode::Symbols {
    uint16_t main = 0, xexit = 0, startup = 0, initDebug = 0, premain = 0;
    uint16_t allocH = 0, bfree = 0, universalBouncer = 0, restartVector = 0;
    bool hasAllocH = false;
    bool heapBlock = false;
    bool restartBlock = false;
};

void StartupCode::Word(uint16_t value) {
    Byte(static_cast<uint8_t>(value));
    Byte(static_cast<uint8_t>(value >> 8));
}

const symbol* StartupCode::FindGlobal(const char* name) {
    return links_.symbols.PeekSymbol(links_.symbols.global, name);
}

bool StartupCode::FindSymbolAddress(const char* name, uint16_t& address) {
    const int32_t bios = links_.bios.LookupBiosSymbol(name, 0);
    if (bios != 0) {
        address = static_cast<uint16_t>(bios);
        return true;
    }
    const symbol* entry = FindGlobal(name);
    if (!entry) return false;
    address = Addr24Offset(entry->address);
    return true;
}

uint16_t StartupCode::LookupStartupSymbol(const char* name) {
    const int32_t bios = links_.bios.LookupBiosSymbol(name, 0);
    if (bios != 0) return static_cast<uint16_t>(bios);
    // A function level outermost (a C function or a global label) that has
    // been placed: address 0 means declared only.
    const symbol* entry = FindGlobal(name);
    if (entry && (entry->chain & 3) == 3 && entry->address != 0) return Addr24Offset(entry->address);
    ReportCodeError(links_.reporter, kMsgStartupSymbolMissing, name);
    return 0;
}

bool StartupCode::CheckProgramSymbols(Symbols& found) {
    // A main that is only declared would be called at address 0.
    const symbol* main = FindGlobal("main");
    if (!main || main->address == 0) {
        ReportCodeError(links_.reporter, kMsgNoMain);
        return false;
    }
    found.main = Addr24Offset(main->address);
    if (!links_.environment.NoBouncers() && found.main >= links_.emission.window.XmemWindowStart) {
        ReportCodeError(links_.reporter, kMsgEntryInXmem);
        return false;
    }
    struct Wanted {
        const char* name;
        uint16_t Symbols::*address;
    };
    const Wanted always[] = {{"__xexit", &Symbols::xexit}, {"dkStartup", &Symbols::startup}};
    const Wanted debug[] = {{"dkInitDebug", &Symbols::initDebug}, {"premain", &Symbols::premain}};
    for (const Wanted& wanted : always)
        if ((found.*wanted.address = LookupStartupSymbol(wanted.name)) == 0) return false;
    // A missing debug entry would otherwise become a call of address 0.
    if (links_.environment.AssumeTarvex())
        for (const Wanted& wanted : debug)
            if ((found.*wanted.address = LookupStartupSymbol(wanted.name)) == 0) return false;
    return true;
}

bool StartupCode::FindOptionalSymbols(Symbols& found, bool sizeOnly) {
    const uint8_t* block = links_.environment.ParameterBlock();
    const bool z180 = !links_.emission.IsTarvex();
    found.restartBlock = z180 && std::memcmp(block + kBlockRestartAddressA, block + kBlockRestartAddressB, 4) != 0;
    found.hasAllocH = FindSymbolAddress("alloc_h", found.allocH);
    found.heapBlock = found.hasAllocH && links_.settings.Get(LayoutSetting::heap) != 0;
    if (sizeOnly) {
        // The block laid out before a compile shows the xmem code of the one
        // before it; the program about to be compiled may bring xmem code of
        // its own. Room for the restart vector is kept whenever the BIOS
        // gives the two names it needs.
        uint16_t unused = 0;
        found.restartBlock = found.restartBlock || (z180 && FindSymbolAddress("_b_all", unused) &&
                                                    FindSymbolAddress("vrst30", unused));
        return true;
    }
    if (found.restartBlock) {
        if (!FindSymbolAddress("_b_all", found.universalBouncer)) {
            links_.reporter.ReportError("%s", "No Universal Bouncer");
            return false;
        }
        if (!FindSymbolAddress("vrst30", found.restartVector)) {
            links_.reporter.ReportError("%s", "No RST30 Jump Vec");
            return false;
        }
    }
    if (found.heapBlock && !FindSymbolAddress("bfree", found.bfree)) {
        ReportCodeError(links_.reporter, kMsgNoBfree);
        return false;
    }
    return true;
}

void StartupCode::EmitCode(const Symbols& found, uint16_t) {
    const MemoryMap& map = links_.map;
    const bool z180 = !links_.emission.IsTarvex();
    if (z180) {
        // The interrupt register takes the vector table's page.
        Byte(kLdAImmediate);
        Byte(static_cast<uint8_t>(map.VectorTableStart >> 8));
        Byte(kPrefixED);
        Byte(kLdIA);
        Instruction(kLdHlImmediate, links_.environment.OutputKind() & 1);
        Byte(kPushHl);
        Byte(kExDeHl);
        Instruction(kLdHlImmediate, map.ProgramCodeLimit);
        Byte(kPushHl);
        Byte(kLdBImmediate);
        Byte(static_cast<uint8_t>(links_.settings.Get(LayoutSetting::rams) - links_.settings.Get(LayoutSetting::logr)));
        Byte(kLdCImmediate);
        Byte(static_cast<uint8_t>(0xE0 | ((map.StackAreaStart >> 12) & 0x0F)));
    }
    Instruction(kCall, found.startup);
    if (z180) {
        Instruction(kLdSpImmediate, static_cast<uint16_t>(map.StackAreaEnd + 1));
        Byte(kEnableInterrupts);
        if (found.restartBlock) {
            // "jp _b_all" into the restart vector.
            Instruction(kLdHlImmediate, found.restartVector);
            Byte(kLdIndirectHlImmediate);
            Byte(kJump);
            Byte(kIncHl);
            Byte(kLdIndirectHlImmediate);
            Byte(static_cast<uint8_t>(found.universalBouncer));
            Byte(kIncHl);
            Byte(kLdIndirectHlImmediate);
            Byte(static_cast<uint8_t>(found.universalBouncer >> 8));
        }
    }
    if (found.hasAllocH) {
        Instruction(kLdHlImmediate, 0);
        Instruction(kStoreHl, found.allocH);
    }
    if (found.heapBlock) {
        Instruction(kLdHlImmediate, map.HeapAreaEnd);
        Byte(kPushHl);
        Instruction(kLdHlImmediate, map.HeapAreaStart);
        Byte(kPushHl);
        Instruction(kCall, found.bfree);
    }
    Instruction(kLdHlImmediate, links_.environment.CompilerVersion());
    Byte(kPushHl);
    if (links_.environment.AssumeTarvex()) {
        Instruction(kCall, found.initDebug);
        Instruction(kCall, found.premain);
    } else {
        Instruction(kCall, found.main);
    }
    Instruction(kLdHlImmediate, 0);
    Byte(kPushHl);
    Instruction(kCall, found.xexit);
}

// The parameter block stays where the memory map put it: the program's
// code follows the start-up area, and "prog_param" names the block there.
// Shorter code is padded with bytes that never run (they lie behind the call
// of __xexit); longer code would overwrite the program's first bytes.
bool StartupCode::KeepReservedLayout() {
    const MemoryMap& map = links_.map;
    // No start-up area laid out for a block (none, or one without the BIOS).
    if (map.StartupCodeSize <= kTailSize) return true;
    if (bytes_.size() > map.ParameterBlockOffset) {
        ReportCodeError(links_.reporter, kMsgStartupOutgrown, static_cast<unsigned>(bytes_.size()),
                        static_cast<unsigned>(map.ParameterBlockOffset));
        return false;
    }
    bytes_.resize(map.ParameterBlockOffset, 0x00);
    return true;
}

void StartupCode::EmitTail(bool sizeOnly) {
    const uint16_t offset = static_cast<uint16_t>(bytes_.size());
    if (sizeOnly) StartupCodeSize = offset;
    const uint8_t* block = links_.environment.ParameterBlock();
    bytes_.insert(bytes_.end(), block, block + kParameterBlockSize);
    links_.map.CrcFieldAddress = static_cast<uint16_t>(links_.map.StartupAreaStart + offset + kParameterBlockSize);
    links_.map.TimeStampAddress = static_cast<uint16_t>(links_.map.CrcFieldAddress + 2);
    Word(0);
    const uint32_t stamp =
        links_.environment.IncludeTimeStamp() ? StartupTimeStamp(links_.clock.Now()) : 0xFFFFFFFFu;
    Word(static_cast<uint16_t>(stamp));
    Word(static_cast<uint16_t>(stamp >> 16));
}

bool StartupCode::WritePageMap() {
    const ADDR24 address = links_.environment.PageMapAddress();
    // Without a reserved table there is nowhere to put the map; never at physical 0.
    if (address == 0) return false;
    uint8_t pages[256] = {};
    EmissionContext& emission = links_.emission;
    if (const EmitCache* variables = emission.slots.RootVarCache) {
        const OriginDirective& region = variables->CurrentRegion();
        int low = Addr24Offset(emission.Regions().LowEnd(region)) >> 8;
        // A region that fills downward holds variables no lower than the
        // memory configuration lets them go: the Z180's own root-data region
        // nominally reaches address 0, over the root code, where no store
        // may pass unnoticed.
        if (!region.FillsUpward()) low = std::max(low, emission.links.memory.DataLowLimit() >> 8);
        const int high = Addr24Offset(emission.Regions().HighEnd(region)) >> 8;
        for (int page = low; page <= high; ++page) pages[page] = 1;
    }
    const uint8_t* block = links_.environment.ParameterBlock();
    for (int page = BlockWord(block, kBlockStackStart) >> 8; page <= BlockWord(block, kBlockStackEnd) >> 8; ++page)
        pages[page] = 1;
    emission.links.image.EmitImageBytes(sizeof pages, address, pages);
    return true;
}

bool StartupCode::BuildsNothing() {
    return links_.environment.KillAllMode() || !links_.environment.IncludeBios();
}

int StartupCode::BuildStartupCode(uint16_t write, bool sizeOnly) {
    bytes_.clear();
    if (BuildsNothing()) {
        // No block is copied: an offset of an earlier build must not stay.
        if (sizeOnly) StartupCodeSize = 0;
        return 1;
    }
    Symbols found;
    if (!sizeOnly && !CheckProgramSymbols(found)) return 0;
    if (!FindOptionalSymbols(found, sizeOnly)) return 0;
    bytes_.reserve(kBufferSize);
    EmitCode(found, write);
    if (!sizeOnly && !KeepReservedLayout()) return 0;
    EmitTail(sizeOnly);
    if (sizeOnly) return static_cast<int>(bytes_.size());

    EmissionContext& emission = links_.emission;
    emission.links.image.EmitImageBytes(static_cast<uint16_t>(bytes_.size()),
                                        emission.Regions().RootAddressToAddr24(links_.map.StartupAreaStart),
                                        bytes_.data());
    if (links_.environment.PointerCheckOn()) WritePageMap();
    return 1;
}

uint16_t StartupCode::ParameterBlockOffset() {
    if (BuildsNothing()) return 0;
    std::vector<uint8_t> lastBuild;
    lastBuild.swap(bytes_);
    Symbols found;
    FindOptionalSymbols(found, true);
    EmitCode(found, 0);
    const auto offset = static_cast<uint16_t>(bytes_.size());
    bytes_.swap(lastBuild);
    return offset;
}

ADDR24 StartupCode::ReserveZ180PageMap() {
    EmitCache* variables = links_.emission.slots.RootVarCache;
    if (!variables) return 0;
    const uint16_t top = Addr24Offset(variables->CurrentAddress());
    const uint16_t table = static_cast<uint16_t>(((top + 1) & 0xFF00) - 0x100);
    const ADDR24 address = links_.emission.Regions().RootAddressToAddr24(table);
    variables->SetAddress(links_.emission.Regions().RootAddressToAddr24(static_cast<uint16_t>(table - 1)));
    return address;
}
