// Type names: base types, typedef names, the levels of a declarator, its
// size, and references to struct, union and enum tags.
#include <cstring>

#include "cc_decl.h"
#include "cc_codegen.h"
#include "cc_parseutil.h"
#include "cc_stab.h"
#include "cc_tag.h"

// The count is six bits wide and split over two bytes: its low two bits sit at the top of the
// second, its upper four in the third. For 13 the second holds 1 in its top bits and the third
// holds 3, which gives 1 | (3 << 2) = 13.
int CofunctionInstanceCount(const DeclarationAttributes& attributes) {
    return ((attributes.second & kCodeInstancesLow) >> 6) | ((attributes.third & kCodeInstancesHigh) << 2);
}

// The inverse of the getter. The other bits of both bytes are kept, and bits of the count above
// the sixth are dropped.
void SetCofunctionInstanceCount(DeclarationAttributes& attributes, int count) {
    attributes.second = static_cast<uint8_t>((attributes.second & ~kCodeInstancesLow) | ((count & 3) << 6));
    attributes.third = static_cast<uint8_t>((attributes.third & ~kCodeInstancesHigh) | ((count >> 2) & 0x0F));
}

// A chain holds one level per four bits and ends at the first group without a kind. 0x21 has two
// levels; a const bit alone has none.
int CountChainLevels(uint32_t chain) {
    int levels = 0;
    for (; chain & kLevelKindMask; chain >>= 4) ++levels;
    return levels;
}

// ---- scanning helpers ----

bool DeclarationCompiler::AtChar(char c) {
    const char* cursor = links_.scan.ScanCursor;
    return cursor && *cursor == c;
}

// On a mismatch nothing is consumed, so parsing goes on at the same character after the message.
void DeclarationCompiler::ExpectChar(char c, MessageId message) {
    links_.util.SkipBlanks();
    if (AtChar(c))
        links_.util.ConsumeTracked();
    else
        ReportParseError(links_.reporter, message);
}

bool DeclarationCompiler::ReadTagName(char* name) {
    links_.util.SkipBlanks();
    // An unnamed tag must leave an empty name, since CompileEnumDefinition tests the first
    // character to decide whether to define a tag.
    name[0] = '\0';
    return ReadIdentifier(links_.cursor, name, false);
}

const char* DeclarationCompiler::TagKindWord(int kind) {
    switch (kind) {
        case kTagStruct: return "struct";
        case kTagUnion: return "union";
        default: return "enum";
    }
}

// ---- base types ----

int32_t DeclarationCompiler::ParseBaseType() {
    ParseUtilities& u = links_.util;
    // Each keyword after the first may be separated by blanks, hence the skip before every match.
    auto word = [&u](const char* keyword) {
        u.SkipBlanks();
        return u.MatchKeyword(keyword);
    };
    u.SkipBlanks();
    if (word("short")) {
        // The optional "int" is consumed if present; the result does not matter.
        word("int");
        return kTypeInt;
    }
    if (word("void")) return kTypeVoid;
    if (word("long")) {
        word("int");
        return kTypeLong;
    }
    if (word("float") || word("double")) return kTypeFloat;
    // A lone "unsigned" means unsigned int, so "unsigned x" leaves x for the declarator. "unsigned
    // short" is the same type as "unsigned int", and "unsigned char" the same as "char".
    if (word("unsigned")) {
        if (word("long")) {
            word("int");
            return kTypeUnsignedLong;
        }
        if (word("short")) {
            word("int");
            return kTypeUnsigned;
        }
        if (word("int")) return kTypeUnsigned;
        if (word("char")) return kTypeChar;
        return kTypeUnsigned;
    }
    if (word("char")) return kTypeChar;
    if (word("int")) return kTypeInt;
    if (word("struct")) return CompileStructOrUnion(kTagStruct);
    if (word("union")) return CompileStructOrUnion(kTagUnion);
    if (word("enum")) return CompileEnum();
    // Zero means that no type keyword matched and nothing but blanks was passed. A failed struct
    // or union gives -1 instead, so callers can tell the two apart.
    return 0;
}

// Has to read a whole identifier before it can look it up, so it remembers cursor and column and
// puts both back when the word is no typedef.
symbol* DeclarationCompiler::ParseTypedefName() {
    links_.util.SkipBlanks();
    ScanState& scan = links_.scan;
    char* start = scan.ScanCursor;
    const int16_t column = scan.ScanColumn;
    char name[kNameBufferSize];
    if (!start || !ReadIdentifier(links_.cursor, name, false)) return nullptr;

    SymbolTables& tables = links_.symbols;
    // The local table is searched first: a local variable with the name of a global typedef hides
    // it, and the word is then not a type.
    const symbol* entry = tables.PeekSymbol(tables.local, name);
    if (!entry) entry = tables.PeekSymbol(tables.global, name);
    if (entry && (entry->kind == kKindLocalTypedef || entry->kind == kKindTypedef)) {
        symbol* typedefEntry = const_cast<symbol*>(entry);
        state_.declarator.typedefSymbol = typedefEntry;
        return typedefEntry;
    }
    // Not a type: the word stays for the caller.
    scan.ScanCursor = start;
    // Cursor and column must go back together, or the recorded column would no longer match the
    // text.
    scan.ScanColumn = column;
    return nullptr;
}

// For a typedef only the base type is returned. Its pointer, array and function levels stay with
// typedefSymbol until ParseDeclaratorInto adds them below the declarator's own.
int32_t DeclarationCompiler::ParseTypeSpecifier() {
    state_.declarator.typedefSymbol = nullptr;
    const int32_t type = ParseBaseType();
    // This also passes on the -1 of a failed tag, so no typedef name is looked for after it.
    if (type != 0) return type;
    const symbol* typedefEntry = ParseTypedefName();
    return typedefEntry ? typedefEntry->type : 0;
}

// ---- declarators ----

int16_t DeclarationCompiler::ParseAbstractDeclarator(int32_t baseType) {
    DeclaratorState& d = state_.declarator;
    d.name[0] = '\0';
    d.dimensionCount = 0;
    // Of the earlier chain just the const bit is kept, since it came with the specifier.
    d.chain &= kLevelConst;
    DeclaratorRecord record;
    ParseDeclaratorInto(record, false);
    // Sizes directly instead of through ComputeTypeSize, so a type name is not refused while
    // another declarator is being sized.
    SizeDeclarator(baseType);
    return d.size;
}

// Parses the levels into the record, then joins them with those of the typedef, if there is one,
// and writes the result to the shared state. With a typedef for "int *", chain 2, the declarator
// "a[3]" has chain 1, and (2 << 4) | 1 = 0x21 is the same as for "int *a[3]".
void DeclarationCompiler::ParseDeclaratorInto(DeclaratorRecord& record, bool named) {
    DeclaratorState& d = state_.declarator;
    record = DeclaratorRecord{};
    record.isConst = (d.chain & kLevelConst) != 0;

    uint32_t below = d.chain & kLevelConst;
    const int16_t* belowDimensions = nullptr;
    int belowDimensionCount = 0;
    if (const symbol* t = d.typedefSymbol) {
        // A const written beside the typedef name lands on the typedef's outermost level: for a
        // pointer typedef the pointer itself is const, not what it points to.
        below |= t->chain;
        belowDimensions = t->Values();
        belowDimensionCount = t->valueCount;
    }
    ParseDeclaratorLevels(record, named);

    if (record.levels > 0) {
        if (record.levels + CountChainLevels(below) > kMaxDeclaratorLevels)
            ReportParseError(links_.reporter, kMsgLevelsTooDeep);
        d.chain = (below << (4 * record.levels)) | record.chain;
    } else {
        d.chain = below;
    }
    std::memcpy(d.name, record.name, sizeof d.name);
    d.dimensionCount = 0;
    // The declarator's own dimensions come first, as its levels do. With a typedef for "int [4]",
    // "m[2]" gets the dimensions 2 and 4.
    for (int i = 0; i < record.dimensionCount; ++i) d.dimensions[d.dimensionCount++] = record.dimensions[i];
    for (int i = 0; i < belowDimensionCount; ++i) {
        if (d.dimensionCount == kMaxDimensions) {
            ReportParseError(links_.reporter, kMsgTooManyDimensions, kMaxDimensions);
            break;
        }
        d.dimensions[d.dimensionCount++] = belowDimensions[i];
    }
}

// Parses a declarator if asked, then computes the size from the shared state; without parsing it
// sizes what is already there. The result is that of ParseNamedDeclarator, or 0 when nothing was
// parsed.
int DeclarationCompiler::ComputeTypeSize(int32_t baseType, bool parse) {
    DeclaratorState& d = state_.declarator;
    if (sizing_) {
        // A declarator inside an array dimension of another.
        ReportParseError(links_.reporter, kMsgLevelsTooDeep);
        d.size = static_cast<int16_t>(d.size * d.elementSize);
        return 0;
    }
    // Set while a declarator is parsed, because a dimension expression evaluated meanwhile could
    // come back here and overwrite the shared state. It has to be cleared on the way out, or every
    // later call would be refused.
    sizing_ = true;
    int result = 0;
    if (parse) {
        d.name[0] = '\0';
        d.dimensionCount = 0;
        d.chain &= kLevelConst;
        result = ParseNamedDeclarator();
    }
    SizeDeclarator(baseType);
    sizing_ = false;
    return result;
}

// Returns 0 for anything but a named function, 1 for a function whose list is empty or does not
// start with a word, and 2 when the open list starts with an identifier character or a dot.
int DeclarationCompiler::ParseNamedDeclarator() {
    DeclaratorRecord record;
    ParseDeclaratorInto(record, true);
    // The test is on the outermost level: "*f()" is a function returning a pointer and passes,
    // while "(*fp)()" is a pointer and gives 0.
    if (!record.name[0] || OutermostLevel(record.chain) != kLevelFunction) return 0;
    if (record.isConst) ReportParseError(links_.reporter, kMsgConstNotAllowed);
    links_.function.declarationLine = links_.scan.CurrentLine();
    if (!record.parameterListOpen) return 1;
    ScanState& scan = links_.scan;
    // ParseFunctionLevel has already passed the parenthesis and blanks, so this is the first
    // character of the parameters.
    const char c = *scan.ScanCursor;
    const bool word = scan.HasClass(c, kIdentifierStart) || scan.IsLeadByte(c) || c == '.';
    return word ? 2 : 1;
}

void DeclarationCompiler::ExpectSemicolon() { links_.util.ExpectSemicolon(); }

// The newest level goes into the low four bits, so the one parsed last is the outermost. For
// "*p[3]" the chain is 2 after the star and 0x21 after the bracket. At the limit the chain is left
// as it was.
void DeclarationCompiler::PushChainLevel(DeclaratorRecord& record, uint32_t kind, bool isConst) {
    if (record.levels >= kMaxDeclaratorLevels) {
        ReportParseError(links_.reporter, kMsgLevelsTooDeep);
        return;
    }
    record.chain = (record.chain << 4) | kind | (isConst ? uint32_t{kLevelConst} : 0u);
    ++record.levels;
}

bool DeclarationCompiler::InnerDeclaratorFollows(bool named) {
    if (!AtChar('(')) return false;
    // With a name expected but not yet read, a parenthesis can only open an inner declarator.
    if (named) return true;
    // A type name: "(" opens an inner declarator only when one starts after
    // it; otherwise it is a parameter list.
    const char* p = links_.scan.ScanCursor + 1;
    // The look-ahead works on a copy of the cursor, so nothing is consumed. "(*)" opens an inner
    // declarator, while "(int)" and "()" are parameter lists.
    links_.scan.SkipBlankChars(p);
    return *p == '*' || *p == '(' || *p == '[';
}

// Works in the order of the syntax: stars, then a name or a parenthesized declarator, then
// brackets and parameter lists. It calls itself for the parenthesized part and merges that result
// at the end, because the inner levels apply first to the name.
void DeclarationCompiler::ParseDeclaratorLevels(DeclaratorRecord& record, bool named) {
    ParseUtilities& u = links_.util;
    for (;;) {
        u.SkipBlanks();
        if (!AtChar('*')) break;
        u.ConsumeTracked();
        u.SkipBlanks();
        // A const after the star qualifies this pointer level, not the type it points to.
        PushChainLevel(record, kLevelPointer, u.MatchKeyword("const"));
    }

    u.SkipBlanks();
    DeclaratorRecord inner;
    bool hasInner = false;
    // The name is tried first. Once it has been read, a following parenthesis is left to the loop
    // below as a parameter list.
    if (!(named && ReadIdentifier(links_.cursor, record.name, false)) && InnerDeclaratorFollows(named)) {
        u.ConsumeTracked();
        inner.isConst = record.isConst;
        ParseDeclaratorLevels(inner, named);
        ExpectChar(')', kMsgCloseParenExpected);
        hasInner = true;
    }
    for (;;) {
        u.SkipBlanks();
        if (AtChar('[')) {
            ParseDimension(record);
        } else if (AtChar('(')) {
            ParseFunctionLevel(record, named);
            // The cursor is now on the first parameter, so no further suffix can be read here.
            if (record.parameterListOpen) break;
        } else {
            break;
        }
    }
    // A parameter list after parentheses holding levels of their own
    // ("int (*fp)(int)") belongs to no function being defined or declared:
    // the dialect takes none there. One error where it stands, and the list
    // is passed over so that it causes no others.
    if (hasInner && inner.levels > 0 && record.parameterListOpen) {
        ReportParseError(links_.reporter, kMsgParameterListNotTaken);
        SkipParameterList();
        record.parameterListOpen = false;
    }
    // What the parentheses held is reached before this record's levels.
    if (hasInner) MergeInner(record, inner);
}

// Shifts the outer levels up and puts the inner ones below them. For "(*p)[3]" the outer chain is
// 1 and the inner 2, giving 0x12, a pointer to an array; "*p[3]" without parentheses gives 0x21.
void DeclarationCompiler::MergeInner(DeclaratorRecord& outer, const DeclaratorRecord& inner) {
    if (inner.levels > 0) {
        if (outer.levels + inner.levels > kMaxDeclaratorLevels) {
            ReportParseError(links_.reporter, kMsgLevelsTooDeep);
            // Past the limit the outer levels are dropped and the inner ones kept.
            outer.chain = inner.chain;
            outer.levels = inner.levels;
        } else {
            outer.chain = (outer.chain << (4 * inner.levels)) | inner.chain;
            outer.levels += inner.levels;
        }
    }
    int16_t merged[kMaxDimensions];
    int count = 0;
    // Both calls of add can run out of room, but one message is enough.
    bool reported = false;
    auto add = [&](const DeclaratorRecord& from) {
        for (int i = 0; i < from.dimensionCount; ++i) {
            if (count == kMaxDimensions) {
                if (!reported) ReportParseError(links_.reporter, kMsgTooManyDimensions, kMaxDimensions);
                reported = true;
                return;
            }
            merged[count++] = from.dimensions[i];
        }
    };
    // Inner dimensions go first to match the order of the levels: "(*a[2])[3]" gives 2, then 3.
    add(inner);
    add(outer);
    std::memcpy(outer.dimensions, merged, sizeof merged);
    outer.dimensionCount = count;
    if (inner.name[0]) std::memcpy(outer.name, inner.name, sizeof outer.name);
}

void DeclarationCompiler::ParseDimension(DeclaratorRecord& record) {
    ParseUtilities& u = links_.util;
    u.ConsumeTracked();  // "["
    u.SkipBlanks();
    // Empty brackets leave the dimension at 0, which makes the whole array size 0.
    int32_t dimension = 0;
    if (AtChar(']')) {
        u.ConsumeTracked();
    } else {
        dimension = links_.constants.EvaluateConstantLong();
        if (dimension > kMaxObjectSize) {
            ReportParseError(links_.reporter, kMsgDimensionTooLarge, kMaxObjectSize);
            // Limited so that the value still fits the 16-bit dimension field.
            dimension = kMaxObjectSize;
        }
        ExpectChar(']', kMsgCloseBracketExpected);
    }
    // While "cofunc" waits for its instance count, the first "[n]" gives it.
    if (CofunctionInstanceCount(links_.parse.DeclaredAttributes) != kInstanceCountUnset)
        PushChainLevel(record, kLevelArray, record.isConst);
    if (record.dimensionCount == kMaxDimensions) {
        ReportParseError(links_.reporter, kMsgTooManyDimensions, kMaxDimensions);
        return;
    }
    record.dimensions[record.dimensionCount++] = static_cast<int16_t>(dimension);
}

// Expects the cursor on "(". An empty list is consumed at once; otherwise a named declarator
// leaves the list open and a type name skips it.
void DeclarationCompiler::ParseFunctionLevel(DeclaratorRecord& record, bool named) {
    ParseUtilities& u = links_.util;
    DeclarationAttributes& attributes = links_.parse.DeclaredAttributes;
    u.ConsumeTracked();  // "("
    const bool cofunctionWaiting = CofunctionInstanceCount(attributes) == kInstanceCountUnset;
    if (record.dimensionCount > 0) {
        if (cofunctionWaiting) {
            // The bracketed number was stored as a dimension without an array level. It becomes
            // the instance count, cut to six bits, and is then removed so that it does not count
            // as an array size.
            SetCofunctionInstanceCount(attributes, record.dimensions[0] & 0x3F);
            record.dimensionCount = 0;
        } else {
            ReportParseError(links_.reporter, kMsgDimensionsBeforeParameters);
        }
    }
    PushChainLevel(record, kLevelFunction, false);
    // Still unset here means that no "[n]" came before the parameters, so the count becomes 1.
    if (CofunctionInstanceCount(attributes) == kInstanceCountUnset) SetCofunctionInstanceCount(attributes, 1);

    u.SkipBlanks();
    if (AtChar(')')) {
        u.ConsumeTracked();
    } else if (named) {
        record.parameterListOpen = true;  // the caller reads the parameters
    } else {
        SkipParameterList();
    }
}

// Starts after the opening parenthesis, hence depth 1, and consumes the one that matches it. At
// the end of the source it stops without a message.
void DeclarationCompiler::SkipParameterList() {
    ParseUtilities& u = links_.util;
    int depth = 1;
    for (;;) {
        u.SkipBlanks();
        const char* cursor = links_.scan.ScanCursor;
        if (!cursor || *cursor == '\0') return;
        const char c = *cursor;
        u.ConsumeTracked();
        if (c == '(') ++depth;
        if (c == ')' && --depth == 0) return;
    }
}

// Walks the chain from the outermost level, multiplying array dimensions, and stops at the first
// level that is not an array. A pointer or function there takes 2 bytes; without any level the
// base type's size counts. "int *p[3]" gives 3 * 2 = 6, but "int (*p)[3]" stops at the pointer and
// gives 2.
void DeclarationCompiler::SizeDeclarator(int32_t baseType) {
    DeclaratorState& d = state_.declarator;
    int32_t size = 1;
    bool tooLarge = false;
    auto refuse = [&] {
        // Several dimensions and the final byte count can each exceed the limit; the flag keeps it
        // to one message per declarator.
        if (!tooLarge) ReportParseError(links_.reporter, kMsgArrayTooLarge, kMaxObjectSize);
        tooLarge = true;
    };
    int next = 0;
    uint32_t chain = d.chain;
    for (;; chain >>= 4) {
        const uint32_t kind = chain & kLevelKindMask;
        if (kind == kLevelArray) {
            // An array level for which no dimension was stored counts as 0.
            const int32_t dimension = next < d.dimensionCount ? d.dimensions[next++] : 0;
            const int32_t product = size * dimension;
            if (product > kMaxObjectSize)
                refuse();  // the size stays as it was
            else
                size = product;
            continue;
        }
        d.elementSize = static_cast<int16_t>(kind == kLevelNone ? links_.types.TypeSize(baseType) : 2);
        break;
    }
    // The bytes, not only the element count, must fit a 16-bit signed size.
    const int32_t bytes = size * d.elementSize;
    if (bytes > kMaxObjectSize)
        refuse();
    else
        size = bytes;
    d.size = static_cast<int16_t>(size);
}

// ---- tag references ----

int32_t DeclarationCompiler::CompileStructOrUnion(int kind) {
    // A typedef still set from an earlier specifier would add its levels to the declarator after
    // this one.
    state_.declarator.typedefSymbol = nullptr;
    char name[kNameBufferSize];
    const bool named = ReadTagName(name);
    const int tag = named ? links_.tags.FindTag(name) : TagTables::kNoTag;
    links_.util.SkipBlanks();
    // A brace means a definition even if the tag exists; CompileTagDefinition decides by scope
    // whether that is a redefinition.
    if (AtChar('{')) return CompileTagDefinition(kind, name, tag);

    // A tag must be defined, or at least have its body open, before it is referred to, even for a
    // pointer.
    if (tag == TagTables::kNoTag) {
        ReportParseError(links_.reporter, kMsgTagNotDefined, name);
        return -1;
    }
    const int found = links_.tags.GetTagKind(tag);
    // The wrong keyword is reported, but the tag found is still used, so the declaration goes on
    // with a real type.
    if (found != kind) ReportParseError(links_.reporter, kMsgWrongTagKeyword, name, TagKindWord(found), TagKindWord(kind));
    return tag;
}

// The result is int on every path, errors included. The tag serves to check that the name exists
// and is an enum; it is not passed on as a type.
int32_t DeclarationCompiler::CompileEnum() {
    char name[kNameBufferSize];
    const bool named = ReadTagName(name);
    const int tag = named ? links_.tags.FindTag(name) : TagTables::kNoTag;
    links_.util.SkipBlanks();
    if (AtChar('{')) {
        CompileEnumDefinition(name, tag);
        return kTypeInt;
    }
    if (tag == TagTables::kNoTag) {
        ReportParseError(links_.reporter, kMsgEnumNotDefined, name);
    } else {
        const int found = links_.tags.GetTagKind(tag);
        if (found != kTagEnum)
            ReportParseError(links_.reporter, kMsgWrongTagKeyword, name, TagKindWord(found), TagKindWord(kTagEnum));
    }
    return kTypeInt;
}
