/*
 * Turns the initialiser of a static object into constant bytes by walking its declared type and
 * the source text together. Compile looks at the outermost level of the type; arrays and tag
 * members call it again for each part, and scalars end the recursion by reading one value and
 * emitting it. The mode handed from one part to the next tells whether values remain, and parts
 * without one are filled with zeros. Bytes are emitted strictly in object order, so each part must
 * put out its full size for the next to land at the right offset. Results also go back through the
 * dimension list and the shared state.
 */
#include "cc_initializer.h"

#include <algorithm>

#include "cc_assigntypes.h"
#include "cc_codegen.h"
#include "cc_emit.h"
#include "cc_literal.h"
#include "cc_parseutil.h"
#include "cc_stab.h"
#include "cc_tag.h"

namespace {

// The address of a static initialiser's value is a 16-bit field of data.
constexpr uint16_t kRefDataWord = 0x0800;

// Depends on the type constants from char to unsigned long being consecutive.
bool IsIntegerType(int32_t type) { return type >= kTypeChar && type <= kTypeUnsignedLong; }

}  // namespace

// ---- the walk ----

int DeclarationCompiler::CompileInitializer(uint32_t chain, int32_t baseType, int16_t* dimensions, int mode,
                                            bool initialised) {
    return InitializerCompiler(links_, state_).Compile(chain, baseType, dimensions, mode, initialised);
}

// False when there is no current line, so callers need no null check of their own.
bool InitializerCompiler::AtChar(char c) const {
    const char* cursor = links_.scan.ScanCursor;
    return cursor && *cursor == c;
}

// The end of a line or of the source counts as a separator too, which lets the walk finish when
// the text breaks off.
bool InitializerCompiler::AtSeparator() const {
    const char* cursor = links_.scan.ScanCursor;
    return !cursor || *cursor == '\0' || *cursor == ',' || *cursor == ';' || *cursor == '}';
}

// Compiles one object or element and returns the mode for the element after it. The recursive
// calls pass initialised as true; only the outermost call can pass false. An open dimension is
// written back into dimensions.
int InitializerCompiler::Compile(uint32_t chain, int32_t baseType, int16_t* dimensions, int mode, bool initialised) {
    ParseUtilities& u = links_.util;
    // An opening brace overwrites mode, but FinishElement has to know whether the caller itself
    // was inside braces.
    const int entryMode = mode;
    bool braced = false;
    bool nonEmpty = false;
    u.SkipBlanks();
    if (initialised && AtChar('{')) {
        u.ConsumeTracked();
        braced = true;
        nonEmpty = true;
        mode = kInitInBraces;
    } else {
        // No value here: on the first call the object is plain storage and only gets root space,
        // with no constant bytes. Deeper in the walk it is a part without a value, which is filled
        // with zeros.
        if (AtSeparator()) {
            if (mode == kInitFirstCall) {
                state_.placement = links_.storage.ReserveRootVariableSpace(state_.declarator.size);
                return 0;
            }
            mode = kInitNoValueLeft;
        } else {
            nonEmpty = true;
        }
        // Reached by text such as "int n5 7;", where a value follows without an initialiser having
        // been opened.
        if (!initialised) {
            ReportParseError(links_.reporter, kMsgInitialiserExpected);
            return 0;
        }
        if (mode == kInitFirstCall) mode = kInitValueExpected;
    }

    switch (OutermostLevel(chain)) {
        case kLevelArray:
            CompileArray(chain, baseType, dimensions, mode);
            break;
        case kLevelPointer:
            CompileScalar(chain, baseType, 2, mode);
            break;
        case kLevelFunction:
            return 0;
        default:
            if (baseType >= kTypeFirstTag)
                CompileMembers(baseType, mode);
            else
                CompileScalar(chain, baseType, links_.types.TypeSize(baseType), mode);
            break;
    }
    if (braced) {
        // Accepts a trailing comma, as in "{5,}". Surplus values end up here as well: in "int a[2]
        // = {1, 2, 3}" the 3 stands where the brace is expected.
        u.SkipBlanks();
        if (AtChar(',')) u.ConsumeTracked();
        u.SkipBlanks();
        if (AtChar('}'))
            u.ConsumeTracked();
        else
            u.ReportExpectedText("'}'");
    }
    return FinishElement(entryMode, nonEmpty);
}

// Decides from the cursor whether another value follows, since nested arrays and members do not
// return their own mode. In "{1, 2}" the comma after 1 is consumed and kInitInBraces returned;
// after 2 the brace is seen and the result is 0. The brace is left for the call that opened it.
int InitializerCompiler::FinishElement(int entryMode, bool nonEmpty) {
    if (entryMode != kInitInBraces || !nonEmpty) return 0;
    ParseUtilities& u = links_.util;
    u.SkipBlanks();
    if (AtChar(',')) u.ConsumeTracked();
    u.SkipBlanks();
    return AtChar('}') ? 0 : kInitInBraces;
}

void InitializerCompiler::CompileArray(uint32_t chain, int32_t baseType, int16_t* dimensions, int mode) {
    int16_t& dimension = dimensions[0];
    // Removes the outermost level, and elementDimensions removes its dimension: chain 0x11 with
    // {3, 4} continues as 0x1 with {4}.
    const uint32_t elementChain = chain >> 4;
    // True for an array of char itself, but not for an array of char pointers, whose strings are
    // separate objects.
    const bool charElements = baseType == kTypeChar && OutermostLevel(elementChain) == kLevelNone;
    if (charElements && mode != kInitNoValueLeft && CompileCharArrayFromString(dimension)) return;

    int16_t* elementDimensions = dimensions + 1;
    if (dimension != 0) {
        // Runs for the full dimension even when values run out: for "int a[3] = {1}" the last two
        // elements find the brace and emit zeros.
        for (int i = 0; i < dimension; ++i) mode = Compile(elementChain, baseType, elementDimensions, mode, true);
        return;
    }
    // An open dimension counts the elements while values come. An element
    // that reads nothing ends the count, so a stuck cursor cannot loop.
    int16_t count = 0;
    while (mode != kInitNoValueLeft && count < kMaxObjectSize) {
        const uint16_t line = links_.scan.CurrentLine();
        const char* cursor = links_.scan.ScanCursor;
        mode = Compile(elementChain, baseType, elementDimensions, mode, true);
        ++count;
        if (line == links_.scan.CurrentLine() && cursor == links_.scan.ScanCursor) break;
    }
    // The reference writes into the caller's list, so "int a[] = {1, 2, 3}" ends up with dimension
    // 3.
    dimension = count;
}

// Returns false when no string stands at the cursor, and the caller then reads single elements.
// The length includes the terminator.
bool InitializerCompiler::CompileCharArrayFromString(int16_t& dimension) {
    InitializerServices& services = links_.initializers;
    // Taken before parsing, because a higher count afterwards is the sign that the literal was
    // newly pooled.
    const std::size_t pooledBefore = services.PooledLiteralCount();
    object literal{};
    const int length = services.ParseStringConstant(literal);
    if (length == 0) return false;
    const std::string text = services.StringText();
    // Only a pool entry made for this very literal may become the array: an
    // entry found again belongs to earlier uses that need their own copy.
    const bool ownEntry = services.PooledLiteralCount() > pooledBefore;
    if (ownEntry && links_.parse.WatchModeWord != 1 && literal.name)
        services.TakeOverLiteral(text, literal.name, links_.storage.ConstantsAddress());

    const int d = dimension;
    const int characters = length - 1;
    if (d != 0 && d < characters) {
        for (int i = 0; i < d; ++i) links_.emission.PutConstantByte(static_cast<uint8_t>(text[i]));
        links_.emission.PutConstantByte(0);
        ReportParseError(links_.reporter, kMsgStringLongerThanArray);
    } else {
        // "abc" has length 4 and 3 characters. An open array gets a zero added and dimension 4,
        // char[5] gets two zeros, and char[3] gets none and draws the warning below.
        for (int i = 0; i < characters; ++i) links_.emission.PutConstantByte(static_cast<uint8_t>(text[i]));
        if (d == 0)
            links_.emission.PutConstantByte(0);
        else
            services.PutZeroBytes(d - characters);
    }
    if (d == 0) dimension = static_cast<int16_t>(length);
    if (d != 0 && d == characters) ReportParseWarning(links_.reporter, kMsgArrayWithoutTerminator);
    state_.valueSupplied = true;
    return true;
}

void InitializerCompiler::CompileMembers(int32_t baseType, int mode) {
    const TagTables& tags = links_.tags;
    int32_t cursor = -1;
    int emitted = 0;
    bool first = true;
    while (symbol* member = tags.NextTagMember(baseType, cursor)) {
        // A union's members all lie at offset 0: only the first is initialised.
        if (!first && member->value == 0) break;
        first = false;
        // The member's own dimension list stays as the tag declared it.
        int16_t dimensions[kMaxDimensions] = {};
        std::copy_n(member->Values(), std::min<int>(member->valueCount, kMaxDimensions), dimensions);
        mode = Compile(member->chain, member->type, dimensions, mode, true);
        // Measured after Compile and with the local copy, so that a dimension filled in by the
        // walk is counted. For a union of char and long, 1 byte is emitted and 3 zeros follow.
        emitted += ObjectSize(member->chain, member->type, dimensions);
    }
    // The object keeps its whole size: a union's bytes past its first member are zeros.
    links_.initializers.PutZeroBytes(links_.types.TypeSize(baseType) - emitted);
}

// Multiplies array dimensions until another level ends the walk: 0x21 with {10} gives 10 * 2 = 20,
// while 0x12 gives 2 at once, as a pointer's size does not depend on its target.
int InitializerCompiler::ObjectSize(uint32_t chain, int32_t baseType, const int16_t* dimensions) const {
    int size = 1;
    int next = 0;
    for (;; chain >>= 4) {
        const uint32_t kind = OutermostLevel(chain);
        if (kind == kLevelArray) {
            size *= next < kMaxDimensions ? dimensions[next++] : 0;
            continue;
        }
        if (kind == kLevelFunction) return 0;
        return size * (kind == kLevelNone ? links_.types.TypeSize(baseType) : 2);
    }
}

void InitializerCompiler::CompileScalar(uint32_t chain, int32_t baseType, int size, int mode) {
    if (mode == kInitNoValueLeft) {
        links_.initializers.PutZeroBytes(size);
        return;
    }
    links_.util.SkipBlanks();
    object value{};
    links_.constants.CompileConstantOperand(value);
    state_.valueSupplied = true;
    // Has to come before emission, since EmitConstant converts the value in place and its original
    // type would be gone.
    CheckAssignment(value, chain, baseType);
    switch (value.location) {
        case kLocConstant:
            EmitConstant(value, chain, baseType);
            break;
        // A frame address exists only while the function runs, so it cannot be stored as constant
        // data.
        case kLocFrame:
        case kLocFrameParameter:
            ReportParseError(links_.reporter, kMsgConstantExpected);
            break;
        case kLocStack:
        case kLocPrimary:
            ReportParseError(links_.reporter, value.lvalue ? kMsgValueThroughRuntimeAddress
                                                           : kMsgValueComputedAtRuntime);
            break;
        default:
            EmitAddress(value, chain, baseType, size);
            break;
    }
}

void InitializerCompiler::CheckAssignment(const object& value, uint32_t chain, int32_t baseType) {
    object target{};
    target.type = baseType;
    target.typeChain = chain;
    const int code = CompareAssignmentTypes(baseType, value.type, chain, value.typeChain,
                                            links_.initializers.PointerTypeChecks());
    ReportTypeMismatch(links_.reporter, code, target, value);
}

void InitializerCompiler::EmitConstant(object& value, uint32_t chain, int32_t baseType) {
    const bool pointer = OutermostLevel(chain) == kLevelPointer;
    links_.converter.ConvertOperand(value, value, baseType, pointer, kConvertReportLoss);
    // Deeper levels of the target do not matter for the bytes, so the value is passed on as a
    // simple pointer.
    if (pointer) value.typeChain = kLevelPointer;
    InitializedData item(links_.emission);
    item.PrepareFromConstant(value, links_.reporter);
    item.EmitBytes(item.Count());
}

void InitializerCompiler::EmitAddress(object& value, uint32_t chain, int32_t baseType, int size) {
    // An lvalue would need the contents of memory, which are known only at run time; only the
    // address itself can be emitted.
    if (value.lvalue) {
        ReportParseError(links_.reporter, kMsgValueThroughRuntimeAddress);
        return;
    }
    const bool pointer = OutermostLevel(chain) == kLevelPointer;
    if (!pointer && !IsIntegerType(baseType) && baseType != kTypeVoid)
        ReportParseError(links_.reporter, kMsgInvalidConstantItem);
    // The patch site of an address not yet known is where its bytes start.
    const uint32_t address = links_.types.OperandAddress(value, 0, kRefDataWord);
    // The address fills 16 bits and the rest of the item is zero: 0x1234 in a long gives 34 12 00
    // 00, and a char keeps only the low byte.
    EmitBytes(address & 0xFFFF, size);
}

void InitializerCompiler::EmitBytes(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
        // Low byte first. The test on i avoids shifting a 32-bit value by 32 or more, which is
        // undefined, and yields zeros for longer items.
        links_.emission.PutConstantByte(static_cast<uint8_t>(i < 4 ? value >> (8 * i) : 0));
    }
}
