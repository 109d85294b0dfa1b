// The declaration compiler: type names, declaration specifiers, declarators
// and the struct, union and enum specifiers. There is no syntax tree: every
// routine reads the text at the scan cursor and writes the one shared
// declarator record, which the expression compiler (casts, sizeof) and the
// function-definition compiler read after a call.
//
// A declarator's type is a chain of levels, four bits each, the level an
// expression meets first in the lowest nibble (kind 1 array, 2 pointer,
// 3 function; bit 2 marks a const level). The base type's const bit sits in
// the nibble just above the last level.
#pragma once
#include <cstdint>

#include "cc_direct.h"  // DeclarationAttributes
#include "cc_funccontext.h"
#include "cc_object.h"  // the chain's level kinds and the base type codes

class IdentifierScanner;
class MessageReporter;
class OperandQueries;
class ParseUtilities;
class ScanState;
class SymbolTables;
class TagTables;
struct ParseState;
struct symbol;

// Messages of the declaration compiler.
enum : int {
    kMsgLevelsTooDeep = 416,
    kMsgTagNotDefined = 418,
    kMsgTooManyDimensions = 444,
    kMsgDimensionTooLarge = 544,
    kMsgArrayTooLarge = 545,
    kMsgWrongTagKeyword = 567,
    kMsgEnumNotDefined = 568,
    kMsgCloseParenExpected = 2006,
    kMsgCloseBracketExpected = 2007,
    kMsgDimensionsBeforeParameters = 2009,
    kMsgSizeZero = 415,
    kMsgMemberWithoutType = 421,
    kMsgIncompleteMember = 422,
    kMsgConstNotAllowed = 564,
    kMsgEnumSeparator = 569,
    kMsgEnumeratorName = 570,
    kMsgEnumeratorNotIntegral = 571,
    kMsgEnumeratorWide = 572,
    kMsgEnumCloseBrace = 2031,
};

inline constexpr int kMaxDeclaratorLevels = 7;
inline constexpr int kMaxDimensions = 7;
inline constexpr int32_t kMaxObjectSize = 32767;
inline constexpr int kInstanceCountUnset = 63;  // "cofunc" seen, no "[n]" yet

// A numbered message of the catalogue as a trivial warning.
void ReportParseWarning(MessageReporter& reporter, int number, ...);

// The cofunction instance count kept in bits of an attribute record.
int CofunctionInstanceCount(const DeclarationAttributes& attributes);
void SetCofunctionInstanceCount(DeclarationAttributes& attributes, int count);
// Levels in a chain: nibbles whose kind bits are not 0.
int CountChainLevels(uint32_t chain);

// The declarator just parsed.
struct DeclaratorState {
    char name[33] = {};  // empty when the declarator has none
    uint32_t chain = 0;
    int16_t dimensions[kMaxDimensions] = {};  // one per array level, outermost first; 0 for "[]"
    int dimensionCount = 0;
    int16_t size = 0;
    int16_t elementSize = 0;
    int32_t baseType = 0;
    symbol* typedefSymbol = nullptr;  // the typedef name that gave the base type
};

// One declarator (or a parenthesised part of it) while it is parsed.
struct DeclaratorRecord {
    char name[33] = {};
    uint32_t chain = 0;
    int levels = 0;
    int16_t dimensions[kMaxDimensions] = {};
    int dimensionCount = 0;
    bool isConst = false;          // the declaration is const: array levels are too
    bool parameterListOpen = false;  // the last level is a function whose list is left at the cursor
};

// Constant expressions the declarations need: array dimensions and
// enumerator values. The expression compiler answers them.
class ConstantEvaluation {
public:
    virtual ~ConstantEvaluation() = default;
    virtual int32_t EvaluateConstantLong() = 0;
    // A 16-bit constant; `type` receives the type code of the constant.
    virtual int16_t EvaluateConstantExpression(int32_t& type) = 0;
};

// The declaration compiler's state for the whole compilation.
struct DeclarationState {
    DeclaratorState declarator;

    void Reset() { *this = DeclarationState{}; }
};

struct DeclarationLinks {
    ScanState& scan;
    IdentifierScanner& cursor;
    ParseUtilities& util;
    MessageReporter& reporter;
    SymbolTables& symbols;
    TagTables& tags;
    const OperandQueries& types;  // type sizes
    ConstantEvaluation& constants;
    ParseState& parse;
    FunctionContext& function;
};

class DeclarationCompiler {
public:
    DeclarationCompiler(const DeclarationLinks& links, DeclarationState& state) : links_(links), state_(state) {}

    // ---- type names ----
    // The base type at the cursor: a type code, 0 when none stands there, −1
    // when a struct, union or enum specifier failed.
    int32_t ParseBaseType();
    // A typedef name at the cursor (local table first): the typedef's entry,
    // which also becomes the declarator's typedef symbol; nothing is consumed
    // when the word is no typedef name.
    symbol* ParseTypedefName();
    // ParseBaseType, or else a typedef name, whose type it answers.
    int32_t ParseTypeSpecifier();
    // The declarator of a type name (a cast or sizeof): its levels into the
    // declarator record below those of a typedef name in effect, then sized.
    // Answers the size.
    int16_t ParseAbstractDeclarator(int32_t baseType);
    void ParseDeclaratorLevels(DeclaratorRecord& record, bool named);
    void PushChainLevel(DeclaratorRecord& record, uint32_t kind, bool isConst);
    void SizeDeclarator(int32_t baseType);

    // With `parse`, reads one named declarator into the declarator record
    // first; then sizes it. Answers 0 for a declarator that is no function, 1
    // for a function whose parameter list does not start with a word, 2 for
    // one that does (or with "...").
    int ComputeTypeSize(int32_t baseType, bool parse);
    int ParseNamedDeclarator();
    // ";" or message 2051.
    void ExpectSemicolon();

    // ---- tags ----
    // A struct or union specifier after its keyword: the tag's type number, or −1.
    int32_t CompileStructOrUnion(int kind);
    // An enum specifier after its keyword: always "int".
    int32_t CompileEnum();
    // The enumerators after "{": 1 when the list ends at "}" (left at the
    // cursor), 0 after an error. Nothing is declared without `declare`.
    int CompileEnumerators(bool declare = true);

    DeclarationState& State() { return state_; }

private:
    // Puts the record's levels below those already in the declarator (a typedef's).
    void ParseDeclaratorInto(DeclaratorRecord& record, bool named);
    void ParseDimension(DeclaratorRecord& record);
    void ParseFunctionLevel(DeclaratorRecord& record, bool named);
    bool InnerDeclaratorFollows(bool named);
    void MergeInner(DeclaratorRecord& outer, const DeclaratorRecord& inner);
    void SkipParameterList();
    // A tag's body after its "{" (the definitions come with the declarations).
    int32_t CompileTagDefinition(int kind, const char* name, int existing);
    void CompileEnumDefinition(const char* name, int existing);
    bool ReadTagName(char* name);
    bool AtSourceEnd();
    void SkipToClosingBrace();
    void CompileMemberDeclarators(int kind, int tag, int32_t baseType, uint8_t selector, int32_t& offset,
                                  int32_t& size);
    bool ReachedThroughPointer(int32_t baseType) const;
    void AddMember(int tag, symbol* member, int kind, int32_t& offset, int32_t& size);
    bool AtChar(char c);
    void ExpectChar(char c, int message);
    static const char* TagKindWord(int kind);

    DeclarationLinks links_;
    DeclarationState& state_;
    bool sizing_ = false;  // ComputeTypeSize is running
};
