/*
 * Turns the text of a description block into a name, return type, parameters and section texts.
 * Constructing a ParseFuncDesc does the whole parse: it keeps the first token as functionName_,
 * then RunSection takes one section after another until the end token. ScanToken only looks,
 * NextToken moves on, and PushBack returns one token, so that a section can hand the next keyword
 * back. Captures collect raw token text while declarations are read, and stop tokens end a broken
 * declaration by exception. SYNTAX has to come before the PARAMETER sections, whose numbers refer
 * to the parameters it read.
 */
#include "funcdesc.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "cc_scan.h"

namespace {

std::string Cut(const std::string& text, std::size_t limit) { return text.substr(0, limit); }

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void RemoveEnd(std::string& text, const std::string& end) {
    if (!end.empty() && EndsWith(text, end)) text.erase(text.size() - end.size());
}

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string Trimmed(const std::string& text) {
    std::size_t first = 0, last = text.size();
    while (first < last && IsSpace(text[first])) ++first;
    while (last > first && IsSpace(text[last - 1])) --last;
    return text.substr(first, last - first);
}

void TrimEnd(std::string& text) {
    while (!text.empty() && IsSpace(text.back())) text.pop_back();
}

// The compiler's character classes, made once.
const ScanState& Classes() {
    static const ScanState scan;
    return scan;
}

// The identifier reader over a text from a cursor, held to that text.
class TextIdentifiers final : public IdentifierScanner {
public:
    TextIdentifiers(const std::string& text, std::size_t cursor) : text_(text), cursor_(cursor) {}
    unsigned char Peek(std::size_t ahead = 0) const override {
        for (std::size_t i = 0; i < ahead; ++i)
            if (At(cursor_ + i) == 0) return 0;
        return At(cursor_ + ahead);
    }
    void Skip() override { ++cursor_; }
    void Consume() override { ++cursor_; }
    void SkipBlanks() override {
        while (ClassOf(Peek()) & kClassBlank) ++cursor_;
    }
    uint32_t ClassOf(unsigned char c) const override { return Classes().CharClassTable[c]; }
    std::size_t Cursor() const { return cursor_; }

private:
    unsigned char At(std::size_t i) const { return i < text_.size() ? static_cast<unsigned char>(text_[i]) : 0; }
    const std::string& text_;
    std::size_t cursor_;
};

// Matches a run of white space (none included) as a blank of a keyword does.
std::size_t SkipSpaces(const std::string& text, std::size_t at) {
    while (at < text.size() && IsSpace(text[at])) ++at;
    return at;
}

// The keyword words at the text's position: each word written exactly,
// white space of any length (also none) between them, then ':' and the
// white space after it. Answers the length taken, or 0.
std::size_t MatchKeyword(const std::string& text, std::size_t start, std::initializer_list<const char*> words) {
    std::size_t at = start;
    bool first = true;
    for (const char* word : words) {
        if (!first) at = SkipSpaces(text, at);
        first = false;
        const std::size_t length = std::strlen(word);
        // Here at is no greater than text.size(), beyond which compare would throw; a remainder
        // shorter than the word simply differs.
        if (text.compare(at, length, word) != 0) return 0;
        at += length;
    }
    if (at >= text.size() || text[at] != ':') return 0;
    // For "RETURN  VALUE: int" the colon is at 13 and the text goes on at 15, so the answer is 15.
    return SkipSpaces(text, at + 1) - start;
}

// "PARAMETER", a number (white space and a sign allowed before it), ':' and
// the white space after it. The number read goes to `number` (negative
// numbers come out as -1).
std::size_t MatchParameterKeyword(const std::string& text, std::size_t start, long* number = nullptr) {
    static const char kWord[] = "PARAMETER";
    const std::size_t length = sizeof kWord - 1;
    if (text.compare(start, length, kWord) != 0) return 0;
    std::size_t at = SkipSpaces(text, start + length);
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    const std::size_t digits = at;
    long value = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        // Stops the value before it can overflow, while further digits are still passed over:
        // 1234567 gives 123456.
        if (value < 100000) value = value * 10 + (text[at] - '0');
        ++at;
    }
    if (at == digits || at >= text.size() || text[at] != ':') return 0;
    if (number) *number = negative && value != 0 ? -1 : value;
    return SkipSpaces(text, at + 1) - start;
}

// Relies on the section kinds being consecutive, from kDescTokSyntax to kDescTokKeyWords.
bool IsSectionKeyword(uint32_t kind) { return kind >= kDescTokSyntax && kind <= kDescTokKeyWords; }

}  // namespace

// ---------------------------------------------------------------- Parameter

Parameter::Parameter(const std::string& type, const std::string& name, const std::string& description)
    : type_(Cut(type, kTypeLimit)), name_(Cut(name, kNameLimit)), description_(Cut(description, kDescriptionLimit)) {}

void Parameter::SetDescription(const std::string& description) { description_ = Cut(description, kDescriptionLimit); }

// ---------------------------------------------------------- FuncDescription

FuncDescription::FuncDescription(const std::string& text) { ParseFuncDesc(text, *this); }

// The index counts from 0. Out of range gives a default Parameter, and the answer is a copy.
Parameter FuncDescription::GetParameter(int index) const {
    const Parameter* parameter = FindParameter(index);
    return parameter ? *parameter : Parameter();
}

Parameter* FuncDescription::FindParameter(int index) {
    return index >= 0 && index < static_cast<int>(parameters_.size()) ? &parameters_[index] : nullptr;
}

const Parameter* FuncDescription::FindParameter(int index) const {
    return const_cast<FuncDescription*>(this)->FindParameter(index);
}

void FuncDescription::AddParameter(const Parameter& parameter) {
    // From 32767 parameters on, further ones are dropped without an error.
    if (parameters_.size() < INT16_MAX) parameters_.emplace_back(parameter.Type(), parameter.Name(), parameter.Description());
}

// ------------------------------------------------------------ ParseFuncDesc

ParseFuncDesc::ParseFuncDesc(const std::string& text, FuncDescription& description)
    : text_(text.substr(0, std::strlen(text.c_str()))), description_(description) {
    // This first word later tells ParseDirectDeclarator which parenthesis opens the parameter
    // list.
    functionName_ = NextToken().text;
    while (current_.kind != kDescTokEnd) {
        try {
            RunSection();
        } catch (const ParseFuncException&) {
            // With the count at 0, the PARAMETER sections that follow are read but their texts are
            // not assigned.
            parametersRead_ = 0;
            depth_ = 0;
            ResetStacks();
            skipWhiteSpace_ = true;
            // The next RunSection reads the token that raised the exception again, so a keyword
            // that cut a declaration short still starts its own section.
            PushBack(kDescTokNone);
        }
    }
}

void ParseFuncDesc::RunSection() {
    NextToken();
    switch (current_.kind) {
        case kDescTokSyntax: description_.syntax = ParseSyntax(); break;
        case kDescTokDescription: description_.description = ParseText(); break;
        case kDescTokReturnValue: description_.returnValue = ParseText(); break;
        case kDescTokKeyWords: description_.keyWords = ParseText(); break;
        case kDescTokParameter: {
            long number = 0;
            // Read before ParseText, which replaces current_. The text is taken even when no
            // parameter has the number, as it has to be passed over; number 2 goes to index 1.
            MatchParameterKeyword(current_.text, 0, &number);
            const std::string text = ParseText();
            if (number >= 1 && number <= parametersRead_)
                if (Parameter* parameter = description_.FindParameter(static_cast<int>(number) - 1))
                    parameter->SetDescription(text);
            break;
        }
        default: break;
    }
}

// Looks at the cursor without moving it. NextToken advances by the length of the token's text, so
// that text has to be exactly what the token covers, white space behind a keyword included.
ParseFuncDesc::Token ParseFuncDesc::ScanToken() const {
    const std::size_t start = cursor_;
    const char c = start < text_.size() ? text_[start] : '\0';
    const uint32_t charClass = Classes().CharClassTable[static_cast<unsigned char>(c)];
    if (c == '\0') return {kDescTokEnd, {}};
    if (charClass & kBlankOrLineEnd) return {kDescTokWhiteSpace, std::string(1, c)};
    if (charClass & kIdentifierStart) {
        TextIdentifiers scanner(text_, start);
        char name[kNameBufferSize];
        if (ReadIdentifier(scanner, name, false)) {
            Token token{kDescTokIdentifier, text_.substr(start, scanner.Cursor() - start)};
            // The order has to match the token constants, as the index is added to kDescTokSyntax:
            // RETURN VALUE gives kDescTokSyntax + 3.
            const std::size_t length[] = {
                MatchKeyword(text_, start, {"SYNTAX"}),
                MatchKeyword(text_, start, {"DESCRIPTION"}),
                MatchParameterKeyword(text_, start),
                MatchKeyword(text_, start, {"RETURN", "VALUE"}),
                MatchKeyword(text_, start, {"KEY", "WORDS"}),
            };
            for (uint32_t k = 0; k < 5; ++k) {
                if (length[k] == 0) continue;
                token.kind = kDescTokSyntax + k;
                token.text = text_.substr(start, length[k]);
                break;
            }
            return token;
        }
    }
    // strchr would also find the terminating zero, which the end test above has ruled out. The
    // character itself serves as the kind, so the parser can compare with '('.
    if (std::strchr("*&[]();,", c)) return {static_cast<unsigned char>(c), std::string(1, c)};
    if (c == '.') {
        std::size_t end = start;
        while (end < text_.size() && text_[end] == '.') ++end;
        return {end - start == 3 ? kDescTokEllipsis : kDescTokOther, text_.substr(start, end - start)};
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
        std::size_t end = start;
        while (end < text_.size() && std::isdigit(static_cast<unsigned char>(text_[end]))) ++end;
        return {kDescTokNumber, text_.substr(start, end - start)};
    }
    const std::size_t width = (charClass & kClassLeadByte) && start + 1 < text_.size() ? 2 : 1;
    return {kDescTokOther, text_.substr(start, width)};
}

const ParseFuncDesc::Token& ParseFuncDesc::NextToken() {
    previous_ = current_;
    Token token;
    do {
        if (pushed_.kind != kDescTokNone) {
            token = std::move(pushed_);
            pushed_ = Token{};
        } else {
            token = ScanToken();
            cursor_ += token.text.size();
        }
        // White space is captured even when the loop skips it, which keeps the spacing in the
        // syntax and the types.
        for (Capture& capture : captures_)
            if (capture.active) *capture.target += token.text;
    } while (skipWhiteSpace_ && token.kind == kDescTokWhiteSpace);
    // Set before the stop test, because the handler in the constructor pushes current_ back.
    current_ = std::move(token);
    for (int i = 0; i < std::min(stopCount_, kStackDepth); ++i)
        if (stops_[i].kind == current_.kind) throw ParseFuncException{stops_[i].code};
    return current_;
}

// Undoes one NextToken; there is room for a single token. Its text comes off the active captures,
// since reading it again appends it again. A given kind and text become the current token in place
// of the previous one.
void ParseFuncDesc::PushBack(uint32_t kind, const std::string& text) {
    if (pushed_.kind == kDescTokNone) {
        for (Capture& capture : captures_)
            if (capture.active) RemoveEnd(*capture.target, current_.text);
        pushed_ = current_;
        if (kind != kDescTokNone) previous_ = Token{kind, text};
    }
    current_ = previous_;
}

void ParseFuncDesc::Expect(uint32_t kind) {
    if (current_.kind != kind) Fail();
    NextToken();
}

void ParseFuncDesc::PushCapture(std::string& target) {
    // Beyond kStackDepth only the count grows, so that the matching PopCapture does not remove an
    // outer level's capture.
    if (captureCount_++ < kStackDepth) captures_.push_back({true, &target});
}

void ParseFuncDesc::PopCapture() {
    if (captureCount_ == 0) return;
    if (--captureCount_ < kStackDepth) captures_.pop_back();
}

void ParseFuncDesc::SetTopCapture(bool active) {
    if (!captures_.empty() && captureCount_ <= kStackDepth) captures_.back().active = active;
}

void ParseFuncDesc::PushStop(uint32_t kind) {
    // A push past the last slot is kept in the count only; it is never checked.
    if (stopCount_ < kStackDepth) stops_[stopCount_] = {kind, kParseError};
    ++stopCount_;
}

void ParseFuncDesc::PopStops(int count) { stopCount_ = std::max(0, stopCount_ - count); }

void ParseFuncDesc::ResetStacks() {
    stopCount_ = 0;
    captureCount_ = 0;
    captures_.clear();
}

std::string ParseFuncDesc::ParseSyntax() {
    skipWhiteSpace_ = true;
    std::string syntax;
    PushCapture(syntax);
    // The end token goes in first and so stays at the bottom: PopStops(5) after the parameter list
    // removes the five keywords and leaves it for the PopStops(1) below.
    for (uint32_t kind : {kDescTokEnd, kDescTokSyntax, kDescTokParameter, kDescTokDescription, kDescTokReturnValue, kDescTokKeyWords})
        PushStop(kind);
    declpac declaration;
    ParseDeclaration(declaration);
    PopStops(1);
    // Popped before the push-back, so the token after the declaration, such as the semicolon in
    // "int puts(char *text);", stays in the syntax text.
    PopCapture();
    PushBack(kDescTokNone);
    description_.returnType = declaration.type;
    description_.name = declaration.name;
    return syntax;
}

// Reads one declaration and splits it into type and name. The type is first captured whole, with
// the name and the token that follows: from "char *text)" the parenthesis is removed, then the
// four characters at 6, which leaves "char *". Answers false for an empty type or plain void, so
// "()" and "(void)" give no parameters.
bool ParseFuncDesc::ParseDeclaration(declpac& declaration) {
    PushCapture(declaration.type);
    NextToken();
    ParseDeclarator(declaration);
    PopCapture();
    std::string& type = declaration.type;
    RemoveEnd(type, current_.text);
    // A single identifier is taken as the type of an unnamed parameter inside a parameter list.
    // Outside one it is the function's name and the type becomes int, as for "main(void)".
    if (declaration.identifiers != 1) {
        const std::size_t at = static_cast<std::size_t>(declaration.namePosition);
        if (!declaration.name.empty() && type.compare(at, declaration.name.size(), declaration.name) == 0)
            type.erase(at, declaration.name.size());
    } else if (depth_ > 0) {
        declaration.name.clear();
    } else {
        type = "int";
    }
    if (type.empty()) return false;
    type = Trimmed(type);
    return !(type == "void" && declaration.pointers == 0);
}

void ParseFuncDesc::ParseDeclarator(declpac& declaration) {
    while (current_.kind == '*') {
        ++declaration.pointers;
        NextToken();
    }
    ParseDirectDeclarator(declaration);
}

void ParseFuncDesc::ParseDirectDeclarator(declpac& declaration) {
    if (current_.kind == '(') {
        NextToken();
        ParseDeclarator(declaration);
        NextToken();  // the closing parenthesis, taken unchecked
    } else if (current_.kind == kDescTokIdentifier) {
        const std::string& word = current_.text;
        // Keyword and tag count as one identifier, so a parameter given as "struct tm" is still an
        // unnamed type.
        if (word == "struct" || word == "union" || word == "enum") NextToken();
        declaration.name = current_.text;
        // The capture already ends with the name, so "char *text" gives 10 - 4 = 6.
        declaration.namePosition = static_cast<int16_t>(declaration.type.size() - declaration.name.size());
        ++declaration.identifiers;
        if (declaration.name == functionName_) nameSeen_ = true;
        NextToken();
        if (current_.kind == kDescTokIdentifier || current_.kind == '*')
            ParseDeclarator(declaration);
        else if (current_.kind == '(' && (depth_ > 0 || !nameSeen_))
            ParseDeclarator(declaration);
    } else if (current_.kind == kDescTokEllipsis) {
        description_.variadic = 1;
        NextToken();
    }
    if (current_.kind == '(') {
        if (depth_ == 0) RemoveEnd(declaration.type, "(");
        // Keeps inner parameters out of the type: for a parameter "int (*cb)(int)" the capture
        // becomes "int (*cb)()", and the type without its name "int (*)()".
        SetTopCapture(false);
        ++depth_;
        ParseParameterList();
        --depth_;
        SetTopCapture(true);
        if (depth_ > 0)
            declaration.type += ")";
        else
            PopStops(5);
        Expect(')');
    }
    if (current_.kind == '[') {
        while (current_.kind != ']') {
            // ScanToken repeats the end token without moving, so an unclosed bracket must not keep
            // this loop waiting for ']'.
            if (current_.kind == kDescTokEnd) Fail();
            NextToken();
        }
        Expect(']');
    }
}

void ParseFuncDesc::ParseParameterList() {
    while (current_.kind != ')') {
        if (depth_ >= 2) {
            if (current_.kind == kDescTokEnd) Fail();
            NextToken();
            continue;
        }
        declpac parameter;
        if (!ParseDeclaration(parameter)) return;
        description_.AddParameter(Parameter(parameter.type, parameter.name));
        ++parametersRead_;
        // An ellipsis without a comma before it, as in "char *s ...", is pushed back behind a
        // made-up comma, so that the next ParseDeclaration reads it as a parameter of its own.
        if (current_.kind == kDescTokEllipsis) PushBack(',', ",");
    }
}

// Joins tokens, white space included, up to the next section keyword or the end. That token is
// pushed back for RunSection, and skipping is turned on again because the declaration parser
// expects no white space tokens.
std::string ParseFuncDesc::ParseText() {
    skipWhiteSpace_ = false;
    std::string text;
    NextToken();
    while (!IsSectionKeyword(current_.kind) && current_.kind != kDescTokEnd) {
        text += current_.text;
        NextToken();
    }
    PushBack(kDescTokNone);
    TrimEnd(text);
    skipWhiteSpace_ = true;
    return text;
}
