// The assembler's tokenizer and its diagnostics.
#include "cc_asmlex.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "cc_expand.h"
#include "message_ids.h"
#include "resources.h"

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (Lower(*a) != Lower(*b)) return false;
    return *a == *b;
}

// A name of at most eight bytes packed into one word (0: longer, or empty),
// optionally lowered as SameIgnoringCase compares.
uint64_t PackName(const char* name, bool lower) {
    uint64_t packed = 0;
    for (int i = 0; i < 8; ++i) {
        const char c = lower ? Lower(name[i]) : name[i];
        if (!c) return packed;
        packed |= static_cast<uint64_t>(static_cast<unsigned char>(c)) << (8 * i);
    }
    return name[8] ? 0 : packed;
}

// PackName(name, true) of a name packed with PackName(name, false): the
// ASCII capitals of all eight bytes lowered at once.
uint64_t LowerPacked(uint64_t packed) {
    constexpr uint64_t kEach = 0x0101010101010101ull;
    const uint64_t low7 = packed & (0x7F * kEach);
    const uint64_t atLeastA = low7 + (0x80 - 'A') * kEach;  // top bit: 'A' or above
    const uint64_t aboveZ = low7 + (0x7F - 'Z') * kEach;    // top bit: above 'Z'
    const uint64_t capitals = (atLeastA ^ aboveZ) & ~packed & (0x80 * kEach);
    return packed | capitals >> 2;
}

// Packed names to small numbers in an open table of 256 cells; the first
// value given for a name stays.
class PackedNameMap {
public:
    void Add(uint64_t key, int value) {
        std::size_t i = Home(key);
        while (cells_[i].key && cells_[i].key != key) i = (i + 1) % kCells;
        if (!cells_[i].key) cells_[i] = {key, value};
    }
    int Find(uint64_t key, int absent) const {
        if (!key) return absent;
        for (std::size_t i = Home(key); cells_[i].key; i = (i + 1) % kCells)
            if (cells_[i].key == key) return cells_[i].value;
        return absent;
    }

private:
    static constexpr std::size_t kCells = 256;
    static std::size_t Home(uint64_t key) { return (key * 0x9E3779B97F4A7C15ull) >> 56; }
    struct Cell {
        uint64_t key = 0;
        int value = 0;
    };
    Cell cells_[kCells];
};

// The row that the probe over the table (from the first two characters,
// onward with a case-blind compare) finds for a name, or -1.
int ProbeRow(const InstructionSet& set, const char* text) {
    const int n = set.rowCount;
    const int second = text[0] ? Lower(text[1]) : 0;
    int row = (static_cast<unsigned char>(Lower(text[0])) + 2 * second) % n;
    for (int tries = 0; tries < n; ++tries, row = (row + 1) % n)
        if (SameIgnoringCase(set.rows[row].mnemonic, text)) return row;
    return -1;
}

// Every mnemonic of the set, lowered, to the row the probe finds for it: a
// name in any case then costs one packing and a probe or two.
PackedNameMap MnemonicMapOf(const InstructionSet& set) {
    PackedNameMap map;
    for (int i = 0; i < set.rowCount; ++i) {
        const char* name = set.rows[i].mnemonic;
        map.Add(PackName(name, true), ProbeRow(set, name));
    }
    return map;
}

const PackedNameMap& MnemonicMap(const InstructionSet& set) {
    static const PackedNameMap z180 = MnemonicMapOf(*InstructionSetFor(kCpuZ180));
    static const PackedNameMap tarvex = MnemonicMapOf(*InstructionSetFor(kCpuTarvex));
    return set.cpu == kCpuTarvex ? tarvex : z180;
}

// Register names as written (the table lists both cases); the first row of a name counts.
const PackedNameMap& RegisterMap() {
    static const PackedNameMap map = [] {
        PackedNameMap names;
        for (const RegisterName& reg : kRegisterNames) names.Add(PackName(reg.name, false), reg.code);
        return names;
    }();
    return map;
}

// The ASCII hexadecimal digits (std::isxdigit answers just these in any locale).
bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

// Copies a name of `length` bytes (at most kMaxNameLength) and ends it: short
// names, the most, in a few fixed-size moves instead of a call.
void CopyName(char* to, const char* from, std::size_t length) {
    if (length >= 4 && length <= 8) {
        std::memcpy(to, from, 4);
        std::memcpy(to + length - 4, from + length - 4, 4);
    } else if (length >= 2 && length < 4) {
        std::memcpy(to, from, 2);
        std::memcpy(to + length - 2, from + length - 2, 2);
    } else {
        std::memcpy(to, from, length);
    }
    to[length] = 0;
}

// A C reading of the text (base by prefix), 32 bits; the characters used.
std::size_t ReadCNumber(const char* text, uint32_t& value) {
    char* end = nullptr;
    unsigned long long number = std::strtoull(text, &end, 0);
    value = static_cast<uint32_t>(number);
    return static_cast<std::size_t>(end - text);
}

// ReadCNumber on a run of hex digits (after "0x" when it has one), without
// copying it: the digits as C reads them, hex after "0x", octal after a
// leading 0, decimal otherwise. Runs too long to add up safely go to
// ReadCNumber.
std::size_t ReadCNumberInRun(std::string_view run, uint32_t& value) {
    const bool hex = run.size() > 2 && run[0] == '0' && (run[1] == 'x' || run[1] == 'X');
    const unsigned base = hex ? 16 : run[0] == '0' ? 8 : 10;
    std::size_t i = hex ? 2 : 0;
    uint64_t number = 0;
    for (; i < run.size(); ++i) {
        const char c = run[i];
        const unsigned digit = c <= '9' ? static_cast<unsigned>(c - '0') : static_cast<unsigned>((c | 0x20) - 'a' + 10);
        if (digit >= base) break;
        number = number * base + digit;
    }
    if (i > 15) return ReadCNumber(std::string(run).c_str(), value);
    value = static_cast<uint32_t>(number);
    return i;
}

}  // namespace

void AsmLexer::StartTokens(const char* text) {
    cursor_ = text;
    statementStart_ = text;
    token_ = AsmToken{};
}

namespace {

// "sizeof" at p (which holds an "s"), read no further than the text goes.
bool IsSizeofAt(const char* p) {
    return p[1] == 'i' && p[2] == 'z' && p[3] == 'e' && p[4] == 'o' && p[5] == 'f';
}

// Punctuation as std::ispunct tells it: the ASCII marks in any locale, the
// locale's answer for the other bytes.
bool IsPunctuation(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) return std::ispunct(u) != 0;
    return (u >= '!' && u <= '/') || (u >= ':' && u <= '@') || (u >= '[' && u <= '`') || (u >= '{' && u <= '~');
}

}  // namespace

const char* AsmLexer::SkipSpacing(const char* p) const {
    const ScanState& scan = links_.scan;
    for (;;) {
        if (*p && scan.IsBlank(*p))
            ++p;
        else if (*p == kMarkBytes[0] && IsExpansionMarkAt(p))
            p += kMarkLength;
        else
            return p;
    }
}

int AsmLexer::PeekQuietly() const {
    const ScanState& scan = links_.scan;
    const char* p = SkipSpacing(cursor_);
    const char c = *p;
    const uint32_t classes = scan.ClassOf(c);
    // The same order of tests as NextAsmToken.
    if (!c || c == ';' || (c == '/' && p[1] == '/') || (classes & kClassLineEnd)) return kTokEnd;
    if (c == 's' && IsSizeofAt(p) && !scan.HasClass(p[6], kIdentifierChar)) return kTokNumber;
    if (c == '@' || (classes & kIdentifierStart)) return kTokIdentifier;
    if (c == '"') return kTokString;
    if (c >= '0' && c <= '9') return kTokNumber;
    if (IsPunctuation(c)) return static_cast<unsigned char>(c);
    return kTokBad;
}

int AsmLexer::NextAsmToken() {
    const ScanState& scan = links_.scan;
    const char* p = SkipSpacing(cursor_);
    cursor_ = p;
    // Only the text's first byte is cleared: every reader of the name stops at its end.
    token_.code = kTokEnd;
    token_.text[0] = 0;
    token_.value = 0;
    token_.start = nullptr;
    token_.length = 0;
    token_.column = static_cast<int>(p - statementStart_);
    const char c = *p;
    const uint32_t classes = scan.ClassOf(c);
    if (!c || c == ';' || (c == '/' && p[1] == '/') || (classes & kClassLineEnd)) return kTokEnd;
    if (c == 's' && IsSizeofAt(p) && !scan.HasClass(p[6], kIdentifierChar) && ReadSizeof()) return token_.code;
    if (c == '@' || (classes & kIdentifierStart)) {
        ReadIdentifier();
    } else if (c == '"') {
        ReadString();
    } else if (c >= '0' && c <= '9') {
        ReadNumber();
    } else if (IsPunctuation(c)) {
        token_.code = static_cast<unsigned char>(c);
        ++cursor_;
    } else {
        ReportError(kMsgAsmBadCharacter);
        token_.code = kTokBad;
        ++cursor_;
    }
    return token_.code;
}

// "sizeof" as a whole word: the C compiler reads the unary expression.
bool AsmLexer::ReadSizeof() {
    NoteContextRead();
    std::size_t consumed = 0;
    int32_t value = 0;
    const bool constant = links_.parser.CompileSizeof(cursor_, consumed, value);
    if (!constant) ReportError(kMsgAsmBadSizeof);
    cursor_ += consumed > 0 ? consumed : 6;
    token_.code = kTokNumber;
    token_.value = constant ? value : 0;
    return true;
}

void AsmLexer::ReadIdentifier() {
    const ScanState& scan = links_.scan;
    // Most names are single bytes to their end: found in one run and kept
    // whole, up to the length a name keeps.
    const char* end = cursor_ + 1;
    uint32_t classes = 0;
    while ((classes = scan.ClassOf(*end)) & kIdentifierChar && !(classes & kClassLeadByte) && *end) ++end;
    if (!*end || !(classes & kIdentifierChar)) {
        const auto length = std::min(static_cast<std::size_t>(end - cursor_), static_cast<std::size_t>(kMaxNameLength));
        CopyName(token_.text, cursor_, length);
        token_.packed = PackCopiedName(length);
        token_.code = kTokIdentifier;
        cursor_ = end;
        return;
    }
    std::size_t kept = 0;
    auto keep = [&](char ch) {
        if (kept < static_cast<std::size_t>(kMaxNameLength)) token_.text[kept++] = ch;
    };
    keep(*cursor_++);
    while (*cursor_ && scan.HasClass(*cursor_, kIdentifierChar)) {
        if (scan.IsLeadByte(*cursor_) && cursor_[1]) keep(*cursor_++);
        keep(*cursor_++);
    }
    token_.text[kept] = 0;
    token_.packed = PackName(token_.text, false);
    token_.code = kTokIdentifier;
}

// PackName of the token's name, just copied with its length.
uint64_t AsmLexer::PackCopiedName(std::size_t length) const {
    if (length > 8) return 0;
    if constexpr (std::endian::native == std::endian::little) {
        uint64_t packed = 0;
        std::memcpy(&packed, token_.text, sizeof packed);  // the buffer holds 33 bytes
        return length == 8 ? packed : packed & ((uint64_t{1} << (8 * length)) - 1);
    } else {
        return PackName(token_.text, false);
    }
}

void AsmLexer::ReadString() {
    const ScanState& scan = links_.scan;
    const char* start = ++cursor_;
    while (*cursor_ && *cursor_ != '"') {
        if (scan.IsLeadByte(*cursor_) && cursor_[1]) ++cursor_;
        ++cursor_;
    }
    token_.start = start;
    token_.length = static_cast<std::size_t>(cursor_ - start);
    if (*cursor_ == '"')
        ++cursor_;
    else
        ReportError(kMsgAsmBadConstant);
    token_.code = kTokString;
}

// A number: "0x" and hexadecimal digits are collected first; an "h" suffix
// reads them as hexadecimal, an "l" suffix as a C number with a warning, a
// final "b" after binary digits as binary; anything else is the C reading,
// and what it leaves unread is given back.
void AsmLexer::ReadNumber() {
    if (ReadPlainNumber()) return;
    const char* begin = cursor_;
    const char* p = cursor_;
    const bool hexPrefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    if (hexPrefix) p += 2;
    const char* digits = p;
    while (IsHexDigit(*p)) ++p;
    const std::string_view collected(begin, static_cast<std::size_t>(p - begin));
    uint32_t value = 0;
    if (*p == 'h' || *p == 'H') {
        value = static_cast<uint32_t>(std::strtoul(std::string(digits, p).c_str(), nullptr, 16)) & 0xFFFF;
        cursor_ = p + 1;
    } else if (*p == 'l' || *p == 'L') {
        ReadCNumber(std::string(collected).c_str(), value);
        ReportWarning(false, kMsgPrecisionLost);
        cursor_ = p + 1;
    } else if (!hexPrefix && collected.size() >= 2 && (collected.back() == 'b' || collected.back() == 'B') &&
               collected.find_first_not_of("01") == collected.size() - 1) {
        for (std::size_t i = 0; i + 1 < collected.size(); ++i) value = (value << 1 | (collected[i] - '0')) & 0xFFFF;
        cursor_ = p;
    } else {
        cursor_ = begin + ReadCNumberInRun(collected, value);
        if (cursor_ == begin) cursor_ = begin + 1;
    }
    token_.code = kTokNumber;
    token_.value = static_cast<int32_t>(value);
}

// The common numbers, decimal digits or "0x" and hexadecimal digits, with
// nothing after them that makes them hexadecimal, long or binary: read at
// once, as ReadNumber reads them.
bool AsmLexer::ReadPlainNumber() {
    const char* p = cursor_;
    uint64_t number = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && IsHexDigit(p[2])) {
        for (p += 2; IsHexDigit(*p); ++p)
            number = number * 16 + static_cast<unsigned>(*p <= '9' ? *p - '0' : (*p | 0x20) - 'a' + 10);
    } else if (*p != '0') {
        for (; *p >= '0' && *p <= '9'; ++p) number = number * 10 + static_cast<unsigned>(*p - '0');
        if (IsHexDigit(*p)) return false;
    } else {
        return false;  // octal, or "0x" without digits
    }
    const char after = *p;
    if (p - cursor_ > 15 || after == 'h' || after == 'H' || after == 'l' || after == 'L') return false;
    cursor_ = p;
    token_.code = kTokNumber;
    token_.value = static_cast<int32_t>(static_cast<uint32_t>(number));
    return true;
}

const InstructionRow* AsmLexer::LookupMnemonic(const InstructionSet& set) {
    if (token_.code != kTokIdentifier) return nullptr;
    const int row = MnemonicMap(set).Find(LowerPacked(token_.packed), -1);
    if (row < 0) return nullptr;
    token_.code = set.rows[row].token;
    return &set.rows[row];
}

int AsmLexer::LookupRegisterToken() {
    // Register names have at most three characters.
    if (token_.code != kTokIdentifier || token_.packed >> 24) return kRegNone;
    return RegisterMap().Find(token_.packed, kRegNone);
}

int AsmLexer::RegisterCode(const char* name) { return RegisterMap().Find(PackName(name, false), kRegNone); }

bool AsmLexer::IsMnemonicOf(const InstructionSet& set, const char* name) {
    for (int i = 0; i < set.rowCount; ++i)
        if (SameIgnoringCase(set.rows[i].mnemonic, name)) return true;
    return false;
}

bool AsmLexer::TakeRepeated(char c) {
    if (*cursor_ != c) return false;
    ++cursor_;
    return true;
}

void AsmLexer::SkipToStatementEnd() {
    while (token_.code != kTokEnd && token_.code != kTokDollar) NextAsmToken();
}

int32_t AsmLexer::ReadCharConstant() {
    const char* p = cursor_;
    int32_t value = 0;
    if (*p == '\\') {
        ++p;
        const int escaped = links_.parser.ParseCharEscape(p);
        if (escaped < 0 || *p != '\'') {
            ReportError(escaped < 0 ? kMsgAsmBadConstant : kMsgCharacterExpected, '\'');
            cursor_ = *p ? p + 1 : p;
            NextAsmToken();
            return 0;
        }
        value = escaped;
        cursor_ = p + 1;
    } else if (p[0] && p[0] != '\'' && p[1] == '\'') {
        value = static_cast<unsigned char>(p[0]);
        cursor_ = p + 2;
    } else if (p[0] && p[0] != '\'' && p[1] && p[2] == '\'') {
        value = static_cast<unsigned char>(p[0]) * 256 + static_cast<unsigned char>(p[1]);
        cursor_ = p + 3;
    } else {
        ReportError(kMsgAsmBadConstant);
        while (*p && *p != '\'') ++p;
        cursor_ = *p ? p + 1 : p;
    }
    NextAsmToken();
    return value;
}

// ---- messages ----

void AsmLexer::PositionOf(const char* text, uint16_t& line, uint16_t& column) {
    ScanState& scan = links_.scan;
    char* saved = scan.ScanCursor;
    const bool inLine = scan.PositionBase && text && text >= scan.PositionBase &&
                        text <= scan.PositionBase + std::strlen(scan.PositionBase);
    if (inLine) scan.ScanCursor = const_cast<char*>(text);
    line = scan.CurrentLine();
    column = scan.CurrentColumn();
    scan.ScanCursor = saved;
}

void AsmLexer::ReportErrorText(const std::string& text) {
    NoteContextRead();
    uint16_t line = 0;
    uint16_t column = 0;
    PositionOf(statementStart_, line, column);
    ++errors_;
    links_.reporter.ReportErrorAt(line, static_cast<uint16_t>(token_.column + 1), "%s", text.c_str());
}

void AsmLexer::ReportErrorAtNextToken(MessageId number) {
    const int current = token_.column;
    token_.column = static_cast<int>(SkipSpacing(cursor_) - statementStart_);
    ReportError(number);
    token_.column = current;
}

void AsmLexer::ReportWarningText(bool serious, const std::string& text) {
    if (serious)
        links_.reporter.ReportSeriousWarning("%s", text.c_str());
    else
        links_.reporter.ReportTrivialWarning("%s", text.c_str());
}
