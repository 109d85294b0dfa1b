#include "cc_cgwrite.h"

#include <array>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cc_cgstate.h"

// The label base of every label code generation makes up.
static constexpr const char* kGeneratedLabelBase = "__VL_GEN_LAB";

// Each substitute lists what it changes beyond the Tarvex instruction; the
// callers hold no live value there.
const CodeWriter::Row CodeWriter::kZ180Rows[] = {
    // P/V set is the Z180's overflow condition.
    {"jplo,*", &CodeWriter::JumpOnOverflow},
    // The bank register is the MMU's common-bank register, port 0x38; in0
    // also sets S Z P/V H N.
    {"lda,xpc", &CodeWriter::ReadBankRegister},
    {"ldxpc,a", &CodeWriter::WriteBankRegister},
    // Byte rotates through the carry: S Z H P/V N then describe one byte;
    // only the carry is read after them.
    {"rrhl", &CodeWriter::RotateRightHl},
    {"rlde", &CodeWriter::RotateLeftDe},
    {"rrde", &CodeWriter::RotateRightDe},
    {"ld(iy+0),hl", &CodeWriter::StoreHlThroughIy},
    // HL becomes 0 or 1, Z set exactly for 0, carry clear, A BC DE kept;
    // S H P/V N change.
    {"boolhl", &CodeWriter::BoolHl},
    {"ljp*", &CodeWriter::FarJump},
    // The interrupt-state save keeps IFF2 (in P/V) on the stack with A; the
    // restore enables interrupts again only when they were enabled. A and
    // the flags change.
    {"puship", &CodeWriter::SaveInterruptState},
    {"ipset*", &CodeWriter::DisableInterrupts},
    {"popip", &CodeWriter::RestoreInterruptState},
    // Up to 8 bytes: single steps, which change no register and no flag (a
    // cofunction's A, F and alternate set pass through). Beyond that HL and
    // the flags H, N, C change.
    {"addsp,*", &CodeWriter::AdjustStackPointer},
    // The Z180 has no far return or far call: a plain ret and call.
    {"lret", &CodeWriter::NearReturn},
    {"lcall*", &CodeWriter::NearCall},
};

std::string WithoutBlanks(const char* line) {
    std::string text;
    for (const char* p = line; *p; ++p)
        if (*p != ' ' && *p != '\t') text.push_back(*p);
    return text;
}

void CodeWriter::Line(const char* format, ...) {
    // Most lines are fixed text: those need no formatting.
    if (!std::strchr(format, '%')) {
        PutLine(format);
        return;
    }
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    PutLine(line);
}

void CodeWriter::RawFormat(const char* format, ...) {
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    Raw(line);
}

void CodeWriter::DefineLabelHere(const std::string& name) {
    links_.state.lookBack.enabled = false;
    // Code that jumps to the label arrives with flags and HL of its own.
    links_.emission.ForgetConditionFlags();
    links_.output.DefineLabelHere(name.c_str());
    OperandLedger(links_).LabelDefined(name);
}

std::string CodeWriter::NewLabel() { return links_.parsing.MakeUniqueLabel(kGeneratedLabelBase); }

void CodeWriter::PutLine(const char* line) {
    // A jump to a label leaves at the depth the label's code was compiled for.
    OperandLedger(links_).LineWritten(line);
    if (!links_.switches.TargetIsTarvex() && TranslateForZ180(line)) return;
    Raw(line);
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Matches the line's characters, blanks skipped and case ignored, against a
// lower-case pattern: where the line goes on after the pattern, or nullptr.
// Most lines differ from a pattern within its first characters.
const char* MatchIgnoringBlanksAndCase(const char* line, std::string_view lowerPattern) {
    for (const char wanted : lowerPattern) {
        while (IsBlank(*line)) ++line;
        char c = *line;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != wanted) return nullptr;  // the line's end too: a pattern holds no NUL
        ++line;
    }
    return line;
}

}  // namespace

bool CodeWriter::TranslateForZ180(const char* line) {
    // Every generated line passes here and nearly none matches a row: only
    // the rows that begin with the line's first letter are compared, in
    // table order, and the line is compared where it stands, its blanks
    // skipped, with no copy made.
    static const std::array<uint32_t, 128> rowsByFirstLetter = [] {
        static_assert(std::size(kZ180Rows) <= 32, "a row is a bit");
        std::array<uint32_t, 128> rows{};
        for (std::size_t i = 0; i < std::size(kZ180Rows); ++i)
            rows[static_cast<unsigned char>(kZ180Rows[i].tarvex.front()) & 0x7F] |= uint32_t{1} << i;
        return rows;
    }();
    const char* start = line;
    while (IsBlank(*start)) ++start;
    auto first = static_cast<unsigned char>(*start);
    if (first >= 'A' && first <= 'Z') first = static_cast<unsigned char>(first - 'A' + 'a');
    if (first == '\0' || first >= rowsByFirstLetter.size()) return false;
    for (uint32_t rows = rowsByFirstLetter[first]; rows != 0; rows &= rows - 1) {
        const Row& row = kZ180Rows[std::countr_zero(rows)];
        std::string_view pattern(row.tarvex);
        const bool takesOperand = pattern.back() == '*';
        if (takesOperand) pattern.remove_suffix(1);
        const char* rest = MatchIgnoringBlanksAndCase(start, pattern);
        if (!rest) continue;
        const std::string operand = WithoutBlanks(rest);
        if (operand.empty() == takesOperand) continue;
        (this->*row.substitute)(operand);
        return true;
    }
    return false;
}

void CodeWriter::JumpOnOverflow(std::string_view target) {
    RawFormat("jp pe, %.*s", static_cast<int>(target.size()), target.data());
}

void CodeWriter::ReadBankRegister(std::string_view) { Raw("in0 a, (0x38)"); }
void CodeWriter::WriteBankRegister(std::string_view) { Raw("out0 (0x38), a"); }

void CodeWriter::RotateRightHl(std::string_view) {
    Raw("rr h");
    Raw("rr l");
}

void CodeWriter::RotateLeftDe(std::string_view) {
    Raw("rl e");
    Raw("rl d");
}

void CodeWriter::RotateRightDe(std::string_view) {
    Raw("rr d");
    Raw("rr e");
}

void CodeWriter::StoreHlThroughIy(std::string_view) {
    Raw("ld (iy+0), l");
    Raw("ld (iy+1), h");
}

void CodeWriter::BoolHl(std::string_view) {
    const std::string done = NewLabel();
    Raw("push de");
    Raw("ld de, 0");
    Raw("or a");
    Raw("sbc hl, de");
    Raw("pop de");
    RawFormat("jr z, %s", done.c_str());
    Raw("ld hl, 1");
    DefineLabelHere(done);
}

// The far jump to an ADDR24 given as a number. Anything else goes on to the
// assembler as written, which reports it.
void CodeWriter::FarJump(std::string_view target) {
    const std::string text(target);
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (end == text.c_str() || *end != '\0') {
        RawFormat("ljp %s", text.c_str());
        return;
    }
    links_.emission.EmitJump(static_cast<uint32_t>(value), kOpcodeJp, true);
}

void CodeWriter::SaveInterruptState(std::string_view) {
    Raw("ld a, i");
    Raw("push af");
}

void CodeWriter::DisableInterrupts(std::string_view) { Raw("di"); }

void CodeWriter::RestoreInterruptState(std::string_view) {
    const std::string done = NewLabel();
    Raw("pop af");
    RawFormat("jp po, %s", done.c_str());
    Raw("ei");
    DefineLabelHere(done);
}

void CodeWriter::AdjustStackPointer(std::string_view amount) {
    const std::string text(amount);
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 0);
    if (end == text.c_str() || *end != '\0') {
        RawFormat("add sp, %s", text.c_str());
        return;
    }
    constexpr long kMostSingleSteps = 8;
    if (value >= -kMostSingleSteps && value <= kMostSingleSteps) {
        for (long i = 0; i < std::labs(value); ++i) Raw(value > 0 ? "inc sp" : "dec sp");
        return;
    }
    RawFormat("ld hl, %ld", value);
    Raw("add hl, sp");
    Raw("ld sp, hl");
}

void CodeWriter::NearReturn(std::string_view) { Raw("ret"); }

void CodeWriter::NearCall(std::string_view target) {
    RawFormat("call %.*s", static_cast<int>(target.size()), target.data());
}
