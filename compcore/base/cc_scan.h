// The scanner's shared state: the one cursor every scanner of the compiler
// reads the current line through, the character classes, the position maps
// that translate the cursor back to the source line and column the user
// wrote, and the scanning primitives that never read a new line.
#pragma once
#include <cstdint>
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

    // The cursor, the line start and the base of the active maps all at text.
    void SetScanLine(char* text);
    // Drops the rest of the current line: the next scan reads a new line.
    void DiscardLine();

    // Matches the word at the cursor, case and whole word: "#if" does not
    // match "#ifdef". On a match the cursor and ScanColumn move past it.
    int MatchWord(const char* word);
    // Advances the cursor over blanks; never reads a line.
    void SkipBlankChars(const char*& cursor) const;
    // Advances the cursor to the first character of the set, or to the end.
    const char* SkipUntilOneOf(const char* set, const char*& cursor) const;
    // The text without its trailing blanks (a blank-valued trail byte stays).
    std::string CopyWithoutTrailingBlanks(const char* text) const;
    // The length of the text without its trailing blanks.
    std::size_t LengthWithoutTrailingBlanks(const char* text) const;

    // The source position of the character at the cursor: 1 before any map;
    // past the end of the map, the map's last entry.
    uint16_t CurrentLine() const override { return MapEntryAtCursor(ActiveLineMap); }
    uint16_t CurrentColumn() const override { return MapEntryAtCursor(ActiveColumnMap); }

    uint32_t CharClassTable[256] = {};

    char* ScanCursor = nullptr;
    char* LineStart = nullptr;
    char* PositionBase = nullptr;  // the text whose offset 0 the active maps describe
    int16_t ScanColumn = 0;        // characters consumed by MatchWord and NextChar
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

enum SourceModeValue : int16_t {
    kSourceAsm = 0,
    kSourceC = 1,
    kSourceCInAsm = 2,
};
