#include "cc_chains.h"

#include "cc_addr24.h"
#include "cc_cgwrite.h"
#include "cc_report.h"
#include "cc_stab.h"
#include "message_ids.h"
#include "resources.h"

namespace {

constexpr uint16_t kReferenceNoPatch = 0x4000;

enum : uint8_t {
    kCall = 0xCD,
    kLongCall = 0xCF,
    kJump = 0xC3,
    kLongJump = 0xC7,
};

// The value word of a chain's symbol: who placed it.
enum : int16_t {
    kPlacedByProgram = 1,
    kPlacedByBios = 2,
};

}  // namespace

void FunctionChains::CreateFunctionChains() {
    names_.clear();
    segments_.clear();
    functions_.clear();
}

void FunctionChains::DeclareFunctionChain(const std::string& chain) {
    if (NameFreeForChain(chain)) names_.insert(chain);
}

void FunctionChains::AddChainSegment(const std::string& chain, uint32_t address) {
    if (!NameFreeForChain(chain)) return;
    names_.insert(chain);
    segments_[chain].push_back(address);
}

void FunctionChains::AddChainFunction(const std::string& chain, const std::string& function) {
    if (!NameFreeForChain(chain)) return;
    names_.insert(chain);
    functions_[chain].push_back(function);
    services_.ReferenceRoutine(function.c_str(), kReferenceNoPatch);
}

void FunctionChains::EmitFunctionChains() {
    const bool bios = services_.CompilingBios();
    if (bios) biosClosings_.clear();
    for (const std::string& chain : names_) EmitChain(chain);
    if (!bios) RestoreBiosClosings(names_);
    CreateFunctionChains();
}

void FunctionChains::EmitChain(const std::string& chain) {
    services_.SelectRootCodeCache();
    const uint32_t start = services_.CodeAddress();
    writer_.Line("ld a, xpc");
    writer_.Line("push af");
    // Where a bridge from the BIOS's chain enters: past the two saves.
    const uint32_t afterSave = services_.CodeAddress();
    if (auto found = segments_.find(chain); found != segments_.end())
        for (uint32_t segment : found->second) CallSegment(segment);
    if (auto found = functions_.find(chain); found != functions_.end())
        for (const std::string& function : found->second) services_.CallRuntimeRoutine(function.c_str());
    if (chain == kGlobalInitChain) services_.EmitFuncblkInitTable();
    const uint32_t end = services_.CodeAddress();
    writer_.Line("pop af");
    writer_.Line("ld xpc, a");
    writer_.Line("ret");
    BindChain(chain, start, end, afterSave);
}

void FunctionChains::CallSegment(uint32_t segment) {
    if (Addr24Offset(segment) < services_.XmemWindowStart()) {
        services_.EmitCall(segment, kCall);
        return;
    }
    writer_.Line("ld a, %d", Addr24Page(segment));
    writer_.Line("ld xpc, a");
    // A Tarvex segment in the window returns with "lret", so it must be
    // entered by a long call; the Z180 segments return with "ret".
    services_.EmitCall(segment, services_.TargetIsTarvex() ? kLongCall : kCall);
}

// A chain may take a name that is only declared so far (the prototype its
// callers use) or that the BIOS gave its own chain of that name. A variable
// or a function the program already placed keeps its name: the chain is
// refused where it is named, and so at the end when the global came later.
bool FunctionChains::NameFreeForChain(const std::string& chain) {
    const symbol* entry = symbols_.LookupSymbol(chain.c_str(), false, symbols_.global);
    if (!entry || entry->value == kPlacedByBios) return true;
    const bool declaredOnly = !entry->defined && Addr24Offset(entry->address) == 0 && entry->value == 0 &&
                              (entry->kind == kKindStatic || entry->kind == kKindExtern);
    if (declaredOnly) return true;
    reporter_.ReportError("%s", FormatNumbered(kMsgRedefinition, chain.c_str()).c_str());
    return false;
}

void FunctionChains::BindChain(const std::string& chain, uint32_t start, uint32_t end, uint32_t afterSave) {
    const char* name = chain.c_str();
    symbol* entry = symbols_.LookupSymbol(name, false, symbols_.global);
    if (entry && entry->value == kPlacedByBios) {
        BridgeFromBiosChain(entry->endAddress, afterSave);
        return;
    }
    if (!NameFreeForChain(chain)) return;
    services_.DefineSymbol(name, start);
    if (!entry) entry = symbols_.DeclareSymbol(name, 3, 2, 0, kKindStatic, nullptr, 0);
    entry->address = start;
    entry->endAddress = end;
    entry->value = services_.CompilingBios() ? kPlacedByBios : kPlacedByProgram;
    if (entry->value == kPlacedByBios) KeepBiosClosing(chain, end);
}

void FunctionChains::KeepBiosClosing(const std::string& chain, uint32_t end) {
    std::vector<uint8_t>& bytes = biosClosings_[chain];
    bytes.clear();
    for (size_t i = 0; i < BridgeSize(); ++i) bytes.push_back(services_.RootCodeByte(end + static_cast<uint32_t>(i)));
}

// The board still holds what the last program wrote at a BIOS chain's end:
// a program that does not extend the chain puts the BIOS's closing code back.
void FunctionChains::RestoreBiosClosings(const std::set<std::string>& extended) {
    for (const auto& [chain, bytes] : biosClosings_) {
        if (extended.count(chain)) continue;
        const symbol* entry = symbols_.LookupSymbol(chain.c_str(), false, symbols_.global);
        if (!entry || entry->value != kPlacedByBios) continue;
        services_.EmitImageBytes(static_cast<uint16_t>(bytes.size()),
                                 services_.RootAddressToAddr24(Addr24Offset(entry->endAddress)), bytes.data());
    }
}

// A long jump on the Tarvex (opcode, address, page); the Z180 reaches the
// program's chain in root code by a plain jump.
size_t FunctionChains::BridgeSize() { return services_.TargetIsTarvex() ? 4 : 3; }

void FunctionChains::BridgeFromBiosChain(uint32_t biosEnd, uint32_t target) {
    const uint16_t logical = Addr24Offset(target);
    const uint8_t bytes[4] = {services_.TargetIsTarvex() ? kLongJump : kJump, static_cast<uint8_t>(logical),
                              static_cast<uint8_t>(logical >> 8), Addr24Page(target)};
    services_.EmitImageBytes(static_cast<uint16_t>(BridgeSize()), services_.RootAddressToAddr24(Addr24Offset(biosEnd)),
                             bytes);
}
