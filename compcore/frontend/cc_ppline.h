// What the preprocessor (macro definition and expansion, conditional
// compilation) needs of the line reader and the scanner: the logical line
// with its two position maps, the one scan cursor, the active maps that
// translate the cursor back to the source, and a few scanning primitives.
#pragma once
#include <cstdint>
#include <string>

#include "cc_buf.h"
#include "cc_scan.h"
#include "charclass.h"

class PreprocessorScan {
public:
    using Map = ExpandableBuffer<unsigned short>;

    virtual ~PreprocessorScan() = default;

    // The logical line and the source line and column of each of its characters.
    virtual ExpandableBuffer<char>& LogicalLine() = 0;
    virtual Map& LineMap() = 0;
    virtual Map& ColumnMap() = 0;
    // Builds the next logical line (or keeps the one the expander prepared).
    virtual void ReadLogicalLine() = 0;

    virtual char* ScanCursor() = 0;
    virtual void SetScanCursor(char* cursor) = 0;
    virtual char* LineStart() = 0;
    // Cursor, line start and the base of the active maps all at the text.
    virtual void SetScanLine(char* text) = 0;
    // The maps through which the cursor is translated to a source position.
    virtual void SetActiveMaps(const Map* lines, const Map* columns) = 0;

    virtual bool EndOfInput() = 0;
    virtual int SourceMode() = 0;  // 0 inside an #asm block
    // On: scanners stop at the line end instead of reading the next line.
    virtual void SetDirectiveExprMode(bool on) = 0;
    virtual CharClassMasks CharClasses() = 0;

    // Source position of the character at the cursor, and the file being read.
    virtual uint16_t CurrentLine() = 0;
    virtual std::string CurrentFileName() = 0;

    // The whole word at the cursor (case matters); on a match the cursor
    // moves past it.
    virtual bool MatchKeyword(const char* word) = 0;
    // The cursor as ReadIdentifier reads names through it.
    virtual IdentifierScanner& Identifiers() = 0;
};
