/*
 * Sorts bytes into character classes and scans text by them: words, identifiers, blanks and the
 * source position of the cursor. InitCharClasses fills the table that class tests depend on, so it
 * has to run before such a scan. Where a lead byte starts a two-byte character, several of the
 * functions step over both bytes together, so that the trail byte is not taken for a character of
 * its own. ReadIdentifier draws its characters from an IdentifierScanner instead.
 */
#include "cc_scan.h"

#include <cstring>

namespace {

bool IsAsciiLetter(unsigned char b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

// The first rule that applies decides; bytes that no rule names get no class,
// except the control characters and the upper half, which count as letters.
uint32_t ClassifyByte(unsigned char b, const CharClassHooks& hooks) {
    if (hooks.isLeadByte && hooks.isLeadByte(b)) return kClassLeadByte;
    if (IsAsciiLetter(b)) return kClassLetter;
    if (hooks.isExtraLetter && hooks.isExtraLetter(b)) return kClassLetter;
    if (b >= '0' && b <= '9') return kClassDigit;
    if (b == ' ' || b == '\t' || b == '\f') return kClassBlank;
    if (b == '\n' || b == '\r') return kClassLineEnd;
    if (b == '_') return kClassUnderscore;
    if (b == '.') return kClassDot;
    // Zero gets no class here, so MatchWord sees the end of the text as the end of a word. Unless
    // a hook claims them, 127 gets none either, while 1 and 200 fall through to letters.
    if (b == 0 || b == 27 || (b >= 32 && b <= 127)) return 0;
    return kClassLetter;
}

}  // namespace

void ScanState::InitCharClasses(const CharClassHooks& hooks) {
    for (int b = 0; b < 256; ++b) CharClassTable[b] = ClassifyByte(static_cast<unsigned char>(b), hooks);
}

void ScanState::Reset() {
    EndOfInput = 0;
    SourceMode = kSourceC;
    DirectiveExprMode = 0;
}

void ScanState::SetScanLine(char* text) { ScanCursor = LineStart = PositionBase = text; }

// The line is ended at its first byte in the buffer itself, so its text must be writable; a null
// line is left alone.
void ScanState::DiscardLine() {
    SetScanLine(LineStart);
    if (LineStart) *LineStart = 0;
}

// Walks from the front, because a trail byte read backwards cannot be told from a plain character.
// A two-byte character is returned by its lead byte, an empty word as its own start.
const char* ScanState::LastCharacterOf(const char* word) const {
    const char* last = word;
    for (const char* p = word; *p;) {
        last = p;
        p += (IsLeadByte(*p) && p[1]) ? 2 : 1;
    }
    return last;
}

// "if" does not match at "iffy", because the word would end inside an identifier, while a word
// ending in a sign such as "(" matches whatever follows. Cursor and column move only on a match.
int ScanState::MatchWord(const char* word) {
    std::size_t length = std::strlen(word);
    if (!ScanCursor || length == 0 || std::strncmp(ScanCursor, word, length) != 0) return 0;
    if (HasClass(*LastCharacterOf(word), kIdentifierChar) && HasClass(ScanCursor[length], kIdentifierChar))
        return 0;
    ScanCursor += length;
    ScanColumn = static_cast<int16_t>(ScanColumn + length);
    return 1;
}

const char* ScanState::ScanIdentifier(const char* text) const {
    constexpr std::ptrdiff_t kScanLimit = 31;
    const char* start = text;
    SkipBlankChars(text);
    if (!HasClass(*text, kIdentifierStart)) return nullptr;
    const char* end = text;
    while (*end && HasClass(*end, kIdentifierChar) && end - start < kScanLimit) ++end;
    // The limit is counted from the text as given, blanks included: after 3 blanks at most 28
    // identifier bytes are taken.
    return end;
}

void ScanState::SkipBlankChars(const char*& cursor) const {
    while (*cursor && IsBlank(*cursor)) ++cursor;
}

const char* SkipUntilOneOf(CharClassMasks classes, const char* set, const char*& cursor) {
    while (*cursor && !std::strchr(set, *cursor))
        cursor += CharacterWidth(classes[static_cast<unsigned char>(*cursor)], static_cast<unsigned char>(cursor[1]));
    return cursor;
}

namespace {

// A blank byte that is the second half of a two-byte character is kept: a lead byte followed by a
// space gives 2, not 1.
std::size_t LengthWalkedFromTheStart(const ScanState& scan, const char* text) {
    std::size_t keep = 0;
    for (std::size_t i = 0; text[i];) {
        std::size_t width = (scan.IsLeadByte(text[i]) && text[i + 1]) ? 2 : 1;
        if (width == 2 || !scan.IsBlank(text[i])) keep = i + width;
        i += width;
    }
    return keep;
}

}  // namespace

std::size_t ScanState::LengthWithoutTrailingBlanks(const char* text, std::size_t length) const {
    std::size_t keep = length;
    while (keep && IsBlank(text[keep - 1])) --keep;
    // A lead byte from the last kept character on may take a blank as its
    // trail byte: only a walk from the start tells which bytes pair up.
    for (std::size_t i = keep ? keep - 1 : 0; text[i]; ++i)
        if (IsLeadByte(text[i])) return LengthWalkedFromTheStart(*this, text);
    return keep;
}

// A cursor beyond the map takes its last entry: with 10 entries, offset 12 reads entry 9. No map
// gives 1, an empty one 0.
uint16_t ScanState::MapEntryAtCursor(const PositionMap* map) const {
    if (!map) return 1;
    auto index = static_cast<uint16_t>(ScanCursor - PositionBase);
    if (index < map->Length()) return (*map)[index];
    return map->Length() ? (*map)[static_cast<uint16_t>(map->Length() - 1)] : 0;
}

// The buffer needs room for kMaxNameLength bytes and the closing zero. On false it is untouched,
// but the blanks have already been skipped.
bool ReadIdentifier(IdentifierScanner& scanner, char* buffer, bool readFurtherLines) {
    if (readFurtherLines) {
        if (scanner.Peek() <= ' ') scanner.SkipBlanks();
    } else {
        while (scanner.ClassOf(scanner.Peek()) & kClassBlank) scanner.Skip();
    }
    if (!(scanner.ClassOf(scanner.Peek()) & kIdentifierStart)) return false;

    std::size_t used = 0;
    // Once a character does not fit, storing stays off, so a narrower one after it cannot slip
    // into the last free byte. The rest of the identifier is still consumed.
    bool storing = true;
    for (unsigned char c; scanner.ClassOf(c = scanner.Peek()) & kIdentifierChar;) {
        std::size_t width = CharacterWidth(scanner.ClassOf(c), scanner.Peek(1));
        storing = storing && used + width <= kMaxNameLength;
        for (std::size_t k = 0; k < width; ++k) {
            if (storing) buffer[used++] = static_cast<char>(scanner.Peek());
            scanner.Consume();
        }
    }
    buffer[used] = '\0';
    return true;
}
