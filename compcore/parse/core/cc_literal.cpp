/*
 * Reads numbers, character constants and string literals at the scan cursor and turns them into
 * operands. A number is gathered into both a value and a text: integers use the value, while a
 * point or an exponent sends the text to from_chars. Character constants and string bodies share
 * one escape decoder, which both call with the in-literal flag up. A string's decoded bytes pass
 * through a reusable buffer into the kept text and then to the literal pool, whose label names the
 * operand. Those names stay valid until Reset.
 */
#include "cc_literal.h"

#include <charconv>
#include <cstring>
#include <new>

#include "cc_block.h"
#include "cc_codegen.h"
#include "cc_funccontext.h"
#include "cc_parsestate.h"
#include "cc_parseutil.h"
#include "cc_report.h"
#include "cc_stubs.h"

namespace {

constexpr std::size_t kStringBufferSize = 256;
constexpr std::size_t kStringBufferShrinkAbove = 512;
// Lies below the largest float, about 3.4e38, so a value that passes this limit can be narrowed
// without overflow.
constexpr double kLargestFloatConstant = 3e38;

bool IsDecimalDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The value of an escape letter; the letters not listed stand for themselves.
uint8_t EscapeLetterValue(unsigned char letter) {
    switch (letter) {
        case 'a': return 7;
        case 'b': return 8;
        case 'f': return 12;
        case 'n': return 10;
        case 'r': return 13;
        case 't': return 9;
        case 'v': return 11;
        default: return letter;
    }
}

// Gives the 32-bit pattern of the value as a float, since an operand holds its constant as an
// integer: 1.0 becomes 0x3F800000.
uint32_t FloatBits(double value) {
    const float narrowed = static_cast<float>(value);
    uint32_t bits = 0;
    std::memcpy(&bits, &narrowed, sizeof bits);
    return bits;
}

}  // namespace

bool IsHexDigit(char c) { return HexDigitValue(c) < 16; }

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 16;
}

char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Frees the label texts, so an operand named before this call must not be used after it. The
// number text needs no clearing here because ParseNumber empties it first.
void LiteralReader::Reset() {
    stringText_.clear();
    stringBuffer_.assign(kStringBufferSize, 0);
    labels_.clear();
}

void StringBodyReader::SetInLiteral(bool on) { links_.blocks.InLiteral = on ? 1 : 0; }

void LiteralReader::KeepAndConsume() {
    numberText_ += static_cast<char>(Peek());
    Consume();
}

// ParseNumber consumes nothing when it answers false, so the character constant is tried from the
// same position.
bool LiteralReader::ParseConstant(object& operand) { return ParseNumber(operand) || ParseCharConstant(operand); }

bool LiteralReader::ParseNumber(object& operand) {
    unsigned char c = Peek();
    if (!IsDecimalDigit(c) && c != '.') return false;
    numberText_.clear();
    if (c == '.') {
        ReadFloat(operand, false);
        return true;
    }
    int base = 10;
    // A lone 0 also takes this path: no digits follow, and the value stays 0. For 0.25 the kept
    // text starts at the point, which from_chars accepts.
    if (c == '0') {
        Consume();  // an octal or hexadecimal prefix: not part of the number text
        base = 8;
        if (Peek() == 'x' || Peek() == 'X') {
            Consume();
            base = 16;
        }
    }
    uint32_t value = 0;
    for (c = Peek(); IsHexDigit(static_cast<char>(c)); c = Peek()) {
        const int digit = HexDigitValue(static_cast<char>(c));
        // A letter ends a decimal or octal number, so the E of 1e3 and the F of 3F reach the
        // suffix switch. In a hexadecimal number both are digits.
        if (digit > 9 && base != 16) break;
        // The offending digit is not consumed: 019 gives 1 and leaves the cursor at the 9.
        if (base == 8 && digit > 7) {
            ReportCodeError(links_.reporter, kMsgBadOctalDigit);
            break;
        }
        KeepAndConsume();
        value = base == 10 ? value * 10 + digit : (value << (base == 8 ? 3 : 4)) + digit;
    }

    int32_t type = kTypeInt;
    switch (ToUpperAscii(static_cast<char>(Peek()))) {
        case '.':
            ReadFloat(operand, false);
            return true;
        case 'E':
            ReadFloat(operand, true);
            return true;
        case 'F':
            Consume();
            MakeObject::SetConstant(operand, kTypeFloat, static_cast<int32_t>(FloatBits(static_cast<double>(value))));
            return true;
        case 'L':
            Consume();
            type = kTypeLong;
            if (Peek() == 'u' || Peek() == 'U') {
                Consume();
                type = kTypeUnsignedLong;
            } else if (value >= 0x80000000u) {
                type = kTypeUnsignedLong;
            }
            break;
        case 'U':
            Consume();
            type = kTypeUnsigned;
            if (Peek() == 'l' || Peek() == 'L') {
                Consume();
                type = kTypeUnsignedLong;
            } else if (value > 0xFFFFu) {
                type = kTypeUnsignedLong;
            }
            break;
        default:
            // Without a suffix, only octal and hexadecimal numbers can become unsigned int: 0x8000
            // is unsigned, while 32768 is long.
            if (value <= 0x7FFFu) type = kTypeInt;
            else if (base != 10 && value <= 0xFFFFu) type = kTypeUnsigned;
            else if (value <= 0x7FFFFFFFu) type = kTypeLong;
            else type = kTypeUnsignedLong;
            break;
    }
    MakeObject::SetConstant(operand, type, static_cast<int32_t>(value));
    return true;
}

void LiteralReader::ScanDigits() {
    while (IsDecimalDigit(Peek())) KeepAndConsume();
}

// Expects the cursor on the E. One sign or first digit is kept here, and ScanDigits takes the
// rest.
void LiteralReader::ScanExponent() {
    KeepAndConsume();  // the E
    const unsigned char c = Peek();
    if (c == '+' || c == '-' || IsDecimalDigit(c)) KeepAndConsume();
    ScanDigits();
}

// The digits before the point or the E are already in the number text. exponentNext tells which of
// the two the cursor stands on: true for 1e3, false for 2.5E-3, where the E is looked for after
// the fraction.
void LiteralReader::ReadFloat(object& operand, bool exponentNext) {
    if (!exponentNext) {
        KeepAndConsume();  // the point
        ScanDigits();
        exponentNext = ToUpperAscii(static_cast<char>(Peek())) == 'E';
    }
    if (exponentNext) ScanExponent();

    // from_chars reads the same in every locale. A text without digits reads as 0.
    double value = 0.0;
    const char* first = numberText_.data();
    const auto [end, error] = std::from_chars(first, first + numberText_.size(), value);
    (void)end;
    // Two tests are needed: 1e39 fits a double and is stopped by the comparison, while 1e400 does
    // not and comes back as out of range.
    if (error == std::errc::result_out_of_range || value > kLargestFloatConstant) {
        ReportCodeError(links_.reporter, kMsgFloatTooLarge);
        value = 0.0;
    } else if (error != std::errc()) {
        value = 0.0;
    }
    MakeObject::SetConstant(operand, kTypeFloat, static_cast<int32_t>(FloatBits(value)));
}

bool LiteralReader::ParseCharConstant(object& operand) {
    links_.cursor.SkipBlanks();
    if (Peek() != '\'') return false;
    Consume();
    SetInLiteral(true);
    // The value is an unsigned byte, so '\xff' gives 255 and not -1.
    const uint8_t value = ParseCharEscape();
    MakeObject::SetConstant(operand, kTypeChar, value);
    links_.cursor.SkipBlanks();
    if (Peek() == '\'')
        Consume();
    else
        links_.util.ReportExpectedCharacter('\'');
    SetInLiteral(false);
    return true;
}

uint8_t StringBodyReader::ParseCharEscape() {
    unsigned char c = Peek();
    // Nothing is consumed at the end of the line, so the caller still sees the end there.
    if (c == 0) return 0;  // the end of the line
    Consume();
    if (c != '\\') return c;
    c = Peek();
    if (c == 0) return '\\';
    Consume();
    // The x is left out so that it reaches the hexadecimal branch. Binary escapes need the capital
    // B, as the small one is the backspace.
    if (c >= 'a' && c <= 'z' && c != 'x') return EscapeLetterValue(c);
    if (IsDecimalDigit(c)) return OctalEscape(c);
    if (c == 'x' || c == 'X') return HexEscape();
    if (c == 'B') return BinaryEscape();
    return c;
}

uint8_t StringBodyReader::OctalEscape(unsigned char first) {
    unsigned value = first - '0';
    // Takes decimal digits, so that an 8 or 9 is reported and consumed with the escape. '\18'
    // gives (1 << 3) | 8 = 8, and '\777' gives 511, cut to 255.
    for (int more = 0; more < 3 && IsDecimalDigit(Peek()); ++more) {
        const unsigned digit = Peek() - '0';
        if (digit > 7) ReportCodeError(links_.reporter, kMsgBadOctalDigit);
        value = ((value << 3) | digit) & 0xFF;
        Consume();
    }
    return static_cast<uint8_t>(value);
}

// Takes at most two digits, so \x414 is the byte 0x41 followed by the character 4. Without a digit
// the next character stays unread.
uint8_t StringBodyReader::HexEscape() {
    if (!IsHexDigit(static_cast<char>(Peek()))) {
        ReportCodeError(links_.reporter, kMsgHexDigitExpected);
        return 0;
    }
    unsigned value = HexDigitValue(static_cast<char>(Peek()));
    Consume();
    if (IsHexDigit(static_cast<char>(Peek()))) {
        value = value * 16 + HexDigitValue(static_cast<char>(Peek()));
        Consume();
    }
    return static_cast<uint8_t>(value);
}

uint8_t StringBodyReader::BinaryEscape() {
    if (Peek() != '0' && Peek() != '1') {
        ReportCodeError(links_.reporter, kMsgNoBinaryDigit);
        return 0;
    }
    unsigned value = 0;
    // Takes as many binary digits as follow; the mask keeps the last eight. \B101 gives 5.
    while (Peek() == '0' || Peek() == '1') {
        value = ((value << 1) | static_cast<unsigned>(Peek() - '0')) & 0xFF;
        Consume();
    }
    return static_cast<uint8_t>(value);
}

char* StringBodyReader::ReadStringBody(char* buffer, std::size_t size, char terminator) {
    std::size_t stored = 0;
    return ReadBody(buffer, size, terminator, stored);
}

char* StringBodyReader::ReadBody(char* buffer, std::size_t size, char terminator, std::size_t& stored) {
    SetInLiteral(true);
    stored = 0;
    bool full = false;
    // Room is counted in bytes, so a double-byte pair never runs past the buffer.
    auto store = [&](const char* bytes, std::size_t count) {
        // The strict comparison keeps one byte free for the NUL: a size of 5 holds four bytes.
        // After the first refusal nothing more is stored, even if a single byte would fit where a
        // pair did not.
        if (!full && stored + count < size) {
            std::memcpy(buffer + stored, bytes, count);
            stored += count;
            return;
        }
        if (!full) ReportCodeSeriousWarning(links_.reporter, kMsgStringTooLong);
        full = true;
    };
    bool atTerminator = false;
    // Reading goes on after the buffer is full, so the cursor still ends up behind the literal. An
    // escaped terminator does not end the body, because the escape decoder consumes it together
    // with its backslash.
    for (unsigned char c = Peek(); c != 0; c = Peek()) {
        if (terminator ? c == static_cast<unsigned char>(terminator) : links_.scan.IsBlank(static_cast<char>(c))) {
            atTerminator = terminator != 0;
            break;
        }
        // The second byte of a pair is copied undecoded, as it may have the value of a backslash
        // or of the terminator. A lead byte that ends the line is taken as a single character.
        if (links_.scan.IsLeadByte(static_cast<char>(c)) && Peek(1) != 0) {
            const char pair[2] = {static_cast<char>(c), static_cast<char>(Peek(1))};
            Consume();
            Consume();
            store(pair, 2);
        } else {
            const char decoded = static_cast<char>(ParseCharEscape());
            store(&decoded, 1);
        }
    }
    // A blank that ended the body is left for the caller; a real terminator is consumed.
    if (atTerminator) Consume();
    if (size > 0) buffer[stored] = 0;
    SetInLiteral(false);
    return full || size == 0 ? buffer + stored : buffer + stored + 1;
}

int LiteralReader::ParseStringConstant(object& operand) {
    links_.cursor.SkipBlanks();
    if (Peek() != '"') return 0;
    Consume();

    const char* cursor = links_.scan.ScanCursor;
    // No stored byte takes less than one source byte, so a buffer as long as the rest of the line
    // plus its NUL holds the whole body.
    const std::size_t rest = cursor ? std::strlen(cursor) + 1 : 1;
    const std::size_t wanted = rest > kStringBufferSize ? rest : kStringBufferSize;
    if (stringBuffer_.size() < wanted) {
        try {
            stringBuffer_.resize(wanted);
        } catch (const std::bad_alloc&) {
            // A failed resize leaves the vector as it was, so the literal is read into the old
            // size and cut there if needed.
            ReportCodeError(links_.reporter, kMsgNoStringBuffer);
        }
    }
    if (stringBuffer_.empty()) stringBuffer_.assign(kStringBufferSize, 0);

    std::size_t stored = 0;
    bodies_.ReadBody(stringBuffer_.data(), stringBuffer_.size(), '"', stored);
    // The length is passed because an escape such as \0 can put a NUL inside the text.
    stringText_.assign(stringBuffer_.data(), stored);

    const char* label = "";
    if (!measuring_ && links_.parse.WatchModeWord != kWatchModeFrame) {
        const std::string* pooled = shareLiterals_ ? links_.pool.FindLiteral(stringText_) : nullptr;
        if (pooled) {
            label = LabelFor(*pooled);
        } else {
            const std::string made = links_.util.MakeUniqueLabel("___STRING");
            // Without sharing, equal texts are added again, each under a label of its own.
            links_.pool.AddLiteral(stringText_, made);
            label = LabelFor(made);
        }
    }
    operand.Init(kLocStaticLocal, kTypeChar, kLevelArray, StringLiteralMarker(), 0, nullptr, false, false);
    operand.name = label;

    // Only possible once the text has been copied out. The assign alone would keep the capacity,
    // hence the shrink.
    if (stringBuffer_.size() > kStringBufferShrinkAbove) {
        stringBuffer_.assign(kStringBufferSize, 0);
        stringBuffer_.shrink_to_fit();
    }
    // The NUL is counted, so an empty literal answers 1 and stays distinct from the 0 for no
    // literal.
    return static_cast<int>(stored) + 1;
}

// The cursor moves and the kept text is replaced as in a real read, so a caller that wants the
// literal itself must go back first. The old flag is put back on both ways out, or later literals
// would get no label.
int LiteralReader::MeasureStringConstant(object& operand) {
    const bool measuring = measuring_;
    measuring_ = true;  // pools nothing and labels nothing
    try {
        const int length = ParseStringConstant(operand);
        measuring_ = measuring;
        return length;
    } catch (...) {
        measuring_ = measuring;
        throw;
    }
}

// Set elements do not move when others are inserted, so the pointer holds until Reset. The same
// text answers the same pointer.
const char* LiteralReader::LabelFor(const std::string& text) { return labels_.insert(text).first->c_str(); }
