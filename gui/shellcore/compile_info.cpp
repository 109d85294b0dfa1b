/*
 * Turns the figures of the last compile into display texts keyed by control id. Addresses are
 * first reduced to 16-bit offsets or mapped to physical addresses, then written as hex in rows of
 * start, end and size. Totals and speed go through numbered message resources instead. No state is
 * kept between calls, so the result depends on the source passed in and the resource texts.
 */
#include "compile_info.h"

#include <cinttypes>
#include <cstdio>

#include "resources.h"

namespace vl {

namespace {

constexpr uint16_t kStackTop = 0xDFFF;

// The format must hold one conversion for an unsigned int, which is why the value is cast. Text
// beyond 31 characters would be cut.
std::string Hex(const char* format, uint32_t value) {
    char text[32];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(value));
    return text;
}

// A numbered text with the number put in its place.
std::string Counted(MessageId number, uint64_t value) {
    return FormatNumbered(number, std::to_string(value));
}

// Fills three consecutive ids. Both ends are inclusive, hence the added 1: C000 to C0FF gives
// 0100.
void Row16(std::map<int, std::string>& texts, int first, uint16_t start, uint16_t end) {
    texts[first] = Hex("%04X", start);
    texts[first + 1] = Hex("%04X", end);
    texts[first + 2] = Hex("%04X", static_cast<uint16_t>(end - start + 1));
}

}  // namespace

std::map<int, std::string> CompileInfoTexts(const CompileInfoSource& source) {
    const CompilerMmuView& mmu = source.mmu;
    std::map<int, std::string> texts;
    const uint16_t rootStart = Addr24Offset(mmu.rootCodeStart);
    const uint16_t rootEnd = Addr24Offset(mmu.rootCodeEnd);
    Row16(texts, 101, rootStart, rootEnd);

    // Unlike the 16-bit rows, the end here is exclusive, so the size is a plain difference: 80000
    // to 80400 gives 00400.
    const uint32_t xmemStart = source.window.Addr24ToPhysical(mmu.xmemCodeStart);
    const uint32_t xmemEnd = source.window.Addr24ToPhysical(mmu.xmemCodeEnd);
    texts[104] = Hex("%05X", xmemStart);
    texts[105] = Hex("%05X", xmemEnd);
    texts[106] = Hex("%05X", xmemEnd - xmemStart);

    Row16(texts, 107, mmu.watchCodeStart, mmu.watchCodeEnd);
    Row16(texts, 110, source.stackOrigin, kStackTop);
    // Root data grows downward from its top.
    const uint16_t dataLowest = Addr24Offset(mmu.rootDataEnd);
    // The start field holds the highest address, so the row takes the end field first: B000 to
    // BFFF gives 1000, while the swapped order would give F002.
    const uint16_t dataTop = Addr24Offset(mmu.rootDataStart);
    Row16(texts, 113, dataLowest, dataTop);

    texts[125] = Counted(kMsgCodeBytes, static_cast<uint32_t>((xmemEnd - xmemStart) + (rootEnd - rootStart) + 2u));
    texts[126] = Counted(kMsgRootDataBytes, static_cast<uint16_t>(dataTop - dataLowest + 1));
    texts[128] = Counted(kMsgLinesCompiled, mmu.lineCount);
    // The difference is modulo 2^32, so a tick count that wraps between the two readings still
    // gives the true time. Zero selects the no-compile text below and keeps the division from
    // dividing by zero.
    const uint32_t elapsed = mmu.endTick - mmu.startTick;
    texts[129] = Counted(kMsgSeconds, elapsed / 1000);
    // 64 bits: lines times 60000 overflows 32 bits from 71,583 lines.
    texts[130] = elapsed == 0 ? GetResourceString(kMsgNoCompileYet) : Counted(kMsgLinesPerMinute, uint64_t{mmu.lineCount} * 60000u / elapsed);
    texts[134] = "0";
    texts[135] = "0";
    texts[136] = Hex("0x%04X", source.boardType);
    return texts;
}

}  // namespace vl
