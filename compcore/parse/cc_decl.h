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
};

inline constexpr int kMaxDeclaratorLevels = 7;
inline constexpr int kMaxDimensions = 7;
inline constexpr int32_t kMaxObjectSize = 32767;
inline constexpr int kInstanceCountUnset = 63;  // "cofunc" seen, no "[n]" yet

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
    const int16_t& scopeLevel;  // 0 outside functions, 1 inside a body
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

    // ---- tags ----
    // A struct or union specifier after its keyword: the tag's type number, or −1.
    int32_t CompileStructOrUnion(int kind);
    // An enum specifier after its keyword: always "int".
    int32_t CompileEnum();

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
    bool AtChar(char c);
    void ExpectChar(char c, int message);
    static const char* TagKindWord(int kind);

    DeclarationLinks links_;
    DeclarationState& state_;
};
