// Function descriptions: the help text a library keeps for each of its
// functions, read into its parts. The text starts with the function's name
// and holds sections introduced by upper-case keywords (SYNTAX:,
// DESCRIPTION:, PARAMETERn:, RETURN VALUE:, KEY WORDS:). The SYNTAX section
// is one C declaration, which gives the return type, the name and the
// parameters. Reading never fails as a whole: a declaration that cannot be
// read gives up its own section only.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One parameter of a described function. Texts longer than the limits are cut.
class Parameter {
public:
    static constexpr std::size_t kTypeLimit = 32;
    static constexpr std::size_t kNameLimit = 32;
    static constexpr std::size_t kDescriptionLimit = 2048;

    Parameter() = default;
    Parameter(const std::string& type, const std::string& name, const std::string& description = {});

    const std::string& Type() const { return type_; }
    const std::string& Name() const { return name_; }
    const std::string& Description() const { return description_; }
    void SetDescription(const std::string& description);

private:
    std::string type_;
    std::string name_;
    std::string description_;
};

class FuncDescription {
public:
    // Reads the text (from the function's name to the end of the block).
    explicit FuncDescription(const std::string& text);

    // A copy of the parameter at the index from 0; an empty one past the end.
    Parameter GetParameter(int index) const;
    // The parameter at the index from 0, or null.
    Parameter* FindParameter(int index);
    const Parameter* FindParameter(int index) const;
    // Appends a copy, cut to the limits.
    void AddParameter(const Parameter& parameter);
    int16_t ParameterCount() const { return static_cast<int16_t>(parameters_.size()); }

    // Each text is missing when its section is (return type and name come
    // from the SYNTAX section).
    std::optional<std::string> returnType;
    std::optional<std::string> name;
    std::optional<std::string> syntax;
    std::optional<std::string> returnValue;
    std::optional<std::string> description;
    std::optional<std::string> keyWords;
    uint8_t variadic = 0;

private:
    std::vector<Parameter> parameters_;
};

// Token kinds of the description reader: a single character * & [ ] ( ) ; ,
// is its own code; the others are these.
enum FuncTokenKind : uint32_t {
    kDescTokEllipsis = 128,
    kDescTokIdentifier = 129,
    kDescTokNumber = 130,
    kDescTokSyntax = 131,
    kDescTokDescription = 132,
    kDescTokParameter = 133,
    kDescTokReturnValue = 134,
    kDescTokKeyWords = 135,
    kDescTokWhiteSpace = 136,
    kDescTokOther = 137,
    kDescTokEnd = 138,
    kDescTokNone = 139,
};

// The reader itself: a scanner and a recursive-descent reader of one C
// declaration plus free-text sections. It fills the description it is
// given; FuncDescription's constructor runs it.
class ParseFuncDesc {
public:
    struct Token {
        uint32_t kind = kDescTokNone;
        std::string text;
    };
    // Raised inside a section that cannot be read; its code is 538.
    struct ParseFuncException {
        uint16_t code;
    };
    static constexpr uint16_t kParseError = 538;

    ParseFuncDesc(const std::string& text, FuncDescription& description);

private:
    // The raw token at the cursor, without moving the cursor.
    Token ScanToken() const;

    struct declpac {
        std::string type;
        std::string name;
        int16_t identifiers = 0;
        int16_t pointers = 0;
        int16_t namePosition = 0;
    };
    struct Capture {
        bool active;
        std::string* target;
    };
    struct Stop {
        uint32_t kind;
        uint16_t code;
    };
    static constexpr int kStackDepth = 7;

    const Token& NextToken();
    void PushBack(uint32_t kind, const std::string& text = {});
    void Expect(uint32_t kind);
    void Fail() const { throw ParseFuncException{kParseError}; }

    void PushCapture(std::string& target);
    void PopCapture();
    void SetTopCapture(bool active);
    void PushStop(uint32_t kind);
    void PopStops(int count);
    void ResetStacks();

    std::string ParseSyntax();
    bool ParseDeclaration(declpac& declaration);
    void ParseDeclarator(declpac& declaration);
    void ParseDirectDeclarator(declpac& declaration);
    void ParseParameterList();
    std::string ParseText();
    void RunSection();

    std::string text_;
    std::size_t cursor_ = 0;
    Token previous_;
    Token current_;
    Token pushed_;
    bool skipWhiteSpace_ = true;
    std::vector<Capture> captures_;
    int captureCount_ = 0;
    Stop stops_[kStackDepth] = {};
    int stopCount_ = 0;
    uint16_t depth_ = 0;
    uint16_t parametersRead_ = 0;
    std::string functionName_;
    bool nameSeen_ = false;
    FuncDescription& description_;
};
