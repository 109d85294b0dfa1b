// The scanner's shared state: the one cursor every scanner of the compiler
// reads the current line through, the character classes, the position maps
// that translate the cursor back to the source line and column the user
// wrote, and the scanning primitives that never read a new line.
#pragma once
#include <cstdint>
#include <cstddef>
#include <string>

#include "cc_buf.h"
#include "charclass.h"

// Hooks of the language module and the code page: extra letters of a
// non-English module, and the lead bytes of a double-byte code page (this
// system's one-byte code page has none).
struct CharClassHooks {
    bool (*isLeadByte)(unsigned char) = nullptr;
    bool (*isExtraLetter)(unsigned char) = nullptr;
};

using PositionMap = ExpandableBuffer<unsigned short>;

// Where the character at the scan cursor came from.
class SourcePosition {
public:
    virtual ~SourcePosition() = default;
    virtual uint16_t CurrentLine() const = 0;
    virtual uint16_t CurrentColumn() const = 0;
};

class ScanState : public SourcePosition {
public:
    ScanState() { InitCharClasses(); }

    // Classes every byte: each entry holds one class or none.
    void InitCharClasses(const CharClassHooks& hooks = {});
    uint32_t ClassOf(char c) const { return CharClassTable[static_cast<unsigned char>(c)]; }
    bool HasClass(char c, uint32_t mask) const { return (ClassOf(c) & mask) != 0; }
    bool IsLeadByte(char c) const { return HasClass(c, kClassLeadByte); }
    bool IsBlank(char c) const { return HasClass(c, kClassBlank); }

    // The state every compilation starts in: input not ended, C text, the
    // scanners free to read on past a line end.
    void Reset();
    void SetEndOfInput(bool ended) { EndOfInput = ended ? 1 : 0; }
    void SetSourceMode(int16_t mode) { SourceMode = mode; }
    void SetDirectiveExprMode(bool on) { DirectiveExprMode = on ? 1 : 0; }
    // The maps that translate the cursor back to the source.
    void SetActiveMaps(const PositionMap* lines, const PositionMap* columns) {
        ActiveLineMap = lines;
        ActiveColumnMap = columns;
    }

    // The cursor, the line start and the base of the active maps all at text.
    void SetScanLine(char* text);
    void MoveCursor(char* cursor) { ScanCursor = cursor; }
    // Past the character at the cursor: Skip leaves ScanColumn alone, Consume
    // counts the character in it.
    void SkipChar() { ++ScanCursor; }
    void ConsumeChar() {
        ++ScanCursor;
        ++ScanColumn;
    }
    // Drops the rest of the current line: the next scan reads a new line.
    void DiscardLine();

    // Matches the word at the cursor, case and whole word: "#if" does not
    // match "#ifdef". On a match the cursor and ScanColumn move past it.
    int MatchWord(const char* word);
    // Advances the cursor over blanks; never reads a line.
    void SkipBlankChars(const char*& cursor) const;
    // The end of the identifier that starts after the blanks at the start of
    // the text, or null when none starts there. Scanning stops 31 characters
    // after the start of the text. Moves nothing.
    const char* ScanIdentifier(const char* text) const;
    // The length of the text (its strlen given) without its trailing blanks;
    // a blank-valued trail byte stays.
    std::size_t LengthWithoutTrailingBlanks(const char* text, std::size_t length) const;

    // The source position of the character at the cursor: 1 before any map;
    // past the end of the map, the map's last entry.
    uint16_t CurrentLine() const override { return MapEntryAtCursor(ActiveLineMap); }
    uint16_t CurrentColumn() const override { return MapEntryAtCursor(ActiveColumnMap); }

    uint32_t CharClassTable[256] = {};

    char* ScanCursor = nullptr;
    char* LineStart = nullptr;
    char* PositionBase = nullptr;  // the text whose offset 0 the active maps describe
    int16_t ScanColumn = 0;        // characters consumed by MatchWord and ConsumeChar
    const PositionMap* ActiveLineMap = nullptr;
    const PositionMap* ActiveColumnMap = nullptr;

    int16_t EndOfInput = 0;  // the line sources have no more lines
    int16_t SourceMode = 1;  // 1 C text, 0 inside #asm, 2 a C statement inside assembly
    int16_t DirectiveExprMode = 0;  // scanners stop at the end of the line

private:
    uint16_t MapEntryAtCursor(const PositionMap* map) const;
    // Start of the last character of the word (a double-byte one counts whole).
    const char* LastCharacterOf(const char* word) const;
};

// Advances the cursor to the first character of the set, or to the end. A
// double-byte character is passed over whole: its second byte is never taken
// for one of the set.
const char* SkipUntilOneOf(CharClassMasks classes, const char* set, const char*& cursor);

// The compiler's scan cursor as the identifier reader uses it.
class IdentifierScanner {
public:
    virtual ~IdentifierScanner() = default;
    // The byte at the cursor plus `ahead` (0 at the end of the line).
    virtual unsigned char Peek(std::size_t ahead = 0) const = 0;
    // Moves the cursor one byte, nothing else.
    virtual void Skip() = 0;
    // Consumes the byte at the cursor as program text: bracket tracking at the
    // current source position, the scan column count, then the cursor.
    virtual void Consume() = 0;
    // Skips blanks, reading further lines at the end of the line.
    virtual void SkipBlanks() = 0;
    virtual uint32_t ClassOf(unsigned char c) const = 0;
};

inline constexpr int kMaxNameLength = 32;  // names are significant to 32 bytes
inline constexpr int kNameBufferSize = kMaxNameLength + 1;


// Reads a name at the scan cursor into buffer (kNameBufferSize bytes): keeps
// its first 32 bytes and consumes the rest. With readFurtherLines, blanks and
// line ends before it are skipped through the line reader; otherwise only
// blanks on this line. False, consuming nothing more, when no name starts there.
bool ReadIdentifier(IdentifierScanner& scanner, char* buffer, bool readFurtherLines);

enum SourceModeValue : int16_t {
    kSourceAsm = 0,
    kSourceC = 1,
    kSourceCInAsm = 2,
};
