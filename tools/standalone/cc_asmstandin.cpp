/*
 * Lets the inline assembler run without the rest of the compiler. Bytes go through PutByte into a
 * memory image below kWindowStart, and an operand that names an unknown symbol leaves a site in
 * the local or global table, which is patched when the symbol is defined. Finish must run after
 * the last line, since it hands waiting local sites to the global table and reports the names
 * still unresolved. The parser services read character escapes but give no sizeof, and jumps and
 * calls go out without any rewriting. StandaloneAssembler wires these parts together.
 */
#include "cc_asmstandin.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "resources.h"

// ---- the region ----

void StandaloneAsmTarget::SetOrigin(uint16_t origin) {
    origin_ = origin;
    address_ = origin;
    end_ = origin;
}

std::vector<uint8_t> StandaloneAsmTarget::Bytes(uint16_t from, uint16_t to) const {
    if (to <= from) return {};
    return std::vector<uint8_t>(image_.begin() + from, image_.begin() + to);
}

void StandaloneAsmTarget::PutByte(uint8_t byte) {
    // At the window the byte is dropped and the address stays put, so later bytes are dropped too
    // and the flag records the loss.
    if (address_ >= kWindowStart) {
        overflowed_ = true;
        return;
    }
    image_[address_++] = byte;
    if (address_ > end_) end_ = static_cast<uint16_t>(address_);
}

void StandaloneAsmTarget::EmitCodeByte(uint8_t byte) {
    // The pad shifts the byte behind it by one, so the address of a field has to be read after the
    // opcode is out, as the transfers below do.
    if (padding_.NeedsIoPrefixPadding(byte)) PutByte(0x00);
    PutByte(byte);
}

void StandaloneAsmTarget::EmitCodeBytes(const uint8_t* bytes, int count) {
    for (int i = 0; i < count; ++i) EmitCodeByte(bytes[i]);  // the class is final: no dispatch a byte
}

// The offset wraps within the 64 KB page and does not carry into the page byte: 0x01FFFF plus 1
// gives 0x010000.
uint32_t StandaloneAsmTarget::Addr24Add(uint32_t address, int32_t offset) {
    return (address & 0xFF0000) | ((address + static_cast<uint32_t>(offset)) & 0xFFFF);
}

// ---- the forward references ----

uint32_t StandaloneAsmTarget::ReferenceSymbol(const char* name, uint32_t site, uint16_t flags, int16_t addend,
                                              uint8_t, const LcallFixup*) {
    auto known = [&](Table& table, uint32_t& address) {
        auto found = table.find(std::string_view(name));
        if (found == table.end() || !found->second.resolved) return false;
        address = found->second.address;
        return true;
    };
    uint32_t address = 0;
    // With both flags set, a local definition hides a global one.
    if ((flags & kFixLocal) && known(local_, address)) return address;
    if ((flags & kFixGlobal) && known(global_, address)) return address;
    if (flags & kFixQuery) return 0;
    // A name that may be either waits in the local table; Finish passes it on if no local
    // definition turns up.
    Table& table = (flags & kFixLocal) ? local_ : global_;
    table[name].sites.push_back({site, flags, addend});
    return 0;
}

void StandaloneAsmTarget::DefineIn(Table& table, const char* name, uint32_t address) {
    // An existing record with its waiting sites is kept. Defining a name again changes the address
    // for later references, but sites already patched keep the old one.
    Record& record = table.try_emplace(name).first->second;
    record.resolved = true;
    record.address = address;
    for (const Site& site : record.sites) Patch(site, address);
    record.sites.clear();
}

void StandaloneAsmTarget::DefineSymbol(const char* name, uint32_t address, uint16_t flags) {
    DefineIn((flags & kFixLocal) ? local_ : global_, name, address);
}

void StandaloneAsmTarget::DefineLocalLabel(const char* name, uint32_t address) { DefineIn(local_, name, address); }

// Unlike DefineIn it leaves no record, so the name can be used afresh afterwards; a name without a
// record is ignored.
void StandaloneAsmTarget::DefineAndReleaseSymbol(const char* name, uint32_t address, uint16_t flags) {
    Table& table = (flags & kFixLocal) ? local_ : global_;
    auto found = table.find(std::string_view(name));
    if (found == table.end()) return;
    for (const Site& site : found->second.sites) Patch(site, address);
    table.erase(found);
}

void StandaloneAsmTarget::PatchByte(uint32_t address, uint8_t byte) {
    const uint16_t logical = static_cast<uint16_t>(address);
    if (logical < kWindowStart) image_[logical] = byte;
}

void StandaloneAsmTarget::Patch(const Site& site, uint32_t value) {
    if (site.flags & kFixNoPatch) return;
    const uint32_t v = value + static_cast<uint32_t>(static_cast<int32_t>(site.addend));
    if (site.flags & kFixRelative8) {
        // A relative jump counts from the byte after its field: field 0x4001 and target 0x4000
        // give 0x4000 - 0x4002 = -2, stored as FE. The 16-bit cast leaves the page out.
        const int displacement = static_cast<int16_t>(static_cast<uint16_t>(v - (site.address + 1)));
        if (displacement < -128 || displacement > 127) {
            reporter_.ReportErrorAt(1, 1, "%s", GetResourceString(kMsgRelativeOutOfRange));
            return;
        }
        PatchByte(site.address, static_cast<uint8_t>(displacement));
    } else if (site.flags & kFixPageByte) {
        // The addend applies to the page, not to the address: 0x123456 with addend 1 stores 13.
        PatchByte(site.address, static_cast<uint8_t>((value >> 16) + site.addend));
    } else if (site.flags & kFixByte) {
        PatchByte(site.address, static_cast<uint8_t>(v));
    } else {
        PatchByte(site.address, static_cast<uint8_t>(v));
        PatchByte(Addr24Add(site.address, 1), static_cast<uint8_t>(v >> 8));
        if (site.flags & kFixLongAddress) PatchByte(Addr24Add(site.address, 2), static_cast<uint8_t>(v >> 16));
    }
}

std::vector<StandaloneAsmTarget::Table::value_type*> StandaloneAsmTarget::WaitingInNameOrder(Table& table) {
    std::vector<Table::value_type*> waiting;
    for (Table::value_type& entry : table)
        if (!entry.second.resolved && !entry.second.sites.empty()) waiting.push_back(&entry);
    // Sorting by name makes the order of the messages independent of the table's own order.
    std::sort(waiting.begin(), waiting.end(), [](auto* a, auto* b) { return a->first < b->first; });
    return waiting;
}

void StandaloneAsmTarget::Finish() {
    // Locals come first because their sites may move to the global table, which the second loop
    // then reports.
    for (Table::value_type* entry : WaitingInNameOrder(local_)) {
        auto& [name, record] = *entry;
        bool reported = false;
        for (const Site& site : record.sites) {
            if (site.flags & kFixGlobal) {
                Record& global = global_[name];
                if (global.resolved)
                    Patch(site, global.address);
                else
                    global.sites.push_back(site);
            } else if (!reported) {
                reporter_.ReportErrorAt(1, 1, "%s", FormatNumbered(kMsgLocalUnresolved, name.c_str()).c_str());
                reported = true;
            }
        }
        record.sites.clear();
    }
    for (Table::value_type* entry : WaitingInNameOrder(global_)) {
        auto& [name, record] = *entry;
        reporter_.ReportErrorAt(1, 1, "%s", FormatNumbered(kMsgGlobalUnresolved, name.c_str()).c_str());
        record.sites.clear();
    }
}

// ---- without a C compiler ----

bool NoParserServices::CompileSizeof(const char* text, std::size_t& consumed, int32_t& value) {
    // Reads past "sizeof" and its operand: a parenthesised group or a name.
    const char* p = text + 6;
    while (*p == ' ' || *p == '\t') ++p;
    // Nested groups are counted, so "sizeof (a(b)) + 1" consumes 13 characters; an unclosed group
    // ends at the terminator.
    if (*p == '(') {
        int depth = 0;
        do {
            if (*p == '(') ++depth;
            if (*p == ')') --depth;
            ++p;
        } while (*p && depth > 0);
    } else {
        while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_') ++p;
    }
    // The length is given even though the call fails, so that the caller can step over the
    // expression.
    consumed = static_cast<std::size_t>(p - text);
    value = 0;
    return false;
}

// The cursor stands just after the backslash and ends after the escape. -1 means that the text
// ended or that x had no hex digit.
int NoParserServices::ParseCharEscape(const char*& cursor) {
    const char c = *cursor;
    if (!c) return -1;
    ++cursor;
    switch (c) {
        case 'n': return '\n';
        case 't': return '\t';
        case 'r': return '\r';
        case 'b': return '\b';
        case 'f': return '\f';
        case 'v': return '\v';
        case 'a': return '\a';
        case 'x': {
            int value = 0;
            int digits = 0;
            // At most two digits are taken: x41B gives 0x41 and leaves the B.
            while (std::isxdigit(static_cast<unsigned char>(*cursor)) && digits < 2) {
                const char h = *cursor++;
                value = value * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (std::tolower(h) - 'a' + 10));
                ++digits;
            }
            return digits ? value : -1;
        }
        default:
            if (c >= '0' && c <= '7') {
                int value = c - '0';
                // Up to three octal digits in all: 101 gives 65, and 777 is 511, cut to 255.
                for (int i = 0; i < 2 && *cursor >= '0' && *cursor <= '7'; ++i) value = value * 8 + (*cursor++ - '0');
                return value & 0xFF;
            }
            return static_cast<unsigned char>(c);
    }
}

// ---- jumps and calls as they stand ----

namespace {

// A relative jump has neither of the two top opcode bits set.
bool IsRelativeOpcode(uint8_t opcode) { return (opcode & 0xC0) == 0; }
bool HasPageByteAfter(uint8_t opcode) { return opcode == kOpcodeLjp || opcode == kOpcodeLcall; }

}  // namespace

void PlainControlTransfer::EmitAddress(uint32_t target, uint8_t opcode) {
    emission_.EmitCodeByte(static_cast<uint8_t>(target));
    emission_.EmitCodeByte(static_cast<uint8_t>(target >> 8));
    if (HasPageByteAfter(opcode)) emission_.EmitCodeByte(static_cast<uint8_t>(target >> 16));
}

JumpFixup PlainControlTransfer::EmitJump(uint32_t target, uint8_t opcode, bool) {
    emission_.EmitCodeByte(opcode);
    const uint32_t field = emission_.CurrentCodeAddress();
    // A relative opcode gets the low byte of target as it stands; no displacement is worked out
    // here.
    if (IsRelativeOpcode(opcode))
        emission_.EmitCodeByte(static_cast<uint8_t>(target));
    else
        EmitAddress(target, opcode);
    return {opcode, field};
}

void PlainControlTransfer::EmitCall(uint32_t target, uint8_t opcode, uint32_t* fieldAddress, symbol*) {
    emission_.EmitCodeByte(opcode);
    if (fieldAddress) *fieldAddress = emission_.CurrentCodeAddress();
    EmitAddress(target, opcode);
}

void PlainControlTransfer::CallRuntimeRoutine(const char* name) {
    emission_.EmitCodeByte(kOpcodeCall);
    const uint32_t field = emission_.CurrentCodeAddress();
    // A routine not yet known gives 0 here; the two bytes are placeholders until its definition
    // patches them through the recorded site.
    const uint32_t target = fixups_.ReferenceSymbol(name, field, kFixGlobal, 0, 0, nullptr);
    EmitAddress(target, kOpcodeCall);
}

// ---- wired together ----

StandaloneAssembler::StandaloneAssembler(const DirectiveEvaluatorFactory& makeEvaluator, int cpuWord,
                                         uint16_t origin, const TextDirectiveFactory& makeTexts)
    : run(settings, makeEvaluator, boxes, nullptr, &tokenizer, makeTexts),
      symbolServices(frontEnd.reporter, frontEnd.scan, frontEnd.diagnostics),
      symbols(symbolServices, symbolServices, CharClassMasks(frontEnd.scan.CharClassTable)),
      tags(inFunctionScope),
      target(frontEnd.reporter, padding),
      transfer(target, target),
      assembler({.scan = frontEnd.scan, .diagnostics = frontEnd.diagnostics, .reporter = frontEnd.reporter,
                 .symbols = symbols, .tags = tags, .macros = frontEnd.macros, .emission = target, .fixups = target,
                 .transfer = transfer, .parser = parser, .driver = target}) {
    neighbours.tarvex = cpuWord == kCpuTarvex;
    symbols.SetUp(SymbolTables::kDefaultSymbols, true);
    tags.AllocateTagTables();
    target.SetOrigin(origin);
    assembler.SelectInstructionSet(cpuWord);
}

std::vector<const sError*> StandaloneAssembler::DiagnosticEntries() const {
    // The entries are borrowed from the diagnostics list and are valid only while it keeps them.
    std::vector<const sError*> entries;
    for (const sError* e = frontEnd.diagnostics.list.head.get(); e; e = e->next.get()) entries.push_back(e);
    return entries;
}
