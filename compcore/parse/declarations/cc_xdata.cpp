/*
 * Parses xstring and xdata declarations and the #ximport directive, and places their bytes among
 * the xmem code. A block is first collected in memory, then ReserveXmemData finds a region with
 * room for all of it and sets the shared placement pointer, and only then are bytes written there.
 * Reserving leaves the xmem code cache selected, so each path remembers the current cache
 * beforehand and selects it again with ReturnTo. Declarations end by storing the block's physical
 * address in a root variable, while #ximport defines a macro.
 */
#include "cc_xdata.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "cc_cache.h"
#include "cc_decl.h"
#include "cc_emit.h"
#include "cc_literal.h"
#include "cc_macro.h"
#include "cc_codegen.h"
#include "cc_parseutil.h"
#include "cc_pp.h"
#include "cc_reloc.h"
#include "cc_scan.h"
#include "cc_stab.h"
#include "cc_stubs.h"
#include "diskpath.h"

namespace {

constexpr uint16_t kRefSymbol = kFixLocal | kFixGlobal;
// EmitImageBytes takes a 16-bit count: larger blocks go in pieces.
constexpr std::size_t kImageChunk = 0x8000;

// Low byte first; bits above the count are dropped. 0x12345 with a count of 4 gives 45 23 01 00,
// with a count of 2 just 45 23. The count must not exceed 4, the width of the value.
void AppendLittleEndian(std::vector<uint8_t>& bytes, uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The size of a constant in an xdata list by its type code; 0 for none.
int XdataConstantSize(int32_t type) {
    switch (type) {
        case kTypeChar: return 1;
        case kTypeInt:
        case kTypeUnsigned: return 2;
        case kTypeLong:
        case kTypeUnsignedLong:
        case kTypeFloat: return 4;
        default: return 0;
    }
}

// Operands in these places get their value only when the program runs, so nothing can be stored
// for them in the image.
bool LivesAtRunTime(const object& value) {
    return value.location == kLocFrame || value.location == kLocFrameParameter || value.location == kLocStack ||
           value.location == kLocPrimary;
}

// The file when the path names a regular file.
vl::FilePtr OpenRegularFile(const std::string& path) {
    std::string opened;
    vl::FilePtr file = vl::OpenOnDisk(path, "rb", &opened);
    std::error_code error;
    // Opening a directory for reading can succeed on some systems, hence the check by type. The
    // error_code form does not throw; a failed query counts as not regular.
    if (file && !std::filesystem::is_regular_file(opened, error)) file.reset();
    return file;
}

}  // namespace

// ---- placement ----

uint32_t XdataCompiler::XmemPhysical() const {
    const EmissionContext& e = links_.emission;
    return e.window.Addr24ToPhysical(e.slots.XmemCodeCache->CurrentAddress());
}

// Needs the xmem code cache to be set up already, since the pointer starts at its address. `rame`
// counts 4 KB units: 14 gives a limit of 57344.
void XdataCompiler::InitXdataPlacement(uint16_t rame, bool flashLayout, uint32_t xdataSegmentBase) {
    placement_.limit = uint32_t{rame} * 4096;
    placement_.flashLayout = flashLayout;
    placement_.pointer = XmemPhysical();
    placement_.separatePointer = flashLayout ? xdataSegmentBase : placement_.pointer;
}

uint32_t XdataCompiler::GetXdataAddress() const {
    return placement_.flashLayout ? placement_.separatePointer : XmemPhysical();
}

// Keeps only which of the two caches was current, told by whether the offset lies at or above the
// xmem window. No address is kept, because the cache may have moved by the time of ReturnTo.
XdataCompiler::CodePlace XdataCompiler::RememberCodePlace() const {
    const EmissionContext& e = links_.emission;
    return {Addr24Offset(e.CurrentCodeAddress()) >= e.window.XmemWindowStart};
}

// Selects the cache at the address it has now, not the one it had when the block began. If that
// was the xmem cache, code goes on behind the new block instead of over it.
void XdataCompiler::ReturnTo(CodePlace place) {
    EmissionContext& e = links_.emission;
    const EmitCache* cache = place.xmem ? e.slots.XmemCodeCache : e.slots.RootCodeCache;
    e.SelectCodeCache(cache->CurrentAddress());
}

// Compares with the region's last address, not the one after it, so a block can't fill an upward
// region to the last byte: an empty one of 256 bytes takes at most 255. A size of 0 or less has no
// last address and is turned away first.
bool XdataCompiler::RegionHasRoom(const OriginDirective& region, uint32_t count) const {
    if (region.size <= 0) return false;
    const Addr24Window& window = links_.emission.window;
    const int32_t reach = region.FillsUpward() ? region.size - 1 : -(region.size - 1);
    return window.Addr24ToPhysical(window.Addr24Add(region.start, reach)) >= placement_.pointer + count;
}

// Walks from the current region along its follow-on regions until one holds the whole block, which
// is never split between regions. A region switched to on the way stays selected on success, so
// later xmem code goes there too. Callers have to use ReturnTo afterwards, as the xmem cache is
// now the current one.
bool XdataCompiler::ReserveXmemData(uint32_t count) {
    EmissionContext& e = links_.emission;
    EmitCache& xmem = *e.slots.XmemCodeCache;
    OriginDirective* first = &xmem.CurrentRegion();
    // A chain of follow-on regions is at most as long as the list of regions.
    const std::size_t tries = e.Regions().List().size() + 1;
    for (std::size_t i = 0; i < tries; ++i) {
        // Read again on each round, because selecting another region moves the xmem cache.
        placement_.pointer = XmemPhysical();
        OriginDirective& region = xmem.CurrentRegion();
        if (RegionHasRoom(region, count)) {
            e.SelectCodeCache(e.window.PhysicalToAddr24(placement_.pointer));
            return true;
        }
        if (!region.followOn) break;
        e.Regions().SelectOriginRegion(*region.followOn);
    }
    ReportParseError(links_.reporter, kMsgXmemCodeFull);
    // Undoes the walk, so that smaller pieces of code can still use the room left in the first
    // region.
    if (&xmem.CurrentRegion() != first) e.Regions().SelectOriginRegion(*first);
    placement_.pointer = XmemPhysical();
    return false;
}

// Room must have been reserved before, as no limit is checked here. A block of 100000 bytes goes
// out as three pieces of 32768 and one of 1696, each at an address formed anew by Addr24Add.
void XdataCompiler::WriteBlock(const std::vector<uint8_t>& bytes) {
    EmissionContext& e = links_.emission;
    ADDR24 at = e.window.PhysicalToAddr24(placement_.pointer);
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t count = std::min(kImageChunk, bytes.size() - done);
        e.links.image.EmitImageBytes(static_cast<uint16_t>(count), at, bytes.data() + done);
        at = e.window.Addr24Add(at, static_cast<int32_t>(count));
        done += count;
    }
    placement_.pointer += static_cast<uint32_t>(bytes.size());
    // The bytes went to the image without passing through the cache, so it has to be moved by
    // hand; otherwise the next xmem code would overwrite them.
    e.SelectCodeCache(e.window.PhysicalToAddr24(placement_.pointer));
}

// ---- the declarations ----

bool XdataCompiler::AtChar(char c) const {
    const char* cursor = links_.scan.ScanCursor;
    return cursor && *cursor == c;
}

void XdataCompiler::Consume() { links_.util.ConsumeTracked(); }

bool XdataCompiler::CompileXdataDeclaration() {
    ParseUtilities& u = links_.util;
    u.SkipBlanks();
    const bool xstring = u.MatchKeyword("xstring");
    if (!xstring && !u.MatchKeyword("xdata")) return false;
    // Taken before the block is compiled, as DeclareAddressVariable needs to know where code was
    // going before the declaration.
    const CodePlace place = RememberCodePlace();

    char name[kNameBufferSize] = {};
    // A missing name is reported, but the block is still read, so the parser doesn't trip over its
    // contents. It then gets no variable.
    if (!ReadIdentifier(links_.cursor, name, true)) u.ReportExpectedText("name");
    u.SkipBlanks();
    uint32_t address = 0;
    if (AtChar('{')) {
        Consume();
        address = xstring ? CompileXstring() : CompileXdataList();
    } else if (!xstring && AtChar('[')) {
        address = CompileXdataArray();
    } else {
        u.ReportExpectedText(xstring ? "{...}" : "{...} / [...]");
    }
    u.SkipBlanks();
    if (AtChar(';'))
        Consume();
    else
        u.ReportExpectedText("';'");
    // The variable is declared even when the address is 0 after an error, so that later uses of
    // the name still find it.
    if (name[0]) DeclareAddressVariable(name, address, place);
    return true;
}

void XdataCompiler::DeclareAddressVariable(const char* name, uint32_t address, CodePlace place) {
    symbol* entry = links_.symbols.DeclareSymbol(name, 0, static_cast<int16_t>(kTypeUnsignedLong), 0, kKindStatic,
                                                 nullptr, 0);
    // Without a symbol nothing is emitted, and the current cache is untouched.
    if (!entry) return;
    EmissionContext& e = links_.emission;
    // EmitBytes writes at the current place, so the root cache must be selected first; the
    // symbol's address is then exactly where the four bytes land.
    e.SelectCodeCache(e.slots.RootCodeCache->CurrentAddress());
    const ADDR24 here = e.slots.RootCodeCache->CurrentAddress();
    entry->address = here;
    links_.fixups.DefineSymbol(name, here, kFixGlobal);
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(address >> (8 * i));
    links_.stubs.EmitBytes(bytes, 4);
    if (place.xmem) ReturnTo(place);
}

uint32_t XdataCompiler::CompileXdataArray() {
    ReportParseError(links_.reporter, kMsgXdataArray);
    // The dimension is read past so that only the one message stands.
    while (links_.scan.ScanCursor && *links_.scan.ScanCursor && !AtChar(']') && !AtChar(';')) Consume();
    // A ';' is left standing for CompileXdataDeclaration, which expects it next.
    if (AtChar(']')) Consume();
    return 0;
}

// ---- xstring ----

bool XdataCompiler::ReadXstringEntry(std::vector<uint8_t>& text, std::vector<uint32_t>& offsets, int& placed) {
    ParseUtilities& u = links_.util;
    if (!AtChar('"')) {
        u.ReportExpectedText("'\"'");
        return false;
    }
    Consume();
    char buffer[kXstringBufferSize];
    const char* end = links_.literals.ReadStringBody(buffer, sizeof buffer, '"');
    // The answer is past the closing zero, or on it when the string was cut.
    const std::size_t length = end > buffer && end[-1] == '\0' ? static_cast<std::size_t>(end - buffer - 1)
                                                              : static_cast<std::size_t>(end - buffer);
    // Once 1023 strings are stored the rest are still read, so that parsing reaches the closing
    // brace. True here means only that the list can go on.
    if (placed >= kXstringTableEntries - 1) return true;  // read and dropped
    text.insert(text.end(), buffer, buffer + length);
    text.push_back(0);
    // The closing zero is counted: "ab" then "c" turn the offsets into 0, 3, 5.
    offsets.push_back(offsets.back() + static_cast<uint32_t>(length + 1));
    // The count passes this value once, so the message comes once however many strings follow.
    if (++placed == kXstringTableEntries - 1) ReportParseError(links_.reporter, kMsgStringTableFull);
    return true;
}

// Collects the strings, then writes them followed by a table of their 4-byte physical addresses.
// With "ab" and "c" placed at 0x80000, the text takes 5 bytes and the table at 0x80005 holds
// 0x80000 and 0x80003; the answer is 0x80005. A syntax error ends the list, but the strings read
// before it are still placed.
uint32_t XdataCompiler::CompileXstring() {
    ParseUtilities& u = links_.util;
    const CodePlace place = RememberCodePlace();
    std::vector<uint8_t> text;
    std::vector<uint32_t> offsets{0};
    int placed = 0;
    for (bool first = true;; first = false) {
        u.SkipBlanks();
        if (!links_.scan.ScanCursor || !*links_.scan.ScanCursor) break;
        if (AtChar('}')) {
            Consume();
            break;
        }
        // The comma is demanded before each string but the first, and a string must follow it: "}"
        // right after a comma is an error.
        if (!first) {
            if (!AtChar(',')) {
                u.ReportExpectedText("','");
                break;
            }
            Consume();
            u.SkipBlanks();
        }
        if (!ReadXstringEntry(text, offsets, placed)) break;
    }

    // The strings and their table are placed together, so that a full
    // region leaves the image as it was.
    const uint32_t count = static_cast<uint32_t>(placed);
    if (!ReserveXmemData(static_cast<uint32_t>(text.size()) + 4 * count)) {
        ReturnTo(place);
        return 0;
    }
    const uint32_t start = placement_.pointer;
    std::vector<uint8_t> table;
    for (uint32_t i = 0; i < count; ++i) AppendLittleEndian(table, start + offsets[i], 4);
    WriteBlock(text);
    // Read between the two writes, since WriteBlock moves the pointer past what it wrote.
    const uint32_t tableAddress = placement_.pointer;
    WriteBlock(table);
    ReturnTo(place);
    return tableAddress;
}

// ---- xdata ----

void XdataCompiler::AppendFunctionAddress(symbol& function, std::vector<uint8_t>& block,
                                          std::vector<xFixInfo>& fixes) {
    uint16_t flags = kRefSymbol;
    uint32_t address = function.address;
    // A function in xmem is reached through its root entry stub.
    if (address != 0 && links_.emission.window.InWindow(address)) {
        // The slot holds 2 bytes, too few for an xmem address. When no stub exists yet, one is
        // requested and the flag makes the reference resolve to it.
        address = function.stubAddress;
        if (address == 0) {
            links_.stubs.PushPendingStub(&function);
            flags |= kFixViaStub;
        }
    }
    if (address == 0) address = static_cast<uint32_t>(links_.bios.LookupBiosSymbol(function.name, 0));
    // The offset is taken before the slot is appended, so it is the index of the slot's first
    // byte.
    if (address == 0) fixes.push_back({function.name, static_cast<uint32_t>(block.size()), flags, 0});
    AppendLittleEndian(block, address, 2);
}

// Appends one list entry. The order of the tests matters: constants and string literals go first
// because they need no symbol, and the test for a missing symbol guards the branches below, which
// use it. A refused value appends nothing.
bool XdataCompiler::AppendXdataValue(std::vector<uint8_t>& block, std::vector<xFixInfo>& fixes) {
    object value{};
    links_.constants.CompileConstantOperand(value);
    if (value.location == kLocConstant) {
        const int size = XdataConstantSize(value.type);
        if (size == 0) {
            ReportParseError(links_.reporter, kMsgXdataTypeWithoutSize);
            return false;
        }
        AppendLittleEndian(block, static_cast<uint32_t>(value.value), size);
    } else if (value.IsStringLiteral()) {
        // The characters themselves go into the block with a closing zero, not a pointer to them.
        const std::string& text = links_.literals.StringText();
        block.insert(block.end(), text.begin(), text.end());
        block.push_back(0);
    } else if (LivesAtRunTime(value) || !value.sym) {
        ReportParseError(links_.reporter, kMsgConstantExpected);
        return false;
    } else if (links_.types.IsFunctionOperand(value)) {
        AppendFunctionAddress(*value.sym, block, fixes);
    } else if (value.sym->kind == kKindExtern) {
        // The address is not known yet, so two zero bytes hold the slot. The constant offset, as
        // in `table + 4`, travels as the addend.
        fixes.push_back({value.sym->name, static_cast<uint32_t>(block.size()), kRefSymbol,
                         static_cast<int16_t>(value.value)});
        AppendLittleEndian(block, 0, 2);
    } else {
        AppendLittleEndian(block, value.sym->address + static_cast<uint32_t>(value.value), 2);
    }
    return true;
}

// Builds the block from its values, finds room for it, then settles the open addresses and writes
// it. A bad value doesn't stop the list, so later ones are checked too; the rest is still written,
// but the answer is 0.
uint32_t XdataCompiler::CompileXdataList() {
    ParseUtilities& u = links_.util;
    const CodePlace place = RememberCodePlace();
    placement_.pointer = XmemPhysical();
    std::vector<uint8_t> block;
    std::vector<xFixInfo> fixes;
    bool failed = false;
    u.SkipBlanks();
    // An empty list is caught here because the loop starts by demanding a value. It reserves 0
    // bytes and gives the current address.
    if (AtChar('}')) {
        Consume();
    } else {
        for (;;) {
            u.SkipBlanks();
            if (!AppendXdataValue(block, fixes)) failed = true;
            u.SkipBlanks();
            if (AtChar(',')) {
                Consume();
                continue;
            }
            if (AtChar('}')) {
                Consume();
            } else {
                u.ReportExpectedText(", / {");
                failed = true;
            }
            break;
        }
    }

    if (!ReserveXmemData(static_cast<uint32_t>(block.size()))) {
        ReturnTo(place);
        return 0;
    }
    // The block's address is taken after the room was found: it may lie in a follow-on region.
    const uint32_t start = placement_.pointer;
    const Addr24Window& window = links_.emission.window;
    for (const xFixInfo& fix : fixes) {
        // The fixup tables need the slot's final address, so this waits until the block's start is
        // known.
        const ADDR24 slot = window.PhysicalToAddr24(start + fix.offset);
        // A name already resolved comes back without the addend; one still
        // unknown comes back 0 and its slot is patched with both later.
        uint32_t address = links_.fixups.ReferenceSymbol(fix.name.c_str(), slot, fix.flags, fix.addend);
        if (address != 0) address += static_cast<uint32_t>(fix.addend);
        // Patched in memory before WriteBlock, low byte first: address 0xC100 with addend 6 is
        // stored as 06 C1.
        block[fix.offset] = static_cast<uint8_t>(address);
        block[fix.offset + 1] = static_cast<uint8_t>(address >> 8);
    }
    WriteBlock(block);
    ReturnTo(place);
    return failed ? 0 : start;
}

// ---- #ximport ----

void XdataCompiler::SkipRestOfLine() {
    while (links_.scan.ScanCursor && *links_.scan.ScanCursor) links_.scan.ConsumeChar();
}

// Reads the macro name away after a failed import, so that it isn't left on the line for the
// parser.
void XdataCompiler::SkipSymbolName() {
    char name[kNameBufferSize];
    ReadIdentifier(links_.cursor, name, false);
}

// The opening quote may be missing, but the closing one is required: the end of the line before it
// is a failure.
bool XdataCompiler::ReadXimportName(std::string& name) {
    links_.util.SkipSpacesAndTabs();
    if (AtChar('"')) Consume();
    for (;;) {
        const char* cursor = links_.scan.ScanCursor;
        const char c = cursor ? *cursor : '\0';
        // Tested before the length, so a name of exactly 512 characters is still accepted.
        if (c == '"') {
            Consume();
            return true;
        }
        if (c == '\0' || c == '\r' || c == '\n' || name.size() >= kXimportNameLimit) return false;
        // Backslashes become slashes, so that paths written the Windows way open on other systems
        // too.
        name += c == '\\' ? '/' : c;
        Consume();
    }
}

// Tries the name as written, then below the program directory. `tried` follows along so that the
// message shows the last path attempted. Each failure skips the macro name before reporting.
bool XdataCompiler::ReadXimportFile(const std::string& name, std::vector<uint8_t>& bytes) {
    std::string tried = name;
    vl::FilePtr file;
    // A drive letter means nothing here: the name is not found.
    if (!vl::HasDriveLetter(name)) {
        file = OpenRegularFile(name);
        const std::string joined = links_.programDirectory + name;
        if (!file && joined.size() <= kXimportNameLimit) {
            tried = joined;
            file = OpenRegularFile(joined);
        }
    }
    if (!file) {
        SkipSymbolName();
        ReportParseError(links_.reporter, kMsgXimportNotFound, tried.c_str());
        return false;
    }
    std::FILE* f = file.get();
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        SkipSymbolName();
        ReportParseError(links_.reporter, kMsgXimportNotFound, tried.c_str());
        return false;
    }
    // Checked before the buffer is sized, so a huge file costs no memory.
    if (static_cast<unsigned long>(size) > kXimportSizeLimit) {
        SkipSymbolName();
        ReportParseError(links_.reporter, kMsgXmemCodeFull);
        return false;
    }
    bytes.resize(static_cast<std::size_t>(size));
    // An empty file passes, as 0 bytes are asked for and read; its block is then only the length.
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        SkipSymbolName();
        ReportParseError(links_.reporter, kMsgXimportNotFound, tried.c_str());
        return false;
    }
    return true;
}

void XdataCompiler::EmitXimportByte(uint8_t byte) {
    EmissionContext& e = links_.emission;
    // Read before the byte goes out, since emitting moves the address on and the test below is
    // about the byte just written.
    const ADDR24 here = e.CurrentCodeAddress();
    e.EmitCodeByte(byte);
    // The last byte of the window: the data goes on at the start of the next page.
    if (Addr24Offset(here) == e.window.XmemWindowStart + kPageSize - 1) e.SelectCodeCache(e.window.Addr24Add(here, 1));
}

// Places the file as a 4-byte length, low byte first, followed by its contents. The macro gives
// the address of the length, so the data starts 4 bytes further on. Without a macro name an error
// is reported, but the bytes are placed all the same.
void XdataCompiler::HandleXimportDirective() {
    const CodePlace place = RememberCodePlace();
    std::string name;
    if (!ReadXimportName(name)) {
        ReportParseError(links_.reporter, kMsgXimportBadName);
        SkipRestOfLine();
        return;
    }
    std::vector<uint8_t> bytes;
    if (!ReadXimportFile(name, bytes)) return;
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    if (!ReserveXmemData(size + 4)) {
        SkipSymbolName();
        ReturnTo(place);
        return;
    }

    char symbolName[kNameBufferSize];
    if (ReadIdentifier(links_.cursor, symbolName, false)) {
        char text[32];
        // Must come before the first byte is emitted, while the cache still stands at the block's
        // start. Address 0x81234 becomes the text 0x81234L, a long constant.
        std::snprintf(text, sizeof text, "0x%lxL", static_cast<unsigned long>(XmemPhysical()));
        links_.macros.DefineMacro(symbolName, text);
    } else {
        const char* cursor = links_.scan.ScanCursor;
        ReportParseError(links_.reporter, kMsgXimportNoSymbol, cursor ? cursor : "");
    }

    EmissionContext& e = links_.emission;
    e.SelectCodeCache(e.slots.XmemCodeCache->CurrentAddress());
    for (int i = 0; i < 4; ++i) EmitXimportByte(static_cast<uint8_t>(size >> (8 * i)));
    for (uint8_t byte : bytes) EmitXimportByte(byte);
    // These bytes went through the code cache and not WriteBlock, so the pointer has to catch up
    // with the cache here.
    placement_.pointer = XmemPhysical();
    ReturnTo(place);
}
