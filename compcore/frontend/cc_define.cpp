/*
 * Parses the rest of a #define line from the scan cursor and hands name, body, parameter count and
 * kind to the macro table. A DefineParser lives for one line: it reads the name, then an optional
 * parameter list, then copies the body, replacing parameter names by numbered marks. The marks are
 * written by ParameterMark and read back by ReadParameterMark, so the two must agree on the
 * format. Most errors end the parse before AddMacro is reached; a bad parameter is reported and
 * passed over, and the macro is still defined.
 */
#include "cc_define.h"

#include <array>
#include <cstring>

namespace {

class DefineParser {
public:
    DefineParser(PreprocessorScan& scan, MacroDefinitions& macros, PreprocessorReports& reports)
        : scan_(scan), macros_(macros), reports_(reports), classes_(scan.CharClasses()) {}

    void Run();

private:
    // The cast keeps characters above 127 from becoming negative indexes into the class table.
    bool Has(char c, uint32_t mask) const { return (classes_[static_cast<unsigned char>(c)] & mask) != 0; }
    char Peek(std::size_t ahead = 0) { return scan_.ScanCursor()[ahead]; }
    void Advance(std::size_t n = 1) { scan_.SetScanCursor(scan_.ScanCursor() + n); }
    // Takes the character at the cursor (none at the end of the line).
    char Take() {
        // The terminating zero is returned but not consumed, so repeated calls at the end of the
        // line stay there.
        char c = Peek();
        if (c) Advance();
        return c;
    }
    void SkipBlanks() {
        while (Has(Peek(), kClassBlank)) Advance();
    }
    bool ReadName(char* name) { return ReadIdentifier(scan_.Identifiers(), name, false); }

    bool ReadParameterList();
    bool AddParameter(const char* name);
    std::string CopyBodyWithParameterMarks();
    void CopyConstant(std::string& body, char quote);
    int ParameterNumber(const std::string& identifier) const;

    PreprocessorScan& scan_;
    MacroDefinitions& macros_;
    PreprocessorReports& reports_;
    CharClassMasks classes_;
    std::array<std::string, kMaxMacroParameters> parameters_;
    int parameterCount_ = 0;
};

void DefineParser::Run() {
    char name[kNameBufferSize];
    if (!ReadName(name)) {
        ReportAndSkipName(scan_, reports_, WordAtScanCursor(scan_).c_str());
        return;
    }
    if (IsPositionMacroName(name)) {
        ReportAndSkipName(scan_, reports_, name);
        return;
    }
    // The '(' counts only directly after the name. "OBJ (a) a" is therefore an object-like macro
    // with the body "(a) a".
    const bool functionLike = Peek() == '(';
    if (functionLike && !ReadParameterList()) return;
    const char next = Peek();
    // The end of the line is accepted here and gives an empty body; "MINUS-1" stops at the '-'.
    if (next && !Has(next, kBlankOrLineEnd)) {
        ReportMacroError(reports_, kMsgUnexpectedAfterName, next);
        return;
    }
    SkipBlanks();
    // Without parameters there is nothing to mark, so the rest of the line is taken unchanged,
    // also for a macro with empty parentheses.
    std::string body = parameterCount_ ? CopyBodyWithParameterMarks() : std::string(scan_.ScanCursor());
    macros_.AddMacro(name, body.c_str(), parameterCount_, functionLike);
}

// At the '(' after the name; afterwards the cursor stands after the ')'.
bool DefineParser::ReadParameterList() {
    Advance();
    char separator;
    do {
        SkipBlanks();
        char parameter[kNameBufferSize];
        if (ReadName(parameter)) {
            // A missing name is accepted only for an empty list. In "(a,)" one parameter is
            // already stored when the ')' is met, so that is reported.
            if (!AddParameter(parameter)) return false;
        } else if (!(Peek() == ')' && parameterCount_ == 0)) {
            ReportMacroError(reports_, kMsgBadParameter);
            const char* cursor = scan_.ScanCursor();
            SkipUntilOneOf(classes_, ",)", cursor);
            scan_.SetScanCursor(const_cast<char*>(cursor));
        }
        // At the end of the line this yields zero, which ends the loop and is reported as an
        // unclosed list. In "(a b" the blank is skipped and 'b' is taken, with the same result.
        separator = Take();
        if (Has(separator, kClassBlank)) {
            SkipBlanks();
            separator = Take();
        }
    } while (separator == ',');
    if (separator != ')') {
        ReportMacroError(reports_, kMsgParenthesisNotClosed);
        return false;
    }
    return true;
}

bool DefineParser::AddParameter(const char* name) {
    if (parameterCount_ == kMaxMacroParameters) {
        ReportMacroError(reports_, kMsgTooManyParameters, kMaxMacroParameters);
        return false;
    }
    if (ParameterNumber(name) >= 0) {
        ReportMacroError(reports_, kMsgRedefinition, name);
        return false;
    }
    parameters_[parameterCount_++] = name;
    return true;
}

int DefineParser::ParameterNumber(const std::string& identifier) const {
    // Identifiers are compared by their first kMaxNameLength characters, so a longer spelling in
    // the body still finds its parameter.
    const std::string name = identifier.substr(0, kMaxNameLength);
    for (int n = 0; n < parameterCount_; ++n)
        if (parameters_[n] == name) return n;
    return -1;
}

// Copies a string or character constant with both quotes, so parameter names inside it stay text.
// A backslash takes the next character along, which keeps \" from closing the constant; an
// unclosed constant runs to the end of the line.
void DefineParser::CopyConstant(std::string& body, char quote) {
    const char* p = scan_.ScanCursor();
    body.push_back(*p++);
    while (*p) {
        const char c = *p++;
        body.push_back(c);
        if (c == '\\' && *p)
            body.push_back(*p++);
        else if (c == quote)
            break;
    }
    scan_.SetScanCursor(const_cast<char*>(p));
}

std::string DefineParser::CopyBodyWithParameterMarks() {
    std::string body;
    // Starts as a blank so that a quote at the very beginning of the body opens a constant.
    char previous = ' ';
    while (const char c = Peek()) {
        // The whole identifier is collected before the lookup, so a parameter a is not replaced
        // inside ab.
        if (Has(c, kIdentifierStart)) {
            std::string identifier;
            while (Has(Peek(), kIdentifierChar)) identifier.push_back(Take());
            const int n = ParameterNumber(identifier);
            body += n >= 0 ? ParameterMark(n) : identifier;
        } else if ((c == '"' || c == '\'') && previous != '\\') {
            CopyConstant(body, c);
        } else if (c == '0' && (Peek(1) == 'x' || Peek(1) == 'X')) {
            // A hexadecimal number is never taken for an identifier.
            body.push_back(Take());
            body.push_back(Take());
            while (Has(Peek(), kIdentifierChar)) body.push_back(Take());
        } else {
            // Decimal digits pass through here one at a time, so letters after them are looked up
            // as an identifier: with a parameter L, 12L becomes 12 and a mark.
            body.push_back(Take());
        }
        previous = body.back();
    }
    return body;
}

}  // namespace

void ReportAndSkipName(PreprocessorScan& scan, PreprocessorReports& reports, const char* text) {
    ReportMacroError(reports, kMsgNameExpected, text);
    const CharClassMasks classes = scan.CharClasses();
    char* cursor = scan.ScanCursor();
    while (classes[static_cast<unsigned char>(*cursor)] & kIdentifierChar) ++cursor;
    scan.SetScanCursor(cursor);
}

std::string WordAtScanCursor(PreprocessorScan& scan) {
    const CharClassMasks classes = scan.CharClasses();
    std::string word;
    for (const char* p = scan.ScanCursor(); *p && !(classes[static_cast<unsigned char>(*p)] & kBlankOrLineEnd);
         ++p) {
        if (word.size() == kMaxNameLength) break;
        word.push_back(*p);
    }
    return word;
}

std::string ParameterMark(int n) {
    return std::string(1, kParameterMarkByte) + std::to_string(n) + std::string(1, kParameterMarkByte);
}

// With ESC 7 ESC at index 0 the number is 7 and end is 3. On failure both outputs keep their
// values.
bool ReadParameterMark(const std::string& body, std::size_t at, int& number, std::size_t& end) {
    constexpr std::size_t kMaxDigits = 4;
    if (at >= body.size() || body[at] != kParameterMarkByte) return false;
    std::size_t p = at + 1;
    int value = 0;
    while (p < body.size() && body[p] >= '0' && body[p] <= '9' && p - at <= kMaxDigits)
        value = value * 10 + (body[p++] - '0');
    // Requires at least one digit and a closing ESC. Other sequences that begin with ESC are thus
    // not mistaken for parameters, and a fifth digit fails because it stands where the ESC must
    // be.
    if (p == at + 1 || p >= body.size() || body[p] != kParameterMarkByte) return false;
    number = value;
    end = p + 1;
    return true;
}

void ParseDefine(PreprocessorScan& scan, MacroDefinitions& macros, PreprocessorReports& reports) {
    DefineParser(scan, macros, reports).Run();
}
