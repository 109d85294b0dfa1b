// Numbers, character constants and string literals as the expression
// compiler reads them at the scan cursor, and the string-body reader that
// directives and xstring declarations share. A number becomes a constant
// operand of the type its digits and suffix give; a string literal becomes an
// array of char in constant memory, known by a label from the literal pool.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "cc_codegen.h"
#include "cc_scan.h"
#include "message_ids.h"

class BlockBalance;
class MessageReporter;
class ParseUtilities;
class StubsAndLiterals;
struct ParseState;

bool IsHexDigit(char c);
// 0-15 for a hexadecimal digit of either case, 16 for anything else.
int HexDigitValue(char c);
// A lower-case ASCII letter in upper case; every other byte unchanged.
char ToUpperAscii(char c);

struct StringBodyLinks {
    ScanState& scan;
    IdentifierScanner& cursor;  // reads at scan.ScanCursor
    BlockBalance& blocks;       // its in-literal flag
    MessageReporter& reporter;
};

// The bodies of character and string constants, escapes decoded: the one
// reader that literals, the directives taking a text and the preprocess-only
// run share.
class StringBodyReader {
public:
    explicit StringBodyReader(const StringBodyLinks& links) : links_(links) {}

    // One character of a character or string constant, escapes decoded.
    uint8_t ParseCharEscape();
    // Reads a body up to the terminator (0: up to a blank) or the end of the
    // line into size bytes, always closed by a NUL. Answers the position after
    // the NUL, or that of the NUL when the body did not fit (warning 455).
    char* ReadStringBody(char* buffer, std::size_t size, char terminator);
    // The same, telling how many bytes were stored.
    char* ReadBody(char* buffer, std::size_t size, char terminator, std::size_t& stored);
    void SetInLiteral(bool on);

private:
    unsigned char Peek(std::size_t ahead = 0) const { return links_.cursor.Peek(ahead); }
    void Consume() { links_.cursor.Consume(); }
    uint8_t OctalEscape(unsigned char first);
    uint8_t HexEscape();
    uint8_t BinaryEscape();

    StringBodyLinks links_;
};

struct LiteralLinks {
    ScanState& scan;
    IdentifierScanner& cursor;  // reads at scan.ScanCursor
    BlockBalance& blocks;       // its in-literal flag
    MessageReporter& reporter;
    ParseUtilities& util;       // compiler labels, the expected-character error
    StubsAndLiterals& pool;     // the literals of the current function
    const ParseState& parse;    // the watch mode word
};

class LiteralReader {
public:
    explicit LiteralReader(const LiteralLinks& links)
        : links_(links), bodies_({.scan = links.scan, .cursor = links.cursor, .blocks = links.blocks,
                                  .reporter = links.reporter}) {
        Reset();
    }

    // A number, else a character constant, into the record: true when one was read.
    bool ParseConstant(object& operand);
    bool ParseNumber(object& operand);
    bool ParseCharConstant(object& operand);
    // One character of a character or string constant, escapes decoded.
    uint8_t ParseCharEscape() { return bodies_.ParseCharEscape(); }
    // See StringBodyReader::ReadStringBody.
    char* ReadStringBody(char* buffer, std::size_t size, char terminator) {
        return bodies_.ReadStringBody(buffer, size, terminator);
    }
    StringBodyReader& Bodies() { return bodies_; }
    // A string literal: the length with its NUL, 0 when none starts here.
    int ParseStringConstant(object& operand);
    // The same read for the length only: no pool entry and no label are made.
    int MeasureStringConstant(object& operand);
    // Appends the decimal digits at the cursor to the number text.
    void ScanDigits();

    // The text of the last string literal read, its NUL not included.
    const std::string& StringText() const { return stringText_; }
    // Equal literals share one pool entry ("String Literal Optimization").
    void SetLiteralSharing(bool on) { shareLiterals_ = on; }
    // The state every compilation starts with.
    void Reset();

private:
    unsigned char Peek(std::size_t ahead = 0) const { return links_.cursor.Peek(ahead); }
    void Consume() { links_.cursor.Consume(); }
    void KeepAndConsume();
    void ReadFloat(object& operand, bool exponentNext);
    void ScanExponent();
    void SetInLiteral(bool on) { bodies_.SetInLiteral(on); }
    const char* LabelFor(const std::string& text);

    LiteralLinks links_;
    StringBodyReader bodies_;
    std::string numberText_;
    std::string stringText_;
    std::vector<char> stringBuffer_;
    std::set<std::string> labels_;  // label texts that operands point to
    bool shareLiterals_ = true;
    // A literal only measured gets no label, as none does in a watch
    // expression's first phase (its function's text read for the frame).
    bool measuring_ = false;
};
