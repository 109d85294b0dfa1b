// The operand record of expression code generation. Every value an
// expression handles (a constant, a variable in static memory or in the
// frame, a string literal, a function, a value pushed on the stack or held in
// the primary register) is one `object`. It is a plain value: copied whole,
// never shared, owning nothing (its symbol, dimension list and name belong to
// the symbol table or the string pool). `MakeObject` only adds constructors.
#pragma once
#include <cstdint>

struct symbol;

// Base type codes of object::type (16 and up: a structure or union tag).
enum : int32_t {
    kTypeChar = 1,
    kTypeInt = 2,
    kTypeUnsigned = 3,
    kTypeLong = 4,
    kTypeUnsignedLong = 5,
    kTypeFloat = 7,
    kTypeLabel = 11,  // a label's name, taken as an address by "&&"
    kTypeVoid = 12,  // the base of untyped pointers and of addresses
    kTypeFirstTag = 16,
};

// Location classes of object::location.
enum : uint8_t {
    kLocConstant = 0,
    kLocStatic = 1,
    kLocFrame = 2,
    kLocStaticLocal = 3,
    kLocExtern = 252,  // declared extern, not yet placed
    kLocStack = 254,
    kLocPrimary = 255,
};

// Levels of the declarator chain, a nibble each, the outermost lowest.
enum : uint32_t {
    kLevelNone = 0,
    kLevelArray = 1,
    kLevelPointer = 2,
    kLevelFunction = 3,
    kLevelKindMask = 3,
    kLevelConst = 4,
};

inline uint32_t OutermostLevel(uint32_t chain) { return chain & kLevelKindMask; }
inline uint32_t SecondLevel(uint32_t chain) { return (chain >> 4) & kLevelKindMask; }
// The chain with one more level outside it.
inline uint32_t PushLevel(uint32_t chain, uint32_t level) { return (chain << 4) | level; }

// Access classes: the library routine suffixes "_s" and "_ss" follow them.
enum : uint8_t { kAccessPlain = 0, kAccessShared = 1, kAccessProtected = 2 };

// The string-literal marker: a fixed symbol address that no table entry has.
symbol* StringLiteralMarker();

struct object {
    int32_t type = 0;
    uint8_t location = 0;
    uint32_t typeChain = 0;
    symbol* sym = nullptr;
    int32_t value = 0;
    const int16_t* dimensions = nullptr;

    bool lvalue = false;
    bool charInA = false;
    uint8_t accessClass = 0;      // 2 bits
    uint8_t cofunctionField = 0;  // 6 bits
    uint8_t functionFlags = 0;    // bit 1: firsttime; bit 0: the single-user flag
    bool noLoad = false;
    bool skipStore = false;
    bool assignable = false;
    bool ioi = false;
    bool ioe = false;

    uint8_t lvalueAtCreation = 0;
    uint8_t constantOnly = 0;
    uint16_t assignmentFollows = 0;  // the parser's: an assignment operator followed the operand
    uint32_t builtinCode = 0;        // the parser's: the operand names a built-in function
    uint16_t reservedWord = 0;
    int16_t pendingCondition[3] = {};
    const char* name = nullptr;
#if VLW_OPERAND_LEDGER
    uint32_t ledgerTag = 0;  // the value the operand ledger knows this record by (cc_ledger.h)
#endif

    // Fills the fields from its arguments; the symbol's flags give the access
    // class, the cofunction field, the function flags and the I/O space.
    void Init(uint8_t locationClass, int32_t typeCode, uint32_t chain, symbol* named, int32_t val,
              const int16_t* dims, bool isLvalue, bool inA);

    bool IsStringLiteral() const { return sym == StringLiteralMarker(); }
    // A level is a nibble with a kind (array, pointer, function); a nibble
    // with only the const bit qualifies the base type and is no level.
    bool HasDeclaratorLevel() const { return (typeChain & 0x33333333u) != 0; }
    bool InIoSpace() const { return ioi || ioe; }
};

class MakeObject : public object {
public:
    static object FromSymbol(symbol& s);
    static object FromShort(int16_t value);
    static object FromLong(int32_t value);
    static object FromChar(uint8_t value);
    static object FromUnsigned(uint16_t value);
    static object FromTypeAndLocation(int32_t type, uint32_t chain, uint8_t location, bool isLvalue);
    // Makes the record a constant of the type (zero-filled first).
    static void SetConstant(object& record, int32_t type, int32_t value);
};
