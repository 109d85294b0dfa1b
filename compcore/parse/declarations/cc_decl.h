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

#include "cc_vocab.h"
#include "cc_funccontext.h"
#include "cc_codegen.h"
#include "message_ids.h"
#include "resources.h"

class EmissionServices;
class IdentifierScanner;
class InitializerServices;
class OperandConverter;
class MessageReporter;
class OperandQueries;
class ParseUtilities;
class ScanState;
class SymbolTables;
class TagTables;
struct ParseState;
struct symbol;

inline constexpr int kMaxDeclaratorLevels = 7;
inline constexpr int kMaxDimensions = 7;
inline constexpr int32_t kMaxObjectSize = 32767;
inline constexpr int kInstanceCountUnset = 63;  // "cofunc" seen, no "[n]" yet

// An operand's location code that initialisers and xdata lists take, like a
// frame place, for a value known only at run time.
inline constexpr uint8_t kLocFrameParameter = 5;

// A message as a trivial warning.
void ReportParseWarningText(MessageReporter& reporter, const std::string& text);
// A numbered message of the catalogue, its directives filled from the
// arguments, as a trivial warning.
template <class... Arguments>
void ReportParseWarning(MessageReporter& reporter, MessageId number, const Arguments&... arguments) {
    ReportParseWarningText(reporter, FormatNumbered(number, arguments...));
}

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
    // An assignment expression compiled constant-only into the record (an
    // initialiser's value).
    virtual void CompileConstantOperand(object& operand) = 0;
};

// Storage-class codes as the declarations pass them (the symbol kinds, and 0
// for a local declaration without a class keyword).
enum : uint16_t { kStorageNone = 0 };

// Where a declaration's name goes with no address yet.
inline constexpr uint32_t kNoPlacement = 0;

// What the declarations take from the rest of the compiler.
class DeclarationServices {
public:
    virtual ~DeclarationServices() = default;
    // An "xstring" or "xdata" declaration at the cursor, compiled whole.
    virtual bool CompileXdataDeclaration() = 0;
    virtual void SelectDebugMode(DeclarationAttributes& attributes, bool on) = 0;
    // A memory-class keyword at the cursor: true when one was read; the
    // parser state's current memory class then holds it.
    virtual bool ParseDeclarationMemoryClass() = 0;
    // The hand-over of a top-level function declarator (form 1 or 2): 0 when
    // it had no body and its parameter list was a prototype, else 1.
    virtual int CompileFunctionDefinition(int form, int32_t baseType, uint16_t storageClass,
                                          uint16_t memoryClass) = 0;
    virtual bool TargetIsZ180() const = 0;
    // Library or BIOS source is read and the storage-class warning setting is on.
    virtual bool WarnMissingStorageClass() const = 0;
};

// The storage of objects with static addresses.
class StaticStorage {
public:
    virtual ~StaticStorage() = default;
    // The current address of the constants destination.
    virtual uint32_t ConstantsAddress() = 0;
    virtual uint32_t ReserveRootVariableSpace(int32_t size) = 0;
    // The xmem code cache is current: the initialiser's bytes go through the root one meanwhile.
    virtual bool XmemCodeCacheCurrent() = 0;
    virtual void SelectRootCodeCache() = 0;
    virtual void SelectXmemCodeCache() = 0;
    // An extern's fixups resolved at its placement (global table).
    virtual void DefineSymbol(const char* name, uint32_t address) = 0;
};

// The map file's list of data symbols.
class DataSymbolRecorder {
public:
    virtual ~DataSymbolRecorder() = default;
    // `copyName` null: the entry itself; otherwise a copy under that name.
    virtual void RecordDataSymbol(symbol& entry, const char* copyName) = 0;
    // A call of the named function, for the call graph.
    virtual void RecordCall(const char* callee) = 0;
};

// The declaration compiler's state for the whole compilation.
struct DeclarationState {
    DeclaratorState declarator;
    uint16_t storageClass = 0;  // of the declaration being compiled
    uint8_t selector = 0;       // 0 none, 1 "shared", 2 "protected"
    uint32_t placement = 0;     // the address the object being declared gets
    uint16_t startLine = 0;     // where the top-level declaration began
    uint16_t startColumn = 0;
    bool lineDiscarded = false;  // an initialised auto dropped the rest of the line
    bool valueSupplied = false;  // the initialiser gave at least one value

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
    DeclarationServices& services;
    StaticStorage& storage;
    DataSymbolRecorder& recorder;
    EmissionServices& emission;  // the constants destination and the condition words
    OperandConverter& converter;
    InitializerServices& initializers;  // string literals and zero fill of initialisers
};

class DeclarationCompiler {
public:
    DeclarationCompiler(const DeclarationLinks& links, DeclarationState& state) : links_(links), state_(state) {}

    // ---- declarations ----
    // Top level: one declaration or function definition; false only after
    // 517. Local: the declarations at the head of a block; true when at least
    // one was compiled.
    bool CompileDeclarations(bool topLevel);
    // Where the declarators stand: 1 file level, 0 a body's head, -1 the
    // declarations of an old-style list, -2 a single prototype parameter.
    // Answers the running offset (0 or minus the auto bytes), 1 after a
    // function definition, 2 after 517.
    int16_t CompileDeclarators(int32_t baseType, uint16_t storageClass, int context, bool allowDefinition);
    // After "(": -1 for an empty list, 0 for names only, else positive.
    int16_t ParsePrototypeParameters();
    // The declarations between an old-style declarator and the body: 1 when one was compiled.
    int16_t ParseParameterDeclarations();
    // The initialiser of a static object (see cc_initializer.h): bytes into
    // the constants destination, or root-variable room without one.
    int CompileInitializer(uint32_t chain, int32_t baseType, int16_t* dimensions, int mode, bool initialised);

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
    bool AtLineStartHash();
    void ParseSpecifierKeywords(bool topLevel);
    int InterruptKind() const;
    uint16_t ResolveStorageClass(uint16_t storage, bool functionLevel);
    bool DeclareOne(int32_t baseType, uint16_t storageClass, int context, bool functionLevel, uint32_t baseConst,
                    int16_t& offset, int16_t& sizeCheck);
    uint32_t PlaceStaticObject(int32_t baseType, bool& initialised);
    void FinishDeclaration(symbol& entry, uint16_t storageClass, bool functionLevel, uint32_t placement,
                           bool wasExtern);
    void DeclareParameter(int32_t baseType, uint16_t storageClass, int context, int16_t offset);
    void ParseParameterKeywords(uint16_t& storageClass);
    int32_t ParseParameterType();
    bool AtSourceEnd();
    void SkipToClosingBrace();
    void CompileMemberDeclarators(int kind, int tag, int32_t baseType, uint8_t selector, int32_t& offset,
                                  int32_t& size);
    bool ReachedThroughPointer(int32_t baseType) const;
    void AddMember(int tag, symbol* member, int kind, int32_t& offset, int32_t& size);
    bool AtChar(char c);
    void ExpectChar(char c, MessageId message);
    static const char* TagKindWord(int kind);

    DeclarationLinks links_;
    DeclarationState& state_;
    bool sizing_ = false;  // ComputeTypeSize is running
};
