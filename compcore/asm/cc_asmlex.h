// The inline assembler's tokenizer: it reads one statement's text into
// tokens (names, numbers with their suffixes, strings, character constants,
// punctuation), finds mnemonics and register names, and reports the
// assembler's diagnostics at the token it stands on. It also counts every
// look outside the line's own text (a name, a message, the C compiler),
// which tells the assembler whether a line's bytes follow from its text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "cc_asmhost.h"
#include "cc_asmtab.h"
#include "cc_reader.h"
#include "cc_report.h"
#include "cc_scan.h"
#include "resources.h"

struct AsmToken {
    int code = kTokEnd;
    char text[kNameBufferSize] = {};  // an identifier's first 32 characters
    uint64_t packed = 0;              // an identifier of at most 8 bytes, packed (0: longer)
    int32_t value = 0;
    int column = 0;               // offset of the token from the statement start
    const char* start = nullptr;  // a string's characters (without the quotes)
    std::size_t length = 0;
};

// Where the tokenizer stands: enough to read an operand again from there.
struct AsmTokenPosition {
    const char* cursor;
    AsmToken token;
};

struct AsmLexerLinks {
    ScanState& scan;  // character classes and the source position
    MessageReporter& reporter;
    AsmParserServices& parser;  // sizeof and the escapes of character constants
};

class AsmLexer final : public AsmTokenizer {
public:
    explicit AsmLexer(const AsmLexerLinks& links) : links_(links) {}

    // ---- tokens ----
    void StartTokens(const char* text) override;
    int NextAsmToken() override;
    int LookupRegisterToken() override;
    // The row of the set that the current name spells (the token becomes the
    // row's token), or null.
    const InstructionRow* LookupMnemonic(const InstructionSet& set);
    // The register code of a name as written, or kRegNone.
    static int RegisterCode(const char* name);
    static bool IsMnemonicOf(const InstructionSet& set, const char* name);

    const AsmToken& Token() const { return token_; }
    const char* Cursor() const { return cursor_; }
    const char* StatementStart() const { return statementStart_; }
    AsmTokenPosition Save() const { return {cursor_, token_}; }
    void Restore(const AsmTokenPosition& position) {
        cursor_ = position.cursor;
        token_ = position.token;
    }
    // The code the next token will have, told from the text without reading
    // the token: reading a string, a number or sizeof may report, warn or ask
    // the compiler, and that must happen once, when the token is read.
    int PeekQuietly() const;
    // Takes the character at the cursor when it is c (the second "<" of "<<").
    bool TakeRepeated(char c);
    // A character constant after its apostrophe: two characters give
    // first * 256 + second, one character or an escape its code.
    int32_t ReadCharConstant();
    // Skips the rest of a statement after an error that ends it.
    void SkipToStatementEnd();

    // ---- diagnostics, at the current token ----
    // Numbered message `number` of the catalogue, its directives filled from
    // the arguments.
    template <class... Arguments>
    void ReportError(MessageId number, const Arguments&... arguments) {
        ReportErrorText(FormatNumbered(number, arguments...));
    }
    // A warning that would not be listed is not composed.
    template <class... Arguments>
    void ReportWarning(bool serious, MessageId number, const Arguments&... arguments) {
        NoteContextRead();
        if (links_.reporter.WarningWouldCount(serious)) ReportWarningText(serious, FormatNumbered(number, arguments...));
    }
    void ReportErrorText(const std::string& text);
    // An error at the token after the current one, which is not read.
    void ReportErrorAtNextToken(MessageId number);
    // Errors reported so far; a caller compares two readings.
    int ErrorCount() const { return errors_; }
    // The source position of a character of the line being assembled.
    void PositionOf(const char* text, uint16_t& line, uint16_t& column);

    // ---- looks outside the line's text ----
    void NoteContextRead() { ++contextReads_; }
    int ContextReads() const { return contextReads_; }

private:
    // Past the blanks and expansion marks in front of a token.
    const char* SkipSpacing(const char* p) const;
    void ReportWarningText(bool serious, const std::string& text);
    void ReadNumber();
    bool ReadPlainNumber();
    void ReadIdentifier();
    uint64_t PackCopiedName(std::size_t length) const;
    bool ReadSizeof();
    void ReadString();

    AsmLexerLinks links_;
    const char* cursor_ = nullptr;
    const char* statementStart_ = nullptr;
    AsmToken token_;
    int errors_ = 0;
    int contextReads_ = 0;
};
