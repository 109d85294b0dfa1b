// Static initialisers: the value list after "=" of an object with a static
// address becomes bytes of the constants destination, in the order of the
// object's layout, while it is read. Missing values become zero bytes; an
// object without "=" gets room in the root-variable area instead.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "cc_decl.h"
#include "message_ids.h"

// Initialiser modes, passed down and returned.
enum : int {
    kInitFirstCall = 2,
    kInitValueExpected = 1,
    kInitNoValueLeft = 0,
    kInitInBraces = -1,
};

// What initialisers take from the literal reader, the string pool and the
// constants destination.
class InitializerServices {
public:
    virtual ~InitializerServices() = default;
    // A string literal at the cursor: its length with the terminating zero, 0
    // when none starts here. The text is StringText() afterwards.
    virtual int ParseStringConstant(object& operand) = 0;
    virtual const std::string& StringText() = 0;
    // Entries in the pool of string literals waiting to be placed.
    virtual std::size_t PooledLiteralCount() = 0;
    // The literal's label is defined at the address (local table) and its
    // pool entry dropped: the array's own bytes are the literal from now on.
    virtual void TakeOverLiteral(const std::string& text, const char* label, uint32_t address) = 0;
    virtual void PutZeroBytes(int count) = 0;
    // The tcptr option: pointers to different types do not match.
    virtual bool PointerTypeChecks() = 0;
};

// One call of the initialiser walk: built by DeclarationCompiler::CompileInitializer
// for each object and for each element and member inside it.
class InitializerCompiler {
public:
    InitializerCompiler(const DeclarationLinks& links, DeclarationState& state) : links_(links), state_(state) {}

    // Chain and base type of the object (or element, or member), its
    // dimensions (outermost first; 0 is set from the values), the mode, and
    // whether "=" was read. Answers -1 when inside braces a "," and another
    // value follow, else 0.
    int Compile(uint32_t chain, int32_t baseType, int16_t* dimensions, int mode, bool initialised);

private:
    void CompileArray(uint32_t chain, int32_t baseType, int16_t* dimensions, int mode);
    bool CompileCharArrayFromString(int16_t& dimension);
    void CompileMembers(int32_t baseType, int mode);
    void CompileScalar(uint32_t chain, int32_t baseType, int size, int mode);
    void EmitConstant(object& value, uint32_t chain, int32_t baseType);
    void EmitAddress(object& value, uint32_t chain, int32_t baseType, int size);
    void CheckAssignment(const object& value, uint32_t chain, int32_t baseType);
    int ObjectSize(uint32_t chain, int32_t baseType, const int16_t* dimensions) const;
    void EmitBytes(uint32_t value, int count);
    int FinishElement(int entryMode, bool nonEmpty);
    bool AtChar(char c) const;
    bool AtSeparator() const;

    DeclarationLinks links_;
    DeclarationState& state_;
};
